#include "platform/system/TextConversion.h"
#include "platform/xml/XmlDocument.h"
#include "ui/framework/TextProvider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

const std::filesystem::path kSource = ZELMAR_SOURCE_DIR;

// The texts in the sources below the folders that match `key` (its first group).
std::set<std::string> KeysInSources(const std::regex& key, std::initializer_list<const char*> folders) {
    std::set<std::string> keys;
    for (const char* folder : folders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / folder)) {
            std::ifstream file(entry.path());
            std::stringstream text;
            text << file.rdbuf();
            const std::string content = text.str();
            for (std::sregex_iterator match(content.begin(), content.end(), key), end; match != end; ++match)
                keys.insert((*match)[1].str());
        }
    }
    return keys;
}

// The language keys written in the user interfaces' sources: texts with the
// prefixes the controls' keys carry.
std::set<std::string> KeysInSources() {
    return KeysInSources(
        std::regex(R"re(L"((ONLINEUI_|ONLINE_|OFFLINEUI_|TOOLBAR_|BUTTON_LABEL_)[A-Z0-9_]+)")re"),
        {"ui/framework", "online_ui", "offline_ui"});
}

bool HasEnglishText(const XmlDocument& language, const std::string& key) {
    const XmlNode text =
        language.SelectSingleNode(L"/Texts/entry[@key='" + Utf8ToWide(key) + L"']/locale[@code='en']");
    return text && !text.Text().empty();
}

TEST(LanguageKeys, EveryKeyTheControlsUseHasAnEnglishText) {
    XmlDocument language;
    ASSERT_TRUE(language.Load((kSource / "install/NLS/Language.xml").wstring()));
    std::set<std::string> keys = KeysInSources();
    // The framework's numbered texts.
    for (LONG id = 0; id <= 40; ++id) {
        if (CTextProvider::GetDefaultText(id).rfind(L"##", 0) != 0)
            keys.insert("UI_TEXT_" + std::to_string(id));
    }
    for (const std::string& key : keys)
        EXPECT_TRUE(HasEnglishText(language, key)) << key;
    // The numbered texts agree with the built-in ones.
    for (LONG id = 0; id <= 40; ++id) {
        const XmlNode text = language.SelectSingleNode(L"/Texts/entry[@key='UI_TEXT_" + std::to_wstring(id) +
                                                       L"']/locale[@code='en']");
        if (text) {
            EXPECT_EQ(text.Text(), CTextProvider::GetDefaultText(id)) << id;
        }
    }
}

// The device model and the DTM core look their messages up by upper-case keys.
TEST(LanguageKeys, EveryKeyTheDeviceModelAndTheCoreUseHasAnEnglishText) {
    XmlDocument language;
    ASSERT_TRUE(language.Load((kSource / "install/NLS/Language.xml").wstring()));
    std::set<std::string> keys = KeysInSources(std::regex(R"re(L"([A-Z][A-Z0-9]*_[A-Z0-9_]*[A-Z0-9])")re"),
                                               {"DeviceModel", "framework", "DtmSpecific"});
    EXPECT_GT(keys.size(), 50u);
    keys.erase("ABOUT_VIEW_URL"); // an item the user interfaces ask for, not a text
    keys.erase("CHANNEL_TAG");    // the built-in channel document's placeholder tag, not a text
    for (const std::string& key : keys)
        EXPECT_TRUE(HasEnglishText(language, key)) << key;
}

} // namespace
