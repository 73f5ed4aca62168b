#include "platform/com/Guid.h"

#include <gtest/gtest.h>

namespace {
struct TextCase {
    const wchar_t* text;
    bool valid;
};

TEST(Guid, ParsesBothTextFormsIgnoringCase) {
    constexpr GUID expected = MakeGuid("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    const TextCase cases[] = {
        {L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", true},
        {L"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", true},
        {L"{0a1b2c3d-4E5F-6071-8293-a4b5c6d7e8f9}", true},
        {L"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", false},
        {L"0a1b2c3d4e5f-6071-8293-a4b5c6d7e8f9--", false},
        {L"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fz", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseGuid(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(*parsed, expected);
        }
    }
}

TEST(Guid, FormatsRegistryAndRpcForms) {
    constexpr GUID g = MakeGuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    EXPECT_EQ(StringFromCLSID(g), L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    EXPECT_EQ(GuidToRpcString(g), L"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
}

TEST(Guid, NewGuidsAreVersion4AndDistinct) {
    const GUID a = NewGuid(), b = NewGuid();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Data3 & 0xF000, 0x4000);
    EXPECT_EQ(ParseGuid(GuidToRpcString(a)), a);
}
} // namespace
