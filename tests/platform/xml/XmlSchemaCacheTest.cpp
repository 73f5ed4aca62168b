/*
 * These tests run an XDR schema cache end to end: schema text goes into an XmlSchemaCache, the
 * cache is attached to an XmlDocument with SetSchemas, and LoadXml then accepts or refuses the
 * text. Outcomes are read back through the parse error, the typed node values and the serialized
 * XML. Attaching the cache has to come before loading, since the load is what validates, adds
 * defaults and assigns types. Most checks are table driven, with a new document per row and one
 * cache shared by the rows. Schemas reach the cache as files in a temporary folder or directly as
 * text.
 */
#include "platform/xml/XmlSchemaCache.h"
#include "platform/com/ComError.h"
#include "platform/xml/XmlDocument.h"

#include "fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {
// Documents and schemas find each other through this exact string, used as a namespace URI. It is
// also spelled out literally in the second schema and in the document wrapper, so all the places
// have to change together.
constexpr const wchar_t* kTypesNamespace = L"x-schema:TestTypes.xml";
constexpr const wchar_t* kCommNamespace = L"x-schema:TestComm.xml";

// Types that the second schema refers to.
constexpr const char* kTypesSchema = R"(<?xml version="1.0"?>
<Schema name="TestTypes" xmlns="urn:schemas-microsoft-com:xml-data" xmlns:dt="urn:schemas-microsoft-com:datatypes">
  <AttributeType name="tag" dt:type="string"/>
  <AttributeType name="byteArray" dt:type="bin.hex"/>
  <ElementType name="CommunicationData" content="empty" model="closed">
    <attribute type="byteArray" required="yes"/>
  </ElementType>
  <ElementType name="Note" content="textOnly" dt:type="string"/>
</Schema>)";

// The fdt prefix here is bound to the namespace of the first schema, which makes tag,
// CommunicationData and Note cross-schema references. The sequence models fix the order of
// children, "one" allows a single alternative, and only Abort is open to foreign content. The
// verdict table quotes names and types from this text, so renaming anything here changes the
// expected error reasons.
constexpr const char* kCommSchema = R"(<?xml version="1.0"?>
<Schema name="TestComm" xmlns="urn:schemas-microsoft-com:xml-data" xmlns:dt="urn:schemas-microsoft-com:datatypes"
        xmlns:fdt="x-schema:TestTypes.xml">
  <AttributeType name="schemaVersion" dt:type="string" default="1.2.1.0"/>
  <AttributeType name="deviceStatus" dt:type="ui1" required="yes"/>
  <AttributeType name="kind" dt:type="enumeration" dt:values="read write"/>
  <AttributeType name="flag" dt:type="boolean" default="0"/>
  <AttributeType name="key"><datatype dt:type="id"/></AttributeType>
  <AttributeType name="ref" dt:type="idref"/>
  <ElementType name="FDT" content="eltOnly" model="closed" order="one">
    <attribute type="schemaVersion"/>
    <element type="Request"/>
    <element type="Answer"/>
  </ElementType>
  <ElementType name="Request" content="eltOnly" model="closed" order="seq">
    <attribute type="fdt:tag" required="yes"/>
    <attribute type="kind"/>
    <attribute type="flag"/>
    <element type="fdt:CommunicationData" minOccurs="0"/>
    <element type="Item" minOccurs="0" maxOccurs="*"/>
  </ElementType>
  <ElementType name="Item" content="textOnly" model="closed">
    <datatype dt:type="i2"/>
    <attribute type="key"/>
    <attribute type="ref"/>
  </ElementType>
  <ElementType name="Answer" content="eltOnly" model="closed">
    <group order="one"><element type="Status"/><element type="Abort"/></group>
    <element type="fdt:Note" minOccurs="0"/>
  </ElementType>
  <ElementType name="Status" content="empty" model="closed">
    <AttributeType name="stamp" dt:type="dateTime"/>
    <AttributeType name="id" dt:type="uuid"/>
    <attribute type="deviceStatus"/>
    <attribute type="stamp"/>
    <attribute type="id"/>
  </ElementType>
  <ElementType name="Abort" content="eltOnly" model="open"/>
</Schema>)";

std::shared_ptr<XmlSchemaCache> TestCache(const TempFolder& folder) {
    auto cache = std::make_shared<XmlSchemaCache>();
    // The referring schema comes first: references resolve when validating.
    cache->Add(kCommNamespace, folder.Write("TestComm.xml", kCommSchema));
    cache->Add(kTypesNamespace, folder.Write("TestTypes.xml", kTypesSchema));
    return cache;
}

std::wstring Wrapped(const wchar_t* body) {
    return std::wstring(L"<?xml version='1.0'?>\n<FDT xmlns='x-schema:TestComm.xml' "
                        L"xmlns:fdt='x-schema:TestTypes.xml'>") +
           body + L"</FDT>";
}

// One document body and the verdict expected for it. The reason is matched as a substring, so a
// row may quote just the telling part of the message.
struct VerdictCase {
    const wchar_t* body;
    const wchar_t* reason; // null: valid; else words the reason must hold
};

TEST(XmlSchemaCache, ValidatesDocumentsAgainstTwoSchemas) {
    TempFolder folder;
    const auto cache = TestCache(folder);
    // The rows sit on both sides of a limit where there is one. For ui1, 255 passes and 256 is out
    // of range; for i2, 40000 exceeds 32767; 29 February is accepted in 2024 and refused in 2023,
    // which is not a leap year. Item before CommunicationData breaks the sequence even though each
    // is allowed in Request. Out of range and malformed are separate reasons: '256' gets the
    // first, 'x1' the second.
    const VerdictCase cases[] = {
        {L"<Request fdt:tag='T'/>", nullptr},
        {L"<Request fdt:tag='T' kind='read'><fdt:CommunicationData byteArray='0a0B'/><Item>-5</Item><Item> 7 "
         L"</Item>"
         L"</Request>",
         nullptr},
        {L"<Answer><Status deviceStatus='255' stamp='2024-02-29T10:20:30' "
         L"id='0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9'/><fdt:Note>note</fdt:Note></Answer>",
         nullptr},
        {L"<Answer><Abort extra='x'><Other xmlns='urn:other'><Deep/></Other></Abort></Answer>", nullptr},
        {L"<Request fdt:tag='T'><Item key='a'>1</Item><Item ref='a'>2</Item></Request>", nullptr},
        {L"<Request fdt:tag='T'><Item key='a'>1</Item><Item key='a'>2</Item></Request>",
         L"ID 'a' is not unique"},
        {L"<Request fdt:tag='T'><Item ref='b'>1</Item></Request>",
         L"IDREF 'b' of 'Item' does not refer to an ID"},
        {L"<Request fdt:tag='T'><Item key='1a'>1</Item></Request>", L"not a valid 'id' value"},
        {L"<Answer><Status deviceStatus='256'/></Answer>",
         L"'256' of attribute 'deviceStatus' of element 'Status' is "
         L"out of the range of the data type 'ui1'"},
        {L"<Answer><Status deviceStatus='-1'/></Answer>", L"'deviceStatus'"},
        {L"<Answer><Status deviceStatus='x1'/></Answer>", L"not a valid 'ui1' value"},
        {L"<Answer><Status/></Answer>",
         L"required attribute 'deviceStatus' is missing from element 'Status'"},
        {L"<Request/>", L"required attribute 'fdt:tag' is missing from element 'Request'"},
        {L"<Request fdt:tag='T' kind='delete'/>", L"'delete' of attribute 'kind'"},
        {L"<Request fdt:tag='T' flag='yes'/>", L"not a valid 'boolean' value"},
        {L"<Request fdt:tag='T' unknown='1'/>", L"attribute 'unknown' is not declared for element 'Request'"},
        {L"<Request fdt:tag='T'><Item>40000</Item></Request>",
         L"of element 'Item' is out of the range of the data "
         L"type 'i2'"},
        {L"<Request fdt:tag='T'><Item>7</Item><fdt:CommunicationData byteArray='00'/></Request>",
         L"content of element 'Request' is incomplete or not in the expected order"},
        {L"<Request fdt:tag='T'><fdt:CommunicationData byteArray='ABC'/></Request>",
         L"not a valid 'bin.hex' value"},
        {L"<Request fdt:tag='T'><fdt:CommunicationData/></Request>",
         L"required attribute 'byteArray' is missing from element 'fdt:CommunicationData'"},
        {L"<Answer><Status deviceStatus='1'/><Abort/></Answer>", L"content of element 'Answer'"},
        {L"<Answer/>", L"content of element 'Answer'"},
        {L"<Answer><fdt:Note>n</fdt:Note><Abort/></Answer>", L"content of element 'Answer'"},
        {L"<Answer><Status deviceStatus='1' stamp='2023-02-29T00:00:00'/></Answer>", L"'dateTime'"},
        {L"<Answer><Status deviceStatus='1' id='nope'/></Answer>", L"'uuid'"},
        {L"<Answer><Abort><Unknown/></Abort></Answer>",
         L"element 'Unknown' is not declared in the schema 'x-schema:TestComm.xml'"},
        {L"<Request fdt:tag='T'>text</Request>", L"element 'Request' cannot contain text"},
        {L"<Answer><Status deviceStatus='1'>x</Status></Answer>", L"element 'Status' must be empty"},
        {L"<Request fdt:tag='T'/><Answer><Abort/></Answer>", L"content of element 'FDT'"},
        {L"<Unknown/>", L"element 'Unknown' is not allowed in element 'FDT'"},
        {L"<Request fdt:tag='T'><Other xmlns='urn:other'/></Request>",
         L"element 'Other' is not allowed in element "
         L"'Request'"},
        {L"<Request fdt:tag='T'><fdt:Unknown/></Request>", L"'fdt:Unknown'"},
    };
    for (const auto& c : cases) {
        XmlDocument document;
        document.SetSchemas(cache);
        const bool loaded = document.LoadXml(Wrapped(c.body));
        EXPECT_EQ(loaded, c.reason == nullptr) << c.body << ": " << document.ParseError().reason;
        // Rows expected to be valid end here, as they have no error to inspect.
        if (!c.reason)
            continue;
        const XmlParseError& error = document.ParseError();
        EXPECT_EQ(error.errorCode, kXmlValidationError) << c.body;
        EXPECT_NE(error.reason.find(c.reason), std::wstring::npos) << c.body << ": " << error.reason;
        EXPECT_EQ(error.line, 2) << c.body;
        // A refused load leaves no root element behind, so a caller cannot go on working with a
        // partly validated tree.
        EXPECT_FALSE(document.DocumentElement());
    }
}

TEST(XmlSchemaCache, FillsInDefaultsAndTypesValues) {
    TempFolder folder;
    XmlDocument document;
    document.SetSchemas(TestCache(folder));
    ASSERT_TRUE(document.LoadXml(
        Wrapped(L"<Answer><Status deviceStatus='200' stamp='2000-01-01T12:00:00'/></Answer>")))
        << document.ParseError().reason;
    // The text has no schemaVersion; the validating load adds the attribute to the tree with its
    // declared default, where queries find it like a written one.
    EXPECT_EQ(document.SelectSingleNode(L"//FDT").GetAttribute(L"schemaVersion"), L"1.2.1.0");
    const XmlNode status = document.SelectSingleNode(L"//Status/@deviceStatus");
    // The type comes from the schema declaration: ui1 yields VT_UI1, so the value is read from
    // bVal and not from a string.
    Variant typed = status.TypedValue();
    EXPECT_EQ(typed.vt, VT_UI1);
    EXPECT_EQ(typed.bVal, 200);
    EXPECT_EQ(status.DataType(), L"ui1");
    const Variant stamp = document.SelectSingleNode(L"//Status/@stamp").TypedValue();
    EXPECT_EQ(stamp.vt, VT_DATE);
    // A VARIANT date counts days from 30 December 1899. 1 January 2000 is day 36526, and noon adds
    // half a day.
    EXPECT_DOUBLE_EQ(stamp.date, 36526.5);
    // Before day zero the time counts away from it, as the VARIANT conversions read it.
    XmlDocument early;
    // The second document takes over the first one's cache, so both validate against the same
    // compiled schemas.
    early.SetSchemas(document.Schemas());
    ASSERT_TRUE(
        early.LoadXml(Wrapped(L"<Answer><Status deviceStatus='1' stamp='1899-12-29T06:00:00'/></Answer>")));
    // 29 December 1899 is day -1 and 06:00 is a quarter of a day, giving -1.25. Plain addition
    // would give -0.75, which the VARIANT functions read as 18:00 on that day.
    EXPECT_DOUBLE_EQ(early.SelectSingleNode(L"//Status/@stamp").TypedValue().date, -1.25);
    // Changing a node after loading does not validate it, so the out-of-range text is stored. The
    // range check happens when the typed value is asked for, because the node keeps its ui1 type.
    status.SetNodeValue(L"256");
    try {
        status.TypedValue();
        // Reached only if the conversion did not throw; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "no overflow";
    } catch (const ComError& error) {
        EXPECT_EQ(error.Error(), DISP_E_OVERFLOW);
    }

    // The same document object is loaded again, which replaces its content and applies the schemas
    // anew.
    ASSERT_TRUE(document.LoadXml(Wrapped(L"<Request fdt:tag='T'><Item>-12</Item></Request>")));
    const Variant flag = document.SelectSingleNode(L"//Request/@flag").TypedValue();
    EXPECT_EQ(flag.vt, VT_BOOL);
    // The flag is absent from the text, so this value comes from the default "0" and is typed like
    // a written attribute.
    EXPECT_EQ(flag.boolVal, VARIANT_FALSE);
    const Variant item = document.SelectSingleNode(L"//Item").TypedValue();
    EXPECT_EQ(item.vt, VT_I2);
    EXPECT_EQ(item.iVal, -12);
    // Defaults are written out too, after the attributes that were in the text. The kind attribute
    // has no default and therefore does not appear. Item keeps its original text, although its
    // typed value is a number.
    EXPECT_EQ(document.Xml(),
              L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:TestComm.xml\" "
              L"xmlns:fdt=\"x-schema:TestTypes.xml\" schemaVersion=\"1.2.1.0\"><Request fdt:tag=\"T\" "
              L"flag=\"0\"><Item>-12</Item></Request></FDT>");
}

TEST(XmlSchemaCache, ChecksNothingWithoutValidationOrWithoutASchema) {
    TempFolder folder;
    // The status 256 exceeds ui1, so this text would be refused if it were validated. Each load
    // that accepts it below therefore shows that no check took place.
    const std::wstring invalid = Wrapped(L"<Answer><Status deviceStatus='256'/></Answer>");
    XmlDocument unvalidated;
    unvalidated.SetSchemas(TestCache(folder));
    unvalidated.SetValidateOnParse(false);
    ASSERT_TRUE(unvalidated.LoadXml(invalid));
    // With validation off the node gets no schema type, and its typed value is the plain string
    // "256".
    const Variant raw = unvalidated.SelectSingleNode(L"//Status/@deviceStatus").TypedValue();
    EXPECT_EQ(raw.vt, VT_BSTR);
    // As the HART extractor converts the device status.
    Variant converted;
    EXPECT_EQ(VariantChangeType(&converted, &raw, 0, VT_UI1), DISP_E_OVERFLOW);
    // Defaults are part of validation, so the root does not gain a schemaVersion either.
    EXPECT_FALSE(unvalidated.SelectSingleNode(L"//FDT/@schemaVersion"));

    XmlDocument withoutCache;
    EXPECT_TRUE(withoutCache.LoadXml(invalid));

    // A cache is attached, but it has no schema for the namespace urn:none, so the elements in it
    // pass unchecked.
    XmlDocument foreign;
    foreign.SetSchemas(TestCache(folder));
    EXPECT_TRUE(foreign.LoadXml(L"<Other xmlns='urn:none'><Anything at='all'/></Other>"));

    // A type of a schema that is not in the cache cannot be checked.
    auto partial = std::make_shared<XmlSchemaCache>();
    // Adding a schema with an unresolved reference succeeds. The gap shows only when a document is
    // validated, and the reason then names the reference that could not be checked.
    partial->Add(kCommNamespace, folder.Write("TestComm.xml", kCommSchema));
    XmlDocument missingType;
    missingType.SetSchemas(partial);
    EXPECT_FALSE(missingType.LoadXml(Wrapped(L"<Request fdt:tag='T'/>")));
    EXPECT_NE(missingType.ParseError().reason.find(L"'fdt:tag'"), std::wstring::npos);
}

TEST(XmlSchemaCache, RegistersSchemasByNamespace) {
    TempFolder folder;
    XmlSchemaCache cache;
    EXPECT_EQ(cache.Length(), 0u);
    EXPECT_FALSE(cache.Get(kTypesNamespace));
    cache.Add(kTypesNamespace, folder.Write("TestTypes.xml", kTypesSchema));
    cache.Add(kCommNamespace, folder.Write("TestComm.xml", kCommSchema));
    // Adding a namespace a second time replaces its schema: the length stays at 2 and the entry
    // keeps index 0, as the next checks show.
    cache.Add(kTypesNamespace, folder.Write("TestTypes.xml", kTypesSchema));
    EXPECT_EQ(cache.Length(), 2u);
    EXPECT_EQ(cache.NamespaceUri(0), kTypesNamespace);
    EXPECT_EQ(cache.NamespaceUri(1), kCommNamespace);
    // An index past the end returns an empty string and does not throw.
    EXPECT_EQ(cache.NamespaceUri(2), L"");
    ASSERT_TRUE(cache.Get(kCommNamespace));
    EXPECT_TRUE(cache.Get(kCommNamespace)->FindElementType(L"Status"));
    cache.Remove(kTypesNamespace);
    EXPECT_EQ(cache.Length(), 1u);
}

// Four threads each run 40 rounds of one valid and one invalid load, 320 loads in all, while the
// main thread changes the shared cache. The schemas the loads need stay registered throughout;
// only an unrelated namespace comes and goes, so each verdict must remain the same.
TEST(XmlSchemaCache, ServesValidatingLoadsOnSeveralThreads) {
    TempFolder folder;
    const auto cache = TestCache(folder);
    const std::wstring extra = folder.Write("Extra.xml", kTypesSchema);
    std::vector<std::thread> threads;
    // Workers only count wrong verdicts, and the assertion runs on the main thread. The counter is
    // atomic because several workers may raise it at once.
    std::atomic<int> failures = 0;
    for (int t = 0; t < 4; ++t) {
        // The lambda captures by reference, so the cache and the counter must outlive the threads;
        // the joins below ensure that.
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                XmlDocument document;
                document.SetSchemas(cache);
                const bool valid = document.LoadXml(Wrapped(L"<Answer><Status deviceStatus='7'/></Answer>"));
                const bool invalid =
                    document.LoadXml(Wrapped(L"<Answer><Status deviceStatus='700'/></Answer>"));
                // A round fails if the status 7 is refused or the status 700 is accepted.
                if (!valid || invalid)
                    ++failures;
            }
        });
    }
    for (int i = 0; i < 40; ++i) {
        cache->Add(L"x-schema:Extra.xml", extra);
        cache->Remove(L"x-schema:Extra.xml");
    }
    // Joining comes before reading the counter, so that the result covers every round.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
}

// The text is either a whole schema or just declarations to be placed inside one. The reason holds
// words expected in the exception's description.
struct BrokenSchema {
    const char* text;
    const wchar_t* reason;
};

TEST(XmlSchemaCache, RefusesSchemasItCannotCompile) {
    const std::string head = R"(<Schema xmlns="urn:schemas-microsoft-com:xml-data" )"
                             R"(xmlns:dt="urn:schemas-microsoft-com:datatypes">)";
    // Compiling finds these faults, before a document is involved. A default is checked against
    // its own type, so 300 is refused for ui1. The second row is cut off in mid-tag and has to
    // fail as unreadable XML, apart from the errors about schema content.
    const BrokenSchema cases[] = {
        {"<Schema/>", L"not an XDR schema"},
        {"<Schema xmlns='urn:schemas-microsoft-com:xml-data'><ElementType", L"cannot be read"},
        {"<AttributeType name='a' dt:type='ui9'/>", L"'ui9'"},
        {"<AttributeType name='a' dt:type='enumeration'/>", L"dt:values"},
        {"<AttributeType name='a' dt:type='ui1' default='300'/>", L"'300'"},
        {"<AttributeType name='a'/><AttributeType name='a'/>", L"'a' is declared twice"},
        {"<ElementType name='E' content='lots'/>", L"'lots'"},
        {"<ElementType name='E' model='half'/>", L"'half'"},
        {"<ElementType name='E'><element type='F' minOccurs='2'/></ElementType>", L"minOccurs"},
        {"<ElementType name='E'><element type='F' maxOccurs='0'/></ElementType>", L"maxOccurs"},
        {"<ElementType name='E' content='eltOnly' order='random'/>", L"'random'"},
        {"<ElementType name='E'><element type='p:F'/></ElementType>", L"prefix 'p'"},
        {"<ElementType name='E'><element/></ElementType>", L"no type attribute"},
        {"<ElementType/>", L"no name attribute"},
        {"<ElementType name='E'><attribute type='a' required='maybe'/></ElementType>", L"'yes' or 'no'"},
        {"<ElementType name='E'/><ElementType name='E'/>", L"'E' is declared twice"},
    };
    TempFolder folder;
    XmlSchemaCache cache;
    // A good schema is registered first under the namespace the broken ones will use, so the loop
    // can tell whether a failed replacement damages it.
    cache.Add(kTypesNamespace, folder.Write("TestTypes.xml", kTypesSchema));
    for (const auto& c : cases) {
        // Rows starting with "<Schema" are used as they are, because they test the root or the XML
        // itself. The others get the standard head and a closing tag.
        const std::string text =
            std::string(c.text).starts_with("<Schema") ? c.text : head + c.text + "</Schema>";
        try {
            cache.Add(kTypesNamespace, folder.Write("Broken.xml", text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ComError& error) {
            EXPECT_NE(error.Description().find(c.reason), std::wstring::npos)
                << c.text << ": " << error.what();
        }
        // A failed Add must leave the cache as it was: still one entry, and still the earlier
        // schema, recognized by its Note element type.
        EXPECT_EQ(cache.Length(), 1u);
        ASSERT_TRUE(cache.Get(kTypesNamespace));
        EXPECT_TRUE(cache.Get(kTypesNamespace)->FindElementType(L"Note")) << c.text;
    }
    // A file that cannot be opened is reported with the same exception type as a schema that
    // cannot be compiled.
    EXPECT_THROW(cache.Add(kCommNamespace, L"/nonexistent/schema.xml"), ComError);
}

// One text read as one data type. When variantType is VT_EMPTY the text has to be refused, and
// shown is null because there is no value to compare.
struct TypedCase {
    const wchar_t* type;
    const wchar_t* text;
    VARTYPE variantType;  // VT_EMPTY: not a valid value
    const wchar_t* shown; // the typed value as text
};

// An element type per data type, with an attribute of the same type.
std::wstring TypedSchema(const TypedCase* cases, std::size_t count) {
    std::wstring schema = L"<Schema xmlns='urn:schemas-microsoft-com:xml-data' "
                          L"xmlns:dt='urn:schemas-microsoft-com:datatypes'>";
    for (std::size_t i = 0; i < count; ++i) {
        const std::wstring type = cases[i].type;
        // The row index goes into the element name because types recur: ui1 appears in three rows
        // and i4 in two, and declaring a name twice would make the schema invalid.
        schema += L"<ElementType name='E" + std::to_wstring(i) + L"' content='textOnly' dt:type='" + type +
                  L"'><AttributeType name='v' dt:type='" + type + L"'/><attribute type='v'/></ElementType>";
    }
    return schema + L"</Schema>";
}

// Builds a document for the row's element type, with the value both as attribute v and as element
// text. The value is not escaped, so it must not hold markup characters or an apostrophe.
std::wstring TypedDocument(std::size_t index, const std::wstring& value) {
    const std::wstring name = L"E" + std::to_wstring(index);
    return L"<" + name + L" xmlns='x-schema:Typed.xml' v='" + value + L"'>" + value + L"</" + name + L">";
}

TEST(XmlSchemaCache, TypesValuesAsValidationReadsThem) {
    constexpr const wchar_t* kUuid = L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    // White space around a value is ignored, but not inside it: " 7 " is 7, while "7 7" and a lone
    // blank are refused. The boolean 1 is shown as "-1" because VARIANT_TRUE is -1. The types
    // number and uuid stay strings, yet lose their surrounding blanks.
    const TypedCase cases[] = {
        {L"ui1", L" 7 ", VT_UI1, L"7"},
        {L"i4", L"\t-5\n", VT_I4, L"-5"},
        {L"boolean", L" 1", VT_BOOL, L"-1"},
        {L"r8", L"2.5 ", VT_R8, L"2.5"},
        {L"fixed.14.4", L" 1.25 ", VT_CY, L"1.25"},
        {L"number", L" 12 ", VT_BSTR, L"12"},
        {L"uuid", L" 0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9 ", VT_BSTR, kUuid},
        {L"ui1", L" 256 ", VT_EMPTY, nullptr},
        {L"ui1", L"7 7", VT_EMPTY, nullptr},
        {L"i4", L" ", VT_EMPTY, nullptr},
    };
    auto cache = std::make_shared<XmlSchemaCache>();
    cache->AddText(L"x-schema:Typed.xml", TypedSchema(cases, std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TypedCase& c = cases[i];
        XmlDocument checked;
        checked.SetSchemas(cache);
        // First verdict: the text is validated while loading, and only the rows marked VT_EMPTY
        // may fail.
        EXPECT_EQ(checked.LoadXml(TypedDocument(i, c.text)), c.variantType != VT_EMPTY)
            << c.type << " '" << c.text << "': " << checked.ParseError().reason;
        // The same text set on typed nodes gives the same verdict.
        XmlDocument typed;
        typed.SetSchemas(cache);
        // The second document needs a valid starting value so that its nodes exist and carry
        // types. "1" suits every type in the table except uuid. The string view makes this a
        // comparison of characters, not of pointers.
        ASSERT_TRUE(typed.LoadXml(TypedDocument(i, c.type == std::wstring_view(L"uuid") ? kUuid : L"1")));
        // The element and its attribute are typed by separate declarations, so both are put
        // through the same text.
        for (const XmlNode& node : {typed.DocumentElement(), typed.SelectSingleNode(L"/*/@v")}) {
            // Setting text does not validate, so an unfit value is refused only when TypedValue
            // converts it.
            node.SetText(c.text);
            if (c.variantType == VT_EMPTY) {
                EXPECT_THROW(node.TypedValue(), ComError) << c.type << " '" << c.text << "'";
                continue;
            }
            const Variant value = node.TypedValue();
            EXPECT_EQ(value.vt, c.variantType) << c.type << " '" << c.text << "'";
            Variant shown;
            // Turning each value into text lets one column of the table serve all the variant
            // types.
            ASSERT_EQ(VariantChangeType(&shown, &value, 0, VT_BSTR), S_OK);
            EXPECT_EQ(std::wstring(shown.bstrVal), c.shown) << c.type << " '" << c.text << "'";
        }
    }
}

// Several of these models are ambiguous, so a matcher that commits to the first fit would fail. In
// Repeated, the starred a could take all the children and leave none for the required a. In
// Choice, an a may stand alone or begin the pair a, b, which only the next child decides. Where no
// count is given, an element or group occurs once, except under the order "many".
constexpr const wchar_t* kModels =
    L"<Schema xmlns='urn:schemas-microsoft-com:xml-data'>"
    L"<ElementType name='a' content='empty'/><ElementType name='b' content='empty'/>"
    L"<ElementType name='c' content='empty'/>"
    // a*, a
    L"<ElementType name='Repeated' content='eltOnly' model='closed'>"
    L"<element type='a' minOccurs='0' maxOccurs='*'/><element type='a'/></ElementType>"
    // (a | (a, b))*
    L"<ElementType name='Choice' content='eltOnly' model='closed'>"
    L"<group order='one' minOccurs='0' maxOccurs='*'><element type='a'/>"
    L"<group order='seq'><element type='a'/><element type='b'/></group></group></ElementType>"
    // a and b in any order, any number of times
    L"<ElementType name='Many' content='eltOnly' model='closed' order='many'>"
    L"<element type='a'/><element type='b'/></ElementType>"
    // a?, (b, c)?, a
    L"<ElementType name='Optional' content='eltOnly' model='closed'>"
    L"<element type='a' minOccurs='0'/><group minOccurs='0'><element type='b'/><element type='c'/></group>"
    L"<element type='a'/></ElementType>"
    // a, b; other children pass
    L"<ElementType name='Open' content='eltOnly' model='open'><element type='a'/><element "
    L"type='b'/></ElementType>"
    // (a+, b)+
    L"<ElementType name='Nested' content='eltOnly' model='closed'><group maxOccurs='*'>"
    L"<element type='a' maxOccurs='*'/><element type='b'/></group></ElementType>"
    L"</Schema>";

struct ModelCase {
    const wchar_t* type;
    const wchar_t* children; // one letter per child element
    bool valid;
};

TEST(XmlSchemaCache, MatchesChildrenAgainstContentModels) {
    // Choice accepts "abaab" as ab, a, ab, but not "abb", whose last b has no a before it.
    // Optional takes "aa" through its leading a, while "bc" lacks the closing a. Open skips each c
    // in "cacbc" and still finds a, then b; "ba" has them reversed. Nested reads "aabab" as aab,
    // ab and refuses "aba", which ends in an unfinished group.
    const ModelCase cases[] = {
        {L"Repeated", L"a", true},    {L"Repeated", L"aaaa", true}, {L"Repeated", L"", false},
        {L"Repeated", L"ab", false},  {L"Choice", L"", true},       {L"Choice", L"aab", true},
        {L"Choice", L"abaab", true},  {L"Choice", L"b", false},     {L"Choice", L"abb", false},
        {L"Many", L"", true},         {L"Many", L"babba", true},    {L"Many", L"abc", false},
        {L"Optional", L"a", true},    {L"Optional", L"aa", true},   {L"Optional", L"bca", true},
        {L"Optional", L"abca", true}, {L"Optional", L"bc", false},  {L"Optional", L"aaa", false},
        {L"Open", L"cacbc", true},    {L"Open", L"ba", false},      {L"Open", L"a", false},
        {L"Nested", L"ab", true},     {L"Nested", L"aabab", true},  {L"Nested", L"abb", false},
        {L"Nested", L"aba", false},
    };
    auto cache = std::make_shared<XmlSchemaCache>();
    cache->AddText(L"x-schema:Models.xml", kModels);
    for (const auto& c : cases) {
        // The default namespace on the root also covers the children, so their one-letter names
        // resolve in the same schema.
        std::wstring text = std::wstring(L"<") + c.type + L" xmlns='x-schema:Models.xml'>";
        // Each letter becomes an empty child element. An empty string adds none, which tests
        // whether the model accepts an element without children.
        for (const wchar_t* child = c.children; *child; ++child) {
            text += std::wstring(L"<") + *child + L"/>";
        }
        text += std::wstring(L"</") + c.type + L">";
        XmlDocument document;
        document.SetSchemas(cache);
        EXPECT_EQ(document.LoadXml(text), c.valid) << text << ": " << document.ParseError().reason;
    }
}
} // namespace
