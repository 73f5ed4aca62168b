#include "platform/com/Variant.h"

#include "platform/com/CountingObject.h"

#include <gtest/gtest.h>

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
        c = c; // self-assignment keeps the reference
        EXPECT_EQ(object.References(), 3u);
        b.Clear();
        EXPECT_EQ(b.vt, VT_EMPTY);
        EXPECT_EQ(object.References(), 2u);
        c = Variant(LONG(1)); // replacing the value releases it
        EXPECT_EQ(object.References(), 1u);
        Variant moved(std::move(a));
        EXPECT_EQ(a.vt, VT_EMPTY);
        EXPECT_EQ(object.References(), 1u);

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
    Variant text(std::wstring_view(L"a\0b", 3));
    Variant copy = text;
    ASSERT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(std::wstring(copy.bstrVal, SysStringLen(copy.bstrVal)), std::wstring(L"a\0b", 3));

    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, &text), E_INVALIDARG);
}
} // namespace
