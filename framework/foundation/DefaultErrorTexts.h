#pragma once
// The English error texts, one per error code, used when the current language
// has no text for a code.
// Thread: filled once while the library loads, then read from any thread
// without a lock. Owner: the process (GetErrorTexts).
#include "platform/system/Types.h"

#include <map>
#include <string>

class CDefaultErrorTexts {
public:
    virtual ~CDefaultErrorTexts() = default;
    virtual void SetText(WORD code, const std::wstring& text) = 0;
    // The text of the code, or "_not_found_" for a code without a row.
    virtual std::wstring GetText(WORD code) const = 0;
};

class CDefaultErrorTextsImpl : public CDefaultErrorTexts {
public:
    CDefaultErrorTextsImpl();
    void SetText(WORD code, const std::wstring& text) override;
    std::wstring GetText(WORD code) const override;

private:
    std::map<WORD, std::wstring> m_texts;
};

// The process-wide table; never fails.
CDefaultErrorTextsImpl& GetErrorTexts();
