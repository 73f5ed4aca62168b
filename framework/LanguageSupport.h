#pragma once
// The text table of the current language: every user-visible text of the
// component is looked up here by key. A key without text answers the missing
// prefix ("##" by default) followed by the key.
// Thread: any. m_lock (re-entrant) guards every member; a lookup that arrives
// during a load waits for the whole load. Owner: the process
// (GetLanguageSupport).
#include "platform/com/Types.h"

#include <map>
#include <mutex>
#include <string>

class CLanguageSupport {
public:
    virtual ~CLanguageSupport() = default;
    virtual bool HasText(const std::wstring& key) const = 0;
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
    std::wstring GetText(const std::wstring& key) const override;
    // "ERROR_TEXT_" followed by the code in decimal.
    std::wstring GetErrorTextKey(WORD code) const override;
    std::wstring GetLanguage() const override;
    void Clear() override;
    void SetMissingPrefix(const std::wstring& prefix) override;
    void SetText(const std::wstring& key, const std::wstring& text) override;

private:
    std::wstring m_currentFile;
    std::wstring m_currentLanguage;
    std::map<std::wstring, std::wstring> m_texts;
    std::wstring m_missingPrefix = L"##";
    mutable std::recursive_mutex m_lock;
};

// The process-wide table; never fails.
CLanguageSupportImpl& GetLanguageSupport();
// GetText of the process-wide table.
std::wstring GetLanguageText(const std::wstring& key);
