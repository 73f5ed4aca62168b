#pragma once
// The text table of the current language: every user-visible text of the
// component is looked up here by key. A key without text answers the missing
// prefix ("##" by default) followed by the key.
// The texts of a language file are kept, per LCID, while the file's bytes
// stay the same: a DTM made after the last one emptied the table finds its
// language again without parsing the file. A table is never changed once
// made (a change copies it), so the table and the kept ones share entries.
// Thread: any. m_lock (re-entrant) guards every member; a lookup that arrives
// during a load waits for the whole load. Owner: the process
// (GetLanguageSupport).
#include "framework/foundation/LanguageTable.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/SafeFormat.h"
#include "platform/system/Types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class CLanguageSupport {
public:
    virtual ~CLanguageSupport() = default;
    virtual bool HasText(const std::wstring& key) const = 0;
    virtual void SetLanguageFromFile(const std::wstring& path, const std::wstring& lcid,
                                     bool keepExisting) = 0;
    virtual void SetLanguageFromString(const std::wstring& xml, const std::wstring& lcid,
                                       bool keepExisting) = 0;
    virtual std::wstring GetText(const std::wstring& key) const = 0;
    virtual std::wstring GetErrorTextKey(WORD code) const = 0;
    virtual std::wstring GetLanguage() const = 0;
    virtual void Clear() = 0;
    virtual void SetMissingPrefix(const std::wstring& prefix) = 0;
    virtual void SetText(const std::wstring& key, const std::wstring& text) = 0;
};

class CLanguageSupportImpl : public CLanguageSupport {
public:
    bool HasText(const std::wstring& key) const override;
    // Loads the texts of the language from the language file; nothing
    // happens when that file and language are current already. Throws 526
    // for a file that does not parse and 520 for a language it does not
    // list; the table then stays as it was. Without keepExisting the table is emptied first.
    void SetLanguageFromFile(const std::wstring& path, const std::wstring& lcid, bool keepExisting) override;
    // The same from the text of a language file.
    void SetLanguageFromString(const std::wstring& xml, const std::wstring& lcid, bool keepExisting) override;
    std::wstring GetText(const std::wstring& key) const override;
    // The key's text, or nothing; one lookup, so a load cannot slip in
    // between asking and reading.
    std::optional<std::wstring> FindText(const std::wstring& key) const;
    // "ERROR_TEXT_" followed by the code in decimal.
    std::wstring GetErrorTextKey(WORD code) const override;
    std::wstring GetLanguage() const override;
    void Clear() override;
    void SetMissingPrefix(const std::wstring& prefix) override;
    void SetText(const std::wstring& key, const std::wstring& text) override;
    // Changes whenever a text the table answers may have changed (a load,
    // a text set, the table emptied, another missing prefix): a result built
    // from its texts stays good while the number stays the same.
    std::uint64_t GetGeneration() const;

private:
    // Keys and texts as the file holds them, in UTF-8: a lookup converts its
    // key and its answer.
    using Texts = LanguageTable;

    // The texts of the LCID in the file, parsed once for the file's bytes.
    std::shared_ptr<const Texts> FileLanguage(const std::wstring& path, const std::wstring& lcid)
        ZELMAR_REQUIRES(m_lock);
    // The table becomes the texts (or the texts over what it holds) in one step.
    void Take(std::shared_ptr<const Texts> texts, const std::wstring& lcid, bool keepExisting)
        ZELMAR_REQUIRES(m_lock);
    // Whatever a text given so far was built from may have changed.
    void Changed() ZELMAR_REQUIRES(m_lock);

    std::wstring m_currentFile ZELMAR_GUARDED_BY(m_lock);
    std::wstring m_currentLanguage ZELMAR_GUARDED_BY(m_lock);
    std::shared_ptr<const Texts> m_texts ZELMAR_GUARDED_BY(m_lock) = std::make_shared<const Texts>();
    std::wstring m_missingPrefix ZELMAR_GUARDED_BY(m_lock) = L"##";
    std::uint64_t m_generation ZELMAR_GUARDED_BY(m_lock) = 0;
    // The texts given since the last change, by key: a device model's start
    // asks for the same few dozen again, and a lookup converts key and text.
    mutable std::unordered_map<std::wstring, std::wstring> m_given ZELMAR_GUARDED_BY(m_lock);
    // The last language file read: its path, its bytes and its texts per LCID.
    std::wstring m_keptFile ZELMAR_GUARDED_BY(m_lock);
    std::string m_keptBytes ZELMAR_GUARDED_BY(m_lock);
    std::map<std::wstring, std::shared_ptr<const Texts>> m_keptLanguages ZELMAR_GUARDED_BY(m_lock);
    mutable CriticalSection m_lock;
};

// The process-wide table; never fails.
CLanguageSupportImpl& GetLanguageSupport();
// GetText of the process-wide table.
std::wstring GetLanguageText(const std::wstring& key);

// The key's text used as a printf-style pattern. The text comes from the
// language file, so it goes through the safe formatter: a conversion that
// does not fit the arguments stays literal and nothing else is read.
template <class... Args> std::wstring FormatLanguageText(const std::wstring& key, const Args&... args) {
    return SafeFormat(GetLanguageText(key), args...);
}
