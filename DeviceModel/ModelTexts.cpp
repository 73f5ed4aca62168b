/*
 * Marks a text key by putting "##" in front, so L"ABC" becomes L"##ABC"; ModelTextUtf8 gives the
 * same result as a narrow string, the form exception messages need.
 */
#include "DeviceModel/ModelTexts.h"

#include "platform/system/TextConversion.h"

std::wstring ModelText(const std::wstring& key) {
    return L"##" + key;
}

std::wstring FormatModelText(const std::wstring& key, std::int32_t /*value*/) {
    return ModelText(key);
}

std::wstring FormatModelText(const std::wstring& key, double /*first*/, double /*second*/) {
    return ModelText(key);
}

std::string ModelTextUtf8(const std::wstring& key) {
    return WideToUtf8(ModelText(key));
}
