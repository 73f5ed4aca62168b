/*
 * Checks what the FDT 1.2 tag filter removes or rewrites in parameter, information and functions
 * documents, and that the FDT 1.2.1 filter and the dummy leave text alone. Small builders wrap XML
 * fragments in the right root element, and others build the log records expected for them. A table
 * of input, expected document and records drives the first test; others cover unreadable text, an
 * empty node and failing changes. The last test builds fuller documents, each with an FDT 1.2.1
 * addition, and lets the schemas of both versions judge them before and after filtering.
 */
#include "framework/dtmdata/XMLTagFilter.h"

#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/XMLComparer.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/system/TextConversion.h"

#include "fixtures/FrameSchemas.h"
#include "fixtures/TempFolder.h"
#include "framework/FrameworkDoubles.h"
#include "framework/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
using Record = LogCapture::Record;
using Records = std::vector<Record>;

// Declares the fdt prefix for names such as fdt:DtmDeviceType. A builder that leaves it out gives
// a root under which such names have no namespace.
const std::wstring kFdt = L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'";

// rootAttributes is pasted directly behind the last namespace declaration, so a value has to start
// with a blank, as in L" fdt:modifiedInDevice='1'".
std::wstring Parameters(const std::wstring& body, const std::wstring& rootAttributes = L"") {
    return L"<FDT xmlns='x-schema:DTMParameterSchema.xml' " + kFdt + rootAttributes + L">" + body + L"</FDT>";
}
// The body lands inside DtmInfo and not directly under FDT as in the other two builders.
std::wstring Information(const std::wstring& body) {
    return L"<FDT xmlns='x-schema:DTMInformationSchema.xml' " + kFdt + L"><DtmInfo>" + body +
           L"</DtmInfo></FDT>";
}
// Declares appId but not fdt. A caller whose body uses fdt names has to pass that declaration in
// rootAttributes, as FunctionsDocument does.
std::wstring Functions(const std::wstring& body, const std::wstring& rootAttributes = L"") {
    return L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml'" +
           rootAttributes + L">" + body + L"</FDT>";
}
// Supplies an FDTVersion because the filter removes release and build from that element and logs
// an error for each when it is missing, which would upset the exact record lists.
std::wstring InDeviceTypes(const std::wstring& deviceType) {
    return Information(L"<FDTVersion major='1' minor='2'/><DtmDeviceTypes>" + deviceType +
                       L"</DtmDeviceTypes>");
}

// The text has to match the filter's message letter for letter, since whole records are compared.
// For changes inside a device type, kind is the element name fdt:DtmDeviceType and not the
// document the element stands in.
Record Attribute(LogLevel level, const std::wstring& name, const std::wstring& node,
                 const std::wstring& kind) {
    return {level, L"Removed attribute \"" + name + L"\" from node \"" + node + L"\" in " + kind};
}
// The message does not name the parent, so two removals of the same name, such as two
// fdt:DeviceBitmap elements, give two equal records, and both have to be listed.
Record Element(LogLevel level, const std::wstring& name, const std::wstring& kind) {
    return {level, L"Removed element \"" + name + L"\" from " + kind};
}
// Level and document are fixed here, as replacements are expected only in functions documents and
// only as warnings.
Record Replaced(const std::wstring& from, const std::wstring& to) {
    return {LogLevel::Warning,
            L"Replaced element \"" + from + L"\" with \"" + to + L"\" from FunctionsDocument"};
}

// What every parameter document logs: the two removals that are logged also
// when there is nothing to remove.
Records ParameterBaseline(int busInformations = 0) {
    Records records = {
        Attribute(LogLevel::Information, L"fdt:modifiedInDevice", L"FDT", L"ParameterDocument")};
    // One busCategory record is expected for each BusInformation that stays. A case that logs
    // something ahead of it passes 0 and writes the record itself: with a second BusInformation,
    // the warning for the removed element comes first and the busCategory record of the remaining
    // one after it.
    for (int i = 0; i < busInformations; ++i)
        records.push_back(
            Attribute(LogLevel::Information, L"fdt:busCategory", L"BusInformation", L"ParameterDocument"));
    return records;
}
const std::wstring kDeviceTypeKind = L"fdt:DtmDeviceType";
// Expected for each fdt:DtmDeviceType, whether or not it carries the three attributes.
// WithDeviceType relies on the order here, as it takes entry 0 apart from entries 1 and 2.
Records DeviceTypeBaseline() {
    return {Attribute(LogLevel::Information, L"deviceTypeInformationPath", kDeviceTypeKind, kDeviceTypeKind),
            Attribute(LogLevel::Information, L"dtmDevTypeID", kDeviceTypeKind, kDeviceTypeKind),
            Attribute(LogLevel::Information, L"dtmDevTypeIDVersion", kDeviceTypeKind, kDeviceTypeKind)};
}
// Expected even when FDTVersion has neither attribute, as in the documents from InDeviceTypes.
Records InformationBaseline() {
    return {Attribute(LogLevel::Information, L"release", L"FDTVersion", L"InformationDocument"),
            Attribute(LogLevel::Information, L"build", L"FDTVersion", L"InformationDocument")};
}
// The device type's records as the information document logs them.
Records WithDeviceType(Records deviceType) {
    // Puts the records in logging order: release, build, the path, any leading classificationId
    // records, the two identifiers, then the rest. An empty deviceType gives 5 records; the
    // controlValve case gives 6, with the classificationId record in fourth place.
    Records records = InformationBaseline();
    const Records baseline = DeviceTypeBaseline();
    records.push_back(baseline[0]);
    // Between the path and the identifiers comes the classification.
    std::size_t i = 0;
    // Takes records from the front only and stops at the first one that does not match. The search
    // is case-sensitive, so the removal of the element fdt:ClassificationIds is not caught and
    // stays behind the identifiers.
    while (i < deviceType.size() && deviceType[i].message.find(L"classificationId") != std::wstring::npos)
        records.push_back(deviceType[i++]);
    records.push_back(baseline[1]);
    records.push_back(baseline[2]);
    // i now counts the classification records already placed, so none is added twice. The cast is
    // there because iterator arithmetic takes a signed offset.
    records.insert(records.end(), deviceType.begin() + static_cast<std::ptrdiff_t>(i), deviceType.end());
    return records;
}
// first is taken by value, so a caller can hand in a baseline as a temporary and get it back
// extended.
Records Concat(Records first, const Records& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
// Covers the root element only. The moduleId removal is logged once for each Functions or
// StandardFunctions group, present or not, so the cases with groups add those records themselves.
Records FunctionsBaseline() {
    return {Attribute(LogLevel::Information, L"defaultFunctionId", L"FDT", L"FunctionsDocument")};
}

// A test names the kind outright, and the namespace in the text plays no part in the choice. That
// lets some tests send one text through all three filter methods.
enum class Kind { kParameter, kInformation, kFunctions };

// rule only labels a failure. expected is compared as XML, while records has to match in number,
// order, level and text.
struct FilterCase {
    const char* rule;
    Kind kind;
    std::wstring input;
    std::wstring expected;
    Records records;
};

// The text goes in and comes out through the same string, so a caller that needs the original has
// to keep a copy. A new Kind needs its own branch here; without one its text would come back
// untouched and look like the work of a filter that changes nothing.
void Filter(CXMLTagFilterBase& filter, Kind kind, std::wstring& text) {
    switch (kind) {
    case Kind::kParameter:
        filter.FilterParameterDocument(text);
        break;
    case Kind::kInformation:
        filter.FilterInformationDocument(text);
        break;
    case Kind::kFunctions:
        filter.FilterFunctionsDocument(text);
        break;
    }
}

// Compares parsed trees and not strings, so the tests do not depend on how the filter writes its
// XML, for example on the kind of quotes. Both texts have to be well-formed.
bool SameDocument(const std::wstring& a, const std::wstring& b) {
    const XmlDocument first = GetXMLLoader().LoadFromString(a, false, GetNullNamespaceManager());
    const XmlDocument second = GetXMLLoader().LoadFromString(b, false, GetNullNamespaceManager());
    return CXMLComparer().IsEqual(first.DocumentElement(), second.DocumentElement());
}

// Records stand in the order the filter works, which need not be document order: MasterSlaveBus
// comes before fdt:BusRedundancy in the input, yet the redundancy is logged first. An element that
// goes takes its content along under one record, as fdt:ChannelInformation does with its
// fdt:ChannelModes. Warnings are expected for the second bus information, the second address form
// and the changes tied to application ids; the other removals are logged as Information.
std::vector<FilterCase> Cases() {
    // The first address form and the first BusInformation are the ones that stay. Address 3 here
    // against 4 in the second BusInformation lets the comparison tell which of the two was kept.
    const std::wstring slave = L"<SlaveAddress address='3'/>";
    // One icon survives the filter. With states on paths 1 and 3 but not on 2, path 2 stays and
    // two removals are logged. With states on all three, path 1 stays but loses its state, which
    // gives one attribute record and two element records. This icon is alone and has no state, so
    // it stays without any record.
    const std::wstring icon = L"<fdt:DeviceIcon path='a.ico'/>";
    // In the functions cases the application id decides. A StandardFunctions group with
    // fdtIdentify becomes Functions with that word as its label, while the fdtOther group keeps
    // its form. A StandardFunction with fdtCalibration becomes a Function, and
    // printableStandardFunction='1' turns into printable='1'; the records for the old flags
    // already name the node Function, although the Replaced record comes last. A plain Function
    // only loses the id from its list: fdtMainOperation goes and fdtOther remains.
    return {
        {"modifiedInDevice goes", Kind::kParameter, Parameters(L"<DtmDevice/>", L" fdt:modifiedInDevice='1'"),
         Parameters(L"<DtmDevice/>"), ParameterBaseline()},
        {"channel information goes", Kind::kParameter,
         Parameters(
             L"<DtmDevice><fdt:ChannelReferences><fdt:ChannelReference idref='a'><fdt:ChannelInformation>"
             L"<fdt:ChannelModes/></fdt:ChannelInformation></fdt:ChannelReference>"
             L"</fdt:ChannelReferences></DtmDevice>"),
         Parameters(L"<DtmDevice><fdt:ChannelReferences><fdt:ChannelReference idref='a'/>"
                    L"</fdt:ChannelReferences></DtmDevice>"),
         Concat(ParameterBaseline(),
                {Element(LogLevel::Information, L"fdt:ChannelInformation", L"ParameterDocument")})},
        {"a second bus information goes", Kind::kParameter,
         Parameters(L"<DtmDevice><BusInformation>" + slave +
                    L"</BusInformation><BusInformation>"
                    L"<SlaveAddress address='4'/></BusInformation></DtmDevice>"),
         Parameters(L"<DtmDevice><BusInformation>" + slave + L"</BusInformation></DtmDevice>"),
         Concat(ParameterBaseline(), {Element(LogLevel::Warning, L"BusInformation", L"ParameterDocument"),
                                      Attribute(LogLevel::Information, L"fdt:busCategory", L"BusInformation",
                                                L"ParameterDocument")})},
        {"bus category, redundancy and a second address form go", Kind::kParameter,
         Parameters(L"<DtmDevice><BusInformation fdt:busCategory='x'>" + slave +
                    L"<MasterSlaveBus/><fdt:BusRedundancy/></BusInformation></DtmDevice>"),
         Parameters(L"<DtmDevice><BusInformation>" + slave + L"</BusInformation></DtmDevice>"),
         Concat(ParameterBaseline(1),
                {Element(LogLevel::Information, L"fdt:BusRedundancy", L"ParameterDocument"),
                 Element(LogLevel::Warning, L"MasterSlaveBus", L"ParameterDocument")})},
        {"semantic information goes", Kind::kParameter,
         Parameters(
             L"<DtmDevice><ExportedVariables><fdt:SemanticInformation/></ExportedVariables></DtmDevice>"),
         Parameters(L"<DtmDevice><ExportedVariables/></DtmDevice>"),
         Concat(ParameterBaseline(),
                {Element(LogLevel::Information, L"fdt:SemanticInformation", L"ParameterDocument")})},
        {"raw values go", Kind::kParameter,
         Parameters(L"<DtmDevice><v><fdt:LowerRawValue/><fdt:UpperRawValue/></v></DtmDevice>"),
         Parameters(L"<DtmDevice><v/></DtmDevice>"),
         Concat(ParameterBaseline(),
                {Element(LogLevel::Information, L"fdt:LowerRawValue", L"ParameterDocument"),
                 Element(LogLevel::Information, L"fdt:UpperRawValue", L"ParameterDocument")})},
        {"text and time ranges go", Kind::kParameter,
         Parameters(L"<DtmDevice><fdt:LowerRange><fdt:StringData/><fdt:NumberData/></fdt:LowerRange>"
                    L"<fdt:UpperRange><fdt:TimeData/></fdt:UpperRange></DtmDevice>"),
         Parameters(
             L"<DtmDevice><fdt:LowerRange><fdt:NumberData/></fdt:LowerRange><fdt:UpperRange/></DtmDevice>"),
         Concat(ParameterBaseline(),
                {Element(LogLevel::Information, L"fdt:StringData", L"ParameterDocument"),
                 Element(LogLevel::Information, L"fdt:TimeData", L"ParameterDocument")})},
        {"the parameter document's device type is filtered", Kind::kParameter,
         Parameters(L"<fdt:DtmDeviceType dtmDevTypeID='x'/><DtmDevice/>"),
         Parameters(L"<fdt:DtmDeviceType/><DtmDevice/>"), Concat(ParameterBaseline(), DeviceTypeBaseline())},
        {"schema paths and release and build go", Kind::kInformation,
         Information(L"<FDTVersion major='1' minor='2' release='1' build='0'/><DtmSchemaPaths>"
                     L"<DtmSchemaPath fdt:path='p'/></DtmSchemaPaths>"),
         Information(L"<FDTVersion major='1' minor='2'/>"),
         Concat({Element(LogLevel::Information, L"DtmSchemaPaths", L"InformationDocument")},
                InformationBaseline())},
        {"path and identifiers go", Kind::kInformation,
         InDeviceTypes(
             L"<fdt:DtmDeviceType deviceTypeInformationPath='p' dtmDevTypeID='i' dtmDevTypeIDVersion='1' "
             L"classificationId='pressure'/>"),
         InDeviceTypes(L"<fdt:DtmDeviceType classificationId='pressure'/>"), WithDeviceType({})},
        {"an FDT 1.2.1 classification goes", Kind::kInformation,
         InDeviceTypes(L"<fdt:DtmDeviceType classificationId='controlValve'/>"),
         InDeviceTypes(L"<fdt:DtmDeviceType/>"),
         WithDeviceType(
             {Attribute(LogLevel::Information, L"classificationId", kDeviceTypeKind, kDeviceTypeKind)})},
        {"physical layers go", Kind::kInformation,
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:BusCategories><fdt:BusCategory busCategory='b'>"
                       L"<fdt:PhysicalLayer/></fdt:BusCategory></fdt:BusCategories></fdt:DtmDeviceType>"),
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:BusCategories><fdt:BusCategory busCategory='b'/>"
                       L"</fdt:BusCategories></fdt:DtmDeviceType>"),
         WithDeviceType({Element(LogLevel::Information, L"fdt:PhysicalLayer", kDeviceTypeKind)})},
        {"the icon without graphic state stays", Kind::kInformation,
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:DeviceIcon path='1' deviceGraphicState='s'/>"
                       L"<fdt:DeviceIcon path='2'/><fdt:DeviceIcon path='3' deviceGraphicState='t'/>"
                       L"</fdt:DtmDeviceType>"),
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:DeviceIcon path='2'/></fdt:DtmDeviceType>"),
         WithDeviceType({Element(LogLevel::Information, L"fdt:DeviceIcon", kDeviceTypeKind),
                         Element(LogLevel::Information, L"fdt:DeviceIcon", kDeviceTypeKind)})},
        {"else the first icon stays without its state", Kind::kInformation,
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:DeviceIcon path='1' deviceGraphicState='s'/>"
                       L"<fdt:DeviceIcon path='2' deviceGraphicState='t'/>"
                       L"<fdt:DeviceIcon path='3' deviceGraphicState='u'/></fdt:DtmDeviceType>"),
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:DeviceIcon path='1'/></fdt:DtmDeviceType>"),
         WithDeviceType(
             {Attribute(LogLevel::Information, L"deviceGraphicState", L"fdt:DeviceIcon", kDeviceTypeKind),
              Element(LogLevel::Information, L"fdt:DeviceIcon", kDeviceTypeKind),
              Element(LogLevel::Information, L"fdt:DeviceIcon", kDeviceTypeKind)})},
        {"documents, bitmaps, classifications, formats and variants go", Kind::kInformation,
         InDeviceTypes(L"<fdt:DtmDeviceType>" + icon +
                       L"<fdt:DtmDocuments/><fdt:DeviceBitmap/><fdt:DeviceBitmap/><fdt:ClassificationIds/>"
                       L"<fdt:DataSetFormats/><fdt:DeviceTypeVariants/></fdt:DtmDeviceType>"),
         InDeviceTypes(L"<fdt:DtmDeviceType>" + icon + L"</fdt:DtmDeviceType>"),
         WithDeviceType({Element(LogLevel::Information, L"fdt:DtmDocuments", kDeviceTypeKind),
                         Element(LogLevel::Information, L"fdt:DeviceBitmap", kDeviceTypeKind),
                         Element(LogLevel::Information, L"fdt:DeviceBitmap", kDeviceTypeKind),
                         Element(LogLevel::Information, L"fdt:ClassificationIds", kDeviceTypeKind),
                         Element(LogLevel::Information, L"fdt:DataSetFormats", kDeviceTypeKind),
                         Element(LogLevel::Information, L"fdt:DeviceTypeVariants", kDeviceTypeKind)})},
        {"default function and module ids go", Kind::kFunctions,
         Functions(L"<Functions moduleId='m'/><StandardFunctions moduleId='n'/>", L" defaultFunctionId='2'"),
         Functions(L"<Functions/><StandardFunctions/>"),
         Concat(FunctionsBaseline(),
                {Attribute(LogLevel::Information, L"moduleId", L"Functions", L"FunctionsDocument"),
                 Attribute(LogLevel::Information, L"moduleId", L"StandardFunctions", L"FunctionsDocument")})},
        {"kept standard-function groups become function groups", Kind::kFunctions,
         Functions(L"<StandardFunctions><appId:ApplicationId applicationId='fdtIdentify'/><Function/>"
                   L"</StandardFunctions><StandardFunctions><appId:ApplicationId applicationId='fdtOther'/>"
                   L"</StandardFunctions>"),
         Functions(L"<Functions label='fdtIdentify'><Function/></Functions><StandardFunctions>"
                   L"<appId:ApplicationId applicationId='fdtOther'/></StandardFunctions>"),
         Concat(FunctionsBaseline(),
                {Attribute(LogLevel::Information, L"moduleId", L"StandardFunctions", L"FunctionsDocument"),
                 Attribute(LogLevel::Information, L"moduleId", L"StandardFunctions", L"FunctionsDocument"),
                 Element(LogLevel::Warning, L"appId:ApplicationId", L"FunctionsDocument"),
                 Replaced(L"StandardFunctions", L"Functions")})},
        {"kept standard functions become functions with plain flags", Kind::kFunctions,
         Functions(L"<Functions><StandardFunction functionId='3' printableStandardFunction='1' "
                   L"resizableStandardFunction='0'><appId:ApplicationId applicationId='fdtCalibration'/>"
                   L"</StandardFunction><StandardFunction functionId='4'><appId:ApplicationId "
                   L"applicationId='fdtOnlineParameterize'/></StandardFunction></Functions>"),
         Functions(L"<Functions><Function functionId='3' label='fdtCalibration' printable='1' resizable='0'/>"
                   L"<StandardFunction functionId='4'><appId:ApplicationId "
                   L"applicationId='fdtOnlineParameterize'/></StandardFunction></Functions>"),
         Concat(
             FunctionsBaseline(),
             {Attribute(LogLevel::Information, L"moduleId", L"Functions", L"FunctionsDocument"),
              Element(LogLevel::Warning, L"appId:ApplicationId", L"FunctionsDocument"),
              Attribute(LogLevel::Warning, L"printableStandardFunction", L"Function", L"FunctionsDocument"),
              Attribute(LogLevel::Warning, L"resizableStandardFunction", L"Function", L"FunctionsDocument"),
              Replaced(L"StandardFunction", L"Function")})},
        {"kept application ids of functions go", Kind::kFunctions,
         Functions(L"<Functions><Function><appId:FDTApplicationIds><appId:ApplicationId "
                   L"applicationId='fdtMainOperation'/><appId:ApplicationId applicationId='fdtOther'/>"
                   L"</appId:FDTApplicationIds></Function></Functions>"),
         Functions(L"<Functions><Function><appId:FDTApplicationIds><appId:ApplicationId "
                   L"applicationId='fdtOther'/></appId:FDTApplicationIds></Function></Functions>"),
         Concat(FunctionsBaseline(),
                {Attribute(LogLevel::Information, L"moduleId", L"Functions", L"FunctionsDocument"),
                 Element(LogLevel::Warning, L"appId:ApplicationId", L"FunctionsDocument")})},
    };
}

// Because the record lists are exact, a rule added to the filter shows up here even if it only
// logs. A new line logged for all documents of a kind belongs in that kind's baseline helper.
TEST(XMLTagFilter, EachRuleOfTheFdt12FilterChangesItsPartAndLogsIt) {
    test::StubDTMStatus status;
    for (const FilterCase& c : Cases()) {
        SCOPED_TRACE(c.rule);
        // Made anew for each case and before the filter runs, so the records compared are those of
        // this case alone.
        LogCapture log(L"3");
        CXMLTagFilter_1_2 filter(&status);
        // A copy, since Filter() overwrites its argument and the case is const.
        std::wstring text = c.input;
        Filter(filter, c.kind, text);
        // A rule could change the document without logging it, or log a change it did not make;
        // the two checks catch one each.
        EXPECT_TRUE(SameDocument(text, c.expected)) << WideToUtf8(text);
        EXPECT_EQ(log.Records(), c.records) << WideToUtf8(log.Text());
    }
}

// This method takes a node instead of text. The result is read from the document that owns the
// node, so a filter that changed only a copy would fail here.
TEST(XMLTagFilter, FilterDtmDeviceTypeWorksInTheElementsOwnDocumentAndIgnoresAnEmptyHandle) {
    test::StubDTMStatus status;
    CXMLTagFilter_1_2 filter(&status);
    // Written without white space before the child, so FirstChild() gives the device type and not
    // a text node.
    const XmlDocument document = GetXMLLoader().LoadFromString(
        L"<r " + kFdt + L"><fdt:DtmDeviceType dtmDevTypeID='x'><fdt:DeviceBitmap/></fdt:DtmDeviceType></r>",
        false, GetNullNamespaceManager());
    filter.FilterDtmDeviceType(document.DocumentElement().FirstChild());
    EXPECT_TRUE(SameDocument(document.Xml(), L"<r " + kFdt + L"><fdt:DtmDeviceType/></r>"));
    // There is nothing to compare afterwards: the call passes if it returns without throwing.
    filter.FilterDtmDeviceType(XmlNode());
}

TEST(XMLTagFilter, TextThatIsNotXmlComesBackUnchanged) {
    test::StubDTMStatus status;
    LogCapture log;
    // The last text has the right root and namespaces for a parameter document but leaves its
    // inner element open, so it is refused for its form and not for being a different document.
    for (const std::wstring& text : {std::wstring(L"not XML <"), std::wstring(L""), Parameters(L"<a>")}) {
        for (Kind kind : {Kind::kParameter, Kind::kInformation, Kind::kFunctions}) {
            CXMLTagFilter_1_2 filter(&status);
            std::wstring filtered = text;
            Filter(filter, kind, filtered);
            EXPECT_EQ(filtered, text);
        }
    }
    // Each failure is logged once, as an error.
    const Records records = log.Records();
    // 3 texts times 3 kinds make 9 calls with one record each. The exact size also rules out
    // further records beside the errors.
    EXPECT_EQ(records.size(), 9u);
    for (const Record& record : records)
        EXPECT_EQ(record.level, LogLevel::Error);
}

TEST(XMLTagFilter, AFailingChangeCostsOnlyThatChange) {
    // No FDTVersion: removing release and build fails; the schema paths and
    // the device types are still filtered.
    test::StubDTMStatus status;
    LogCapture log(L"3");
    CXMLTagFilter_1_2 filter(&status);
    // The missing element lies in the middle of the filter's work: the schema paths go before
    // release and build are tried, the device types are filtered after. So the expected document
    // shows that the work on both sides of the failure was done.
    std::wstring text = Information(
        L"<DtmSchemaPaths/><DtmDeviceTypes><fdt:DtmDeviceType><fdt:DeviceBitmap/></fdt:DtmDeviceType>"
        L"</DtmDeviceTypes>");
    filter.FilterInformationDocument(text);
    EXPECT_TRUE(SameDocument(text, Information(L"<DtmDeviceTypes><fdt:DtmDeviceType/></DtmDeviceTypes>")))
        << WideToUtf8(text);
    // The comparison adds 1 for an error record and 0 for any other, so the Information records of
    // the successful changes do not count.
    int errors = 0;
    for (const Record& record : log.Records())
        errors += record.level == LogLevel::Error;
    // One error for release and one for build, since each removal fails by itself.
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(log.Contains(L"Removed element \"fdt:DeviceBitmap\" from fdt:DtmDeviceType"));
    EXPECT_TRUE(log.Contains(L"stub-tag")); // the status's log context
}

TEST(XMLTagFilter, TheFdt121FilterAndTheDummyChangeNothing) {
    test::StubDTMStatus status;
    // Carries two things that the FDT 1.2 filter removes from a parameter document, so getting it
    // back unchanged means more than that there was nothing to do.
    const std::wstring input =
        Parameters(L"<DtmDevice><fdt:ChannelInformation/></DtmDevice>", L" fdt:modifiedInDevice='1'");
    for (Kind kind : {Kind::kParameter, Kind::kInformation, Kind::kFunctions}) {
        CXMLTagFilter_1_2_1 filter(&status);
        // The dummy is built without a status and gets text that is not XML, and still has to hand
        // it back as it was.
        CXMLTagFilterDummy dummy(nullptr);
        std::wstring text = input, other = L"not XML <";
        Filter(filter, kind, text);
        Filter(dummy, kind, other);
        // Compares strings, which is stricter than SameDocument: a filter that only parsed the
        // text and wrote it out again in another form would fail.
        EXPECT_EQ(text, input);
        EXPECT_EQ(other, L"not XML <");
    }
}

// ---------------------------------------------------------------------------
// Against the frame's schemas

// Documents valid under both FDT versions, with a place for each thing FDT
// 1.2.1 added.
struct InformationParts {
    // Attribute slots follow a closing quote directly, so a value has to begin with a blank, as L"
    // release='1' build='0'" does behind minor='2'.
    std::wstring version;
    // Element slots take whole elements and add nothing when left empty. This one goes between
    // FDTVersion and DtmDeviceTypes.
    std::wstring schemaPaths;
    std::wstring deviceTypeAttributes;
    // A bare word and not an attribute: InformationDocument writes the name and the quotes around
    // it. It needs a default because classificationId is written in each document.
    std::wstring classification = L"pressure";
    std::wstring busCategory;
    // Filling this slot replaces the default icon, so the item with a second icon has to repeat
    // the first.
    std::wstring icons = L"<fdt:DeviceIcon path='a.ico'/>";
    std::wstring afterIcons;
};
// With default parts the result has to be valid under both FDT versions, which the last test
// checks before it looks at any item. Whoever changes the fixed text must keep it so, or the
// refusals by the FDT 1.2 schemas no longer point to the added item.
std::wstring InformationDocument(const InformationParts& p) {
    return Information(L"<fdt:VersionInformation name='Z' vendor='V' version='1' date='2026-12-12'/>"
                       L"<FDTVersion major='1' minor='2'" +
                       p.version + L"/>" + p.schemaPaths +
                       L"<DtmDeviceTypes><fdt:DtmDeviceType manufacturerId='188' deviceTypeId='127' "
                       L"classificationId='" +
                       p.classification + L"'" + p.deviceTypeAttributes +
                       L"><fdt:VersionInformation name='T' vendor='V' version='1' date='2026-12-12'/>"
                       L"<fdt:BusCategories><fdt:BusCategory busCategory='b'>" +
                       p.busCategory + L"</fdt:BusCategory></fdt:BusCategories>" + p.icons + p.afterIcons +
                       L"</fdt:DtmDeviceType></DtmDeviceTypes>");
}

struct ParameterParts {
    // Placed behind the storageState and dataSetState attributes that ParameterDocument sets
    // itself, so it too begins with a blank.
    std::wstring rootAttributes;
    std::wstring deviceTypeAttributes;
    std::wstring channelReference;
    // One BusInformation with one address is the form both versions accept. Items replace it as a
    // whole to bring in a second BusInformation, a category, redundancy or another address form.
    std::wstring busInformations = L"<BusInformation><SlaveAddress slaveAddress='1'/></BusInformation>";
    // Goes behind the ranges, as the last content of the exported variable.
    std::wstring variable;
    // Fills the lower range only. When an item puts text or a time here, the filter leaves
    // fdt:LowerRange empty, and the FDT 1.2 schemas have to accept that as well.
    std::wstring range = L"<fdt:NumberData number='0'/>";
};
// Builds one device type, one channel reference and one exported variable. Each of the slots sits
// at the place where FDT 1.2.1 allows its addition, so moving one can make the document invalid
// under both versions.
std::wstring ParameterDocument(const ParameterParts& p) {
    return Parameters(
        L"<fdt:DtmDeviceType" + p.deviceTypeAttributes +
            L"><fdt:VersionInformation name='T' vendor='V' version='1' date='2026-12-12'/>"
            L"</fdt:DtmDeviceType><DtmDevice fdt:tag='PT-1'><fdt:ChannelReferences>"
            L"<fdt:ChannelReference idref='PV_Id'>" +
            p.channelReference + L"</fdt:ChannelReference></fdt:ChannelReferences>" + p.busInformations +
            L"<ExportedVariables><fdt:DtmVariables name='DTM Variables'><fdt:DtmVariable name='PV'>"
            L"<fdt:Value><fdt:Variant><fdt:NumberData number='1'/></fdt:Variant></fdt:Value>"
            L"<fdt:Ranges><fdt:Range><fdt:LowerRange>" +
            p.range + L"</fdt:LowerRange></fdt:Range></fdt:Ranges>" + p.variable +
            L"</fdt:DtmVariable></fdt:DtmVariables></ExportedVariables></DtmDevice>",
        L" fdt:storageState='persistent' fdt:dataSetState='default'" + p.rootAttributes);
}

struct FunctionsParts {
    std::wstring rootAttributes;
    std::wstring groupAttributes;
    // Stands ahead of the plain Function in the group, so the group still has a function when this
    // slot is empty.
    std::wstring inGroup;
    // Comes behind the Status element within that Function.
    std::wstring functionChildren;
    // For a second group beside the first, still under the FDT root.
    std::wstring afterGroup;
};
// Used both by the plain Function below and by the StandardFunction among the added items, so a
// change here affects the two alike.
const std::wstring kStatus = L"<Status toggle='0' checked='0' hidden='0' enabled='1' separator='0'/>";
// Hands the fdt declaration over with the root attributes, because Functions() declares only appId
// and the body uses fdt:name.
std::wstring FunctionsDocument(const FunctionsParts& p) {
    return Functions(L"<Functions label='---' fdt:name='' help=''" + p.groupAttributes + L">" + p.inGroup +
                         L"<Function fdt:name='1' help='' printable='0' label='' hasGUI='0' functionId='1'>" +
                         kStatus + p.functionChildren + L"</Function></Functions>" + p.afterGroup,
                     L" xmlns:fdt='x-schema:FDTDataTypesSchema.xml'" + p.rootAttributes);
}

// Parts with one slot filled.
template <class Parts> Parts With(std::wstring Parts::*slot, std::wstring value) {
    // slot is a pointer to a member, which lets one template serve all three part structs. The
    // other members keep their defaults, so the document differs from the plain valid one at that
    // slot alone.
    Parts parts;
    // Assigns and does not append: a default such as the icon or the bus information is gone
    // unless the value repeats it.
    parts.*slot = std::move(value);
    return parts;
}

// There is no expected text, since the schemas judge the result here; exact content is the
// business of Cases().
struct AddedItem {
    const char* item;
    Kind kind;
    std::wstring document;
};

// Each item has to be valid under FDT 1.2.1, refused under FDT 1.2, and valid under FDT 1.2 once
// filtered. Keep unrelated additions in separate items: if two share a document, the refusal of
// one hides that the other is accepted.
std::vector<AddedItem> ItemsFdt121Added() {
    // The attribute is slaveAddress because these documents have to pass the schemas. The table in
    // Cases() is not validated and writes address instead.
    const std::wstring slave = L"<SlaveAddress slaveAddress='1'/>";
    // The two items with a newer standard function and a newer group also put the rewriting to the
    // test: the filter turns them into Function and Functions, and the FDT 1.2 schemas have to
    // accept the flags carried over and the label added.
    return {
        {"release and build of the FDT version", Kind::kInformation,
         InformationDocument(With(&InformationParts::version, L" release='1' build='0'"))},
        {"schema paths", Kind::kInformation,
         InformationDocument(With(&InformationParts::schemaPaths,
                                  L"<DtmSchemaPaths><DtmSchemaPath fdt:busCategory='b' fdt:path='p'/>"
                                  L"</DtmSchemaPaths>"))},
        {"device type information path", Kind::kInformation,
         InformationDocument(
             With(&InformationParts::deviceTypeAttributes, L" deviceTypeInformationPath='p'"))},
        {"device type identifiers", Kind::kInformation,
         InformationDocument(
             With(&InformationParts::deviceTypeAttributes, L" dtmDevTypeID='i' dtmDevTypeIDVersion='1'"))},
        {"a newer classification word", Kind::kInformation,
         InformationDocument(With(&InformationParts::classification, L"controlValve"))},
        {"physical layer", Kind::kInformation,
         InformationDocument(With(&InformationParts::busCategory, L"<fdt:PhysicalLayer/>"))},
        {"a second device icon", Kind::kInformation,
         InformationDocument(
             With(&InformationParts::icons,
                  L"<fdt:DeviceIcon path='a.ico'/><fdt:DeviceIcon path='b.ico' deviceGraphicState='oem'/>"))},
        {"graphic state of the icon", Kind::kInformation,
         InformationDocument(
             With(&InformationParts::icons, L"<fdt:DeviceIcon path='a.ico' deviceGraphicState='device'/>"))},
        {"documents", Kind::kInformation,
         InformationDocument(With(&InformationParts::afterIcons, L"<fdt:DtmDocuments/>"))},
        {"bitmap", Kind::kInformation,
         InformationDocument(With(&InformationParts::afterIcons,
                                  L"<fdt:DeviceBitmap path='b.bmp' deviceGraphicState='device'/>"))},
        {"classifications", Kind::kInformation,
         InformationDocument(With(&InformationParts::afterIcons, L"<fdt:ClassificationIds/>"))},
        {"data-set formats", Kind::kInformation,
         InformationDocument(With(&InformationParts::afterIcons, L"<fdt:DataSetFormats/>"))},
        {"device type variants", Kind::kInformation,
         InformationDocument(With(&InformationParts::afterIcons, L"<fdt:DeviceTypeVariants/>"))},
        {"modified in device", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::rootAttributes, L" fdt:modifiedInDevice='1'"))},
        {"the parameter document's device type", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::deviceTypeAttributes, L" dtmDevTypeID='i'"))},
        {"channel information", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::channelReference,
                                L"<fdt:ChannelInformation><fdt:BusCategories><fdt:BusCategory "
                                L"busCategory='b'/></fdt:BusCategories><fdt:ChannelModes>"
                                L"<fdt:ChannelMode channelMode='m'/></fdt:ChannelModes>"
                                L"</fdt:ChannelInformation>"))},
        {"a second bus information", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::busInformations, L"<BusInformation>" + slave +
                                                                      L"</BusInformation><BusInformation>" +
                                                                      slave + L"</BusInformation>"))},
        {"bus category of the bus information", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::busInformations,
                                L"<BusInformation fdt:busCategory='b'>" + slave + L"</BusInformation>"))},
        {"bus redundancy", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::busInformations,
                                L"<BusInformation>" + slave + L"<fdt:BusRedundancy/></BusInformation>"))},
        {"a second address form", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::busInformations,
                                L"<BusInformation>" + slave + L"<MasterSlaveBus/></BusInformation>"))},
        {"semantic information", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::variable, L"<fdt:SemanticInformation/>"))},
        {"raw values", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::variable, L"<fdt:LowerRawValue/><fdt:UpperRawValue/>"))},
        {"a text range", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::range, L"<fdt:StringData string='a'/>"))},
        {"a time range", Kind::kParameter,
         ParameterDocument(With(&ParameterParts::range, L"<fdt:TimeData time='00:00'/>"))},
        {"default function", Kind::kFunctions,
         FunctionsDocument(With(&FunctionsParts::rootAttributes, L" defaultFunctionId='1'"))},
        {"module id", Kind::kFunctions,
         FunctionsDocument(With(&FunctionsParts::groupAttributes, L" moduleId='m'"))},
        {"a newer standard function", Kind::kFunctions,
         FunctionsDocument(With(&FunctionsParts::inGroup,
                                L"<StandardFunction fdt:name='9' help='' printableStandardFunction='1' "
                                L"resizableStandardFunction='0' functionId='9'>" +
                                    kStatus +
                                    L"<appId:ApplicationId applicationId='fdtCalibration'/>"
                                    L"</StandardFunction>"))},
        {"a newer standard function group", Kind::kFunctions,
         FunctionsDocument(With(&FunctionsParts::afterGroup,
                                L"<StandardFunctions><appId:ApplicationId applicationId='fdtIdentify'/>"
                                L"<Function fdt:name='8' help='' functionId='8'/></StandardFunctions>"))},
        {"a newer application id of a function", Kind::kFunctions,
         FunctionsDocument(With(&FunctionsParts::functionChildren,
                                L"<appId:FDTApplicationIds><appId:ApplicationId "
                                L"applicationId='fdtMainOperation'/></appId:FDTApplicationIds>"))},
    };
}

// Each thing FDT 1.2.1 added is known to the FDT 1.2.1 schemas, refused by
// the FDT 1.2 ones, and taken out by the FDT 1.2 filter, after which the
// FDT 1.2 schemas accept the document.
TEST(XMLTagFilter, EachThingFdt121AddedIsRefusedByTheFdt12SchemasAndRemovedByTheFilter) {
    // Has to live until the end of the test, since the validation below works with the two schema
    // folders inside it.
    TempFolder folder;
    const std::wstring v12 = folder.File("fdt12"), v121 = folder.File("fdt121");
    // Stops the test on failure, because without the schema files the checks below would say
    // nothing about the documents.
    ASSERT_TRUE(fixtures::WriteFrameSchemas(v12, fixtures::FrameFdtVersion::Fdt12));
    ASSERT_TRUE(fixtures::WriteFrameSchemas(v121, fixtures::FrameFdtVersion::Fdt121));
    // Three plain documents against two schema sets make 6 checks. They settle that the fixed text
    // is valid under both versions, so a later refusal comes from the added item.
    for (const std::wstring& plain :
         {InformationDocument(InformationParts()), ParameterDocument(ParameterParts()),
          FunctionsDocument(FunctionsParts())})
        for (const std::wstring& schemas : {v12, v121})
            EXPECT_EQ(fixtures::SchemaViolation(schemas, plain), L"") << WideToUtf8(plain);

    test::StubDTMStatus status;
    const LogCapture log;
    for (const AddedItem& added : ItemsFdt121Added()) {
        SCOPED_TRACE(added.item);
        // Catches a misspelt item. The FDT 1.2 schemas would refuse a wrong name too, and the next
        // check would then pass for the wrong reason.
        EXPECT_EQ(fixtures::SchemaViolation(v121, added.document), L"") << WideToUtf8(added.document);
        // If the item were accepted here, a filter that did nothing would pass the last check.
        EXPECT_NE(fixtures::SchemaViolation(v12, added.document), L"");
        CXMLTagFilter_1_2 filter(&status);
        std::wstring filtered = added.document;
        Filter(filter, added.kind, filtered);
        // Shows that the result is valid, not that everything else was kept: a filter that dropped
        // too much could still pass. The exact comparison in the table test covers that side.
        EXPECT_EQ(fixtures::SchemaViolation(v12, filtered), L"") << WideToUtf8(filtered);
    }
}

} // namespace
