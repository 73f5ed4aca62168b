/*
 * Checks how CDocumentation turns a sequence of calls into the XML of an FDT document. The builder
 * keeps a cursor with two parts: the open list, which receives variables and nested lists, and the
 * current variable, which receives units and ranges. Initialize has to come first,
 * AddDocumentVariable sets the current variable, and a push or pop leaves none. Tree shapes are
 * compared as outline strings, while attribute and namespace details are read through prefixed
 * queries. The misuse tests expect an exception instead of a document.
 */
#include "framework/dtmdata/Documentation.h"

#include "framework/CaughtException.h"
#include "framework/InstalledSchemas.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
using test::CaughtFrom;

// The documentation as a compact outline: each element's local name, with
// fdt:name, fdt:statusFlag, name and number where present, children in
// brackets.
std::wstring Outline(const XmlNode& node) {
    std::wstring text = node.BaseName();
    // The outline follows the order of this array, not the order in the document. An attribute
    // outside the array, such as index, does not show up, so UnitEntryHasIndexOne queries it
    // directly.
    for (const wchar_t* attribute : {L"fdt:name", L"fdt:display", L"fdt:statusFlag", L"name", L"number"}) {
        // Presence decides, not content: an attribute that exists but is empty still prints, as in
        // "fdt:statusFlag=" for status 7.
        if (const auto value = node.GetAttribute(attribute))
            text += L" " + std::wstring(attribute) + L"=" + *value;
    }
    if (node.HasChildNodes()) {
        text += L"[";
        for (XmlNode child = node.FirstChild(); child; child = child.NextSibling())
            text += (child == node.FirstChild() ? L"" : L" | ") + Outline(child);
        text += L"]";
    }
    return text;
}

// Reads back the serialised XML, not the builder's own document. EXPECT_TRUE is needed because
// gtest's ASSERT macros only compile in functions returning void, so a failed load is recorded and
// the query still runs.
std::wstring VariablesOutline(const CDocumentation& documentation) {
    XmlDocument document;
    EXPECT_TRUE(document.LoadXml(documentation.GetXML()));
    return Outline(document.SelectSingleNode(L"/FDT/DocumentVariables"));
}

class DocumentationTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every TEST_F starts with an empty list Top and
    // no current variable.
    DocumentationTest() { m_builder.Initialize(L"Title", L"Name", L"Vendor", L"1.0", L"2026-12-12", L"Top"); }
    CDocumentation m_builder;
};

TEST_F(DocumentationTest, InitializeFillsTheTemplate) {
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml(m_builder.GetXML()));
    document.SetSelectionNamespaces(L"xmlns:d='x-schema:DTMDocumentationSchema.xml' "
                                    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'");
    EXPECT_EQ(document.SelectSingleNode(L"/d:FDT/@title").Text(), L"Title");
    const XmlNode version = document.SelectSingleNode(L"/d:FDT/fdt:VersionInformation");
    ASSERT_TRUE(version);
    EXPECT_EQ(version.GetAttribute(L"name"), L"Name");
    EXPECT_EQ(version.GetAttribute(L"vendor"), L"Vendor");
    EXPECT_EQ(version.GetAttribute(L"version"), L"1.0");
    EXPECT_EQ(version.GetAttribute(L"date"), L"2026-12-12");
    const XmlNode top = document.SelectSingleNode(L"/d:FDT/d:DocumentVariables");
    ASSERT_TRUE(top);
    EXPECT_EQ(top.GetAttribute(L"fdt:name"), L"Top");
    EXPECT_FALSE(top.HasChildNodes());
    EXPECT_EQ(document.SelectSingleNode(L"/d:FDT/fdt:VersionInformation").NamespaceUri(),
              L"x-schema:FDTDataTypesSchema.xml");
}

TEST_F(DocumentationTest, CursorRulesAsCallSequences) {
    using Builder = CDocumentation;
    const struct {
        const char* name;
        std::function<void(Builder&)> calls;
        std::wstring outline;
    } cases[] = {
        {"list before variables, pop returns to the enclosing list",
         [](Builder& b) {
             // B is pushed after x but lands in front of it, since nested lists precede variables.
             // The pop makes A the open list again, so y goes behind x: A ends up as B, x, y.
             b.PushVariableList(L"A");
             b.AddDocumentVariable(L"x", L"1", 0);
             b.PushVariableList(L"B");
             b.PopVariableList();
             b.AddDocumentVariable(L"y", L"2", 0);
         },
         L"DocumentVariables fdt:name=Top[DocumentVariables fdt:name=A[DocumentVariables fdt:name=B | "
         L"DocumentVariable fdt:name=x fdt:display=1 | DocumentVariable fdt:name=y fdt:display=2]]"},
        {"pop at the top keeps the top list",
         [](Builder& b) {
             // With only Top open, a pop has no enclosing list to return to; after two of them x
             // still lands in Top.
             b.PopVariableList();
             b.PopVariableList();
             b.AddDocumentVariable(L"x", L"1", 0);
         },
         L"DocumentVariables fdt:name=Top[DocumentVariable fdt:name=x fdt:display=1]"},
        {"status flags",
         [](Builder& b) {
             // Status 2 writes warning, 0 writes no attribute at all, and 7 writes the attribute
             // with an empty value.
             b.AddDocumentVariable(L"w", L"1", 2);
             b.AddDocumentVariable(L"n", L"2", 0);
             b.AddDocumentVariable(L"o", L"3", 7);
         },
         L"DocumentVariables fdt:name=Top[DocumentVariable fdt:name=w fdt:display=1 fdt:statusFlag=warning | "
         L"DocumentVariable fdt:name=n fdt:display=2 | DocumentVariable fdt:name=o fdt:display=3 "
         L"fdt:statusFlag=]"},
        {"unit first, later ranges before earlier ones",
         [](Builder& b) {
             // The unit goes to the front although the range 0 to 10 was added first. Each new
             // range gets its own Ranges element directly behind the unit, so -1 comes before 0 to
             // 10. One empty limit is kept as an empty number, but an empty unit or a range with
             // both limits empty adds nothing.
             b.AddDocumentVariable(L"p", L"4.5", 0);
             b.AddRange(L"0", L"10");
             b.AddUnit(L"bar");
             b.AddRange(L"-1", L"");
             b.AddUnit(L"");
             b.AddRange(L"", L"");
         },
         L"DocumentVariables fdt:name=Top[DocumentVariable fdt:name=p "
         L"fdt:display=4.5[Unit[EnumeratorVariable["
         L"Variable[EnumeratorEntry name=bar]]] | Ranges[Range[LowerRange[NumberData number=-1] | "
         L"UpperRange[NumberData number=]]] | Ranges[Range[LowerRange[NumberData number=0] | "
         L"UpperRange[NumberData number=10]]]]]"},
        {"a variable goes behind the nested lists of its list",
         [](Builder& b) {
             // L is inserted in front of first, and second is then appended behind first, not
             // behind L: the order is L, first, second.
             b.AddDocumentVariable(L"first", L"1", 0);
             b.PushVariableList(L"L");
             b.PopVariableList();
             b.AddDocumentVariable(L"second", L"2", 0);
         },
         L"DocumentVariables fdt:name=Top[DocumentVariables fdt:name=L | DocumentVariable fdt:name=first "
         L"fdt:display=1 | DocumentVariable fdt:name=second fdt:display=2]"},
    };
    for (const auto& c : cases) {
        CDocumentation builder;
        builder.Initialize(L"T", L"N", L"V", L"1", L"D", L"Top");
        c.calls(builder);
        EXPECT_EQ(VariablesOutline(builder), c.outline) << c.name;
    }
}

TEST_F(DocumentationTest, UnitEntryHasIndexOne) {
    m_builder.AddDocumentVariable(L"p", L"1", 0);
    m_builder.AddUnit(L"kPa");
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml(m_builder.GetXML()));
    document.SetSelectionNamespaces(L"xmlns:d='x-schema:DTMDocumentationSchema.xml' "
                                    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'");
    const XmlNode entry = document.SelectSingleNode(
        L"//d:DocumentVariable/fdt:Unit/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry");
    ASSERT_TRUE(entry) << m_builder.GetXML();
    EXPECT_EQ(entry.GetAttribute(L"index"), L"1");
    EXPECT_EQ(entry.GetAttribute(L"name"), L"kPa");
}

// Uses no fixture, as the first two cases need a builder that was never initialised.
TEST(Documentation, MisusedCursorFailsWith528) {
    const struct {
        const char* name;
        std::function<void(CDocumentation&)> calls;
        const wchar_t* location;
    } cases[] = {
        {"push before initialize", [](CDocumentation& b) { b.PushVariableList(L"A"); },
         L"CDocumentation::PushVariableList ("},
        {"variable before initialize", [](CDocumentation& b) { b.AddDocumentVariable(L"x", L"", 0); },
         L"CDocumentation::AddDocumentVariable ("},
        {"unit right after push",
         [](CDocumentation& b) {
             // x was current until the push; opening A clears it, so the unit has no variable to
             // go to.
             b.Initialize(L"", L"", L"", L"", L"", L"");
             b.AddDocumentVariable(L"x", L"", 0);
             b.PushVariableList(L"A");
             b.AddUnit(L"bar");
         },
         L"CDocumentation::AddUnit ("},
        {"range right after pop",
         [](CDocumentation& b) {
             b.Initialize(L"", L"", L"", L"", L"", L"");
             b.AddDocumentVariable(L"x", L"", 0);
             // The pop finds no enclosing list, yet it still clears the current variable, so the
             // range is refused.
             b.PopVariableList();
             b.AddRange(L"0", L"1");
         },
         L"CDocumentation::AddRange ("},
        {"unit right after initialize",
         [](CDocumentation& b) {
             // An empty unit adds nothing when there is a variable, but without one it fails too:
             // the cursor is checked before the text.
             b.Initialize(L"", L"", L"", L"", L"", L"");
             b.AddUnit(L"");
         },
         L"CDocumentation::AddUnit ("},
    };
    for (const auto& c : cases) {
        CDocumentation builder;
        const CBaseException error = CaughtFrom([&] { c.calls(builder); });
        EXPECT_EQ(error.GetCode(), ErrorCode::kClassNotInitialized) << c.name;
        EXPECT_TRUE(error.GetLocation().starts_with(c.location)) << c.name << " " << error.GetLocation();
    }
    // Reading an uninitialised builder is no misuse: both getters answer with an empty result and
    // do not throw.
    CDocumentation empty;
    EXPECT_EQ(empty.GetXML(), L"");
    EXPECT_FALSE(empty.GetDocument());
}

// Runs Initialize with A open and x current. Tree and cursor must both go: only the empty list
// Again is left, and AddUnit fails instead of writing to the old x.
TEST_F(DocumentationTest, ASecondInitializeStartsAgain) {
    m_builder.PushVariableList(L"A");
    m_builder.AddDocumentVariable(L"x", L"1", 0);
    m_builder.Initialize(L"T2", L"N", L"V", L"1", L"D", L"Again");
    EXPECT_EQ(VariablesOutline(m_builder), L"DocumentVariables fdt:name=Again");
    EXPECT_EQ(CaughtFrom([&] { m_builder.AddUnit(L"bar"); }).GetCode(), ErrorCode::kClassNotInitialized);
}

} // namespace

namespace {
TEST(DocumentationSchema, ATemplateTheSchemaRefusesKeepsThePreviousDocument) {
    CDocumentation builder;
    builder.Initialize(L"First", L"N", L"V", L"1", L"D", L"Top");
    builder.AddDocumentVariable(L"x", L"1", 0);
    const std::wstring before = builder.GetXML();
    {
        // A closed, empty FDT element allows neither the title nor the child elements of the
        // template, so Initialize must fail. The block ends the life of the schema object before
        // AddUnit runs below.
        const test::InstalledSchemas schemas{
            {L"x-schema:DTMDocumentationSchema.xml",
             L"<Schema name='DTMDocumentationSchema' xmlns='urn:schemas-microsoft-com:xml-data'>"
             L"<ElementType name='FDT' content='empty' model='closed'/></Schema>"}};
        EXPECT_EQ(
            CaughtFrom([&] { builder.Initialize(L"Second", L"N", L"V", L"1", L"D", L"Other"); }).GetCode(),
            ErrorCode::kInvalidXmlFormat);
    }
    EXPECT_EQ(builder.GetXML(), before);
    // The cursor stayed too: units still go to x.
    builder.AddUnit(L"bar");
    EXPECT_NE(builder.GetXML().find(L"bar"), std::wstring::npos);
}
} // namespace
