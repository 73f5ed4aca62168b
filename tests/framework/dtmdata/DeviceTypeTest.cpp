/*
 * Exercises CDeviceType, which wraps one fdt:DtmDeviceType XML element, through reading, querying,
 * editing, sharing and writing it. Small builders assemble XML text, Read or Attach puts it into a
 * description, and Summary or the getters turn the result back into strings that are compared with
 * literals. Many tests are tables of inputs and expected results run by one loop, so a new case is
 * usually a new row. Descriptions may share one element, while GetNode hands out a copy, and the
 * dirty flag has to follow real edits only. Failures are checked by error code, by message or by
 * the record they leave in a LogCapture.
 */
#include "framework/dtmdata/DeviceType.h"

#include "framework/foundation/Logger.h"
#include "platform/com/ComError.h"
#include "platform/system/DebugOutput.h"
#include "platform/system/TextConversion.h"

#include "fixtures/TempFolder.h"
#include "framework/CaughtException.h"
#include "framework/FrameworkDoubles.h"
#include "framework/InstalledSchemas.h"
#include "framework/LogCapture.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <optional>
#include <vector>

namespace {
using test::CaughtFrom;
using test::CodeOf;

// This executable's log keeps library-trace records too, so that captures see
// them; outside a capture the records are dropped.
[[maybe_unused]] const bool kTracing = [] {
    // The sink goes in before Configure runs, so records written while the logger is being set up
    // are dropped too. Both calls sit in the initializer of a namespace-scope constant to take
    // effect before main starts the tests; the constant itself is not read.
    SetDebugOutputSink([](std::wstring_view) {});
    return GetLogger().Configure(CDefaultLogger::BuildConfiguration(L"", L"0", L"5"));
}();

// A fragment to be spliced into a start tag, not a complete element. Single quotes delimit the
// value, as in the other markup here, so the C++ literals need no escapes.
constexpr const wchar_t* kFdt = L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'";

// A bare device-type element with the given attributes and children.
std::wstring Element(const std::wstring& children, const std::wstring& attributes = L"") {
    // Attributes and children are inserted as raw markup, so callers must pass text that is
    // already escaped and uses single-quoted values. Without attributes only blanks remain before
    // the closing bracket, which XML allows.
    return L"<fdt:DtmDeviceType " + std::wstring(kFdt) + L" " + attributes + L">" + children +
           L"</fdt:DtmDeviceType>";
}

// Going through ReadFromXML matters: it leaves the description not dirty, whereas the constructor
// taking text leaves it dirty. Tests that expect an edit to set the flag, or a refused edit to
// leave it alone, start from this clean state.
CDeviceType Read(const std::wstring& children, const std::wstring& attributes = L"") {
    CDeviceType deviceType;
    deviceType.ReadFromXML(Element(children, attributes));
    return deviceType;
}

// An information document declaring fdt on its root only, with two device types.
std::wstring InformationDocument(const std::wstring& prefix = L"fdt") {
    // The prefix is variable so that a document can bind the same namespace to a name other than
    // fdt. The device types themselves then carry no declaration, which is what the
    // write-and-reread test needs.
    const std::wstring p = prefix + L":";
    return L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:" + prefix +
           L"='x-schema:FDTDataTypesSchema.xml'><DtmDeviceTypes>"
           L"<" +
           p + L"DtmDeviceType manufacturerId='38'><" + p +
           L"VersionInformation name='First' version='1.0'/>"
           L"</" +
           p + L"DtmDeviceType><" + p + L"DtmDeviceType><" + p +
           L"VersionInformation name='Second'/>"
           L"<" +
           p + L"DataSetFormats/></" + p + L"DtmDeviceType></DtmDeviceTypes></FDT>";
}

// The namespace manager binds fdt for queries independently of the document's own prefixes. With
// prefix "t" the text contains t:DtmDeviceType, and //fdt:DtmDeviceType still finds it.
XmlDocument LoadInformation(const std::wstring& prefix = L"fdt") {
    return GetXMLLoader().LoadFromString(InformationDocument(prefix), false, GetFdtNamespaceManager());
}

// "name(a=1 b=2)[children]" for an element; the element's own attributes and
// children for the description itself.
std::wstring Attributes(const XmlNode& element) {
    // Attributes are listed in document order, so an expected string also fixes the order in which
    // an edit adds them.
    std::wstring text;
    for (const XmlNode& attribute : element.Attributes()) {
        // Namespace declarations show up among the attributes. Skipping them keeps an expected
        // text the same whether fdt is declared on the element or on an ancestor; the test covers
        // both "xmlns" and "xmlns:fdt".
        if (attribute.Name().starts_with(L"xmlns"))
            continue;
        text += (text.empty() ? L"" : L" ") + attribute.Name() + L"=" + attribute.Text();
    }
    return text;
}

// Walks the direct children in sibling order and calls itself for the level below, so nesting
// appears as brackets within brackets.
std::wstring Children(const XmlNode& element) {
    std::wstring text;
    for (XmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
        // The base name has no prefix, so expected strings read the same for fdt:DeviceIcon and
        // t:DeviceIcon.
        std::wstring entry = child.BaseName();
        if (const std::wstring attributes = Attributes(child); !attributes.empty())
            entry += L"(" + attributes + L")";
        // Empty brackets are left out: a BusCategories element without children prints as
        // "BusCategories", not "BusCategories[]".
        if (const std::wstring children = Children(child); !children.empty())
            entry += L"[" + children + L"]";
        text += (text.empty() ? L"" : L" ") + entry;
    }
    return text;
}

// Joins both helpers for the description's own element. With manufacturerId='38' and one empty
// VersionInformation child the result is "(manufacturerId=38) VersionInformation"; without
// attributes the parenthesised part disappears altogether.
std::wstring Summary(const CDeviceType& deviceType) {
    const XmlNode element = deviceType.GetNode();
    const std::wstring attributes = Attributes(element), children = Children(element);
    if (attributes.empty())
        return children;
    return L"(" + attributes + L")" + (children.empty() ? L"" : L" " + children);
}

// Turns an exception into its message so that it can be compared as text. A call that returns
// normally yields "none", which equals none of the expected messages and therefore fails the
// comparison instead of passing unnoticed.
std::string Failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "none";
}

// ---- reading ----

TEST(DeviceType, ReadingTakesTheFirstDeviceTypeAndKeepsThePreviousOneOnFailure) {
    // Level 5 is asked for here because the successful load is reported in a level 5 record, which
    // is looked for below.
    LogCapture log(L"5");
    CDeviceType deviceType;
    // A description that has never been loaded counts as dirty; a successful ReadFromXML is what
    // clears the flag.
    EXPECT_TRUE(deviceType.IsDirty());
    // The document holds two device types, First and Second, and the element is nested two levels
    // down. Reading has to search below the root and stop at the first match.
    deviceType.ReadFromXML(InformationDocument());
    EXPECT_EQ(deviceType.GetVerInfo_Name(), L"First");
    EXPECT_FALSE(deviceType.IsDirty());
    EXPECT_TRUE(log.Contains(L"Level: 5\nCDeviceType::LoadFromXML ("));

    // The texts fail for different reasons: no device type among the fdt elements, the right name
    // in no namespace, the right prefix bound to another namespace, an unclosed element, and no
    // text at all. The caller sees the same error code in each case.
    for (const wchar_t* bad : {L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:Other/></FDT>",
                               L"<DtmDeviceType/>", L"<fdt:DtmDeviceType xmlns:fdt='urn:other'/>",
                               L"<fdt:DtmDeviceType "
                               L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>",
                               L""}) {
        const CBaseException error = CaughtFrom([&] { deviceType.ReadFromXML(bad); });
        EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidXmlFormat) << WideToUtf8(bad);
        EXPECT_TRUE(error.GetLocation().starts_with(L"CDeviceType::ReadFromXML (")) << WideToUtf8(bad);
        // Checked after every bad text, so a failed read may not clear or replace the element
        // before the new one is known to be usable.
        EXPECT_EQ(deviceType.GetVerInfo_Name(), L"First");
    }
    // Without an element the details are the whole text.
    EXPECT_EQ(CaughtFrom([&] { deviceType.ReadFromXML(L"<a/>"); }).GetDetails(), L"<a/>");

    // The constructor reads the same kind of text but, unlike ReadFromXML, leaves the description
    // dirty.
    CDeviceType fromText(Element(L"<fdt:VersionInformation name='T'/>"), nullptr);
    EXPECT_TRUE(fromText.IsDirty());
    EXPECT_EQ(CodeOf([] { CDeviceType(L"<nothing/>", nullptr); }), ErrorCode::kInvalidXmlFormat);
}

TEST(DeviceType, TextsReadFromTheElementAndOnlyTheNameIsRequired) {
    const CDeviceType bare = Read(L"");
    const CDeviceType full = Read(
        L"<fdt:VersionInformation name='N' vendor='V' version='1.2' date='2021-03-04'/>"
        L"<fdt:DataSetFormats><fdt:Current dataSetID='DS'/></fdt:DataSetFormats>",
        L"deviceTypeInformation='info' subDeviceType='sub' deviceTypeInformationPath='p' dtmDevTypeID='id'");
    using Getter = std::function<std::wstring(const CDeviceType&)>;
    // Each getter runs against both descriptions: bare must give an empty string without throwing,
    // full must give the listed value. The name getter is left out because it throws on bare.
    const struct {
        const char* name;
        Getter get;
        const wchar_t* full;
    } getters[] = {
        {"version", [](const CDeviceType& d) { return d.GetVerInfo_Version(); }, L"1.2"},
        {"vendor", [](const CDeviceType& d) { return d.GetVerInfo_Vendor(); }, L"V"},
        {"date", [](const CDeviceType& d) { return d.GetVerInfo_Date(false); }, L"2021-03-04"},
        // The process runs in the C locale.
        {"short date", [](const CDeviceType& d) { return d.GetVerInfo_Date(true); }, L"03/04/21"},
        {"information", [](const CDeviceType& d) { return d.GetDeviceTypeInformation(); }, L"info"},
        {"sub-device type", [](const CDeviceType& d) { return d.GetSubDeviceType(); }, L"sub"},
        {"information path", [](const CDeviceType& d) { return d.GetDeviceTypeInformationPath(); }, L"p"},
        {"dtmDevTypeID", [](const CDeviceType& d) { return d.GetDtmDevTypeID(); }, L"id"},
        {"current data set", [](const CDeviceType& d) { return d.GetCurrentDataSetFormat(); }, L"DS"},
    };
    for (const auto& getter : getters) {
        EXPECT_EQ(getter.get(bare), L"") << getter.name;
        EXPECT_EQ(getter.get(full), getter.full) << getter.name;
    }
    EXPECT_EQ(full.GetVerInfo_Name(), L"N");
    // A missing name is an error, not an empty string, and it is reported as a failed XPath query.
    EXPECT_EQ(CodeOf([&] { bare.GetVerInfo_Name(); }), ErrorCode::kInvalidXPath);

    // The long form returns the stored text unchanged, so a date in another notation passes
    // through. The short form has to parse it first: 2021-03-04 becomes 03/04/21, while 04.03.2021
    // cannot be converted and throws.
    const CDeviceType local = Read(L"<fdt:VersionInformation name='N' date='04.03.2021'/>");
    EXPECT_EQ(local.GetVerInfo_Date(false), L"04.03.2021");
    EXPECT_THROW(local.GetVerInfo_Date(true), ComError);
}

TEST(DeviceType, NumbersAreStrictUnsigned32BitDecimals) {
    // A missing attribute and an empty one give the same message. Leading blanks are accepted
    // before digits, as in " 7", but a minus sign after them is refused. That matters for
    // -4294967295, which would wrap round to 1 in unsigned 32-bit arithmetic. The upper limit is
    // exact: 4294967295 is read, and 4294967296, one more, is out of range.
    const struct {
        const wchar_t* value; // null: missing
        std::optional<std::uint32_t> expected;
        const char* failure;
    } cases[] = {
        {nullptr, {}, "Input is empty"},
        {L"", {}, "Input is empty"},
        {L"-1", {}, "Input format is not valid"},
        {L" -1", {}, "Input format is not valid"},
        {L"\t-4294967295", {}, "Input format is not valid"},
        {L" 7", 7u, nullptr},
        {L"12x", {}, "Input format is not valid"},
        {L"0", 0u, nullptr},
        {L"4294967295", 4294967295u, nullptr},
        {L"4294967296", {}, "Value is out of range"},
    };
    // Member function pointers let the three numeric getters run through the same ten inputs, so
    // they have to agree on format and range rules.
    const struct {
        const wchar_t* attribute;
        std::uint32_t (CDeviceType::*get)() const;
    } getters[] = {
        {L"manufacturerId", &CDeviceType::GetManufacturerId},
        {L"deviceTypeId", &CDeviceType::GetDeviceTypeId},
        {L"dtmDevTypeIDVersion", &CDeviceType::GetDtmDevTypeIDVersion},
    };
    for (const auto& getter : getters) {
        for (const auto& c : cases) {
            // A null value leaves the attribute out entirely, while an empty string writes it with
            // no content; the two are separate inputs even though both count as empty.
            const CDeviceType deviceType =
                Read(L"", c.value ? std::wstring(getter.attribute) + L"='" + c.value + L"'" : L"");
            const std::string label =
                WideToUtf8(getter.attribute) + "=" + (c.value ? WideToUtf8(c.value) : "-");
            if (c.expected)
                EXPECT_EQ((deviceType.*getter.get)(), *c.expected) << label;
            else
                EXPECT_EQ(Failure([&] { (deviceType.*getter.get)(); }), c.failure) << label;
        }
    }
}

TEST(DeviceType, IconsAndBitmapsByGraphicState) {
    // States 0, 1 and 2 select the names device, diagnosis and oem. Other numbers have no name and
    // match an element whose state is absent, which is how state 5 finds only.bmp and state 7
    // finds plain.ico. The serve-everything fallback needs a lone icon with a missing or empty
    // state: with a second icon present, state 0 returns an empty path even though plain.ico is
    // there.
    const struct {
        const wchar_t* children;
        std::vector<std::pair<std::int32_t, const wchar_t*>> icons;   // state, path
        // When two bitmaps have the same state the first in document order wins, so state 0 gives
        // dev.bmp and not second.bmp.
        std::vector<std::pair<std::int32_t, const wchar_t*>> bitmaps; // state, path
    } cases[] = {
        // A single icon without state serves every state; a single bitmap does not.
        {L"<fdt:DeviceIcon path='only.ico'/><fdt:DeviceBitmap path='only.bmp'/>",
         {{0, L"only.ico"}, {1, L"only.ico"}, {2, L"only.ico"}, {3, L"only.ico"}, {-1, L"only.ico"}},
         {{0, L""}, {1, L""}, {5, L"only.bmp"}}},
        {L"<fdt:DeviceIcon deviceGraphicState='' path='empty.ico'/>", {{1, L"empty.ico"}}, {{0, L""}}},
        {L"<fdt:DeviceIcon deviceGraphicState='diagnosis' path='d.ico'/>", {{1, L"d.ico"}, {0, L""}}, {}},
        {L"<fdt:DeviceIcon path='plain.ico'/><fdt:DeviceIcon deviceGraphicState='diagnosis' path='d.ico'/>"
         L"<fdt:DeviceBitmap deviceGraphicState='device' path='dev.bmp'/>"
         L"<fdt:DeviceBitmap deviceGraphicState='oem' path='oem.bmp'/>"
         L"<fdt:DeviceBitmap deviceGraphicState='device' path='second.bmp'/>",
         {{0, L""}, {1, L"d.ico"}, {2, L""}, {7, L"plain.ico"}},
         {{0, L"dev.bmp"}, {1, L""}, {2, L"oem.bmp"}, {3, L""}}},
        // Matching is exact.
        {L"<fdt:DeviceIcon deviceGraphicState='OEM' path='a.ico'/><fdt:DeviceIcon deviceGraphicState='oem' "
         L"path='b.ico'/>",
         {{2, L"b.ico"}},
         {}},
        {L"", {{0, L""}, {3, L""}}, {{0, L""}, {5, L""}}},
    };
    for (const auto& c : cases) {
        const CDeviceType deviceType = Read(c.children);
        for (const auto& [state, path] : c.icons)
            EXPECT_EQ(deviceType.GetDeviceIcon(state), path) << WideToUtf8(c.children) << " icon " << state;
        for (const auto& [state, path] : c.bitmaps)
            EXPECT_EQ(deviceType.GetDeviceBitmap(state), path)
                << WideToUtf8(c.children) << " bitmap " << state;
    }
}

TEST(DeviceType, DocumentsByClassificationAndOnceAnyNamesOneByLanguage) {
    // No document here carries a documentLanguageId, so the requested language plays no part:
    // asking for 1031 still finds the manual. Each kind of child, file, URL and executable,
    // appears once, and the last document has none.
    const std::wstring withoutLanguages =
        L"<fdt:DtmDocuments>"
        L"<fdt:DtmDocument label='Manual' documentClassification='help'><fdt:DocumentFile file='m.pdf'/>"
        L"</fdt:DtmDocument>"
        L"<fdt:DtmDocument label='Site' documentClassification='orderingInformation'>"
        L"<fdt:DocumentUrl url='http://example.invalid/order'/></fdt:DtmDocument>"
        L"<fdt:DtmDocument label='Tool' documentClassification='miscellaneous'>"
        L"<fdt:DocumentExe file='tool' parameters='-v'/></fdt:DtmDocument>"
        L"<fdt:DtmDocument label='Nothing' documentClassification='technicalDocumentation'/>"
        L"</fdt:DtmDocuments>";
    // One language id in the list is enough to make the language count. 1031 then picks the German
    // entry, and 1036 finds nothing, since the entry without a language is no fallback. Language 0
    // does not filter and returns the first help document, the English one.
    const std::wstring withLanguages =
        L"<fdt:DtmDocuments>"
        L"<fdt:DtmDocument label='English' documentClassification='help' documentLanguageId='1033'>"
        L"<fdt:DocumentFile file='en.pdf'/></fdt:DtmDocument>"
        L"<fdt:DtmDocument label='German' documentClassification='help' documentLanguageId='1031'>"
        L"<fdt:DocumentFile file='de.pdf'/></fdt:DtmDocument>"
        L"<fdt:DtmDocument label='Any' documentClassification='help'><fdt:DocumentFile file='any.pdf'/>"
        L"</fdt:DtmDocument></fdt:DtmDocuments>";
    // Classifications 0 to 3 stand for help, technicalDocumentation, orderingInformation and
    // miscellaneous, and 9 matches nothing. Kinds are 0 for a file, 1 for a URL and 2 for an
    // executable. The columns after found give the expected state of the output arguments,
    // including those that must stay as they were.
    const struct {
        // A pointer avoids copying the long markup into each row; the two strings are declared
        // before the table and outlive it.
        const std::wstring* children;
        std::int32_t classification;
        std::uint32_t language;
        bool found;
        std::int32_t kind;
        const wchar_t* label;
        const wchar_t* path;
        const wchar_t* parameters;
    } cases[] = {
        {&withoutLanguages, 0, 1031, true, 0, L"Manual", L"m.pdf", L"untouched"},
        {&withoutLanguages, 2, 0, true, 1, L"Site", L"http://example.invalid/order", L"untouched"},
        {&withoutLanguages, 3, 0, true, 2, L"Tool", L"tool", L"-v"},
        {&withoutLanguages, 1, 0, false, -7, L"Nothing", L"untouched", L"untouched"},
        {&withoutLanguages, 9, 0, false, -7, L"untouched", L"untouched", L"untouched"},
        {&withLanguages, 0, 1031, true, 0, L"German", L"de.pdf", L"untouched"},
        {&withLanguages, 0, 0, true, 0, L"English", L"en.pdf", L"untouched"},
        {&withLanguages, 0, 1036, false, -7, L"untouched", L"untouched", L"untouched"},
    };
    for (const auto& c : cases) {
        const CDeviceType deviceType = Read(*c.children);
        // The outputs are reset for each case to values no document produces, so an argument the
        // call did not write can be told apart. The label is filled in before the child is looked
        // for: the document named Nothing returns false yet changes the label. Parameters are
        // written for executables only.
        std::int32_t kind = -7;
        std::wstring label = L"untouched", path = L"untouched", parameters = L"untouched";
        const bool found =
            deviceType.GetDtmDocument(c.classification, c.language, kind, label, path, parameters);
        const std::string where = std::to_string(c.classification) + "/" + std::to_string(c.language);
        EXPECT_EQ(found, c.found) << where;
        EXPECT_EQ(kind, c.kind) << where;
        EXPECT_EQ(label, c.label) << where;
        EXPECT_EQ(path, c.path) << where;
        EXPECT_EQ(parameters, c.parameters) << where;
    }
}

// ---- protocols ----

constexpr const wchar_t* kProtocolA = L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
constexpr const wchar_t* kProtocolB = L"11111111-2222-3333-4444-555555555555";
// Stands for the odd one out: the id that is absent in the HasProtocol test and the bus category
// without an entry in the list tests.
constexpr const wchar_t* kProtocolC = L"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

// A null type gives a bus category with no communication entry. That differs from an entry with an
// unknown type such as "other": the former ends up in the required list, the latter in neither
// list.
std::wstring BusCategory(const wchar_t* id, const wchar_t* type) {
    std::wstring category = L"<fdt:BusCategory busCategory='" + std::wstring(id) + L"'>";
    if (type)
        category += L"<fdt:CommunicationTypeEntry communicationType='" + std::wstring(type) + L"'/>";
    return category + L"</fdt:BusCategory>";
}

// An empty vector still produces the BusCategories element, so "present but empty" can be tested
// separately from "missing".
std::wstring BusCategories(const std::vector<std::wstring>& categories) {
    std::wstring text = L"<fdt:BusCategories>";
    for (const std::wstring& category : categories)
        text += category;
    return text + L"</fdt:BusCategories>";
}

// The protocol ids of a protocol-list document, in order, after checking its frame.
std::vector<std::wstring> ProtocolIds(const std::wstring& list) {
    // The frame is compared as text because the namespace declarations and the XML declaration are
    // part of what is handed out. The expectations do not stop the function, so the ids are still
    // collected after a mismatch.
    EXPECT_TRUE(list.starts_with(L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
                                 L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>"));
    EXPECT_TRUE(list.ends_with(L"</fdt:BusCategories></FDT>"));
    const XmlDocument document = GetXMLLoader().LoadFromString(list, false, GetFdtNamespaceManager());
    std::vector<std::wstring> ids;
    for (const XmlNode& id : document.SelectNodes(L"/FDT/fdt:BusCategories/fdt:BusCategory/@busCategory"))
        ids.push_back(id.Text());
    return ids;
}

// Small schemas of the protocol list, written for these tests.
constexpr const wchar_t* kProtocolsSchema =
    L"<Schema name='DTMProtocolsSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<ElementType name='FDT' content='eltOnly' model='closed'><element "
    L"type='fdt:BusCategories'/></ElementType>"
    L"</Schema>";
// The uuid type on busCategory is what makes "not-a-guid" fail validation, and the enumeration
// restricts an entry to supported or required. At least one BusCategory is demanded, while its
// entries are optional. The protocol list schema refers to this one through its fdt namespace, so
// both have to be installed together.
constexpr const wchar_t* kDataTypesSchema =
    L"<Schema name='FDTDataTypesSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
    L"xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
    L"<AttributeType name='busCategory' dt:type='uuid' required='yes'/>"
    L"<AttributeType name='busCategoryName' dt:type='string'/>"
    L"<AttributeType name='communicationType' dt:type='enumeration' dt:values='supported required' "
    L"required='yes'/>"
    L"<ElementType name='CommunicationTypeEntry' content='empty' model='closed'>"
    L"<attribute type='communicationType'/></ElementType>"
    L"<ElementType name='BusCategory' content='eltOnly' model='closed'>"
    L"<attribute type='busCategory'/><attribute type='busCategoryName'/>"
    L"<element type='CommunicationTypeEntry' minOccurs='0' maxOccurs='*'/></ElementType>"
    L"<ElementType name='BusCategories' content='eltOnly' model='closed'>"
    L"<element type='BusCategory' minOccurs='1' maxOccurs='*'/></ElementType>"
    L"</Schema>";

TEST(DeviceType, HasProtocolIgnoresLetterCase) {
    std::wstring lower = kProtocolA;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    // The id searched for in two spellings stands second and has no communication entry, so the
    // lookup has to go beyond the first category and must not depend on an entry being there.
    const CDeviceType deviceType =
        Read(BusCategories({BusCategory(kProtocolB, L"required"), BusCategory(kProtocolA, nullptr)}));
    EXPECT_TRUE(deviceType.HasProtocol(kProtocolA));
    EXPECT_TRUE(deviceType.HasProtocol(lower));
    EXPECT_TRUE(deviceType.HasProtocol(kProtocolB));
    EXPECT_FALSE(deviceType.HasProtocol(kProtocolC));
    // Dropping the first character leaves a true substring of a stored id, which must not match;
    // the comparison covers the whole id.
    EXPECT_FALSE(deviceType.HasProtocol(lower.substr(1)));
    EXPECT_FALSE(deviceType.HasProtocol(L""));
}

TEST(DeviceType, SupportedAndRequiredProtocolLists) {
    // Extracting the required list validates it, so both schemas are installed before the first
    // extraction.
    const test::InstalledSchemas schemas{{L"x-schema:DTMProtocolsSchema.xml", kProtocolsSchema},
                                         {L"x-schema:FDTDataTypesSchema.xml", kDataTypesSchema}};
    // The category without an entry is deliberately first in the element. Its place at the end of
    // the required list therefore comes from the extraction and not from document order.
    CDeviceType deviceType =
        Read(BusCategories({BusCategory(kProtocolC, nullptr), BusCategory(kProtocolA, L"supported"),
                            BusCategory(kProtocolB, L"required")}));
    // Only an explicit supported entry counts here; the category without an entry is not taken as
    // supported.
    EXPECT_EQ(ProtocolIds(deviceType.ExtractSupportedProtocols()), std::vector<std::wstring>{kProtocolA});

    // The bus category without entry comes last and keeps the entry it got.
    const std::wstring required = deviceType.ExtractRequiredProtocols();
    EXPECT_EQ(ProtocolIds(required), (std::vector<std::wstring>{kProtocolB, kProtocolC}));
    // Extraction writes to the description itself: the first category now has a required entry,
    // while the order of the three categories is unchanged.
    EXPECT_EQ(Summary(deviceType),
              L"BusCategories[BusCategory(busCategory=" + std::wstring(kProtocolC) +
                  L")[CommunicationTypeEntry(communicationType=required)] BusCategory(busCategory=" +
                  kProtocolA +
                  L")[CommunicationTypeEntry(communicationType=supported)] BusCategory(busCategory=" +
                  kProtocolB + L")[CommunicationTypeEntry(communicationType=required)]]");
    // The entry added during extraction does not count as an edit, so the flag stays as
    // ReadFromXML left it.
    EXPECT_FALSE(deviceType.IsDirty());

    CDeviceType single = Read(BusCategories({BusCategory(kProtocolC, nullptr)}));
    const std::wstring first = single.ExtractRequiredProtocols();
    // The first call takes the category because it has no entry, and the second because of the
    // entry the first one wrote. Both routes must give the same text, without a second entry or a
    // duplicate id.
    EXPECT_EQ(single.ExtractRequiredProtocols(), first);
    EXPECT_EQ(ProtocolIds(first), std::vector<std::wstring>{kProtocolC});

    // The required list is validated; the supported one is not.
    CDeviceType invalid =
        Read(BusCategories({BusCategory(L"not-a-guid", L"required"), BusCategory(L"x", L"supported")}));
    const CBaseException error = CaughtFrom([&] { invalid.ExtractRequiredProtocols(); });
    EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidXmlFormat);
    // The validation error is passed on with the name of the extracting operation in its details,
    // which tells the reader of a log which list was rejected.
    EXPECT_NE(error.GetDetails().find(L"CDeviceType::ExtractRequiredProtocols ("), std::wstring::npos);
    EXPECT_EQ(ProtocolIds(invalid.ExtractSupportedProtocols()), std::vector<std::wstring>{L"x"});
}

TEST(DeviceType, ProtocolListsWithoutProtocolsFail) {
    // The two flags say whether each extraction finds at least one protocol. They are independent:
    // a device type with only a supported protocol still fails when the required list is asked
    // for, and an entry of type "other" satisfies neither.
    const struct {
        std::wstring children;
        bool supported;
        bool required;
    } cases[] = {
        {L"", false, false},
        {BusCategories({}), false, false},
        {BusCategories({BusCategory(kProtocolA, L"supported")}), true, false},
        {BusCategories({BusCategory(kProtocolA, L"required")}), false, true},
        {BusCategories({BusCategory(kProtocolA, L"other")}), false, false},
    };
    for (const auto& c : cases) {
        CDeviceType deviceType = Read(c.children);
        // CodeOf gives 0 when the call throws nothing, so one comparison covers both the
        // successful and the failing cases.
        EXPECT_EQ(CodeOf([&] { deviceType.ExtractSupportedProtocols(); }),
                  c.supported ? 0 : ErrorCode::kNoProtocolsAvailable)
            << WideToUtf8(c.children);
        EXPECT_EQ(CodeOf([&] { deviceType.ExtractRequiredProtocols(); }),
                  c.required ? 0 : ErrorCode::kNoProtocolsAvailable)
            << WideToUtf8(c.children);
    }
}

// ---- sharing, comparing, persisting ----

// What a document to the frame carries of a device type: every attribute and
// element the DTM knows, in place; a stray one (a damaged name, a foreign
// namespace) and text inside them are left out of the copy, while the
// description keeps them and saves them back as read.
TEST(DeviceType, TheKnownCopyLeavesOutWhatTheDtmDoesNotKnow) {
    // Contains the elements the copy must preserve, in the order it must preserve them. The
    // element below SupportedLanguages shows that the content there is kept whatever its name is,
    // unlike an unknown element elsewhere.
    const std::wstring known =
        L"<fdt:VersionInformation name='N' vendor='V' version='1' date='2026-12-12'/>"
        L"<fdt:SupportedLanguages><fdt:Anything kept='yes'/></fdt:SupportedLanguages>"
        L"<fdt:BusCategories><fdt:BusCategory busCategory='B' busCategoryName='H'>"
        L"<fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory></fdt:BusCategories>"
        L"<fdt:DeviceIcon path='d.ico' deviceGraphicState='device'/>"
        L"<fdt:DtmDocuments><fdt:DtmDocument label='L' documentClassification='help' "
        L"documentLanguageId='1'><fdt:DocumentExe file='f' parameters='p'/></fdt:DtmDocument>"
        L"</fdt:DtmDocuments><fdt:DeviceBitmap path='b.bmp'/><fdt:ClassificationIds/>"
        L"<fdt:DataSetFormats><fdt:Current dataSetID='1' description='d'/>"
        L"<fdt:Supported dataSetID='2' levelOfSupport='full'/></fdt:DataSetFormats>";
    const std::wstring attributes = L"manufacturerId='38' deviceTypeId='7' classificationId='pressure'";
    // Text, blank or not, in the device type and at each depth below it.
    std::wstring withText = known + L"device";
    // Each pair replaces the first place where its left side occurs. Elements written as
    // self-closing have to be given an end tag to hold text, so date='2026-12-12'/> becomes an
    // open tag, the text 1 and a closing tag. If known is changed and a left side no longer
    // occurs, replace throws out_of_range instead of silently skipping the case.
    for (const auto& [from, to] :
         {std::pair{L"date='2026-12-12'/>", L"date='2026-12-12'>1</fdt:VersionInformation>\n "},
          {L"<fdt:BusCategories>", L"<fdt:BusCategories>B"},
          {L"busCategoryName='H'>", L"busCategoryName='H'><![CDATA[H]]>"},
          {L"'supported'/>", L"'supported'>s</fdt:CommunicationTypeEntry>"}})
        withText.replace(withText.find(from), std::wcslen(from), to);
    const struct {
        const char* name;
        std::wstring children;
        std::wstring attributes;
        // Set where the stray item took the place of a known one, so the copy ends up without the
        // version attribute. In the other rows the stray item is an addition and the copy must
        // equal the plain known element.
        bool lost = false;
    } cases[] = {
        {"all known", known, attributes},
        {"damaged attribute name",
         L"<fdt:VersionInformation name='N' vendor='V' vession='1' date='2026-12-12'/>" +
             known.substr(known.find(L"<fdt:SupportedLanguages>")),
         attributes, true},
        {"unknown attribute of the device type", known, attributes + L" colour='red'"},
        {"prefixed attribute", known, attributes + L" fdt:name='x'"},
        {"unknown element", known + L"<fdt:Future><fdt:More/></fdt:Future>", attributes},
        {"element of another namespace", L"<x:VersionInformation xmlns:x='urn:other' name='X'/>" + known,
         attributes},
        {"text where the frame's schemas take none", withText, attributes},
        {"unknown element deep down",
         known.substr(0, known.find(L"</fdt:DtmDocument>")) + L"<fdt:DocumentNote/>" +
             known.substr(known.find(L"</fdt:DtmDocument>")),
         attributes},
    };
    // Both sides are produced by the same reading and compared as XML text, so order, values and
    // nesting have to agree exactly.
    const XmlNode expected = Read(known, attributes).GetNode();
    std::wstring versionLost = known;
    // The 12 is the length of " version='1'" with its leading blank: 1 + 7 for the name, 1 for the
    // equals sign and 3 for the quoted digit.
    versionLost.erase(versionLost.find(L" version='1'"), 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring stored = Element(c.children, c.attributes);
        CDeviceType deviceType;
        deviceType.ReadFromXML(stored);

        const XmlNode copy = deviceType.GetKnownNode();

        EXPECT_EQ(copy.Xml(), (c.lost ? Read(versionLost, attributes).GetNode() : expected).Xml());
        // Compared after the known copy was taken, against a fresh reading of the same text, so
        // filtering may not remove anything from the description's own element.
        EXPECT_EQ(deviceType.GetNode().Xml(), Read(c.children, c.attributes).GetNode().Xml())
            << "the description keeps what it read";
    }
}

TEST(DeviceType, CopiesAndAttachShareTheElementGetNodeDoesNot) {
    // Declared outside the block so that it outlives the description it is copied from.
    CDeviceType copy;
    {
        CDeviceType original = Read(L"<fdt:VersionInformation name='N'/>");
        original.CopyTo(copy);
        // Writes go through in both directions: this one is seen by the original, and the icon
        // added to the original further down is seen by the copy. A second CDeviceType is thus
        // another handle on the element, not a snapshot.
        copy.SetSubDeviceType(L"through copy");
        EXPECT_EQ(original.GetSubDeviceType(), L"through copy");
        original.AddDeviceIcon(1, L"d.ico");
        EXPECT_EQ(copy.GetDeviceIcon(1), L"d.ico");
        EXPECT_TRUE(copy.IsDirty());

        const CDeviceType constructed(original);
        EXPECT_EQ(constructed.GetDeviceIcon(1), L"d.ico");

        // The node handed out is a separate element. Changing its attribute affects neither the
        // original nor the descriptions sharing with it, so callers can alter it freely but cannot
        // use it to edit the description.
        const XmlNode node = original.GetNode();
        node.SetAttribute(L"subDeviceType", L"only the copy");
        EXPECT_EQ(original.GetSubDeviceType(), L"through copy");
        EXPECT_EQ(node.GetAttribute(L"subDeviceType"), L"only the copy");
    }
    // The copy keeps the document alive after the original is gone.
    EXPECT_EQ(copy.GetVerInfo_Name(), L"N");

    CDeviceType attached;
    test::StubDTMStatus status;
    {
        XmlDocument information = LoadInformation();
        // The index counts from zero in these queries, so [1] is the second device type; its name
        // is confirmed as Second below. Attaching points the description at the element inside the
        // document instead of copying it.
        attached.Attach(information, information.SelectSingleNode(L"//fdt:DtmDeviceType[1]"), &status);
        EXPECT_FALSE(attached.IsDirty());
        attached.AddDeviceIcon(CDeviceType::kNoGraphicState, L"branding.ico");
        // Attaching left the flag clear, so it is the added icon that sets it.
        EXPECT_TRUE(attached.IsDirty());
        const XmlNode icon = information.SelectSingleNode(L"//fdt:DtmDeviceType[1]/fdt:DeviceIcon/@path");
        // An assertion and not an expectation, because the next line reads the node's text and
        // needs it to exist.
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon.Text(), L"branding.ico");
        // The other device type in the same document must stay untouched by the edit.
        EXPECT_FALSE(information.SelectSingleNode(L"//fdt:DtmDeviceType[0]/fdt:DeviceIcon"));
    }
    EXPECT_EQ(attached.GetVerInfo_Name(), L"Second");
    // The icon was added without a state and is the only one, so it also answers for state 0. The
    // document's local handle has gone out of scope by now, so the description must keep the
    // document alive itself.
    EXPECT_EQ(attached.GetDeviceIcon(0), L"branding.ico");
}

TEST(DeviceType, IsEqualIgnoresOrder) {
    const CDeviceType a = Read(L"<fdt:VersionInformation name='N' version='1'/><fdt:DeviceIcon path='i'/>",
                               L"manufacturerId='38' deviceTypeId='7'");
    // Both kinds of order are swapped, the child elements and the attributes, including those of
    // the child. The comparison is then made from both sides, since it should not depend on which
    // one is the argument.
    const CDeviceType reordered =
        Read(L"<fdt:DeviceIcon path='i'/><fdt:VersionInformation version='1' name='N'/>",
             L"deviceTypeId='7' manufacturerId='38'");
    const CDeviceType different =
        Read(L"<fdt:VersionInformation name='N' version='2'/><fdt:DeviceIcon path='i'/>",
             L"manufacturerId='38' deviceTypeId='7'");
    EXPECT_TRUE(a.IsEqual(reordered));
    EXPECT_TRUE(reordered.IsEqual(a));
    EXPECT_FALSE(a.IsEqual(different));
    // An empty description on either side makes the comparison throw a ComError, unlike the
    // operations that report a class that is not initialized.
    EXPECT_THROW(a.IsEqual(CDeviceType()), ComError);
    EXPECT_THROW(CDeviceType().IsEqual(a), ComError);
}

TEST(DeviceType, WrittenTextReadsBackAlsoWhenThePrefixIsDeclaredAboveTheElement) {
    // With "t" the document never mentions fdt, so the added icon has to fit an element whose
    // namespace is known under another prefix.
    for (const wchar_t* prefix : {L"fdt", L"t"}) {
        const XmlDocument information = LoadInformation(prefix);
        CDeviceType attached;
        attached.Attach(information, information.SelectSingleNode(L"//fdt:DtmDeviceType"), nullptr);
        attached.AddDeviceIcon(1, L"added.ico");
        // The prefix is declared on the root and not on the device type, so the written text has
        // to bring the declaration along. Without it the text would hold an undeclared prefix and
        // could not be parsed again.
        const std::wstring text = attached.WriteToXML();

        CDeviceType reread;
        reread.ReadFromXML(text);
        EXPECT_TRUE(reread.IsEqual(attached)) << WideToUtf8(text);
        EXPECT_EQ(reread.GetVerInfo_Name(), L"First");
        EXPECT_EQ(reread.GetManufacturerId(), 38u);
        EXPECT_EQ(reread.GetDeviceIcon(1), L"added.ico");
        EXPECT_FALSE(reread.IsDirty());
    }
}

TEST(DeviceType, EveryOperationOnAnEmptyDescriptionFailsWith528) {
    // Default construction gives a description without an element, and none of the calls below
    // supplies one, so their order does not matter.
    CDeviceType empty;
    std::int32_t kind = 0;
    std::wstring text;
    // The list covers getters, setters, extraction and writing. A new operation that needs the
    // element belongs here too; arguments are plausible values, so the missing element is what
    // causes the failure.
    const std::function<void()> operations[] = {
        [&] { empty.WriteToXML(); },
        [&] { empty.GetNode(); },
        [&] { empty.GetVerInfo_Date(true); },
        [&] { empty.GetVerInfo_Version(); },
        [&] { empty.GetVerInfo_Name(); },
        [&] { empty.GetVerInfo_Vendor(); },
        [&] { empty.GetDeviceTypeInformation(); },
        [&] { empty.GetSubDeviceType(); },
        [&] { empty.SetSubDeviceType(L"x"); },
        [&] { empty.GetManufacturerId(); },
        [&] { empty.GetDeviceTypeId(); },
        [&] { empty.SetDeviceTypeId(1); },
        [&] { empty.ExtractSupportedProtocols(); },
        [&] { empty.ExtractRequiredProtocols(); },
        [&] { empty.GetDeviceTypeInformationPath(); },
        [&] { empty.GetDtmDevTypeID(); },
        [&] { empty.GetDtmDevTypeIDVersion(); },
        [&] { empty.GetDeviceIcon(0); },
        [&] { empty.GetDeviceBitmap(0); },
        [&] { empty.GetDtmDocument(0, 0, kind, text, text, text); },
        [&] { empty.GetCurrentDataSetFormat(); },
        [&] { empty.SetDeviceTypeInformationFromFile(L"/nonexistent"); },
        [&] { empty.SetDeviceTypeInformationFromString(L"x"); },
        [&] { empty.SetDtmDevTypeID(L"x"); },
        [&] { empty.SetDtmDevTypeIDVersion(1); },
        [&] { empty.SetVersionInfo(L"n", L"v", L"1", L"d"); },
        [&] { empty.AddDeviceIcon(0, L"p"); },
        [&] { empty.AddDeviceBitmap(0, L"p"); },
        [&] { empty.AddDtmDocument(0, 0, 0, L"l", L"p", L""); },
        [&] { empty.AddBusCategory(kProtocolA, L"", 0); },
        [&] { empty.AddCurrentDataSetFormat(L"d", L""); },
        [&] { empty.AddSupportedDataSetFormat(L"d", 0, L""); },
        [&] { empty.HasProtocol(kProtocolA); },
    };
    // The lambdas have no names to print, so the zero-based index identifies the failing one:
    // operation 0 is WriteToXML.
    for (std::size_t i = 0; i < std::size(operations); ++i)
        EXPECT_EQ(CodeOf(operations[i]), ErrorCode::kClassNotInitialized) << "operation " << i;
    // Attaching nothing leaves it empty.
    empty.Attach(XmlDocument(), XmlNode(), nullptr);
    EXPECT_EQ(CodeOf([&] { empty.GetVerInfo_Name(); }), ErrorCode::kClassNotInitialized);
}

// ---- editing ----

TEST(DeviceTypeEditing, ChildrenGoToTheirPlaceInSchemaOrder) {
    using Edit = std::function<void(CDeviceType&)>;
    // The expected order of children is VersionInformation, SupportedLanguages, BusCategories,
    // DeviceIcon, DtmDocuments, DeviceBitmap, ClassificationIds, DataSetFormats. The rows leave
    // out some of these to show that an edit finds its place when the usual neighbours are
    // missing.
    const struct {
        const wchar_t* before;
        // New icons, bitmaps and documents go in front of existing ones of the same kind, so a
        // lookup that takes the first match finds the newest. An icon with a named state is added
        // even if that state exists, but a stateless icon replaces the stateless one already
        // there: plain.ico becomes branding.ico. Supported data set formats are appended instead.
        Edit edit;
        // Written in the notation of Summary, where an attribute set to nothing appears as "name="
        // and an unset one does not appear. The difference counts: an empty description is omitted
        // from a new Current element but overwrites the old text of an existing one. Numbers
        // without a name, such as graphic state 7, leave an empty attribute.
        const wchar_t* after;
    } cases[] = {
        {L"<fdt:BusCategories/><fdt:DeviceIcon path='i'/>",
         [](CDeviceType& d) { d.SetVersionInfo(L"N", L"V", L"1.0", L"2021-03-04"); },
         L"VersionInformation(name=N vendor=V version=1.0 date=2021-03-04) BusCategories DeviceIcon(path=i)"},
        {L"", [](CDeviceType& d) { d.SetVersionInfo(L"N", L"", L"", L""); },
         L"VersionInformation(name=N vendor= version= date=)"},
        {L"<fdt:VersionInformation name='a' vendor='b' version='c' date='d' extra='e'/>",
         [](CDeviceType& d) { d.SetVersionInfo(L"N", L"", L"2", L""); },
         L"VersionInformation(name=N vendor= version=2 date= extra=e)"},
        {L"<fdt:VersionInformation/><fdt:SupportedLanguages/><fdt:DeviceIcon path='i'/>",
         [](CDeviceType& d) { d.AddBusCategory(L"P", L"Name", CDeviceType::kSupportedAndRequired); },
         L"VersionInformation SupportedLanguages BusCategories[BusCategory(busCategory=P "
         L"busCategoryName=Name)["
         L"CommunicationTypeEntry(communicationType=supported) "
         L"CommunicationTypeEntry(communicationType=required)]] "
         L"DeviceIcon(path=i)"},
        {L"<fdt:BusCategories><fdt:BusCategory busCategory='OLD'/></fdt:BusCategories>",
         [](CDeviceType& d) { d.AddBusCategory(L"OLD", L"", 5); },
         L"BusCategories[BusCategory(busCategory=OLD) BusCategory(busCategory=OLD)]"},
        {L"<fdt:BusCategories/>", [](CDeviceType& d) { d.AddBusCategory(L"P", L"", CDeviceType::kRequired); },
         L"BusCategories[BusCategory(busCategory=P)[CommunicationTypeEntry(communicationType=required)]]"},
        {L"<fdt:VersionInformation/><fdt:BusCategories/><fdt:DataSetFormats/>",
         [](CDeviceType& d) { d.AddDeviceIcon(0, L"dev.ico"); },
         L"VersionInformation BusCategories DeviceIcon(deviceGraphicState=device path=dev.ico) "
         L"DataSetFormats"},
        {L"<fdt:DeviceIcon deviceGraphicState='diagnosis' path='old.ico'/>",
         [](CDeviceType& d) { d.AddDeviceIcon(1, L"new.ico"); },
         L"DeviceIcon(deviceGraphicState=diagnosis path=new.ico) DeviceIcon(deviceGraphicState=diagnosis "
         L"path=old.ico)"},
        {L"<fdt:DeviceIcon deviceGraphicState='device' path='d.ico'/><fdt:DeviceIcon path='plain.ico'/>",
         [](CDeviceType& d) { d.AddDeviceIcon(CDeviceType::kNoGraphicState, L"branding.ico"); },
         L"DeviceIcon(deviceGraphicState=device path=d.ico) DeviceIcon(path=branding.ico)"},
        {L"<fdt:DeviceIcon deviceGraphicState='device' path='d.ico'/>",
         [](CDeviceType& d) { d.AddDeviceIcon(CDeviceType::kNoGraphicState, L"branding.ico"); },
         L"DeviceIcon(path=branding.ico) DeviceIcon(deviceGraphicState=device path=d.ico)"},
        {L"", [](CDeviceType& d) { d.AddDeviceIcon(7, L"x.ico"); },
         L"DeviceIcon(deviceGraphicState= path=x.ico)"},
        {L"<fdt:VersionInformation/><fdt:BusCategories/><fdt:DeviceIcon path='i'/><fdt:DataSetFormats/>",
         [](CDeviceType& d) {
             // The executable is the kind that keeps its parameters, and the nonzero language is
             // written as documentLanguageId. The new DtmDocuments container goes between
             // DeviceIcon and DataSetFormats.
             d.AddDtmDocument(2, 1031, CDeviceType::kDocumentExe, L"Tool", L"t.exe", L"-v");
         },
         L"VersionInformation BusCategories DeviceIcon(path=i) DtmDocuments[DtmDocument(label=Tool "
         L"documentClassification=orderingInformation documentLanguageId=1031)[DocumentExe(file=t.exe "
         L"parameters=-v)]] DataSetFormats"},
        {L"<fdt:DtmDocuments><fdt:DtmDocument label='Old'/></fdt:DtmDocuments>",
         [](CDeviceType& d) {
             // Language 0 means no documentLanguageId attribute, and the parameters are dropped
             // for a file. The new document comes before Old in the existing container.
             d.AddDtmDocument(0, 0, CDeviceType::kDocumentFile, L"New", L"n.pdf", L"ignored");
         },
         L"DtmDocuments[DtmDocument(label=New documentClassification=help)[DocumentFile(file=n.pdf)] "
         L"DtmDocument(label=Old)]"},
        {L"",
         [](CDeviceType& d) { d.AddDtmDocument(8, 0, CDeviceType::kDocumentUrl, L"", L"http://u", L""); },
         L"DtmDocuments[DtmDocument(label= documentClassification=)[DocumentUrl(url=http://u)]]"},
        {L"<fdt:VersionInformation/><fdt:BusCategories/><fdt:DeviceIcon path='i'/><fdt:DtmDocuments/>"
         L"<fdt:DataSetFormats/>",
         [](CDeviceType& d) { d.AddDeviceBitmap(7, L"b.bmp"); },
         L"VersionInformation BusCategories DeviceIcon(path=i) DtmDocuments DeviceBitmap(deviceGraphicState= "
         L"path=b.bmp) DataSetFormats"},
        {L"<fdt:DeviceBitmap deviceGraphicState='device' path='old.bmp'/><fdt:ClassificationIds/>",
         [](CDeviceType& d) { d.AddDeviceBitmap(0, L"new.bmp"); },
         L"DeviceBitmap(deviceGraphicState=device path=new.bmp) DeviceBitmap(deviceGraphicState=device "
         L"path=old.bmp) ClassificationIds"},
        {L"<fdt:VersionInformation/><fdt:ClassificationIds/>",
         [](CDeviceType& d) { d.AddCurrentDataSetFormat(L"DS1", L""); },
         L"VersionInformation ClassificationIds DataSetFormats[Current(dataSetID=DS1)]"},
        {L"<fdt:DataSetFormats><fdt:Current dataSetID='A' description='old'/></fdt:DataSetFormats>",
         [](CDeviceType& d) { d.AddCurrentDataSetFormat(L"B", L""); },
         L"DataSetFormats[Current(dataSetID=B description=)]"},
        {L"<fdt:DataSetFormats><fdt:Supported dataSetID='S'/></fdt:DataSetFormats>",
         [](CDeviceType& d) { d.AddCurrentDataSetFormat(L"C", L"current"); },
         L"DataSetFormats[Current(dataSetID=C description=current) Supported(dataSetID=S)]"},
        {L"<fdt:DataSetFormats><fdt:Current dataSetID='C'/></fdt:DataSetFormats>",
         [](CDeviceType& d) {
             // A Current element is already there, which this call depends on. Level 1 is written
             // as partial, and 9 in the next call has no name and gives an empty levelOfSupport;
             // the description is written even when it is empty.
             d.AddSupportedDataSetFormat(L"S1", 1, L"");
             d.AddSupportedDataSetFormat(L"S2", 9, L"second");
         },
         L"DataSetFormats[Current(dataSetID=C) Supported(dataSetID=S1 levelOfSupport=partial description=) "
         L"Supported(dataSetID=S2 levelOfSupport= description=second)]"},
        {L"<fdt:VersionInformation/>",
         [](CDeviceType& d) {
             // These setters each write one attribute on the device type itself, and the summary
             // lists them in the order of the calls.
             d.SetSubDeviceType(L"sub");
             d.SetDeviceTypeId(4294967295u);
             // The ampersand is passed and compared as plain text; escaping concerns only the
             // serialized XML, so callers must not escape it themselves.
             d.SetDeviceTypeInformationFromString(L"info & more");
             d.SetDtmDevTypeID(L"dtm");
             // The setter takes a signed number and stores it as it is, which the unsigned getter
             // for the same attribute does not accept.
             d.SetDtmDevTypeIDVersion(-5);
         },
         L"(subDeviceType=sub deviceTypeId=4294967295 deviceTypeInformation=info & more dtmDevTypeID=dtm "
         L"dtmDevTypeIDVersion=-5) VersionInformation"},
    };
    for (const auto& c : cases) {
        // A fresh description per row keeps the cases independent and starts each one with a clear
        // dirty flag, which the last check relies on.
        CDeviceType deviceType = Read(c.before);
        c.edit(deviceType);
        EXPECT_EQ(Summary(deviceType), c.after) << WideToUtf8(c.before);
        EXPECT_TRUE(deviceType.IsDirty()) << WideToUtf8(c.before);
    }
}

TEST(DeviceTypeEditing, WrittenValuesReadBack) {
    CDeviceType deviceType = Read(L"");
    deviceType.SetDeviceTypeId(4294967295u);
    deviceType.SetDtmDevTypeIDVersion(-5);
    deviceType.AddCurrentDataSetFormat(L"DS", L"");
    deviceType.AddDtmDocument(1, 0, CDeviceType::kDocumentUrl, L"Later", L"http://later", L"");
    deviceType.AddDtmDocument(1, 0, CDeviceType::kDocumentFile, L"Latest", L"latest.pdf", L"");
    EXPECT_EQ(deviceType.GetDeviceTypeId(), 4294967295u);
    // The stored text is "-5", and the getter follows the strict unsigned rule, so this value can
    // be written but not read back through the class.
    EXPECT_EQ(Failure([&] { deviceType.GetDtmDevTypeIDVersion(); }), "Input format is not valid");
    EXPECT_EQ(deviceType.GetCurrentDataSetFormat(), L"DS");
    std::int32_t kind = -1;
    std::wstring label, path, parameters;
    // Both documents have classification 1. The one added last stands first in the list and is
    // therefore the one returned, with its own kind.
    EXPECT_TRUE(deviceType.GetDtmDocument(1, 0, kind, label, path, parameters));
    EXPECT_EQ(label, L"Latest");
    EXPECT_EQ(kind, CDeviceType::kDocumentFile);
    // Elements created by an edit carry the fdt prefix in the written text, like the ones that
    // were read.
    EXPECT_NE(deviceType.WriteToXML().find(L"<fdt:DtmDocuments>"), std::wstring::npos);
}

TEST(DeviceTypeEditing, RefusedEditsChangeNothing) {
    LogCapture log;
    CDeviceType deviceType = Read(L"<fdt:VersionInformation name='N'/>");
    // The kinds run from 0 to 2, so 3 and -1 are the nearest values on either side.
    EXPECT_THROW(deviceType.AddDtmDocument(0, 0, 3, L"l", L"p", L""), ComError);
    EXPECT_THROW(deviceType.AddDtmDocument(0, 0, -1, L"l", L"p", L""), ComError);
    // A supported format needs a current one to exist first. Unlike a wrong document kind, this is
    // not thrown but logged, so a caller learns of the refusal only from the log.
    deviceType.AddSupportedDataSetFormat(L"S", 0, L"");
    // Neither an empty DtmDocuments nor an empty DataSetFormats may remain, so the checks have to
    // come before a container is created.
    EXPECT_EQ(Summary(deviceType), L"VersionInformation(name=N)");
    EXPECT_FALSE(deviceType.IsDirty());
    EXPECT_TRUE(log.Contains(L"Level: 1\nCDeviceType::AddSupportedDataSetFormat ("));
    EXPECT_TRUE(log.Contains(L"\nYou should call CDeviceType::AddCurrentDataSetFormat first.\n"));
}

TEST(DeviceType, FailuresAreLoggedPassedOnOrRethrownAsEachOperationSays) {
    // Queries with "fdt" cannot resolve in a document that neither declares nor selects it.
    const XmlDocument foreign = GetXMLLoader().LoadFromString(
        L"<t:DtmDeviceType xmlns:t='x-schema:FDTDataTypesSchema.xml'><t:DeviceIcon "
        L"path='i'/></t:DtmDeviceType>",
        false, GetNullNamespaceManager());
    CDeviceType deviceType;
    // Attaching succeeds because it runs no query; the trouble starts with the first operation
    // that uses the fdt prefix.
    deviceType.Attach(foreign, foreign.DocumentElement(), nullptr);
    LogCapture log;
    std::int32_t kind = -1;
    std::wstring label;
    // These four queries swallow the failure: they return an empty string or false and write an
    // error record. To the caller the result looks the same as "not there", although this element
    // does have an icon.
    EXPECT_EQ(deviceType.GetDeviceIcon(0), L"");
    EXPECT_EQ(deviceType.GetDeviceBitmap(0), L"");
    EXPECT_FALSE(deviceType.GetDtmDocument(0, 0, kind, label, label, label));
    EXPECT_EQ(deviceType.GetCurrentDataSetFormat(), L"");
    for (const wchar_t* operation :
         {L"GetDeviceIcon", L"GetDeviceBitmap", L"GetDtmDocument", L"GetCurrentDataSetFormat"}) {
        const std::wstring text = log.Text();
        // Searches for the start of the record by level and operation name, leaving out what
        // follows the parenthesis.
        const auto at = text.find(L"Level: 1\nCDeviceType::" + std::wstring(operation) + L" (");
        ASSERT_NE(at, std::wstring::npos) << WideToUtf8(operation);
        // The first search finds the end of the location line only where "COM exception" follows
        // directly, the second finds the first such end at all. Equal positions mean the exception
        // text belongs to this very record and not to a later one.
        EXPECT_EQ(text.find(L")\nCOM exception\n", at), text.find(L")\n", at)) << WideToUtf8(operation);
    }

    // Adding an icon and looking up a protocol let the ComError through unchanged, whereas
    // SetVersionInfo turns it into a CBaseException with its own name as the location. Callers
    // have to expect both types.
    EXPECT_THROW(deviceType.AddDeviceIcon(0, L"p"), ComError);
    EXPECT_THROW(deviceType.HasProtocol(L"p"), ComError);
    const CBaseException rethrown = CaughtFrom([&] { deviceType.SetVersionInfo(L"n", L"", L"", L""); });
    EXPECT_EQ(rethrown.GetCode(), ErrorCode::kComException);
    EXPECT_TRUE(rethrown.GetLocation().starts_with(L"CDeviceType::SetVersionInfo ("))
        << WideToUtf8(rethrown.GetLocation());
    // Three failed calls, two of them edits, must not mark the description as changed.
    EXPECT_FALSE(deviceType.IsDirty());
}

TEST(DeviceTypeEditing, AnElementAttachedWithAnotherDocumentStillGetsItsChildren) {
    const XmlDocument information = LoadInformation();
    CDeviceType deviceType;
    // The document argument is empty and does not own the element. New children therefore have to
    // be created through the element's own document, or the edits below could not insert them.
    deviceType.Attach(XmlDocument(), information.SelectSingleNode(L"//fdt:DtmDeviceType"), nullptr);
    deviceType.AddDtmDocument(0, 0, CDeviceType::kDocumentFile, L"Manual", L"m.pdf", L"");
    deviceType.AddBusCategory(L"P", L"", CDeviceType::kSupported);
    deviceType.AddCurrentDataSetFormat(L"DS", L"d");
    // Comes after AddCurrentDataSetFormat because it would be refused without a Current element.
    // Level 0 is written as full.
    deviceType.AddSupportedDataSetFormat(L"S", 0, L"");
    // The document was added before the bus category, yet BusCategories comes first: position
    // follows the schema order and not the order of calls.
    EXPECT_EQ(
        Summary(deviceType),
        L"(manufacturerId=38) VersionInformation(name=First version=1.0) "
        L"BusCategories[BusCategory(busCategory=P)[CommunicationTypeEntry(communicationType=supported)]] "
        L"DtmDocuments[DtmDocument(label=Manual documentClassification=help)[DocumentFile(file=m.pdf)]] "
        L"DataSetFormats[Current(dataSetID=DS description=d) Supported(dataSetID=S levelOfSupport=full "
        L"description=)]");
    // The element is still part of the document it was selected from, so the edits show up in that
    // document's text.
    EXPECT_NE(information.Xml().find(L"m.pdf"), std::wstring::npos);
}

TEST(DeviceTypeEditing, DeviceTypeInformationFromAFile) {
    TempFolder folder;
    const std::wstring info = folder.Write("info.txt", "Druck\xC3\xBC"
                                                       "ber 1 bar");
    const std::wstring empty = folder.Write("empty.txt", "");
    // The explicit length keeps the zero byte: 6 characters, the zero and 5 more make 12. Without
    // it the string would end at "before" and the case would test nothing special.
    const std::wstring zero = folder.Write("zero.txt", std::string("before\0after", 12));
    // With version 0 only the file's text is stored, with version 1 its path as well. An empty
    // file adds no text, so it changes nothing under version 0 but still records the path under
    // version 1. A zero byte ends the text. A missing file and a folder are treated alike: nothing
    // is stored, not even the path.
    const struct {
        std::wstring path;
        std::int32_t fdtVersion;
        // Null marks the rows whose expected text includes the path, which is known only once the
        // temporary folder exists and is therefore put together in the loop.
        const wchar_t* after;
        bool modified;
    } cases[] = {
        {info, 0, L"(deviceTypeInformation=Druck\u00fcber 1 bar)", true},
        {info, 1, nullptr, true},
        {empty, 0, L"", false},
        {empty, 1, nullptr, true},
        {zero, 0, L"(deviceTypeInformation=before)", true},
        {folder.File("missing.txt"), 1, L"", false},
        {Utf8ToWide(folder.Path().string()), 1, L"", false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        test::StubDTMStatus status;
        // The version reaches the description through the status object given to Attach, which is
        // why this test attaches an element instead of using Read.
        status.m_fdtVersion = c.fdtVersion;
        XmlDocument document = GetXMLLoader().LoadFromString(Element(L""), false, GetFdtNamespaceManager());
        CDeviceType deviceType;
        deviceType.Attach(document, document.SelectSingleNode(L"//fdt:DtmDeviceType"), &status);
        deviceType.SetDeviceTypeInformationFromFile(c.path);

        std::wstring expected;
        if (c.after)
            expected = c.after;
        else if (c.path == info)
            expected =
                L"(deviceTypeInformation=Druck\u00fcber 1 bar deviceTypeInformationPath=" + c.path + L")";
        else
            expected = L"(deviceTypeInformationPath=" + c.path + L")";
        EXPECT_EQ(Summary(deviceType), expected) << WideToUtf8(c.path) << " " << c.fdtVersion;
        EXPECT_EQ(deviceType.IsDirty(), c.modified) << WideToUtf8(c.path);
        // An empty expected text is not enough to tell a missing file, because the empty file
        // under version 0 has one too; the path comparison excludes it. What remains is the
        // missing file and the folder.
        const bool missing = c.after && std::wstring(c.after).empty() && c.path != empty;
        // Compared with a flag so that the check works both ways: an error record is demanded for
        // the two unreadable paths and forbidden for the others, the empty file included.
        EXPECT_EQ(log.Contains(L"Level: 1\nCDeviceType::SetDeviceTypeInformationFromFile ("), missing)
            << WideToUtf8(c.path);
        if (missing) {
            EXPECT_TRUE(log.Contains(L"\nMissing File\n" + c.path + L"\n")) << WideToUtf8(log.Text());
        }
    }
}
} // namespace
