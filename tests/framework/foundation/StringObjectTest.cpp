#include "framework/foundation/StringObject.h"

#include <gtest/gtest.h>

namespace {
struct ReadCase {
    const wchar_t* stored;
    const wchar_t* value;
};

TEST(StringObject, ReadsTheElementTextOrTakesTheTextItself) {
    const ReadCase cases[] = {
        {L"PT-101", L"PT-101"},
        {L"<StringObject>PT-102</StringObject>", L"PT-102"},
        {L"<Data><StringObject>inner</StringObject></Data>", L"inner"},
        {L"<Other>x</Other>", L"<Other>x</Other>"},
        {L"<StringObject>unclosed", L"<StringObject>unclosed"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        CStringObject object;
        EXPECT_TRUE(object.IsDirty());
        object.ReadFromXML(c.stored);
        EXPECT_EQ(object.GetValue(), c.value) << c.stored;
        EXPECT_EQ(object.WriteToXML(), c.value) << c.stored;
        EXPECT_FALSE(object.IsDirty()) << c.stored;
    }
}

TEST(StringObject, OnlyAChangingValueMakesItDirty) {
    CStringObject object;
    object.ReadFromXML(L"tag");
    object.SetValue(L"tag");
    EXPECT_FALSE(object.IsDirty());
    object.SetValue(L"Tag");
    EXPECT_TRUE(object.IsDirty());
    EXPECT_EQ(object.WriteToXML(), L"Tag");
    object.ResetDirty();
    EXPECT_FALSE(object.IsDirty());
}
} // namespace
