/*
 * Answers language keys and numbered ids with display text. One source answers each lookup: the
 * alternate source if it is set, else the base services, with no second try when the first has no
 * text. A numbered id becomes a key first, and the built-in table answers only when that key has
 * no text. Both sources must be set before the texts are asked for, or the fallbacks answer.
 */
#include "ui/framework/TextProvider.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/satellite/IDTMBaseServices.h"

#include <array>
#include <optional>
#include <string_view>

namespace {

struct DefaultText {
    LONG id;
    const wchar_t* text;
};

// The framework's own texts, used when the DTM's language table has none.
constexpr std::array<DefaultText, 32> kDefaultTexts{{
    {0, L"Connected"},
    {1, L"Disconnected"},
    {3, L"ValidModified"},
    {4, L"InvalidModified"},
    {5, L"AllDataLoaded"},
    {6, L"Default"},
    {7, L"Communication with device is in progress"},
    {8, L"Data set"},
    {9, L"Data set locked"},
    {10, L"Device"},
    {11, L"Device locked"},
    {13, L"Failure"},
    {14, L"Functional check"},
    {15, L"Off specification"},
    {16, L"Maintenance required"},
    {17, L"OK"},
    {18, L"Diagnosis deactivated"},
    {19, L"Unknown validation error"},
    {20, L"Numeric value must be within {min} and {max}"},
    {21, L"String length must be within {min} and {max}"},
    {22, L"Input is not a valid whole number"},
    {23, L"Input is not a valid floating number"},
    {24, L"Input value must be divisible by {step}"},
    {25, L"Data modified in device"},
    {26, L"Direct mode"},
    {27, L"This button is currently disabled!"},
    {28, L"Value is not available!"},
    {29, L"This value is read from device periodically!"},
    {30, L"This value is modified!"},
    {31, L"Input is not a valid number: use \".\" as the decimal separator"},
    {32, L"Numeric value is too small for the device's floating-point format: it would be stored as 0"},
    {33, L"Blanks after the number are not taken: remove them"},
}};

constexpr std::wstring_view kNoText = L"##";
constexpr std::wstring_view kNumberedKey = L"UI_TEXT_";

std::wstring Taken(Bstr& text) {
    return text.Str();
}

} // namespace

CTextProvider::CTextProvider() = default;
CTextProvider::~CTextProvider() = default;

void CTextProvider::SetAlternateTextSource(IDTMBaseServicesEx* source) {
    m_alternateSource = source;
}

void CTextProvider::SetDTMBaseServices(IDTMBaseServices* services) {
    m_services = services;
}

// An empty optional means that no source is set, not that the key is unknown. What a source
// answers is passed on unchanged, even an empty text or a "##" marker.
std::optional<std::wstring> CTextProvider::Lookup(const std::wstring& key) {
    Bstr text;
    if (m_alternateSource) {
        ThrowIfFailed(m_alternateSource->GetText(Bstr(key).Get(), text.Put()), L"Text lookup failed");
        return Taken(text);
    }
    if (m_services) {
        ThrowIfFailed(m_services->GetText(Bstr(key).Get(), text.Put()), L"Text lookup failed");
        return Taken(text);
    }
    return std::nullopt;
}

// Only the marker followed by this same key counts as missing: for the key "A" that is "##A". An
// empty answer counts as found, and text is filled in either way.
bool CTextProvider::TryGetText(const std::wstring& key, std::wstring& text) {
    const std::wstring noText = std::wstring(kNoText) + key;
    text = Lookup(key).value_or(noText);
    return text != noText;
}

std::wstring CTextProvider::GetText(const std::wstring& key) {
    std::wstring text;
    TryGetText(key, text);
    return text;
}

// An id of -1 is looked up as "UI_TEXT_4294967295".
std::wstring CTextProvider::GetText(LONG id) {
    // The key carries the id as its unsigned 32-bit value.
    const std::wstring key = std::wstring(kNumberedKey) + std::to_wstring(static_cast<ULONG>(id));
    std::wstring text;
    if (TryGetText(key, text))
        return text;
    return GetDefaultText(id);
}

std::wstring CTextProvider::GetTextOrKey(const std::wstring& key) {
    const std::wstring text = Lookup(key).value_or(key);
    // Wider than the test in TryGetText: a marker with some other key behind it also counts as
    // missing.
    if (text.size() > 1 && text.starts_with(kNoText))
        return key;
    return text;
}

std::wstring CTextProvider::GetDefaultText(LONG id) {
    // The ids have gaps, so they are compared and not used as an index: 2 has no entry and gives
    // "##UI_TEXT_2".
    for (const DefaultText& entry : kDefaultTexts) {
        if (entry.id == id)
            return entry.text;
    }
    return std::wstring(kNoText) + std::wstring(kNumberedKey) + std::to_wstring(id);
}
