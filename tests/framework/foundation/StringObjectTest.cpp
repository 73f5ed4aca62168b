#include "framework/foundation/StringObject.h"

#include <gtest/gtest.h>

#include <thread>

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

// What is written reads back as the value, also where the value is itself a
// stored form (a tag the frame chose): it must not be read as the value that
// form stores.
TEST(StringObject, WritesEveryValueSoThatItReadsBackAsItself) {
    const std::wstring values[] = {
        L"PT-101",
        L"<StringObject>PT-102</StringObject>",
        L"<Data><StringObject>inner</StringObject></Data>",
        L"<StringObject/>",
        L"<StringObject>&amp;</StringObject>",
        L"<StringObject>a\r\nb</StringObject>",
        L"<StringObject>x\r</StringObject>",
        L"<Other>x</Other>",
        L"a < b & c > d",
        std::wstring(L"<StringObject>x</StringObject>\0<", 32),
        L"<StringObject>\U0001F600 \xFFFD</StringObject>",
    };
    for (const std::wstring& value : values) {
        CStringObject written;
        written.SetValue(value);
        CStringObject read;
        read.ReadFromXML(written.WriteToXML());
        EXPECT_EQ(read.GetValue(), value) << written.WriteToXML();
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
// The DTM's tag: set on the frame's thread, read on worker threads for log records.
TEST(StringObject, IsReadWhileAnotherThreadSetsIt) {
    CStringObject object;
    const std::wstring shortTag = L"PT", longTag(200, L'T');
    std::jthread writer([&] {
        for (int round = 0; round < 2000; ++round)
            object.SetValue(round % 2 ? shortTag : longTag);
    });
    for (int round = 0; round < 2000; ++round) {
        const std::wstring value = object.GetValue();
        EXPECT_TRUE(value.empty() || value == shortTag || value == longTag);
    }
}
} // namespace
