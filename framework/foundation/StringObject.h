#pragma once
#include "framework/foundation/IPersistence.h"

#include <string>

// CStringObject: a persistent text with a dirty flag, saved with the data set
// as its plain text (the DTM's stored tag). Created empty and dirty; reading
// clears the flag, a changing SetValue sets it.
// Thread: not thread-safe; its users serialise access. Owner: its creator;
// the persistence manager keeps its address.
class CStringObject : public IPersistence {
public:
    // Reads the text of a StringObject element, or takes the text itself when
    // it is no such document. Never fails.
    void ReadFromXML(const std::wstring& text) override;
    std::wstring WriteToXML() override { return m_value; }
    bool IsDirty() override { return m_dirty; }
    void ResetDirty() override { m_dirty = false; }

    void SetValue(const std::wstring& value);
    const std::wstring& GetValue() const { return m_value; }

private:
    std::wstring m_value;
    bool m_dirty = true;
};
