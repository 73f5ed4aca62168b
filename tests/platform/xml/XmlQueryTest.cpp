/*
 * Checks what queries on a loaded XmlDocument select, by turning each answer into a short string
 * and comparing it. Most of the work is a table: Load parses the row's text and sets its selection
 * namespaces, an optional first query picks the node to ask from, and SelectNodes and
 * SelectSingleNode must agree. The tests after it cover what the table can't: queries that throw,
 * selection namespaces that are refused, prefixes whose meaning depends on place and time, and
 * trees changed or left behind after loading.
 */
#include "platform/com/ComError.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// Documents shaped like the ones the system queries.
constexpr const wchar_t* kHartAnswer =
    L"<?xml version='1.0'?>\n"
    L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n"
    L"  <DataExchangeResponse communicationReference='ref-1' commandNumber='3'>\n"
    L"    <fdt:CommunicationData byteArray='0A0B'/>\n"
    L"    <Status deviceStatus='64'><CommandResponse value='0'/></Status>\n"
    L"  </DataExchangeResponse>\n"
    L"</FDT>";

constexpr const wchar_t* kConnectRequest =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<ConnectRequest fdt:tag='' >\t\t"
    L"<ShortAddress shortAddress='' />\t\t</ConnectRequest>\t\t</FDT>";

constexpr const wchar_t* kChannel =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTBasicChannelParameterSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<FDTChannelType>\t\t<fdt:VersionInformation name=''/>\t"
    L"</FDTChannelType>\t<FDTBasicChannel fdt:tag='CHANNEL_TAG' fdt:id='CHANNEL_ID'/></FDT>";

// Only the first category has a CommunicationTypeEntry. The predicate on its attribute and the one
// with not() therefore pick one category each, HART and Other, and 'required' picks none.
constexpr const wchar_t* kProtocols =
    L"<FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>"
    L"<fdt:BusCategory busCategory='036D1498-387B-11D4-86E1-00E0987270B9' busCategoryName='HART'>"
    L"<fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>"
    L"<fdt:BusCategory busCategory='X' busCategoryName='Other'/></fdt:BusCategories></FDT>";

// The two BusInformation elements hold different children, which shows what a position picks: [0]
// leads to SlaveAddress, [1] to MasterSlaveBus and [2] to nothing. Only the second DeviceIcon
// lacks deviceGraphicState, so not(@deviceGraphicState) finds the name 'plain'.
constexpr const wchar_t* kParameters =
    L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    L"fdt:modifiedInDevice='0'>"
    L"<fdt:DtmDeviceType deviceTypeInformationPath='p' classificationId='universal'>"
    L"<fdt:DeviceIcon deviceGraphicState='a'/><fdt:DeviceIcon name='plain'/></fdt:DtmDeviceType>"
    L"<DtmDevice fdt:tag='TT-100'>"
    L"<BusInformation><SlaveAddress slaveAddress='3' fdt:readAccess='1'/></BusInformation>"
    L"<BusInformation><MasterSlaveBus busAddress='4' busMasterConfigurationPart='x'/></BusInformation>"
    L"<ExportedVariables><fdt:DtmVariables><fdt:DtmVariable name='PV'/><fdt:DtmVariable name='SV'/>"
    L"</fdt:DtmVariables></ExportedVariables></DtmDevice>"
    L"<fdt:LowerRawValue/><fdt:UpperRawValue/></FDT>";

// Written with other prefixes than the queries use: they match by namespace.
constexpr const wchar_t* kFunctions =
    L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdtappid='x-schema:FDTApplicationIdSchema.xml' "
    L"xmlns:f='x-schema:DTMFunctionsSchema.xml' defaultFunctionId='1'>"
    L"<StandardFunctions moduleId='m'><fdtappid:ApplicationId applicationId='fdtIdentify'/>"
    L"<StandardFunction f:functionId='7' printableStandardFunction='1'/></StandardFunctions>"
    L"<Functions><Function f:functionId='8'><fdtappid:FDTApplicationIds>"
    L"<fdtappid:ApplicationId "
    L"applicationId='fdtCalibration'/></fdtappid:FDTApplicationIds></Function></Functions>"
    L"</FDT>";

// DtmInfo and FDTVersion stand in the default namespace yet are asked for without a prefix, while
// both DtmDeviceType elements need fdt. With two of them, [0] and [1] give first and second, and
// [-1] is a valid query that finds nothing.
constexpr const wchar_t* kDeviceTypes =
    L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<DtmInfo><fdt:VersionInformation name='Zelmar'/></DtmInfo><DtmDeviceTypes>"
    L"<fdt:DtmDeviceType dtmDevTypeID='first'/><fdt:DtmDeviceType dtmDevTypeID='second'/>"
    L"</DtmDeviceTypes><FDTVersion major='1' minor='2' release='1' build='0'/></FDT>";

constexpr const wchar_t* kPlainDeviceList =
    L"<FDT><DeviceList><Device id='a'/><Device id='b'/></DeviceList></FDT>";
// Here the plain path and the devList path of the union query each match both devices. The answer
// is still 'Device Device', so a node found by two branches is returned once.
constexpr const wchar_t* kNamespacedDeviceList =
    L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml'><DeviceList><Device id='a'/><Device "
    L"id='b'/></DeviceList></FDT>";

// The query //@* lists this document's fifteen attributes in document order, so an attribute
// added, moved or changed here also changes that expected string.
constexpr const wchar_t* kSettings =
    L"<configuration><languages><language lcid='1033' code='en'/><language lcid='1031' "
    L"code='de'/></languages>"
    L"<add key='Logger' value='on'/><add key='CyclicParameterReading' value='1'/>"
    L"<Configuration outFile='/tmp/log' truncate='1' logLevel='LOG_LEVEL_WARNING'/>"
    L"<Value tag='t1' value='5' refreshing='1' parameterID='P1'/><StringObject>  tag text  </StringObject>"
    L"</configuration>";

constexpr const wchar_t* kBranding =
    L"<DTMBrandingData><SupportedDeviceTypes><DeviceType name='A'>"
    L"<DTMDeviceIdentInfoXML protocolId='P'><FDT kind='ident'/></DTMDeviceIdentInfoXML>"
    L"<DevicePicture path='a.bmp'/></DeviceType><DeviceType name=\"O'Brien\"/></SupportedDeviceTypes>"
    L"<AboutFile/></DTMBrandingData>";

// Four prefixes here stand for the DTMInformation namespace. That is how //fdtvers:FDTVersion and
// //dtminfo:FDTVersion select the same element: the URI decides, not the prefix's spelling. The
// text ends in a blank, which SetSelectionNamespaces has to accept.
constexpr const wchar_t* kFdtCommonNamespaces =
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
    L"xmlns:fdtvers='x-schema:DTMInformationSchema.xml' xmlns:dtminfo='x-schema:DTMInformationSchema.xml' "
    L"xmlns:fdtinfo='x-schema:DTMInformationSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
    L"xmlns:fdtappid='x-schema:FDTApplicationIdSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
    L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' ";

// Binds fdthart to the URI that kHartAnswer uses as its default namespace, so //Status and
// //fdthart:Status reach the same element. It has no fdtx, on which a failing query relies.
constexpr const wchar_t* kExtractorNamespaces =
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:fdthart='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:dtminfo='x-schema:DTMInformationSchema.xml' xmlns:dt='urn:schemas-microsoft-com:datatypes' "
    L"xmlns:hartident='x-schema:FDTHARTIdentSchema.xml' xmlns:ident='x-schema:DTMIdentSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' ";

// One layout has a progId and the other doesn't, so a predicate on @progId and one with
// not(@progId) split them. Views 3 and 4 serve as contexts: a relative path asked at view 4 sees
// its two Item labels and nothing of view 3.
constexpr const wchar_t* kLayouts =
    L"<Layouts><UILayoutDescription progId='Zelmar.Online'><ApplicationArea enableIconTooltip='1'>"
    L"<GenericView viewId='3' label='Main'><Status enabled='1' visible='0'/>"
    L"<OverwriteSize controlHeight='20' controlWidth='40'/><Location x='5' y='6'/></GenericView>"
    L"<GenericView viewId='4'><Item label='first'/><Item label='second'/></GenericView></ApplicationArea>"
    L"<NavigationArea hide='0'><Entry assignedApplicationViewId='3'/></NavigationArea></UILayoutDescription>"
    L"<UILayoutDescription default='yes'/></Layouts>";

// communicationReference is written with the prefix fftypes, so //@communicationReference finds
// nothing: like elements, attributes need their prefix in the query. The prefix fdtvers is
// declared only on the nested FDTVersion, yet a query from the document node resolves it.
constexpr const wchar_t* kStateEvents =
    L"<FDT xmlns='x-schema:FDTStateSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    L"xmlns:fftypes='x-schema:FFTypesSchema.xml' fdt:dataSetState='allDataLoaded'>"
    L"<DtmStateTransition><PreviousState fdt:dtmStateMachine='configured'/>"
    L"<CurrentState fdt:dtmStateMachine='running'/></DtmStateTransition>"
    L"<ConnectResponse fftypes:communicationReference='0A'/>"
    L"<DtmDocuments><fdt:DtmDocument documentClassification='manual' documentLanguageId='en'/>"
    L"<fdt:DtmDocument documentClassification='certificate'/></DtmDocuments>"
    L"<ParentVersion><fdtvers:FDTVersion xmlns:fdtvers='x-schema:DTMInformationSchema.xml' major='1'/>"
    L"</ParentVersion></FDT>";

// Names written without prefix in several namespaces, and a default namespace
// that is also written with a prefix.
constexpr const wchar_t* kMixedNamespaces =
    L"<FDT xmlns='urn:d' xmlns:d='urn:d'><A n='1'/><d:A n='2'/><Y xmlns=''><A n='3'/></Y></FDT>";
// A plain name matches elements written without prefix, in whatever namespace they are; a prefixed
// one matches by URI, however the element is written. In the text above, //A gives 1 and 3 and
// //d:A gives 1 and 2. Here, without the Y element, //A gives just 1.
constexpr const wchar_t* kSharedDefault = L"<FDT xmlns='urn:d' xmlns:d='urn:d'><A n='1'/><d:A n='2'/></FDT>";

// Attributes as name=value, other nodes by name, joined by blanks.
std::wstring Describe(const XmlNodeList& nodes) {
    // An empty list gives an empty string, which the tables use for 'no match'.
    std::wstring text;
    for (const XmlNode& node : nodes) {
        if (!text.empty())
            text += L' ';
        text += node.Name();
        // Only attributes show their value. An element is named without its content, so
        // //StringObject is described as StringObject and not with its padded text.
        if (node.Type() == XmlNodeType::Attribute)
            text += L"=" + node.Text();
    }
    return text;
}

struct QueryCase {
    const wchar_t* document;
    const wchar_t* selectionNamespaces; // null: the document's own declarations
    const wchar_t* context;             // null: the document
    const wchar_t* query;
    // In the form Describe gives; not null, since the test reads its first character.
    const wchar_t* expected;
};

// The rows fix a dialect that differs from XPath 1.0 in places: positions start at 0, and a plain
// name also matches elements in a default namespace. The operators $not$, $and$ and $eq$ are
// accepted beside the usual spellings. Answers come in document order whatever the order in the
// query: (//Functions|//StandardFunctions) gives StandardFunctions first. A context may be an
// attribute, from which '..' leads to its element. A row that expects an empty answer still
// requires the query to be accepted.
const QueryCase kQueries[] = {
    // The answer of a data exchange, read as the HART extractor does.
    {kHartAnswer, kExtractorNamespaces, nullptr, L"//Status/@deviceStatus", L"deviceStatus=64"},
    {kHartAnswer, kExtractorNamespaces, nullptr, L"//@byteArray", L"byteArray=0A0B"},
    {kHartAnswer, kExtractorNamespaces, nullptr, L"//Status/CommunicationStatus", L""},
    {kHartAnswer, kExtractorNamespaces, nullptr, L"//Status/CommandResponse", L"CommandResponse"},
    {kHartAnswer, kExtractorNamespaces, nullptr, L"//Status/*/@value", L"value=0"},
    {kHartAnswer, kExtractorNamespaces, nullptr, L"//fdthart:Status/@deviceStatus", L"deviceStatus=64"},
    {kHartAnswer, kExtractorNamespaces, nullptr, L"//fdt:CommunicationData", L"fdt:CommunicationData"},
    // A prefixed element does not match its name without prefix.
    {kHartAnswer, kExtractorNamespaces, nullptr, L"//CommunicationData", L""},
    {kHartAnswer, nullptr, nullptr, L"//fdt:CommunicationData/@byteArray", L"byteArray=0A0B"},
    {kHartAnswer, nullptr, nullptr, L"/FDT/DataExchangeResponse/@*",
     L"communicationReference=ref-1 commandNumber=3"},
    // Request templates.
    {kConnectRequest, nullptr, nullptr, L"//@fdt:tag", L"fdt:tag="},
    {kConnectRequest, nullptr, nullptr, L"//@shortAddress", L"shortAddress="},
    {kConnectRequest, nullptr, nullptr, L"//ConnectRequest", L"ConnectRequest"},
    {kConnectRequest, nullptr, nullptr, L"//FDT", L"FDT"},
    // The channel document.
    {kChannel, nullptr, nullptr, L"/FDT/*/@fdt:id", L"fdt:id=CHANNEL_ID"},
    {kChannel, nullptr, nullptr, L"/FDT/*/@fdt:tag", L"fdt:tag=CHANNEL_TAG"},
    {kChannel, nullptr, nullptr, L"/FDT/*/@protectedByChannelAssignment", L""},
    {kChannel, nullptr, nullptr, L"/FDT/FDTChannelType/fdt:VersionInformation/@name", L"name="},
    {kChannel, nullptr, nullptr, L"/", L"#document"},
    // Supported protocols.
    {kProtocols, nullptr, nullptr, L"//fdt:BusCategory/@busCategory",
     L"busCategory=036D1498-387B-11D4-86E1-00E0987270B9 busCategory=X"},
    {kProtocols, nullptr, L"//fdt:BusCategories",
     L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='supported']/@busCategoryName",
     L"busCategoryName=HART"},
    {kProtocols, nullptr, L"//fdt:BusCategories",
     L".//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]/@busCategoryName", L"busCategoryName=Other"},
    {kProtocols, nullptr, L"//fdt:BusCategories",
     L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='required']", L""},
    // The parameter document and its filter.
    {kParameters, nullptr, nullptr, L"//FDT/@fdt:modifiedInDevice", L"fdt:modifiedInDevice=0"},
    {kParameters, nullptr, nullptr, L"//FDT/fdt:DtmDeviceType/@classificationId",
     L"classificationId=universal"},
    {kParameters, nullptr, nullptr, L"//DtmDevice/BusInformation", L"BusInformation BusInformation"},
    {kParameters, nullptr, nullptr, L"//DtmDevice/BusInformation[0]/*", L"SlaveAddress"},
    {kParameters, nullptr, nullptr, L"//DtmDevice/BusInformation[1]/*", L"MasterSlaveBus"},
    {kParameters, nullptr, nullptr, L"//DtmDevice/BusInformation[2]", L""},
    {kParameters, nullptr, nullptr, L"//BusInformation/SlaveAddress/@slaveAddress", L"slaveAddress=3"},
    {kParameters, nullptr, nullptr, L"//BusInformation/SlaveAddress/@fdt:readAccess", L"fdt:readAccess=1"},
    {kParameters, nullptr, nullptr, L"//BusInformation/MasterSlaveBus/@fdt:writeAccess", L""},
    {kParameters, nullptr, nullptr, L"(//fdt:LowerRawValue|//fdt:UpperRawValue)",
     L"fdt:LowerRawValue fdt:UpperRawValue"},
    {kParameters, nullptr, nullptr,
     L"/FDT/DtmDevice/ExportedVariables/fdt:DtmVariables//fdt:DtmVariable/@name", L"name=PV name=SV"},
    {kParameters, nullptr, nullptr, L"//fdt:DtmVariable[@name='SV']/@name", L"name=SV"},
    {kParameters, nullptr, nullptr, L"//FDT/DtmDevice/@fdt:tag", L"fdt:tag=TT-100"},
    {kParameters, nullptr, L"//DtmDevice/BusInformation[1]", L"(SlaveAddress|MasterSlaveBus|UserDefinedBus)",
     L"MasterSlaveBus"},
    {kParameters, nullptr, L"//fdt:DtmDeviceType", L".//fdt:DeviceIcon[not(@deviceGraphicState)]/@name",
     L"name=plain"},
    {kParameters, nullptr, L"//fdt:DtmDeviceType", L"@deviceTypeInformationPath",
     L"deviceTypeInformationPath=p"},
    {kParameters, nullptr, L"//SlaveAddress/@slaveAddress", L"..", L"SlaveAddress"},
    {kParameters, nullptr, L"//SlaveAddress/@slaveAddress", L"../@fdt:readAccess", L"fdt:readAccess=1"},
    {kParameters, nullptr, L"//SlaveAddress", L".", L"SlaveAddress"},
    // Functions: the queries' prefixes come from the selection namespaces.
    {kFunctions, kFdtCommonNamespaces, nullptr,
     L"//Function/appId:FDTApplicationIds/appId:ApplicationId/@applicationId",
     L"applicationId=fdtCalibration"},
    {kFunctions, kFdtCommonNamespaces, L"//StandardFunctions", L"./appId:ApplicationId/@applicationId",
     L"applicationId=fdtIdentify"},
    {kFunctions, kFdtCommonNamespaces, nullptr, L"(//Functions|//StandardFunctions)",
     L"StandardFunctions Functions"},
    {kFunctions, kFdtCommonNamespaces, nullptr, L"//@func:functionId", L"f:functionId=7 f:functionId=8"},
    {kFunctions, L"xmlns:func='x-schema:DTMFunctionsSchema.xml'", nullptr, L"//*[@func:functionId='8']",
     L"Function"},
    {kFunctions, nullptr, nullptr, L"//@f:functionId", L"f:functionId=7 f:functionId=8"},
    // Device types by position, counted from 0.
    {kDeviceTypes, nullptr, nullptr, L"//DtmDeviceTypes/fdt:DtmDeviceType[0]/@dtmDevTypeID",
     L"dtmDevTypeID=first"},
    {kDeviceTypes, nullptr, nullptr, L"//DtmDeviceTypes/fdt:DtmDeviceType[1]/@dtmDevTypeID",
     L"dtmDevTypeID=second"},
    {kDeviceTypes, nullptr, nullptr, L"//DtmDeviceTypes/fdt:DtmDeviceType[-1]", L""},
    {kDeviceTypes, nullptr, nullptr, L"//DtmInfo/fdt:VersionInformation/@name", L"name=Zelmar"},
    {kDeviceTypes, kFdtCommonNamespaces, nullptr, L"//FDTVersion/@major", L"major=1"},
    {kDeviceTypes, nullptr, nullptr, L"//@release", L"release=1"},
    // Device lists with and without a namespace.
    {kPlainDeviceList, L"xmlns:devList='x-schema:DTMDeviceListSchema.xml'", nullptr,
     L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device", L"Device Device"},
    {kNamespacedDeviceList, L"xmlns:devList='x-schema:DTMDeviceListSchema.xml'", nullptr,
     L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device", L"Device Device"},
    {kNamespacedDeviceList, L"xmlns:devList='x-schema:DTMDeviceListSchema.xml'", nullptr,
     L"/devList:FDT/devList:DeviceList/devList:Device/@id", L"id=a id=b"},
    // Installation files and settings.
    {kSettings, nullptr, nullptr, L"//languages/language[@lcid='1031']/@code", L"code=de"},
    {kSettings, nullptr, nullptr, L"//languages/language[@lcid='2052']/@code", L""},
    {kSettings, nullptr, nullptr, L"//add[@key='Logger']/@value", L"value=on"},
    {kSettings, nullptr, nullptr, L"//Configuration/@logLevel", L"logLevel=LOG_LEVEL_WARNING"},
    {kSettings, nullptr, nullptr, L"//*[@refreshing='1']/@parameterID", L"parameterID=P1"},
    {kSettings, nullptr, nullptr, L"//Value[@tag='t1' and @value!='4']/@value", L"value=5"},
    {kSettings, nullptr, nullptr, L"//Value[@tag='x' or @value='5']/@tag", L"tag=t1"},
    {kSettings, nullptr, nullptr, L"//StringObject", L"StringObject"},
    {kSettings, nullptr, nullptr, L"//Value[$not$ @missing $and$ @tag $eq$ 't1']/@tag", L"tag=t1"},
    {kSettings, nullptr, nullptr, L"//Value[(@tag='x' or @tag='t1') and not(@value!='5')]/@tag", L"tag=t1"},
    {kSettings, nullptr, nullptr, L"//@*",
     L"lcid=1033 code=en lcid=1031 code=de key=Logger value=on "
     L"key=CyclicParameterReading value=1 outFile=/tmp/log truncate=1 "
     L"logLevel=LOG_LEVEL_WARNING tag=t1 value=5 refreshing=1 parameterID=P1"},
    {kBranding, nullptr, nullptr,
     L"/DTMBrandingData/SupportedDeviceTypes/DeviceType[@name='A']/DTMDeviceIdentInfoXML[@protocolId='P']/"
     L"FDT/@kind",
     L"kind=ident"},
    {kBranding, nullptr, nullptr, L"/DTMBrandingData/SupportedDeviceTypes/DeviceType[@name=\"O'Brien\"]",
     L"DeviceType"},
    {kBranding, nullptr, nullptr, L"/DTMBrandingData/AboutFile", L"AboutFile"},
    {kBranding, nullptr, nullptr, L"/DeviceModel", L""},
    // User-interface layouts, read relative to the element at hand.
    {kLayouts, nullptr, nullptr,
     L"//UILayoutDescription[@progId='Zelmar.Online']/ApplicationArea/@enableIconTooltip",
     L"enableIconTooltip=1"},
    {kLayouts, nullptr, nullptr, L"//UILayoutDescription[not(@progId)]/@default", L"default=yes"},
    {kLayouts, nullptr, nullptr, L"//UILayoutDescription/ApplicationArea/GenericView[@viewId='3']/@label",
     L"label=Main"},
    {kLayouts, nullptr, L"//GenericView[@viewId='3']", L"Status/@enabled", L"enabled=1"},
    {kLayouts, nullptr, L"//GenericView[@viewId='3']", L"./OverwriteSize/@controlHeight",
     L"controlHeight=20"},
    {kLayouts, nullptr, L"//GenericView[@viewId='3']", L".//Location/@x", L"x=5"},
    {kLayouts, nullptr, L"//GenericView[@viewId='4']", L"./*/@label", L"label=first label=second"},
    {kLayouts, nullptr, nullptr, L"//NavigationArea/Entry/@assignedApplicationViewId",
     L"assignedApplicationViewId=3"},
    {kLayouts, nullptr, nullptr, L"//NavigationArea/@hide", L"hide=0"},
    // State, audit and connect documents.
    {kStateEvents, nullptr, nullptr, L"//FDT/@fdt:dataSetState", L"fdt:dataSetState=allDataLoaded"},
    {kStateEvents, nullptr, nullptr, L"//CurrentState/@fdt:dtmStateMachine", L"fdt:dtmStateMachine=running"},
    {kStateEvents, nullptr, nullptr, L"//PreviousState/@fdt:dtmStateMachine",
     L"fdt:dtmStateMachine=configured"},
    {kStateEvents, nullptr, nullptr, L"//@communicationReference", L""},
    {kStateEvents, nullptr, nullptr, L"//@fftypes:communicationReference",
     L"fftypes:communicationReference=0A"},
    {kStateEvents, nullptr, L"//DtmDocuments", L".//fdt:DtmDocument[@documentClassification='certificate']",
     L"fdt:DtmDocument"},
    {kStateEvents, nullptr, L"//DtmDocuments",
     L".//fdt:DtmDocument[@documentLanguageId]/@documentClassification", L"documentClassification=manual"},
    {kStateEvents, kFdtCommonNamespaces, nullptr, L"//fdtvers:FDTVersion/@major", L"major=1"},
    {kStateEvents, kFdtCommonNamespaces, nullptr, L"//dtminfo:FDTVersion/@major", L"major=1"},
    {kStateEvents, nullptr, nullptr, L"//fdtvers:FDTVersion/@major", L"major=1"},
    {kMixedNamespaces, nullptr, nullptr, L"//A/@n", L"n=1 n=3"},
    {kMixedNamespaces, nullptr, nullptr, L"//d:A/@n", L"n=1 n=2"},
    {kSharedDefault, nullptr, nullptr, L"//A/@n", L"n=1"},
    {kSharedDefault, nullptr, nullptr, L"/FDT/*[1]/@n", L"n=2"},
    // "xml" is bound whatever else is.
    {L"<a xml:lang='en'><b xml:space='preserve'/></a>", L"xmlns:f='urn:f'", nullptr, L"//@xml:lang",
     L"xml:lang=en"},
    {L"<a xml:lang='en'><b xml:space='preserve'/></a>", L"xmlns:f='urn:f'", nullptr, L"//*[@xml:space]",
     L"b"},
    {L"<a xml:lang='en'/>", nullptr, nullptr, L"/a/@xml:lang", L"xml:lang=en"},
};

// Uses EXPECT and not ASSERT, because a fatal assertion can't stand in a function that returns a
// value. After a failed load the caller therefore still gets a document and goes on.
XmlDocument Load(const wchar_t* text, const wchar_t* selectionNamespaces) {
    XmlDocument document;
    EXPECT_TRUE(document.LoadXml(text)) << document.ParseError().reason;
    if (selectionNamespaces) {
        EXPECT_TRUE(document.SetSelectionNamespaces(selectionNamespaces));
    }
    return document;
}

TEST(XmlQuery, SelectsWithTheOriginalSemantics) {
    for (const auto& c : kQueries) {
        const XmlDocument document = Load(c.document, c.selectionNamespaces);
        // Rows without a context start at the document node, above the root element, which is why
        // the query / answers #document.
        XmlNode context = document.Node();
        if (c.context)
            context = document.SelectSingleNode(c.context);
        ASSERT_TRUE(context) << c.context;
        EXPECT_EQ(Describe(context.SelectNodes(c.query)), c.expected) << c.query;
        const XmlNode first = context.SelectSingleNode(c.query);
        // The first character tells an empty expectation from a filled one, so a single node has
        // to come back exactly when the list isn't empty. 'name=' counts as found, though the
        // attribute's value is empty.
        EXPECT_EQ(static_cast<bool>(first), *c.expected != L'\0') << c.query;
    }
}

struct FailingQuery {
    const wchar_t* selectionNamespaces;
    const wchar_t* query;
};

TEST(XmlQuery, RejectsQueriesThatCannotBeParsedOrNameUnknownPrefixes) {
    // Balanced brackets, 100000 deep: a parser that recurses once per bracket could run out of
    // stack here. The query has to end in ComError like the short ones.
    const std::wstring deep = std::wstring(100000, L'(') + L"//Status" + std::wstring(100000, L')');
    const std::wstring deepPredicates =
        L"//Status" + std::wstring(50000, L'[') + L"1" + std::wstring(50000, L']');
    // Nests without any bracket to count: each $not$ takes the rest as its operand, so 50000 of
    // them go as deep as the predicates above.
    std::wstring deepNot = L"//Status[";
    for (int i = 0; i < 50000; ++i) {
        deepNot += L"$not$ ";
    }
    deepNot += L"@a]";
    // The first three rows point into the strings above, which must outlive the array and stay
    // unchanged. Calls such as count() and the position 1.5 are refused along with unfinished
    // text, so a query outside the dialect throws and isn't answered with an empty list.
    const FailingQuery cases[] = {
        {nullptr, deep.c_str()},
        {nullptr, deepPredicates.c_str()},
        {nullptr, deepNot.c_str()},
        {nullptr, L"//fdtx:Status"},
        // With selection namespaces the document's own declarations no longer count.
        {kExtractorNamespaces, L"//fdtx:Status"},
        {L"xmlns:a='urn:a' ", L"//fdt:CommunicationData"},
        {nullptr, L""},
        {nullptr, L"//"},
        {nullptr, L"//Status["},
        {nullptr, L"//Status[@deviceStatus='64'"},
        {nullptr, L"//Status/@"},
        {nullptr, L"//Status]"},
        {nullptr, L"//Status[1.5]"},
        {nullptr, L"//Status['unterminated]"},
        {nullptr, L"//Status[@a=]"},
        {nullptr, L"count(//Status)"},
        {nullptr, L"//Status$bad$"},
        {nullptr, L"//Status#"},
    };
    for (const auto& c : cases) {
        XmlDocument document = Load(kHartAnswer, c.selectionNamespaces);
        // Asked at the document and at the root element, through both select methods, since each
        // has to report the error itself. An unknown name merely gives an empty list; an unknown
        // prefix throws.
        EXPECT_THROW(document.SelectNodes(c.query), ComError) << c.query;
        EXPECT_THROW(document.DocumentElement().SelectSingleNode(c.query), ComError) << c.query;
    }
}

TEST(XmlQuery, IgnoresSelectionNamespacesThatCannotBeParsed) {
    XmlDocument document = Load(kHartAnswer, L"xmlns:h='x-schema:FDTHARTCommunicationSchema.xml'");
    // Each text breaks at a different point: no declaration at all, no prefix after the colon, no
    // quotes, no closing quote, and a prefix bound to an empty URI.
    for (const wchar_t* text :
         {L"garbage", L"xmlns:='urn:x'", L"xmlns:a=urn", L"xmlns:a='urn:a", L"xmlns:a=''"}) {
        EXPECT_FALSE(document.SetSelectionNamespaces(text)) << text;
    }
    // A refused text changes nothing: the string set before is still reported and, as the next
    // query shows, its prefix h still resolves.
    EXPECT_EQ(document.SelectionNamespaces(), L"xmlns:h='x-schema:FDTHARTCommunicationSchema.xml'");
    EXPECT_TRUE(document.SelectSingleNode(L"//h:Status"));
    // An empty text is accepted, unlike the five above, and gives the word back to the document.
    // The prefix fdt proves it: kHartAnswer declares it, the selection namespaces in force until
    // now do not.
    ASSERT_TRUE(document.SetSelectionNamespaces(L""));
    EXPECT_TRUE(document.SelectSingleNode(L"//fdt:CommunicationData"));
}

TEST(XmlQuery, PrefixesResolveInScopeBeforeTheFirstDeclaration) {
    XmlDocument document =
        Load(L"<r><a xmlns:p='urn:one'><p:x/></a><b xmlns:p='urn:two'><p:x/><p:y/></b></r>", nullptr);
    // No p is in scope at the document node, so the first declaration in the text decides:
    // urn:one, and only the p:x in a. Matching by spelling would give three nodes. Asked at b, the
    // declaration there wins.
    EXPECT_EQ(Describe(document.SelectNodes(L"//p:*")), L"p:x");
    EXPECT_EQ(Describe(document.SelectSingleNode(L"//b").SelectNodes(L"p:*")), L"p:x p:y");
}

// Queries are translated once per thread and kept: the same text asked again
// answers by what its prefixes and plain names mean where and when it is asked.
TEST(XmlQuery, AQueryAskedAgainFollowsWhatItsNamesMeanNow) {
    XmlDocument document =
        Load(L"<r><a xmlns:p='urn:one'><p:x/></a><b xmlns:p='urn:two'><p:y/></b></r>", nullptr);
    // The query text is p:* both times and just the context differs, so a kept translation must
    // not fix the URI it was first used with.
    EXPECT_EQ(Describe(document.SelectSingleNode(L"//a").SelectNodes(L"p:*")), L"p:x");
    EXPECT_EQ(Describe(document.SelectSingleNode(L"//b").SelectNodes(L"p:*")), L"p:y");
    // Selection namespaces now decide alone: with p bound to urn:two the a branch drops out, and
    // rebinding p to urn:one turns the same query round.
    ASSERT_TRUE(document.SetSelectionNamespaces(L"xmlns:p='urn:two'"));
    EXPECT_EQ(Describe(document.SelectNodes(L"//p:*")), L"p:y");
    ASSERT_TRUE(document.SetSelectionNamespaces(L"xmlns:p='urn:one'"));
    EXPECT_EQ(Describe(document.SelectNodes(L"//p:*")), L"p:x");
    ASSERT_TRUE(document.SetSelectionNamespaces(L"xmlns:q='urn:one'"));
    // The same text was answered twice before, but p is now bound by nothing that counts, so the
    // kept query has to fail.
    EXPECT_THROW(document.SelectNodes(L"//p:*"), ComError);
    // x is in urn:one, then in urn:two, then in no namespace, and /r/x finds it each time. In the
    // third text p:x isn't matched, because it is written with a prefix.
    for (const wchar_t* text : {L"<r xmlns='urn:one'><x/></r>", L"<r xmlns='urn:two'><x/></r>",
                                L"<r><x/><p:x xmlns:p='urn:one'/></r>"})
        EXPECT_EQ(Describe(Load(text, nullptr).SelectNodes(L"/r/x")), L"x") << text;
}

TEST(XmlQuery, SeesNodesAddedAfterLoading) {
    XmlDocument document = Load(kProtocols, nullptr);
    // Gets the prefixed name without a URI; the query by fdt below finds the element only if the
    // document's binding of fdt was applied to it.
    XmlNode category = document.CreateElement(L"fdt:BusCategory");
    category.SetAttribute(L"busCategory", L"new");
    document.SelectSingleNode(L"//fdt:BusCategories").AppendChild(category);
    // Two categories were loaded, so the appended one is at position 2, counted from 0.
    EXPECT_EQ(Describe(document.SelectNodes(L"//fdt:BusCategory[2]/@busCategory")), L"busCategory=new");
    // An element made with a default namespace is still found by its plain name.
    XmlDocument plain = Load(kPlainDeviceList, nullptr);
    plain.SelectSingleNode(L"//DeviceList").AppendChild(plain.CreateElementNs(L"Device", L"urn:other"));
    EXPECT_EQ(plain.SelectNodes(L"//Device").Length(), 3u);
}

// A subtree that stands outside its document's tree, and the same subtree in a tree.
struct OutsideNode {
    const char* how;
    // Gets the test's document by reference, because some recipes change its tree; returns the A
    // element.
    std::function<XmlNode(XmlDocument&)> make;
};

// Each recipe below has to yield this same shape, with two B elements, C in the second and D under
// a prefix, since the answers are compared with those for this text.
constexpr const wchar_t* kSubtree = L"<A xmlns='urn:x' xmlns:p='urn:p'><B n='1'/><B n='2'><C/></B><p:D/></A>";

const OutsideNode kOutside[] = {
    {"imported",
     [](XmlDocument& document) {
         const XmlDocument source = Load(kSubtree, nullptr);
         return document.ImportNode(source.DocumentElement(), true);
     }},
    {"removed",
     [](XmlDocument& document) {
         document.DocumentElement().AppendChild(
             document.ImportNode(Load(kSubtree, nullptr).DocumentElement(), true));
         return document.DocumentElement().RemoveChild(document.SelectSingleNode(L"/r/*"));
     }},
    {"cloned from a removed node",
     [](XmlDocument& document) {
         document.DocumentElement().AppendChild(
             document.ImportNode(Load(kSubtree, nullptr).DocumentElement(), true));
         return document.DocumentElement().RemoveChild(document.SelectSingleNode(L"/r/*")).CloneNode(true);
     }},
    {"kept from before a load",
     [](XmlDocument& document) {
         XmlDocument earlier = document;
         EXPECT_TRUE(earlier.LoadXml(kSubtree));
         const XmlNode kept = earlier.DocumentElement();
         // The second load replaces the tree while kept still refers to the first one's root,
         // which has to stay usable after that and after earlier itself is gone.
         EXPECT_TRUE(earlier.LoadXml(L"<r/>"));
         return kept;
     }},
    {"made by the document",
     [](XmlDocument& document) {
         XmlNode a = document.CreateElementNs(L"A", L"urn:x");
         // Makes p resolvable at A, where the query p:D is asked; the test's document declares no
         // prefix.
         a.SetAttribute(L"xmlns:p", L"urn:p");
         XmlNode b = a.AppendChild(document.CreateElementNs(L"B", L"urn:x"));
         b.SetAttribute(L"n", L"1");
         // b is only a handle: the first B already hangs in a, so b can be pointed at the second,
         // and C goes there.
         b = a.AppendChild(document.CreateElementNs(L"B", L"urn:x"));
         b.SetAttribute(L"n", L"2");
         b.AppendChild(document.CreateElementNs(L"C", L"urn:x"));
         a.AppendChild(document.CreateElementNs(L"p:D", L"urn:p"));
         return a;
     }},
};

// Each finds something in kSubtree. B/@n gives n=1 n=2, B[1]/.. climbs back to A, .[B]/B[0] tests
// the context node itself before taking the first B, and B[C]/@n gives n=2. All are relative to A.
constexpr const wchar_t* kSubtreeQueries[] = {
    L"B/@n", L"B[@n='2']/C", L".//C", L"*", L"B[1]/..", L"p:D", L".[B]/B[0]", L"B[C]/@n",
};

TEST(XmlQuery, AnswersOnNodesOutsideTheTreeAsInside) {
    const XmlDocument inTree = Load(kSubtree, nullptr);
    for (const auto& outside : kOutside) {
        // The tree has no namespaces of its own.
        XmlDocument document = Load(L"<r/>", nullptr);
        const XmlNode node = outside.make(document);
        ASSERT_TRUE(node) << outside.how;
        ASSERT_EQ(node.Name(), L"A") << outside.how;
        for (const wchar_t* query : kSubtreeQueries) {
            // The expectation is computed from the tree loaded with the same content, so no
            // answers are written out here.
            const std::wstring expected = Describe(inTree.DocumentElement().SelectNodes(query));
            // Two empty answers would agree and prove nothing.
            EXPECT_FALSE(expected.empty()) << query;
            EXPECT_EQ(Describe(node.SelectNodes(query)), expected) << outside.how << ": " << query;
        }
    }
}
} // namespace
