/*
 * Checks the XML that CAuditTrailEvent builds for function events and variable events, and the
 * errors GetXML raises when no event was set or the schema refuses the document. The fixture
 * installs two small schemas and holds one event object. A test calls an Init method, takes the
 * text from GetXML, loads it again through Parse and queries the result with XPath, so the checks
 * depend on structure and values more than on the exact text. Init has to come before GetXML, and
 * a later Init replaces the earlier event.
 */
#include "framework/foundation/AuditTrailEvent.h"

#include "framework/CaughtException.h"
#include "framework/InstalledSchemas.h"

#include <gtest/gtest.h>

namespace {
using test::CaughtFrom;

// Small audit-trail schemas written for these tests.
constexpr const wchar_t* kAuditTrailSchema =
    L"<Schema name='DTMAuditTrailSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<ElementType name='AuditTrailFunctionEvent' content='empty' model='closed'>"
    L"<attribute type='fdt:display'/></ElementType>"
    L"<ElementType name='AuditTrailVariable' content='empty' model='closed'>"
    L"<attribute type='fdt:display'/><attribute type='fdt:statusFlag'/></ElementType>"
    L"<ElementType name='ChangedFrom' content='eltOnly' model='closed'><element type='AuditTrailVariable'/>"
    L"</ElementType>"
    L"<ElementType name='ChangedTo' content='eltOnly' model='closed'><element type='AuditTrailVariable'/>"
    L"</ElementType>"
    L"<ElementType name='AuditTrailVariableEvent' content='eltOnly' model='closed' order='seq'>"
    L"<attribute type='fdt:name'/><element type='ChangedFrom'/><element type='ChangedTo'/></ElementType>"
    L"<ElementType name='AuditTrailEvent' content='eltOnly' model='closed' order='one'>"
    L"<element type='AuditTrailFunctionEvent'/><element type='AuditTrailVariableEvent'/></ElementType>"
    L"<ElementType name='FDT' content='eltOnly' model='closed'><element "
    L"type='AuditTrailEvent'/></ElementType>"
    L"</Schema>";
// The display and name attributes are required, while statusFlag is optional and limited to four
// values. A variable without a flag is therefore valid, which the tests for known values rely on.
constexpr const wchar_t* kDataTypesSchema =
    L"<Schema name='FDTDataTypesSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
    L"xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
    L"<AttributeType name='display' dt:type='string' required='yes'/>"
    L"<AttributeType name='name' dt:type='string' required='yes'/>"
    L"<AttributeType name='statusFlag' dt:type='enumeration' dt:values='ok warning error invalid'/>"
    L"</Schema>";

struct Parsed {
    XmlDocument document;
    // Returns a marker text when the query finds no node, so a missing attribute cannot pass for
    // one that is present but empty. Several tests expect an empty display and would otherwise
    // accept its absence.
    std::wstring Attribute(const wchar_t* query) const {
        const XmlNode node = document.SelectSingleNode(query);
        return node ? node.Text() : L"<missing>";
    }
    std::size_t Count(const wchar_t* query) const { return document.SelectNodes(query).Length(); }
};

// Loads the text and binds the prefixes a and fdt for later queries. The elements sit in a default
// namespace, and XPath matches unprefixed names only outside a namespace, so queries have to write
// a:FDT instead of FDT. A failed load is reported with the XML, but the function still returns a
// document.
Parsed Parse(const std::wstring& xml) {
    Parsed parsed;
    EXPECT_TRUE(parsed.document.LoadXml(xml)) << xml;
    parsed.document.SetSelectionNamespaces(L"xmlns:a='x-schema:DTMAuditTrailSchema.xml' "
                                           L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'");
    return parsed;
}

class AuditTrailEventTest : public ::testing::Test {
protected:
    // Declared before m_event, so the schemas are in place when the event is constructed and go
    // away only after it is destroyed.
    const test::InstalledSchemas m_schemas{{L"x-schema:DTMAuditTrailSchema.xml", kAuditTrailSchema},
                                           {L"x-schema:FDTDataTypesSchema.xml", kDataTypesSchema}};
    CAuditTrailEvent m_event;
};

TEST_F(AuditTrailEventTest, FunctionEventNamesTheAction) {
    m_event.InitFunctionEvent(L"Download started.");
    const std::wstring xml = m_event.GetXML();
    EXPECT_TRUE(xml.starts_with(L"<?xml version=\"1.0\"?>")) << xml;
    const Parsed parsed = Parse(xml);
    // The wildcard counts children of either kind, so a leftover event element of the other type
    // would raise the count to 2.
    EXPECT_EQ(parsed.Count(L"/a:FDT/a:AuditTrailEvent/*"), 1u);
    EXPECT_EQ(parsed.Attribute(L"/a:FDT/a:AuditTrailEvent/a:AuditTrailFunctionEvent/@fdt:display"),
              L"Download started.");
    // A second Init replaces the text and keeps one event element.
    m_event.InitFunctionEvent(L"Upload finished.");
    const Parsed second = Parse(m_event.GetXML());
    EXPECT_EQ(second.Count(L"/a:FDT/a:AuditTrailEvent/*"), 1u);
    EXPECT_EQ(second.Attribute(L"//a:AuditTrailFunctionEvent/@fdt:display"), L"Upload finished.");
}

TEST_F(AuditTrailEventTest, VariableEventKeepsOldAndNewValuesEscaped) {
    // The first case has empty values on both sides; the second holds the characters XML must
    // escape or may have to quote: ampersand, angle brackets, quotation marks and apostrophes.
    const struct {
        const wchar_t* name;
        const wchar_t* oldValue;
        const wchar_t* newValue;
    } cases[] = {{L"tag", L"", L""}, {L"upper_range", L"a < b & c", L"\"quoted\" 'apostrophe' >"}};
    for (const auto& c : cases) {
        // Sets a function event first, so that each pass also proves that InitVariableEvent
        // removes it. The count of zero function events below depends on this call.
        m_event.InitFunctionEvent(L"replaced by the variable event");
        m_event.InitVariableEvent(c.name, c.oldValue, c.newValue);
        const std::wstring xml = m_event.GetXML();
        // Escaping shows only in the raw text, because parsing turns the entities back into
        // characters. The case with empty values has nothing to look for.
        if (*c.oldValue) {
            EXPECT_NE(xml.find(L"a &lt; b &amp; c"), std::wstring::npos) << xml;
        }
        const Parsed parsed = Parse(xml);
        EXPECT_EQ(parsed.Count(L"/a:FDT/a:AuditTrailEvent/*"), 1u);
        EXPECT_EQ(parsed.Count(L"//a:AuditTrailFunctionEvent"), 0u);
        EXPECT_EQ(parsed.Attribute(L"//a:AuditTrailVariableEvent/@fdt:name"), c.name);
        EXPECT_EQ(
            parsed.Attribute(L"//a:AuditTrailVariableEvent/a:ChangedFrom/a:AuditTrailVariable/@fdt:display"),
            c.oldValue);
        EXPECT_EQ(
            parsed.Attribute(L"//a:AuditTrailVariableEvent/a:ChangedTo/a:AuditTrailVariable/@fdt:display"),
            c.newValue);
        EXPECT_EQ(parsed.Count(L"//a:AuditTrailVariableEvent/*"), 2u);
        // The schema demands ChangedFrom before ChangedTo. A single-node query yields the first
        // match in document order, so this checks the sequence that the count of 2 leaves open.
        EXPECT_EQ(parsed.document.SelectSingleNode(L"//a:AuditTrailVariableEvent/*").BaseName(),
                  L"ChangedFrom");
    }
}

// An old value nobody knows is no empty text: its display stays empty and
// is flagged "invalid"; the new value is not flagged.
TEST_F(AuditTrailEventTest, AnOldValueNotKnownIsFlaggedInvalid) {
    // Puts a known old value in place first. If the next call kept any of it, the display below
    // would read 0.5 instead of being empty.
    m_event.InitVariableEvent(L"damping", L"0.5", L"1.0");
    m_event.InitVariableEventFromUnknown(L"damping", L"2.0");
    const Parsed parsed = Parse(m_event.GetXML());
    EXPECT_EQ(parsed.Attribute(L"//a:ChangedFrom/a:AuditTrailVariable/@fdt:display"), L"");
    EXPECT_EQ(parsed.Attribute(L"//a:ChangedFrom/a:AuditTrailVariable/@fdt:statusFlag"), L"invalid");
    EXPECT_EQ(parsed.Attribute(L"//a:ChangedTo/a:AuditTrailVariable/@fdt:display"), L"2.0");
    // Counts the attribute because it must be absent, not merely empty.
    EXPECT_EQ(parsed.Count(L"//a:ChangedTo/a:AuditTrailVariable/@fdt:statusFlag"), 0u);
    // Goes back to a known old value on the same object; the flag set by the previous call must
    // not survive anywhere in the document.
    m_event.InitVariableEvent(L"damping", L"2.0", L"3.0");
    EXPECT_EQ(Parse(m_event.GetXML()).Count(L"//@fdt:statusFlag"), 0u) << "a fresh template";
}

TEST_F(AuditTrailEventTest, GetXMLBeforeAnInitFails) {
    const CBaseException error = CaughtFrom([&] { m_event.GetXML(); });
    EXPECT_EQ(error.GetCode(), ErrorCode::kClassNotInitialized);
    // Compares only the start of the location, since the source file and line number follow the
    // parenthesis and change with edits.
    EXPECT_TRUE(error.GetLocation().starts_with(L"CAuditTrailEvent::GetXML (")) << error.GetLocation();
}

TEST(AuditTrailEventSchema, ADocumentTheSchemaRefusesFailsWith526) {
    // A schema that wants another attribute makes the event invalid.
    const test::InstalledSchemas schemas{
        {L"x-schema:DTMAuditTrailSchema.xml",
         L"<Schema name='DTMAuditTrailSchema' xmlns='urn:schemas-microsoft-com:xml-data'>"
         L"<ElementType name='FDT' content='empty' model='closed'/></Schema>"},
        {L"x-schema:FDTDataTypesSchema.xml", kDataTypesSchema}};
    // Uses a local event without the fixture, whose schemas would accept it. The FDT element
    // declared above is empty and closed, so the event element that InitFunctionEvent puts inside
    // it is not allowed, and GetXML throws instead of returning text.
    CAuditTrailEvent event;
    event.InitFunctionEvent(L"Download started.");
    EXPECT_EQ(CaughtFrom([&] { event.GetXML(); }).GetCode(), ErrorCode::kInvalidXmlFormat);
}

} // namespace
