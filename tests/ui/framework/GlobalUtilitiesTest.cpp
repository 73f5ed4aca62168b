/*
 * Pins down the static helpers of CGlobalUtilities, from XML queries and edits to number, path and
 * registry text, and the scope guard CRestoringFlag. The XML tests build their documents through
 * Load, then read or change them through nodes, so a node's edits show up in its document. Failure
 * comes in different forms that callers rely on: an empty optional, false, a default text or a
 * thrown ComError.
 */
#include "ui/framework/GlobalUtilities.h"
#include "fixtures/TemporaryRegistry.h"
#include "platform/com/ComError.h"
#include "platform/system/RegistryKey.h"
#include "ui/framework/RestoringFlag.h"

#include <gtest/gtest.h>

namespace {

// A failed load is recorded but does not stop the test: the caller goes on with an empty document.
XmlDocument Load(std::wstring_view text) {
    std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(text);
    EXPECT_TRUE(document.has_value()) << "not loaded";
    return document ? *document : XmlDocument();
}

TEST(GlobalUtilities, LoadAnswersNothingForTextThatIsNotWellFormed) {
    // The texts include crossed tags, a start tag cut off before its end and bare text without an
    // element.
    for (const wchar_t* text : {L"", L"<a><b></a>", L"<a", L"plain"})
        EXPECT_FALSE(CGlobalUtilities::LoadXMLDocument(text).has_value()) << text;
    // Shows that the refusals above come from the texts and not from a loader that refuses
    // everything.
    EXPECT_TRUE(CGlobalUtilities::LoadXMLDocument(L"<a/>").has_value());
}

TEST(GlobalUtilities, NodeValuesByQuery) {
    const XmlDocument document = Load(L"<DTMInfo state='Online' name=''/>");
    const XmlNode root = document.Node();
    EXPECT_EQ(CGlobalUtilities::GetNodeValue(root, L"//@state", L"x"), L"Online");
    // An attribute that exists but is empty answers its own empty text; the default "x" is only
    // for a query without a match.
    EXPECT_EQ(CGlobalUtilities::GetNodeValue(root, L"//@name", L"x"), L"");
    EXPECT_EQ(CGlobalUtilities::GetNodeValue(root, L"//@missing", L"default"), L"default");
    EXPECT_EQ(CGlobalUtilities::GetNodeValue(root, L"//@missing", L""), L"");
    // A match that is an element, a null node and a malformed query throw, so none of them can
    // pass for a missing value.
    EXPECT_THROW(CGlobalUtilities::GetNodeValue(root, L"//DTMInfo", L""), ComError);
    EXPECT_THROW(CGlobalUtilities::GetNodeValue(XmlNode(), L"//@state", L""), ComError);
    EXPECT_THROW(CGlobalUtilities::GetNodeValue(root, L"//@", L""), ComError);

    EXPECT_FALSE(CGlobalUtilities::SetNodeValue(root, L"//@missing", L"1"));
    // Compared with a second load of the same text, because the serialized form may differ from
    // the literal, for instance in its quotes.
    EXPECT_EQ(document.Xml(), Load(L"<DTMInfo state='Online' name=''/>").Xml());
    EXPECT_TRUE(CGlobalUtilities::SetNodeValue(root, L"//@state", L"Offline"));
    EXPECT_EQ(CGlobalUtilities::GetNodeValue(root, L"//@state", L""), L"Offline");
}

TEST(GlobalUtilities, SetAttributeValueReplacesInPlaceOrAppends) {
    const XmlDocument document = Load(L"<a first='1' second='2'><b/></a>");
    const XmlNode root = document.DocumentElement();
    // An empty path means the node itself; "b" in the third call leads to a child, and "c" finds
    // none and answers false.
    EXPECT_TRUE(CGlobalUtilities::SetAttributeValue(root, L"", L"first", L"one"));
    EXPECT_TRUE(CGlobalUtilities::SetAttributeValue(root, L"", L"third", L"3"));
    EXPECT_TRUE(CGlobalUtilities::SetAttributeValue(root, L"b", L"x", L"<&>"));
    EXPECT_FALSE(CGlobalUtilities::SetAttributeValue(root, L"c", L"x", L"y"));
    EXPECT_FALSE(CGlobalUtilities::SetAttributeValue(XmlNode(), L"", L"x", L"y"));
    // The replaced attribute keeps its place, the new one goes last, and markup characters in a
    // value are escaped.
    EXPECT_EQ(root.Xml(), L"<a first=\"one\" second=\"2\" third=\"3\"><b x=\"&lt;&amp;&gt;\"/></a>");
}

TEST(GlobalUtilities, CopyChildNodesReplacesTheTargetsChildren) {
    const XmlDocument target = Load(L"<t><old/></t>");
    const XmlDocument source = Load(L"<s><n1 a='1'/><n2/></s>");
    // The target element itself stays, its old child goes, and the source's children arrive in
    // order with their attributes.
    CGlobalUtilities::CopyChildNodes(target.DocumentElement(), source.DocumentElement());
    EXPECT_EQ(target.DocumentElement().Xml(), L"<t><n1 a=\"1\"/><n2/></t>");
}

TEST(GlobalUtilities, NumbersAsText) {
    // Leading blanks and a sign are accepted and reading stops at the first non-digit. Too large
    // values stop at 4294967295, while "-1" reaches the same number by wrapping around.
    const std::pair<const wchar_t*, ULONG> cases[] = {
        {L"123abc", 123},
        {L"abc", 0},
        {L"", 0},
        {L"  42", 42},
        {L"4294967295", 4294967295u},
        {L"4294967296", 4294967295u},
        {L"99999999999999999999", 4294967295u},
        {L"-1", 4294967295u},
        {L"+7", 7},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(CGlobalUtilities::ToULong(text), value) << text;
    EXPECT_EQ(CGlobalUtilities::ToString(0), L"0");
    EXPECT_EQ(CGlobalUtilities::ToString(4294967295u), L"4294967295");
}

TEST(GlobalUtilities, RoundsHalfAwayFromZero) {
    EXPECT_DOUBLE_EQ(CGlobalUtilities::Round(2.345, 2), 2.35);
    EXPECT_DOUBLE_EQ(CGlobalUtilities::Round(-2.345, 2), -2.35);
    // A half moves away from zero on both sides, so -2.5 gives -3 and not -2. A negative digit
    // count rounds left of the point: -2 means hundreds.
    EXPECT_DOUBLE_EQ(CGlobalUtilities::Round(2.5, 0), 3.0);
    EXPECT_DOUBLE_EQ(CGlobalUtilities::Round(-2.5, 0), -3.0);
    EXPECT_DOUBLE_EQ(CGlobalUtilities::Round(1234.0, -2), 1200.0);
}

TEST(GlobalUtilities, ModuleFolderAndRegistryStrings) {
    // The address of a function in this binary picks the module whose folder is wanted.
    const std::wstring folder = CGlobalUtilities::GetModuleDirectory(reinterpret_cast<const void*>(&Load));
    // Has to stop the test, since back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');

    TemporaryRegistry registry;
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test"), ERROR_SUCCESS);
    key.SetString(L"Version", L"6.0");
    // At 255 characters, 256 with the terminator, the value reads back as empty below.
    key.SetString(L"Long", std::wstring(255, L'x'));
    key.SetDword(L"Number", 5);
    key.Close();
    EXPECT_EQ(CGlobalUtilities::ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test", L"Version"),
              L"6.0");
    // A missing value, a too long one and a missing key all answer empty text, so a caller can't
    // tell them apart.
    EXPECT_EQ(CGlobalUtilities::ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test", L"Missing"), L"");
    EXPECT_EQ(CGlobalUtilities::ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test", L"Long"), L"");
    EXPECT_EQ(CGlobalUtilities::ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\None", L"Version"), L"");
}

TEST(RestoringFlag, RestoresThePreviousValueSoNestedGuardsKeepTheOuterFlag) {
    bool flag = false;
    {
        CRestoringFlag outer(&flag);
        EXPECT_TRUE(flag);
        {
            CRestoringFlag inner(&flag);
            EXPECT_TRUE(inner.Get());
        }
        // The inner guard found true and puts true back. A guard that simply cleared the flag
        // would fail here.
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);
}

} // namespace
