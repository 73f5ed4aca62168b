#pragma once
// The texts of one control: language keys looked up in the DTM's language
// table (through the extended services when the DTM offers them, else its
// base services), and the framework's numbered texts under "UI_TEXT_<id>"
// with a built-in English fallback. A text beginning with "##" is no text.
// A failing lookup raises ComError.
// Thread: the control's window thread. Owner: the control shell (a member).
#include "platform/com/ComPtr.h"
#include "ui/framework/ITextResource.h"

#include <optional>

struct IDTMBaseServices;
struct IDTMBaseServicesEx;

class CTextProvider : public ITextResource {
public:
    CTextProvider();
    ~CTextProvider() override;

    std::wstring GetText(const std::wstring& key) override;
    std::wstring GetText(LONG id) override;

    // Null clears the source.
    void SetAlternateTextSource(IDTMBaseServicesEx* source);
    void SetDTMBaseServices(IDTMBaseServices* services);
    // The text of the key, or the key itself when there is none.
    std::wstring GetTextOrKey(const std::wstring& key);
    // The built-in English text, or "##UI_TEXT_<id>" for an id without one.
    static std::wstring GetDefaultText(LONG id);

private:
    bool TryGetText(const std::wstring& key, std::wstring& text);
    // The source's answer, or nothing without a source.
    std::optional<std::wstring> Lookup(const std::wstring& key);

    ComPtr<IDTMBaseServicesEx> m_alternateSource;
    ComPtr<IDTMBaseServices> m_services;
};
