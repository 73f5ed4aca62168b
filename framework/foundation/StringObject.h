#pragma once
#include "framework/foundation/IPersistence.h"

#include <mutex>
#include <string>

// CStringObject: a persistent text with a dirty flag, saved with the data set
// as its plain text (the DTM's stored tag), or in a StringObject element
// where the plain text would read back as another value (marked
// xml:space='preserve' where the value has blanks at its ends). Created empty and dirty; reading
// clears the flag, a changing SetValue sets it.
// Thread: safe; the frame's thread sets it while worker threads read it for
// their log records. Owner: its creator; the persistence manager keeps its
// address.
class CStringObject : public IPersistence {
public:
    // Reads the text of a StringObject element (trimmed unless the element
    // keeps its blanks with xml:space='preserve'), or takes the text itself
    // when it is no such document. A value holding a character that XML
    // cannot carry is refused (CBaseException) and the value stays.
    void ReadFromXML(const std::wstring& text) override;
    // The plain text, or a StringObject element holding it where the plain
    // text would read as another value.
    std::wstring WriteToXML() override;
    bool IsDirty() override;
    void ResetDirty() override;

    void SetValue(const std::wstring& value);
    std::wstring GetValue() const;

private:
    // The value a stored text gives.
    static std::wstring Decode(const std::wstring& text);

    mutable std::mutex m_mutex;
    std::wstring m_value;
    bool m_dirty = true;
};
