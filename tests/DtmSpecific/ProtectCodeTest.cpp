// The protect code as typed: its form, its value, and the proposal the entry
// page starts with.
#include "DtmSpecific/ProtectCode.h"

#include "framework/LogCapture.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

TEST(ProtectCode, FormIsCheckedPlaceByPlace) {
    const struct {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"3C-A7-5E-19", true},
        {L"3c-a7-5e-19", true}, // lower case
        {L"00-00-00-00", true},
        {L"3C-A7-5E-19xyz", true}, // what follows the code is not looked at
        {L"3C-A7-5E-1", false},    // 10 characters
        {L"", false},
        {L"3C:A7-5E-19", false}, // separators at 2, 5 and 8
        {L"3C-A7:5E-19", false},
        {L"3C-A7-5E:19", false},
        {L"3G-A7-5E-19", false}, // not a hexadecimal digit
        {L"3C-A7-5E-1 ", false},
        {L"3CA-7-5E-19", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidProtectCode(c.text), c.valid) << testing::PrintToString(std::wstring(c.text));
}

TEST(ProtectCode, FirstPairIsTheMostSignificantByte) {
    const struct {
        const wchar_t* text;
        std::uint32_t value;
    } cases[] = {
        {L"3C-A7-5E-19", 0x3CA75E19u}, {L"3c-a7-5e-19", 0x3CA75E19u}, {L"FF-00-00-01", 0xFF000001u},
        {L"00-00-00-00", 0u},          {L"01-23-45-67", 0x01234567u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProtectCodeToInteger(c.text), c.value) << testing::PrintToString(std::wstring(c.text));

    std::array<std::uint8_t, 4> bytes{};
    ParseProtectCodeBytes(L"FF-00-ab-01", bytes);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xFF, 0x00, 0xAB, 0x01}));
    EXPECT_THROW(ParseProtectCodeBytes(L"FF-00-ab-0", bytes), std::invalid_argument);
}

TEST(ProtectCode, TheProposalIsTheSettingWhenItIsACode) {
    LogCapture log(L"1");
    EXPECT_EQ(GetProtectCodeProposalSetting(), kDefaultProtectCodeProposal);
    const struct {
        const wchar_t* setting;
        const wchar_t* proposal;
        bool logged;
    } cases[] = {
        {L"3C-A7-5E-19", L"3C-A7-5E-19", false},
        {L"01-02-03-04", L"01-02-03-04", false},
        {L"", L"", false},
        {L"01-02-03", L"", true},
        {L"01-02-03-04-05", L"", true}, // longer than a code
        {L"zz-02-03-04", L"", true},
    };
    for (const auto& c : cases) {
        SetProtectCodeProposalSetting(c.setting);
        const std::size_t before = log.Records().size();
        EXPECT_EQ(ProtectCodeProposal(), c.proposal);
        EXPECT_EQ(log.Records().size() - before, c.logged ? 1u : 0u);
    }
    // No record carries the setting's text.
    EXPECT_FALSE(log.Contains(L"zz-02"));
    SetProtectCodeProposalSetting(kDefaultProtectCodeProposal);
}

// The installation ships the delivered code as the setting, and the same code
// is the proposal until a settings file is read, so a site can change or clear it.
TEST(ProtectCode, TheInstalledSettingsProposeTheDeliveredCode) {
    XmlDocument settings;
    ASSERT_TRUE(
        settings.Load((std::filesystem::path(ZELMAR_SOURCE_DIR) / "install/XML/DTMSettings.xml").wstring()));
    const XmlNode entry = settings.SelectSingleNode(L"//appSettings/add[@key='ProtectCodeProposal']/@value");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry.Text(), L"3C-A7-5E-19");
    EXPECT_EQ(std::wstring(kDefaultProtectCodeProposal), L"3C-A7-5E-19");
    EXPECT_EQ(ProtectCodeProposal(), L"3C-A7-5E-19");
}

} // namespace
