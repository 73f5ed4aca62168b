/*
 * Fetches language texts by key and fills in values; nothing is kept here, so each call asks for
 * the text again.
 */
#include "DeviceModel/parameters/ModelTexts.h"

#include "framework/foundation/LanguageSupport.h"
#include "platform/system/SafeFormat.h"
#include "platform/system/TextConversion.h"

std::wstring ModelText(const std::wstring& key) {
    return GetLanguageText(key);
}

std::wstring FormatModelText(const std::wstring& key, std::int32_t value) {
    return SafeFormat(GetLanguageText(key), value);
}

std::wstring FormatModelText(const std::wstring& key, const std::wstring& first, const std::wstring& second) {
    return SafeFormat(GetLanguageText(key), first, second);
}

// The number is appended rather than formatted in, so the text needs no placeholder: 7 adds "
// (7)".
std::wstring UnknownValueText(std::uint64_t value) {
    return GetLanguageText(L"UNKNOWN_VALUE") + L" (" + std::to_wstring(value) + L")";
}

std::string ModelTextUtf8(const std::wstring& key) {
    return WideToUtf8(GetLanguageText(key));
}
