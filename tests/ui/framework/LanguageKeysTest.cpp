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

// The language keys written in the user interfaces' sources: texts with the
// prefixes the controls' keys carry.
std::set<std::string> KeysInSources() {
    const std::regex key(R"re(L"((ONLINEUI_|ONLINE_|OFFLINEUI_|TOOLBAR_|BUTTON_LABEL_)[A-Z0-9_]+)")re");
    std::set<std::string> keys;
    for (const char* folder : {"ui/framework", "online_ui", "offline_ui"}) {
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

TEST(LanguageKeys, EveryKeyTheControlsUseHasAnEnglishText) {
    XmlDocument language;
    ASSERT_TRUE(language.Load((kSource / "install/NLS/Language.xml").wstring()));
    std::set<std::string> keys = KeysInSources();
    // The framework's numbered texts.
    for (LONG id = 0; id <= 30; ++id) {
        if (CTextProvider::GetDefaultText(id).rfind(L"##", 0) != 0)
            keys.insert("UI_TEXT_" + std::to_string(id));
    }
    for (const std::string& key : keys) {
        const XmlNode text =
            language.SelectSingleNode(L"/Texts/entry[@key='" + Utf8ToWide(key) + L"']/locale[@code='en']");
        EXPECT_TRUE(text && !text.Text().empty()) << key;
    }
    // The numbered texts agree with the built-in ones.
    for (LONG id = 0; id <= 30; ++id) {
        const XmlNode text = language.SelectSingleNode(L"/Texts/entry[@key='UI_TEXT_" + std::to_wstring(id) +
                                                       L"']/locale[@code='en']");
        if (text) {
            EXPECT_EQ(text.Text(), CTextProvider::GetDefaultText(id)) << id;
        }
    }
}

} // namespace
