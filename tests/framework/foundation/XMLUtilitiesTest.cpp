/*
 * Drives the XML helpers against small literal documents and checks the resulting tree, its
 * serialized text or the error raised. Two error styles are kept apart: a CBaseException is caught
 * and compared by code, details and location, while a ComError is reduced to its HRESULT. Tests
 * that change a tree load their own document, so they can run in any order. The closing tests
 * apply the same approach to the node iterator, the element writer and the attribute comparer.
 */
#include "framework/foundation/XMLUtilities.h"
#include "framework/CaughtException.h"
#include "framework/foundation/XMLComparer.h"
#include "framework/foundation/XMLElementWriter.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLNodeIterator.h"
#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
XmlDocument Load(const std::wstring& xml) {
    return GetXMLLoader().LoadFromString(xml, false, GetNullNamespaceManager());
}

using test::CaughtFrom;

// S_OK stands for "no ComError was thrown", so a test expecting a failure code also fails when the
// call quietly succeeds. Exceptions of other types pass through and fail the test by themselves.
HRESULT ComErrorFrom(const std::function<void()>& call) {
    try {
        call();
    } catch (const ComError& error) {
        return error.Error();
    }
    return S_OK;
}

void ExpectFailure(const CBaseException& error, WORD code, const std::wstring& details,
                   const std::wstring& function) {
    EXPECT_EQ(error.GetCode(), code);
    EXPECT_EQ(error.GetDetails(), details);
    // rfind with position 0 is a starts-with test. The added " (" ends the function name, so a
    // location in GetNodeValueVariant cannot pass for GetNodeValue; whatever follows the
    // parenthesis is left unchecked.
    EXPECT_EQ(error.GetLocation().rfind(function + L" (", 0), 0u) << WideToUtf8(error.GetLocation());
}

// Each name is followed by a space, the last one included, so children first, x and last give
// "first x last " and a childless parent gives an empty string. Text and comment nodes count too,
// under the names #text and #comment.
std::wstring ChildNames(const XmlNode& parent) {
    std::wstring names;
    for (XmlNode child = parent.FirstChild(); child; child = child.NextSibling())
        names += child.Name() + L" ";
    return names;
}

// The order of the attributes matters: fdt:tag stands before tag, and both share the local name
// tag, which the first-wins test depends on. Note is an element with text, used to show that an
// element has no node value of its own.
constexpr const wchar_t* kDevice =
    L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<DtmDevice fdt:tag='TT-1' tag='plain' name='dev'><Note>text</Note></DtmDevice>"
    L"</FDT>";

TEST(XMLUtilities, GetNodeValueReadsValuesAndReportsMisuse) {
    const XmlDocument document = Load(kDevice);
    const XmlNode root = document.Node();
    EXPECT_EQ(CXMLUtilities::GetNodeValue(root, L"//DtmDevice/@name", true), L"dev");
    // With the last argument false, a path that matches nothing gives an empty string; with true,
    // the same path throws and the details carry the path.
    EXPECT_EQ(CXMLUtilities::GetNodeValue(root, L"//Missing/@name", false), L"");
    ExpectFailure(CaughtFrom([&] { CXMLUtilities::GetNodeValue(root, L"//Missing/@name", true); }),
                  ErrorCode::kInvalidXPath, L"//Missing/@name", L"CXMLUtilities::GetNodeValue");
    // A null start node is refused even for an optional value, since this is misuse by the caller
    // and not a missing node.
    ExpectFailure(CaughtFrom([] { CXMLUtilities::GetNodeValue(XmlNode(), L"//x", false); }),
                  ErrorCode::kInvalidArgument, L"", L"CXMLUtilities::GetNodeValue");
    // The path finds an element, whose node value is null, and null does not convert to a string.
    // The variant form below hands the same null through as VT_NULL.
    EXPECT_EQ(ComErrorFrom([&] { CXMLUtilities::GetNodeValue(root, L"//Note", false); }),
              DISP_E_TYPEMISMATCH);

    EXPECT_EQ(CXMLUtilities::GetNodeValueVariant(root, L"//Note", false).vt, VT_NULL);
    const Variant name = CXMLUtilities::GetNodeValueVariant(root, L"//@name", false);
    // The type is asserted before bstrVal is read, because bstrVal is one member of a union and
    // means nothing for other types.
    ASSERT_EQ(name.vt, VT_BSTR);
    // Wrapping the BSTR in a wstring makes the comparison one of characters; comparing the raw
    // pointer with a literal would compare addresses.
    EXPECT_EQ(std::wstring(name.bstrVal), L"dev");
    const Variant none = CXMLUtilities::GetNodeValueVariant(root, L"//@none", false);
    ASSERT_EQ(none.vt, VT_BSTR);
    // SysStringLen gives 0 for a null BSTR as well as for an empty one, so either form of "no
    // text" passes.
    EXPECT_EQ(SysStringLen(none.bstrVal), 0u);
    ExpectFailure(CaughtFrom([&] { CXMLUtilities::GetNodeValueVariant(root, L"//@none", true); }),
                  ErrorCode::kInvalidXPath, L"//@none", L"CXMLUtilities::GetNodeValueVariant");

    EXPECT_TRUE(CXMLUtilities::NodeExists(root, L"//Note"));
    EXPECT_FALSE(CXMLUtilities::NodeExists(root, L"//None"));
    // Unlike the value readers, the existence check answers false for a null node and does not
    // throw.
    EXPECT_FALSE(CXMLUtilities::NodeExists(XmlNode(), L"//Note"));
}

TEST(XMLUtilities, GetAttributeValueMatchesLocalOrQualifiedNameFirstWins) {
    const XmlDocument document = Load(kDevice);
    const XmlNode device = document.SelectSingleNode(L"//DtmDevice");
    // The local name tag fits both attributes, and fdt:tag comes first, so the result is TT-1 and
    // not plain. An empty path means the node itself.
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(device, L"", L"tag", true), L"TT-1");
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(device, L"", L"fdt:tag", true), L"TT-1");
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(document.Node(), L"//DtmDevice", L"name", true), L"dev");
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(device, L"", L"absent", false), L"");
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(device, L"Nothing", L"name", false), L"");
    // The details name whichever part was not found: here the attribute, with its own error code,
    // and in the next check the path.
    ExpectFailure(CaughtFrom([&] { CXMLUtilities::GetAttributeValue(device, L"", L"absent", true); }),
                  ErrorCode::kMissingXmlAttribute, L"absent", L"CXMLUtilities::GetAttributeValue");
    ExpectFailure(CaughtFrom([&] { CXMLUtilities::GetAttributeValue(device, L"Nothing", L"name", true); }),
                  ErrorCode::kInvalidXPath, L"Nothing", L"CXMLUtilities::GetAttributeValue");
    ExpectFailure(CaughtFrom([] { CXMLUtilities::GetAttributeValue(XmlNode(), L"", L"a", false); }),
                  ErrorCode::kInvalidArgument, L"", L"CXMLUtilities::GetAttributeValue");
}

TEST(XMLUtilities, SettingValuesChangesInPlaceOrAppends) {
    const XmlDocument document = Load(L"<r><e a='1' b='2'/></r>");
    const XmlNode element = document.SelectSingleNode(L"//e");
    // Attribute a exists and keeps its place in front of b, while c is new and goes to the end.
    // The path that matches nothing is passed over without an error.
    CXMLUtilities::SetAttributeValue(element, L"", L"a", L"one");
    CXMLUtilities::SetAttributeValue(document.Node(), L"//e", L"c", L"three & 'more'");
    CXMLUtilities::SetAttributeValue(document.Node(), L"//nothing", L"d", L"x");
    // The serialized form proves both the attribute order and the escaping: the ampersand and the
    // apostrophes were set raw and come out as entities.
    EXPECT_EQ(element.Xml(), L"<e a=\"one\" b=\"2\" c=\"three &amp; &apos;more&apos;\"/>");
    ExpectFailure(CaughtFrom([] { CXMLUtilities::SetAttributeValue(XmlNode(), L"", L"a", L"x"); }),
                  ErrorCode::kInvalidArgument, L"", L"CXMLUtilities::SetAttributeValue");

    CXMLUtilities::SetNodeValue(document.Node(), L"//e/@b", L"two");
    CXMLUtilities::SetNodeValue(document.Node(), L"//nothing/@b", L"x");
    // A null node is ignored here, whereas SetAttributeValue refuses it. The value of b must still
    // be two after both calls that find no target.
    CXMLUtilities::SetNodeValue(XmlNode(), L"//e/@b", L"x");
    EXPECT_EQ(element.GetAttribute(L"b"), L"two");
}

TEST(XMLUtilities, AddChildNodeAppendsInsertsFirstOrClones) {
    const XmlDocument document = Load(L"<r><empty/><full><x/></full><src><s/></src></r>");
    const XmlNode empty = document.SelectSingleNode(L"//empty");
    const XmlNode full = document.SelectSingleNode(L"//full");
    // The third argument asks for a copy and the fourth for insertion in front. An empty parent
    // has no first child to go before, so this covers that edge case.
    CXMLUtilities::AddChildNode(empty, document.CreateElement(L"a"), false, true);
    EXPECT_EQ(ChildNames(empty), L"a ");
    CXMLUtilities::AddChildNode(full, document.CreateElement(L"first"), false, true);
    CXMLUtilities::AddChildNode(full, document.CreateElement(L"last"), false, false);
    EXPECT_EQ(ChildNames(full), L"first x last ");

    // With the copy flag set, src keeps its s and empty gains another; without it, the DOM would
    // move the node out of src.
    CXMLUtilities::AddChildNodeAt(document.Node(), L"//empty", document.SelectSingleNode(L"//s"), true,
                                  false);
    EXPECT_EQ(ChildNames(document.SelectSingleNode(L"//src")), L"s ");
    EXPECT_EQ(ChildNames(empty), L"a s ");

    // A missing parent surfaces as a ComError with E_POINTER, whether the node passed is null or
    // the path selects nothing.
    EXPECT_EQ(ComErrorFrom([&] { CXMLUtilities::AddChildNode(XmlNode(), full, false, false); }), E_POINTER);
    EXPECT_EQ(
        ComErrorFrom([&] { CXMLUtilities::AddChildNodeAt(document.Node(), L"//none", full, false, false); }),
        E_POINTER);
}

TEST(XMLUtilities, InsertChildInOrderPassesOverNamedChildren) {
    // The new element goes in front of the first child whose name is not listed. With {a, b}, a
    // and fdt:b are passed and c stops the walk; with {b}, a stops it at once, although b follows.
    // The order of the list does not matter: {c, a, b} passes all three children and appends.
    const struct {
        std::vector<std::wstring> names;
        const wchar_t* order;
    } cases[] = {
        {{L"a", L"fdt:b"}, L"a fdt:b new c "},
        {{L"a", L"b"}, L"a fdt:b new c "}, // local name of the prefixed child
        {{}, L"new a fdt:b c "},
        {{L"c", L"a", L"b"}, L"a fdt:b c new "},
        {{L"b"}, L"new a fdt:b c "},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh document, because the insertion changes the tree.
        const XmlDocument document = Load(L"<r xmlns:fdt='urn:f'><a/><fdt:b/><c/></r>");
        CXMLUtilities::InsertChildInOrder(document.DocumentElement(), document.CreateElement(L"new"),
                                          c.names);
        EXPECT_EQ(ChildNames(document.DocumentElement()), c.order);
    }
    const XmlDocument document = Load(L"<r/>");
    CXMLUtilities::InsertChildInOrder(document.DocumentElement(), document.CreateElement(L"only"), {L"x"});
    EXPECT_EQ(ChildNames(document.DocumentElement()), L"only ");
}

TEST(XMLUtilities, RemovalAndReplacementRefuseWhatTheyCannotDo) {
    const XmlDocument document = Load(L"<r><a k='v'/><b/></r>");
    const XmlNode a = document.SelectSingleNode(L"//a");
    // Created by the document but not yet inserted, so it has no parent; removing or replacing it
    // has nowhere to act.
    const XmlNode detached = document.CreateElement(L"detached");
    const struct {
        const char* name;
        std::function<void()> call;
        const wchar_t* function;
    } refused[] = {
        {"attribute of nothing", [] { CXMLUtilities::RemoveXMLAttribute(XmlNode(), L"k"); },
         L"CXMLUtilities::RemoveXMLAttribute"},
        {"attribute of an attribute",
         [&] { CXMLUtilities::RemoveXMLAttribute(document.SelectSingleNode(L"//@k"), L"k"); },
         L"CXMLUtilities::RemoveXMLAttribute"},
        {"nothing", [] { CXMLUtilities::RemoveXMLElement(XmlNode()); }, L"CXMLUtilities::RemoveXMLElement"},
        {"detached", [&] { CXMLUtilities::RemoveXMLElement(detached); }, L"CXMLUtilities::RemoveXMLElement"},
        {"replace nothing", [&] { CXMLUtilities::ReplaceXMLElement(XmlNode(), detached); },
         L"CXMLUtilities::ReplaceXMLElement"},
        {"replace by nothing", [&] { CXMLUtilities::ReplaceXMLElement(a, XmlNode()); },
         L"CXMLUtilities::ReplaceXMLElement"},
        {"replace detached", [&] { CXMLUtilities::ReplaceXMLElement(detached, a); },
         L"CXMLUtilities::ReplaceXMLElement"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ExpectFailure(CaughtFrom(c.call), ErrorCode::kInvalidArgument, L"", c.function);
    }
    // None of the refused calls may have touched the tree. Searching for the root's text, and not
    // comparing the whole, leaves room for anything serialized around it.
    EXPECT_EQ(document.Xml().find(L"<r><a k=\"v\"/><b/></r>") != std::wstring::npos, true);

    CXMLUtilities::RemoveXMLAttribute(a, L"k");
    // Removing an attribute that is absent is no error, unlike removing one from a null node.
    CXMLUtilities::RemoveXMLAttribute(a, L"never-there");
    // This has to follow the refused calls, because it gives detached a parent and two of those
    // cases need it without one. It takes the place of b, and removing a then leaves it as the
    // sole child.
    CXMLUtilities::ReplaceXMLElement(document.SelectSingleNode(L"//b"), detached);
    CXMLUtilities::RemoveXMLElement(a);
    EXPECT_EQ(ChildNames(document.DocumentElement()), L"detached ");
}

TEST(XMLUtilities, CloneNodeCopiesNameAttributesInOrderAndChildren) {
    const XmlDocument document = Load(L"<r xmlns:fdt='urn:f'><fdt:src z='1' a='2' fdt:m='3'><c "
                                      L"k='v'><d/></c>text<!--note--></fdt:src></r>");
    const XmlNode source = document.SelectSingleNode(L"//fdt:src");
    // An empty name keeps the source's own name, prefix and namespace; the call further down
    // passes a name to replace it.
    const XmlNode copy = CXMLUtilities::CloneNode(source, L"");
    // The copy is returned without a parent, so placing it in a tree is left to the caller.
    EXPECT_FALSE(copy.Parent());
    EXPECT_EQ(copy.Name(), L"fdt:src");
    EXPECT_EQ(copy.NamespaceUri(), L"urn:f");
    std::wstring attributes;
    for (const XmlNode& attribute : copy.Attributes()) {
        // The copy declares the namespace of its own name.
        if (!attribute.Name().starts_with(L"xmlns"))
            attributes += attribute.Name() + L"=" + attribute.Text() + L" ";
    }
    EXPECT_EQ(attributes, L"z=1 a=2 fdt:m=3 ");
    // Mixed content is copied in order: the element c, the text and the comment.
    EXPECT_EQ(ChildNames(copy), L"c #text #comment ");
    EXPECT_EQ(copy.SelectSingleNode(L"c/@k").Text(), L"v");
    EXPECT_TRUE(copy.SelectSingleNode(L"c/d"));

    const XmlNode renamed = CXMLUtilities::CloneNode(source, L"Renamed");
    EXPECT_EQ(renamed.Name(), L"Renamed");
    ExpectFailure(CaughtFrom([] { CXMLUtilities::CloneNode(XmlNode(), L""); }), ErrorCode::kInvalidArgument,
                  L"", L"CXMLUtilities::CloneNode");
}

TEST(XMLNodeIterator, WalksTheSelectedValues) {
    CXMLNodeIterator iterator;
    iterator.Open(L"<r><i v='1'/><i v='2'/><j v='3'/></r>", L"//i/@v", false, GetNullNamespaceManager());
    // There is no current node before the first MoveNext, nor after the one that returned false,
    // so reading a value fails both times.
    EXPECT_EQ(ComErrorFrom([&] { iterator.GetValue(); }), E_POINTER);
    std::wstring values;
    while (iterator.MoveNext())
        values += iterator.GetValue().bstrVal;
    EXPECT_EQ(values, L"12");
    EXPECT_EQ(ComErrorFrom([&] { iterator.GetValue(); }), E_POINTER);

    // Opening again replaces the exhausted selection, so one iterator can serve several documents.
    iterator.Open(L"<r><j v='3'/></r>", L"//j/@v", false, GetNullNamespaceManager());
    ASSERT_TRUE(iterator.MoveNext());
    EXPECT_EQ(std::wstring(iterator.GetValue().bstrVal), L"3");
    EXPECT_FALSE(iterator.MoveNext());
    // The missing end tag makes Open itself throw, before any step is taken.
    EXPECT_EQ(CaughtFrom([&] { iterator.Open(L"<r>", L"//j", false, GetNullNamespaceManager()); }).GetCode(),
              ErrorCode::kInvalidXmlFormat);
}

TEST(XMLElementWriter, NestsElementsAndClimbsBackToTheDocument) {
    XmlDocument document;
    // A null start node places the writer at the document, where no element is open yet; setting
    // an attribute there fails with E_POINTER.
    CXMLElementWriter writer(document, XmlNode());
    EXPECT_EQ(ComErrorFrom([&] { writer.SetAttribute(L"a", Variant(L"x")); }), E_POINTER);
    writer.AddElementNS(L"fdt:FDT", L"urn:f");
    writer.AddElement(L"Item");
    writer.SetAttribute(L"id", Variant(LONG{7}));
    // Closing Item climbs back to fdt:FDT, which makes Other a sibling of Item and not its child.
    writer.CloseElement();
    writer.AddElement(L"Other");
    writer.CloseElement();
    writer.CloseElement();
    // Three elements were opened and this is the fourth close: climbing further once at the
    // document must do no harm.
    writer.CloseElement();
    EXPECT_EQ(document.DocumentElement().Xml(),
              L"<fdt:FDT xmlns:fdt=\"urn:f\"><Item id=\"7\"/><Other/></fdt:FDT>");

    const XmlDocument loaded = Load(L"<r><start/></r>");
    // Started at an existing node, the writer adds below that node and leaves its surroundings in
    // place.
    CXMLElementWriter inside(loaded, loaded.SelectSingleNode(L"//start"));
    inside.AddElement(L"child");
    EXPECT_TRUE(loaded.SelectSingleNode(L"//start/child"));
}

TEST(XMLComparer, ComparesAttributesRegardlessOfOrderTextAndNamespaces) {
    // Elements carrying attributes decide the result; their text, sibling order and namespace
    // declarations do not. So one and two may differ as bare wrappers, but r and s may not, since
    // each has an attribute. Repeated elements count, as does nesting depth, and attribute names
    // compare with their prefix: p:a differs from q:a even under the same URI.
    const struct {
        const wchar_t* first;
        const wchar_t* second;
        bool equal;
    } cases[] = {
        {L"<r a='1' b='2'><x k='1'/><y k='2'/></r>", L"<r b='2' a='1'><y k='2'/><x k='1'/></r>", true},
        {L"<r a='1'>text</r>", L"<r a='1'>other text</r>", true},
        {L"<r xmlns:p='urn:a' a='1'/>", L"<r xmlns:q='urn:b' a='1'/>", true},
        {L"<r a='1'><x/></r>", L"<r a='1'><y/></r>", true}, // elements without attributes do not count
        {L"<one><c k='v'/></one>", L"<two><c k='v'/></two>", true},
        {L"<r a='Value'/>", L"<r a='value'/>", false},
        {L"<r><x k='1'/><x k='1'/></r>", L"<r><x k='1'/></r>", false},
        {L"<r a='1'/>", L"<s a='1'/>", false},
        {L"<r><x><y k='1'/></x></r>", L"<r><y k='1'/></r>", false},
        {L"<r p:a='1' xmlns:p='urn:a'/>", L"<r q:a='1' xmlns:q='urn:a'/>", false},
    };
    const CXMLComparer comparer;
    for (const auto& c : cases) {
        EXPECT_EQ(comparer.IsEqual(Load(c.first).DocumentElement(), Load(c.second).DocumentElement()),
                  c.equal)
            << WideToUtf8(c.first) << " vs " << WideToUtf8(c.second);
    }
    EXPECT_EQ(ComErrorFrom([&] { comparer.IsEqual(XmlNode(), Load(L"<r/>").DocumentElement()); }), E_POINTER);
}
} // namespace
