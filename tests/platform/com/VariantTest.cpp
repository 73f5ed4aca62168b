/*
 * Tests who owns what a Variant holds, and which C++ types can become one. A CountingObject shows
 * after each copy, move, assignment, clear or detach how many references are outstanding, and text
 * is checked for separate buffers. The last test uses type traits to keep unwanted pointer
 * conversions from compiling.
 */
#include "platform/com/Variant.h"

#include "platform/com/CountingObject.h"

#include <gtest/gtest.h>
#include <type_traits>

namespace {
TEST(Variant, CopiesAndClearsBalanceReferences) {
    CountingObject object;
    {
        Variant a(static_cast<IDispatch*>(&object));
        EXPECT_EQ(object.References(), 1u);
        Variant b = a;
        Variant c;
        c = b;
        EXPECT_EQ(object.References(), 3u);
        Variant& same = c;
        c = same; // self-assignment keeps the reference
        EXPECT_EQ(object.References(), 3u);
        b.Clear();
        EXPECT_EQ(b.vt, VT_EMPTY);
        EXPECT_EQ(object.References(), 2u);
        c = Variant(LONG(1)); // replacing the value releases it
        EXPECT_EQ(object.References(), 1u);
        Variant moved(std::move(a));
        // A move hands the reference over without touching the count and leaves the source empty,
        // so its destructor has nothing to release.
        EXPECT_EQ(a.vt, VT_EMPTY);
        EXPECT_EQ(object.References(), 1u);

        // A plain VARIANT has no destructor. After Detach it carries the only reference, which
        // would leak unless Attach took it back.
        VARIANT out;
        VariantInit(&out);
        moved.Detach(&out);
        EXPECT_EQ(object.References(), 1u);
        Variant back;
        back.Attach(&out);
        EXPECT_EQ(out.vt, VT_EMPTY);
    }
    EXPECT_EQ(object.References(), 0u);

    Variant null(static_cast<IUnknown*>(nullptr));
    Variant copy = null; // a null object copies without a call
    EXPECT_EQ(copy.vt, VT_UNKNOWN);
    EXPECT_EQ(copy.punkVal, nullptr);
}

TEST(Variant, CopiesTextDeeply) {
    // The length is given explicitly because a plain wide literal would end at the embedded null.
    Variant text(std::wstring_view(L"a\0b", 3));
    Variant copy = text;
    ASSERT_EQ(copy.vt, VT_BSTR);
    // Each variant frees its own string, so a shared buffer would be freed twice.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(std::wstring(copy.bstrVal, SysStringLen(copy.bstrVal)), std::wstring(L"a\0b", 3));

    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, &text), E_INVALIDARG);
}
TEST(Variant, NullWideTextIsEmptyTextAndNarrowTextIsNoVariant) {
    const wchar_t* none = nullptr;
    const Variant empty(none);
    ASSERT_EQ(empty.vt, VT_BSTR);
    // The variant must hold a real string of length zero, not a null pointer, so readers can use
    // it like any other text.
    ASSERT_NE(empty.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(empty.bstrVal), 0u);

    // A narrow literal would otherwise become a VT_BOOL through the pointer's truth value.
    EXPECT_FALSE((std::is_constructible_v<Variant, const char*>));
    // A literal is an array and not a pointer, so its implicit conversion is checked separately.
    EXPECT_FALSE((std::is_convertible_v<const char(&)[5], Variant>));
    EXPECT_FALSE((std::is_constructible_v<Variant, const char8_t*>));
    EXPECT_FALSE((std::is_convertible_v<const char8_t(&)[5], Variant>));
    EXPECT_FALSE((std::is_constructible_v<Variant, const char16_t*>));
    EXPECT_FALSE((std::is_constructible_v<Variant, const unsigned char*>));
    EXPECT_FALSE((std::is_constructible_v<Variant, const void*>));
    EXPECT_EQ(Variant(true).vt, VT_BOOL);
    EXPECT_EQ(Variant(false).boolVal, VARIANT_FALSE);
    EXPECT_TRUE((std::is_constructible_v<Variant, const wchar_t*>));
    // BSTR is a non-const wide pointer, so it has to remain accepted while the other pointer types
    // are shut out.
    EXPECT_TRUE((std::is_constructible_v<Variant, BSTR>));
}
} // namespace
