/*
 * Checks the owning string wrapper side by side with the raw Sys calls. Text is measured by its
 * stored length, so zeros inside it must survive, and null stays distinct from empty although both
 * have length 0. A move must hand over the same buffer and leave the source null.
 */
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

namespace {
TEST(Bstr, NullAndEmptyAreDistinct) {
    Bstr null;
    Bstr empty(L"");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(null.Length(), 0u);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_FALSE(null == empty);
    EXPECT_EQ(null.Copy(), nullptr);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, KeepsEmbeddedZerosThroughEveryCopy) {
    const std::wstring text(L"a\0b\0", 4);
    Bstr original(text);
    ASSERT_EQ(original.Length(), 4u);
    // The terminator sits at index 4, just past the four counted characters.
    EXPECT_EQ(original.Get()[4], L'\0');
    Bstr copy = original;
    EXPECT_EQ(copy.Str(), text);
    EXPECT_NE(copy.Get(), original.Get());

    BSTR raw = SysAllocStringLen(L"xy\0z", 4);
    EXPECT_EQ(std::wstring(raw, SysStringLen(raw)), std::wstring(L"xy\0z", 4));
    SysFreeString(raw);

    // A length without text gives zeroed characters.
    Bstr zeros = Bstr::Adopt(SysAllocStringLen(nullptr, 3));
    EXPECT_EQ(zeros.Str(), std::wstring(3, L'\0'));
}

TEST(Bstr, OwnershipMovesAndDetaches) {
    Bstr a(L"text");
    BSTR raw = a.Get();
    Bstr b(std::move(a));
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(b.Get(), raw);
    BSTR detached = b.Detach();
    EXPECT_TRUE(b.IsNull());
    Bstr c = Bstr::Adopt(detached);
    *c.Put() = SysAllocString(L"other");
    EXPECT_EQ(c.Str(), L"other");
}

TEST(Bstr, RefusesLengthsThatCannotBeAllocated) {
    // The literal holds just a terminator, so the refusal has to come before a copy reads from it.
    EXPECT_EQ(SysAllocStringLen(L"", 0xFFFFFFFFu), nullptr);
}
} // namespace
