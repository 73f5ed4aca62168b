#include "framework/foundation/StringObject.h"

#include "framework/foundation/BaseException.h"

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
        // The element trims its text unless it keeps its blanks.
        {L"<StringObject> a </StringObject>", L"a"},
        {L"<StringObject xml:space='preserve'> a&#13;</StringObject>", L" a\r"},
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
        L"<StringObject>\U0001F600 \xFFFD</StringObject>",
        // Blanks around a stored form.
        L" <StringObject>x</StringObject>",
        L"<StringObject>x</StringObject>\n",
        L"\r<StringObject>a</StringObject>",
        L"\t<StringObject/> ",
        L"<StringObject xml:space='preserve'> x </StringObject>",
        // Stored forms dressed in what XML also allows.
        L"<?xml version='1.0'?><!DOCTYPE StringObject><StringObject a='1'><!--c-->x</StringObject>",
        L"<StringObject xmlns='urn:x'><![CDATA[<x>]]>&#65;</StringObject>",
        L"<n:StringObject xmlns:n='urn:n'>x</n:StringObject>",
        L"<!DOCTYPE StringObject [<!ENTITY e 'y'>]><StringObject>&e;</StringObject>",
    };
    for (const std::wstring& value : values) {
        CStringObject written;
        written.SetValue(value);
        CStringObject read;
        read.ReadFromXML(written.WriteToXML());
        EXPECT_EQ(read.GetValue(), value) << written.WriteToXML();
    }
}

// Only a damaged data set stores such a text; the value it would give could
// stand in no document.
TEST(StringObject, RefusesAStoredTextXmlCannotCarryAndKeepsItsValue) {
    const std::wstring stored[] = {L"PT\x01", std::wstring(L"<StringObject>x</StringObject>\0<", 32),
                                   L"<StringObject>x</StringObject>\xFFFE", L"\xFFFF"};
    for (const std::wstring& text : stored) {
        CStringObject object;
        object.ReadFromXML(L"PT-1");
        EXPECT_THROW(object.ReadFromXML(text), CBaseException);
        EXPECT_EQ(object.GetValue(), L"PT-1");
        EXPECT_FALSE(object.IsDirty());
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
