#include "framework/dtmdata/XMLTagFilter.h"

#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/XMLComparer.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/system/TextConversion.h"

#include "framework/FrameworkDoubles.h"
#include "framework/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
using Record = LogCapture::Record;
using Records = std::vector<Record>;

const std::wstring kFdt = L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'";

std::wstring Parameters(const std::wstring& body, const std::wstring& rootAttributes = L"") {
    return L"<FDT xmlns='x-schema:DTMParameterSchema.xml' " + kFdt + rootAttributes + L">" + body + L"</FDT>";
}
std::wstring Information(const std::wstring& body) {
    return L"<FDT xmlns='x-schema:DTMInformationSchema.xml' " + kFdt + L"><DtmInfo>" + body +
           L"</DtmInfo></FDT>";
}
std::wstring Functions(const std::wstring& body, const std::wstring& rootAttributes = L"") {
    return L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml'" +
           rootAttributes + L">" + body + L"</FDT>";
}
std::wstring InDeviceTypes(const std::wstring& deviceType) {
    return Information(L"<FDTVersion major='1' minor='2'/><DtmDeviceTypes>" + deviceType +
                       L"</DtmDeviceTypes>");
}

Record Attribute(int level, const std::wstring& name, const std::wstring& node, const std::wstring& kind) {
    return {level, L"Removed attribute \"" + name + L"\" from node \"" + node + L"\" in " + kind};
}
Record Element(int level, const std::wstring& name, const std::wstring& kind) {
    return {level, L"Removed element \"" + name + L"\" from " + kind};
}
Record Replaced(const std::wstring& from, const std::wstring& to) {
    return {2, L"Replaced element \"" + from + L"\" with \"" + to + L"\" from FunctionsDocument"};
}

// What every parameter document logs: the two removals that are logged also
// when there is nothing to remove.
Records ParameterBaseline(int busInformations = 0) {
    Records records = {Attribute(3, L"fdt:modifiedInDevice", L"FDT", L"ParameterDocument")};
    for (int i = 0; i < busInformations; ++i)
        records.push_back(Attribute(3, L"fdt:busCategory", L"BusInformation", L"ParameterDocument"));
    return records;
}
const std::wstring kDeviceTypeKind = L"fdt:DtmDeviceType";
Records DeviceTypeBaseline() {
    return {Attribute(3, L"deviceTypeInformationPath", kDeviceTypeKind, kDeviceTypeKind),
            Attribute(3, L"dtmDevTypeID", kDeviceTypeKind, kDeviceTypeKind),
            Attribute(3, L"dtmDevTypeIDVersion", kDeviceTypeKind, kDeviceTypeKind)};
}
Records InformationBaseline() {
    return {Attribute(3, L"release", L"FDTVersion", L"InformationDocument"),
            Attribute(3, L"build", L"FDTVersion", L"InformationDocument")};
}
// The device type's records as the information document logs them.
Records WithDeviceType(Records deviceType) {
    Records records = InformationBaseline();
    const Records baseline = DeviceTypeBaseline();
    records.push_back(baseline[0]);
    // Between the path and the identifiers comes the classification.
    std::size_t i = 0;
    while (i < deviceType.size() && deviceType[i].message.find(L"classificationId") != std::wstring::npos)
        records.push_back(deviceType[i++]);
    records.push_back(baseline[1]);
    records.push_back(baseline[2]);
    records.insert(records.end(), deviceType.begin() + static_cast<std::ptrdiff_t>(i), deviceType.end());
    return records;
}
Records Concat(Records first, const Records& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
Records FunctionsBaseline() {
    return {Attribute(3, L"defaultFunctionId", L"FDT", L"FunctionsDocument")};
}

enum class Kind { kParameter, kInformation, kFunctions };

struct FilterCase {
    const char* rule;
    Kind kind;
    std::wstring input;
    std::wstring expected;
    Records records;
};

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

bool SameDocument(const std::wstring& a, const std::wstring& b) {
    const XmlDocument first = GetXMLLoader().LoadFromString(a, false, GetNullNamespaceManager());
    const XmlDocument second = GetXMLLoader().LoadFromString(b, false, GetNullNamespaceManager());
    return CXMLComparer().IsEqual(first.DocumentElement(), second.DocumentElement());
}

std::vector<FilterCase> Cases() {
    const std::wstring slave = L"<SlaveAddress address='3'/>";
    const std::wstring icon = L"<fdt:DeviceIcon path='a.ico'/>";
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
         Concat(ParameterBaseline(), {Element(3, L"fdt:ChannelInformation", L"ParameterDocument")})},
        {"a second bus information goes", Kind::kParameter,
         Parameters(L"<DtmDevice><BusInformation>" + slave +
                    L"</BusInformation><BusInformation>"
                    L"<SlaveAddress address='4'/></BusInformation></DtmDevice>"),
         Parameters(L"<DtmDevice><BusInformation>" + slave + L"</BusInformation></DtmDevice>"),
         Concat(ParameterBaseline(),
                {Element(2, L"BusInformation", L"ParameterDocument"),
                 Attribute(3, L"fdt:busCategory", L"BusInformation", L"ParameterDocument")})},
        {"bus category, redundancy and a second address form go", Kind::kParameter,
         Parameters(L"<DtmDevice><BusInformation fdt:busCategory='x'>" + slave +
                    L"<MasterSlaveBus/><fdt:BusRedundancy/></BusInformation></DtmDevice>"),
         Parameters(L"<DtmDevice><BusInformation>" + slave + L"</BusInformation></DtmDevice>"),
         Concat(ParameterBaseline(1), {Element(3, L"fdt:BusRedundancy", L"ParameterDocument"),
                                       Element(2, L"MasterSlaveBus", L"ParameterDocument")})},
        {"semantic information goes", Kind::kParameter,
         Parameters(
             L"<DtmDevice><ExportedVariables><fdt:SemanticInformation/></ExportedVariables></DtmDevice>"),
         Parameters(L"<DtmDevice><ExportedVariables/></DtmDevice>"),
         Concat(ParameterBaseline(), {Element(3, L"fdt:SemanticInformation", L"ParameterDocument")})},
        {"raw values go", Kind::kParameter,
         Parameters(L"<DtmDevice><v><fdt:LowerRawValue/><fdt:UpperRawValue/></v></DtmDevice>"),
         Parameters(L"<DtmDevice><v/></DtmDevice>"),
         Concat(ParameterBaseline(), {Element(3, L"fdt:LowerRawValue", L"ParameterDocument"),
                                      Element(3, L"fdt:UpperRawValue", L"ParameterDocument")})},
        {"text and time ranges go", Kind::kParameter,
         Parameters(L"<DtmDevice><fdt:LowerRange><fdt:StringData/><fdt:NumberData/></fdt:LowerRange>"
                    L"<fdt:UpperRange><fdt:TimeData/></fdt:UpperRange></DtmDevice>"),
         Parameters(
             L"<DtmDevice><fdt:LowerRange><fdt:NumberData/></fdt:LowerRange><fdt:UpperRange/></DtmDevice>"),
         Concat(ParameterBaseline(), {Element(3, L"fdt:StringData", L"ParameterDocument"),
                                      Element(3, L"fdt:TimeData", L"ParameterDocument")})},
        {"the parameter document's device type is filtered", Kind::kParameter,
         Parameters(L"<fdt:DtmDeviceType dtmDevTypeID='x'/><DtmDevice/>"),
         Parameters(L"<fdt:DtmDeviceType/><DtmDevice/>"), Concat(ParameterBaseline(), DeviceTypeBaseline())},
        {"schema paths and release and build go", Kind::kInformation,
         Information(L"<FDTVersion major='1' minor='2' release='1' build='0'/><DtmSchemaPaths>"
                     L"<DtmSchemaPath fdt:path='p'/></DtmSchemaPaths>"),
         Information(L"<FDTVersion major='1' minor='2'/>"),
         Concat({Element(3, L"DtmSchemaPaths", L"InformationDocument")}, InformationBaseline())},
        {"path and identifiers go", Kind::kInformation,
         InDeviceTypes(
             L"<fdt:DtmDeviceType deviceTypeInformationPath='p' dtmDevTypeID='i' dtmDevTypeIDVersion='1' "
             L"classificationId='pressure'/>"),
         InDeviceTypes(L"<fdt:DtmDeviceType classificationId='pressure'/>"), WithDeviceType({})},
        {"an FDT 1.2.1 classification goes", Kind::kInformation,
         InDeviceTypes(L"<fdt:DtmDeviceType classificationId='controlValve'/>"),
         InDeviceTypes(L"<fdt:DtmDeviceType/>"),
         WithDeviceType({Attribute(3, L"classificationId", kDeviceTypeKind, kDeviceTypeKind)})},
        {"physical layers go", Kind::kInformation,
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:BusCategories><fdt:BusCategory busCategory='b'>"
                       L"<fdt:PhysicalLayer/></fdt:BusCategory></fdt:BusCategories></fdt:DtmDeviceType>"),
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:BusCategories><fdt:BusCategory busCategory='b'/>"
                       L"</fdt:BusCategories></fdt:DtmDeviceType>"),
         WithDeviceType({Element(3, L"fdt:PhysicalLayer", kDeviceTypeKind)})},
        {"the icon without graphic state stays", Kind::kInformation,
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:DeviceIcon path='1' deviceGraphicState='s'/>"
                       L"<fdt:DeviceIcon path='2'/><fdt:DeviceIcon path='3' deviceGraphicState='t'/>"
                       L"</fdt:DtmDeviceType>"),
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:DeviceIcon path='2'/></fdt:DtmDeviceType>"),
         WithDeviceType({Element(3, L"fdt:DeviceIcon", kDeviceTypeKind),
                         Element(3, L"fdt:DeviceIcon", kDeviceTypeKind)})},
        {"else the first icon stays without its state", Kind::kInformation,
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:DeviceIcon path='1' deviceGraphicState='s'/>"
                       L"<fdt:DeviceIcon path='2' deviceGraphicState='t'/>"
                       L"<fdt:DeviceIcon path='3' deviceGraphicState='u'/></fdt:DtmDeviceType>"),
         InDeviceTypes(L"<fdt:DtmDeviceType><fdt:DeviceIcon path='1'/></fdt:DtmDeviceType>"),
         WithDeviceType({Attribute(3, L"deviceGraphicState", L"fdt:DeviceIcon", kDeviceTypeKind),
                         Element(3, L"fdt:DeviceIcon", kDeviceTypeKind),
                         Element(3, L"fdt:DeviceIcon", kDeviceTypeKind)})},
        {"documents, bitmaps, classifications, formats and variants go", Kind::kInformation,
         InDeviceTypes(L"<fdt:DtmDeviceType>" + icon +
                       L"<fdt:DtmDocuments/><fdt:DeviceBitmap/><fdt:DeviceBitmap/><fdt:ClassificationIds/>"
                       L"<fdt:DataSetFormats/><fdt:DeviceTypeVariants/></fdt:DtmDeviceType>"),
         InDeviceTypes(L"<fdt:DtmDeviceType>" + icon + L"</fdt:DtmDeviceType>"),
         WithDeviceType({Element(3, L"fdt:DtmDocuments", kDeviceTypeKind),
                         Element(3, L"fdt:DeviceBitmap", kDeviceTypeKind),
                         Element(3, L"fdt:DeviceBitmap", kDeviceTypeKind),
                         Element(3, L"fdt:ClassificationIds", kDeviceTypeKind),
                         Element(3, L"fdt:DataSetFormats", kDeviceTypeKind),
                         Element(3, L"fdt:DeviceTypeVariants", kDeviceTypeKind)})},
        {"default function and module ids go", Kind::kFunctions,
         Functions(L"<Functions moduleId='m'/><StandardFunctions moduleId='n'/>", L" defaultFunctionId='2'"),
         Functions(L"<Functions/><StandardFunctions/>"),
         Concat(FunctionsBaseline(),
                {Attribute(3, L"moduleId", L"Functions", L"FunctionsDocument"),
                 Attribute(3, L"moduleId", L"StandardFunctions", L"FunctionsDocument")})},
        {"kept standard-function groups become function groups", Kind::kFunctions,
         Functions(L"<StandardFunctions><appId:ApplicationId applicationId='fdtIdentify'/><Function/>"
                   L"</StandardFunctions><StandardFunctions><appId:ApplicationId applicationId='fdtOther'/>"
                   L"</StandardFunctions>"),
         Functions(L"<Functions label='fdtIdentify'><Function/></Functions><StandardFunctions>"
                   L"<appId:ApplicationId applicationId='fdtOther'/></StandardFunctions>"),
         Concat(FunctionsBaseline(), {Attribute(3, L"moduleId", L"StandardFunctions", L"FunctionsDocument"),
                                      Attribute(3, L"moduleId", L"StandardFunctions", L"FunctionsDocument"),
                                      Element(2, L"appId:ApplicationId", L"FunctionsDocument"),
                                      Replaced(L"StandardFunctions", L"Functions")})},
        {"kept standard functions become functions with plain flags", Kind::kFunctions,
         Functions(L"<Functions><StandardFunction functionId='3' printableStandardFunction='1' "
                   L"resizableStandardFunction='0'><appId:ApplicationId applicationId='fdtCalibration'/>"
                   L"</StandardFunction><StandardFunction functionId='4'><appId:ApplicationId "
                   L"applicationId='fdtOnlineParameterize'/></StandardFunction></Functions>"),
         Functions(L"<Functions><Function functionId='3' label='fdtCalibration' printable='1' resizable='0'/>"
                   L"<StandardFunction functionId='4'><appId:ApplicationId "
                   L"applicationId='fdtOnlineParameterize'/></StandardFunction></Functions>"),
         Concat(FunctionsBaseline(),
                {Attribute(3, L"moduleId", L"Functions", L"FunctionsDocument"),
                 Element(2, L"appId:ApplicationId", L"FunctionsDocument"),
                 Attribute(2, L"printableStandardFunction", L"Function", L"FunctionsDocument"),
                 Attribute(2, L"resizableStandardFunction", L"Function", L"FunctionsDocument"),
                 Replaced(L"StandardFunction", L"Function")})},
        {"kept application ids of functions go", Kind::kFunctions,
         Functions(L"<Functions><Function><appId:FDTApplicationIds><appId:ApplicationId "
                   L"applicationId='fdtMainOperation'/><appId:ApplicationId applicationId='fdtOther'/>"
                   L"</appId:FDTApplicationIds></Function></Functions>"),
         Functions(L"<Functions><Function><appId:FDTApplicationIds><appId:ApplicationId "
                   L"applicationId='fdtOther'/></appId:FDTApplicationIds></Function></Functions>"),
         Concat(FunctionsBaseline(), {Attribute(3, L"moduleId", L"Functions", L"FunctionsDocument"),
                                      Element(2, L"appId:ApplicationId", L"FunctionsDocument")})},
    };
}

TEST(XMLTagFilter, EachRuleOfTheFdt12FilterChangesItsPartAndLogsIt) {
    test::StubDTMStatus status;
    for (const FilterCase& c : Cases()) {
        SCOPED_TRACE(c.rule);
        LogCapture log(L"3");
        CXMLTagFilter_1_2 filter(&status);
        std::wstring text = c.input;
        Filter(filter, c.kind, text);
        EXPECT_TRUE(SameDocument(text, c.expected)) << WideToUtf8(text);
        EXPECT_EQ(log.Records(), c.records) << WideToUtf8(log.Text());
    }
}

TEST(XMLTagFilter, FilterDtmDeviceTypeWorksInTheElementsOwnDocumentAndIgnoresAnEmptyHandle) {
    test::StubDTMStatus status;
    CXMLTagFilter_1_2 filter(&status);
    const XmlDocument document = GetXMLLoader().LoadFromString(
        L"<r " + kFdt + L"><fdt:DtmDeviceType dtmDevTypeID='x'><fdt:DeviceBitmap/></fdt:DtmDeviceType></r>",
        false, GetNullNamespaceManager());
    filter.FilterDtmDeviceType(document.DocumentElement().FirstChild());
    EXPECT_TRUE(SameDocument(document.Xml(), L"<r " + kFdt + L"><fdt:DtmDeviceType/></r>"));
    filter.FilterDtmDeviceType(XmlNode());
}

TEST(XMLTagFilter, TextThatIsNotXmlComesBackUnchanged) {
    test::StubDTMStatus status;
    LogCapture log;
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
    EXPECT_EQ(records.size(), 9u);
    for (const Record& record : records)
        EXPECT_EQ(record.level, 1);
}

TEST(XMLTagFilter, AFailingChangeCostsOnlyThatChange) {
    // No FDTVersion: removing release and build fails; the schema paths and
    // the device types are still filtered.
    test::StubDTMStatus status;
    LogCapture log(L"3");
    CXMLTagFilter_1_2 filter(&status);
    std::wstring text = Information(
        L"<DtmSchemaPaths/><DtmDeviceTypes><fdt:DtmDeviceType><fdt:DeviceBitmap/></fdt:DtmDeviceType>"
        L"</DtmDeviceTypes>");
    filter.FilterInformationDocument(text);
    EXPECT_TRUE(SameDocument(text, Information(L"<DtmDeviceTypes><fdt:DtmDeviceType/></DtmDeviceTypes>")))
        << WideToUtf8(text);
    int errors = 0;
    for (const Record& record : log.Records())
        errors += record.level == 1;
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(log.Contains(L"Removed element \"fdt:DeviceBitmap\" from fdt:DtmDeviceType"));
    EXPECT_TRUE(log.Contains(L"stub-tag")); // the status's log context
}

TEST(XMLTagFilter, TheFdt121FilterAndTheDummyChangeNothing) {
    test::StubDTMStatus status;
    const std::wstring input =
        Parameters(L"<DtmDevice><fdt:ChannelInformation/></DtmDevice>", L" fdt:modifiedInDevice='1'");
    for (Kind kind : {Kind::kParameter, Kind::kInformation, Kind::kFunctions}) {
        CXMLTagFilter_1_2_1 filter(&status);
        CXMLTagFilterDummy dummy(nullptr);
        std::wstring text = input, other = L"not XML <";
        Filter(filter, kind, text);
        Filter(dummy, kind, other);
        EXPECT_EQ(text, input);
        EXPECT_EQ(other, L"not XML <");
    }
}
} // namespace
