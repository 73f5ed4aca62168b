// Every text key of the transmitter's description and of its branding data
// has an English text in the installed language file.
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/MenuTable.h"
#include "DtmSpecific/MethodTable.h"
#include "DtmSpecific/TransmitterDataSet.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>

namespace {

const std::filesystem::path kSource = ZELMAR_SOURCE_DIR;

std::wstring Lowered(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The English texts of the installed language file; empty for a key it lacks.
class InstalledTexts {
public:
    InstalledTexts() { m_loaded = m_language.Load((kSource / "install/NLS/Language.xml").wstring()); }
    bool Loaded() const { return m_loaded; }
    std::wstring operator()(const std::wstring& key) const {
        const XmlNode node =
            m_language.SelectSingleNode(L"/Texts/entry[@key='" + key + L"']/locale[@code='en']");
        return node ? node.Text() : std::wstring();
    }

private:
    XmlDocument m_language;
    bool m_loaded = false;
};

std::set<std::wstring> DescriptionKeys() {
    test::TransmitterDataSet set(true);
    std::set<std::wstring> keys = {L"DOWNLOAD_SERVICE_VALUE_OUT_OF_RANGE"};
    const auto add = [&keys](const std::wstring& key) {
        if (!key.empty())
            keys.insert(key);
    };
    for (std::int32_t id = 0; id <= 150; ++id) {
        if (!set.m_dataSet.HasParameter(id))
            continue;
        CPrimitiveParameter& parameter = set.Primitive(id);
        add(parameter.GetLabel());
        add(parameter.GetHelp());
        add(parameter.GetUnitKey());
        const auto addEntries = [&add](const auto& entries) {
            for (const auto& entry : entries) {
                add(entry->GetLabelKey());
                add(entry->GetHelpKey());
            }
        };
        if (auto* enumeration = dynamic_cast<CEnumParameter*>(&parameter))
            addEntries(enumeration->GetPossibleValues());
        if (auto* bits = dynamic_cast<CBitEnumParameter*>(&parameter))
            addEntries(bits->GetBits());
    }
    for (const dtm::CommandRow& command : dtm::CommandTable())
        for (const dtm::ResponseCodeRow& code : command.responseCodes)
            add(code.description);
    // Menu labels are keys in braces.
    for (const dtm::MenuTreeRow& tree : dtm::MenuTrees())
        for (const dtm::MenuRow& menu : tree.menus)
            if (const std::wstring label = menu.label; label.size() > 2)
                add(label.substr(1, label.size() - 2));
    // Branding attributes written as {key}.
    std::ifstream branding(kSource / "install/XML/DTMInfo.xml");
    const std::string text{std::istreambuf_iterator<char>(branding), std::istreambuf_iterator<char>()};
    const std::regex braced(R"(="\{([A-Za-z0-9_]+)\}")");
    for (std::sregex_iterator match(text.begin(), text.end(), braced), end; match != end; ++match)
        add(Utf8ToWide((*match)[1].str()));
    return keys;
}

TEST(LanguageTexts, EveryKeyOfTheDescriptionHasAnEnglishText) {
    XmlDocument language;
    ASSERT_TRUE(language.Load((kSource / "install/NLS/Language.xml").wstring()));
    const std::set<std::wstring> keys = DescriptionKeys();
    EXPECT_GT(keys.size(), 600u);
    for (const std::wstring& key : keys) {
        const XmlNode text =
            language.SelectSingleNode(L"/Texts/entry[@key='" + key + L"']/locale[@code='en']");
        EXPECT_TRUE(text && !text.Text().empty()) << "missing " << std::string(key.begin(), key.end());
    }
    // The manufacturer of this transmitter.
    const XmlNode own = language.SelectSingleNode(L"/Texts/entry[@key='Brevant']/locale[@code='en']");
    ASSERT_TRUE(own);
    EXPECT_EQ(own.Text(), L"Brevant");
}

// A choice a method's page offers tells the engineer what it is: never only
// the parameter's label with the choice's number ("Kind of trim 1").
TEST(LanguageTexts, TheChoicesOfAMethodsPageSayMoreThanTheirNumber) {
    const InstalledTexts text;
    ASSERT_TRUE(text.Loaded());
    test::TransmitterDataSet set(true);
    // The parameters whose choices a method's page offers: the trim to reset.
    for (const std::int32_t id : {std::int32_t{dtm::kKindOfTrim}}) {
        auto* enumeration = dynamic_cast<CEnumParameter*>(&set.Primitive(id));
        ASSERT_NE(enumeration, nullptr) << id;
        const std::wstring label = text(enumeration->GetLabel());
        EXPECT_NE(text(enumeration->GetHelp()), L"Help on " + Lowered(label) + L".");
        ASSERT_FALSE(enumeration->GetPossibleValues().empty()) << id;
        for (const auto& choice : enumeration->GetPossibleValues())
            EXPECT_NE(text(choice->GetLabelKey()), label + L" " + std::to_wstring(choice->GetValue()))
                << WideToUtf8(choice->GetLabelKey());
    }
}

// Where the installed files say what a choice is, the choice says it; the
// choices left as the parameter's label and number ("Flange type 15") are the
// codes no installed file explains, listed here by label with their count.
TEST(LanguageTexts, ChoicesSayWhatTheyAreWhereTheInstalledFilesKnow) {
    const InstalledTexts text;
    ASSERT_TRUE(text.Loaded());
    test::TransmitterDataSet set(true);
    std::map<std::wstring, std::size_t> numbered;
    for (std::int32_t id = 0; id <= 150; ++id) {
        auto* enumeration =
            set.m_dataSet.HasParameter(id) ? dynamic_cast<CEnumParameter*>(&set.Primitive(id)) : nullptr;
        if (!enumeration)
            continue;
        const std::wstring label = text(enumeration->GetLabel());
        for (const auto& choice : enumeration->GetPossibleValues())
            if (text(choice->GetLabelKey()) == label + L" " + std::to_wstring(choice->GetValue()))
                ++numbered[label];
    }
    const std::map<std::wstring, std::size_t> unexplained = {
        {L"ADC7794 dyn", 2},
        {L"ADC7794 state", 2},
        {L"Channel number", 2},
        {L"Configuration of seal", 5},
        {L"Current alarm", 2},
        {L"Current range mode", 2},
        {L"Device type", 3},
        {L"Diaphragm seal size", 14},
        {L"EEPROM state", 2},
        {L"Flange type", 41},
        {L"Length capillary H", 27},
        {L"Length capillary L", 27},
        {L"Nominal measuring range", 37},
        {L"Nominal pressure", 19},
        {L"Oscillator state", 2},
        {L"Process connection material", 2},
        {L"Process connection type", 16},
        {L"Seal contact face material", 1},
        {L"Seal diaphragm material", 1},
        {L"Seal filling fluid", 5},
        {L"Sensor filling fluid", 5},
        {L"Static pressure", 10},
    };
    EXPECT_EQ(numbered, unexplained);
    // The device type this DTM serves is named as its installation names it.
    XmlDocument information;
    ASSERT_TRUE(information.Load((kSource / "install/XML/DTMInfo.xml").wstring()));
    const XmlNode served = information.SelectSingleNode(L"//DeviceType");
    ASSERT_TRUE(served);
    EXPECT_EQ(text(L"device_type_127_EnumDescr"), served.GetAttribute(L"name").value_or(L""));
}

} // namespace
