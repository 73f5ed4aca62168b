/*
 * Rewrites the text of three DTM documents into a form for FDT 1.2 frames. The public document
 * filters pass their edits as a lambda to Rewrite, which parses the text, applies the edits,
 * stores the result in the caller's string and calls the same filter on m_next. Removals and
 * replacements go through the logging helpers of the base class, which catch a failed change so
 * that the next one goes on. FilterDtmDeviceType serves both the parameter and the information
 * document. Queries run on the tree being edited, so a later step sees what an earlier one removed
 * or renamed.
 */
#include "framework/dtmdata/XMLTagFilter.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace {

constexpr const wchar_t* kParameterDocument = L"ParameterDocument";
constexpr const wchar_t* kInformationDocument = L"InformationDocument";
constexpr const wchar_t* kFunctionsDocument = L"FunctionsDocument";
// Stands in for the document kind in the log records of FilterDtmDeviceType, which works for two
// kinds of document and isn't told which one it has.
constexpr const wchar_t* kDeviceTypeElement = L"fdt:DtmDeviceType";

// The classification identifiers of FDT 1.2.1 that FDT 1.2 lacks.
constexpr std::array<std::wstring_view, 44> kClassificationIds121 = {
    L"universal",
    L"analyser",
    L"remoteIO",
    L"analogCombinedIO",
    L"digitalCombinedIO",
    L"recorder",
    L"controller",
    L"angle",
    L"limitSwitch",
    L"converter",
    L"motor",
    L"switchboard",
    L"circuitBreaker",
    L"powerMonitoring",
    L"distributionPanel",
    L"contactor",
    L"protectionStarter",
    L"softStarter",
    L"drive",
    L"axisControl",
    L"motorControlCenter",
    L"controlValve",
    L"electrical",
    L"density",
    L"quality",
    L"speedOrRotaryFrequency",
    L"radiation",
    L"weightMass",
    L"distanceOrPositionPresence",
    L"pushButton",
    L"joystick",
    L"keypad",
    L"pilotLight",
    L"stackLight",
    L"display",
    L"combinedButtonsAndLights",
    L"operatorStation",
    L"generalInput",
    L"generalOutput",
    L"combinedInputOutput",
    L"relay",
    L"timer",
    L"scanner",
    L"programmableController",
};

// The standard functions that FDT 1.2 keeps as ordinary functions.
constexpr std::array<std::wstring_view, 4> kKeptStandardFunctions = {
    L"fdtIdentify", L"fdtCalibration", L"fdtMainOperation", L"fdtNetworkManagement"};

// Compares whole words with exact case: "fdtIdentify" matches, "FDTIdentify" does not. An empty
// word matches none of the entries in the two tables.
template <std::size_t N>
bool IsOneOf(const std::array<std::wstring_view, N>& words, const std::wstring& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::wstring Quoted(const std::wstring& name) {
    return L"\"" + name + L"\"";
}

XmlDocument Parse(const std::wstring& xml) {
    return GetXMLLoader().LoadFromString(xml, false, GetNullNamespaceManager());
}
} // namespace

// ---- CXMLTagFilterBase ----

std::wstring CXMLTagFilterBase::LogContext() const {
    // Without a status the records are still written, just with an empty context.
    return m_status ? m_status->GetLogContext() : L"";
}

// The record follows the removal inside the same try block, so a removal that throws leaves the
// failure in the log and no record claiming success.
void CXMLTagFilterBase::RemoveXMLAttribute(const XmlNode& element, const std::wstring& name,
                                           const wchar_t* documentKind, LogLevel level) const {
    try {
        CXMLUtilities::RemoveXMLAttribute(element, name);
        GetLogger().Log(level, LogContext(), ZELMAR_HERE(),
                        L"Removed attribute " + Quoted(name) + L" from node " + Quoted(element.Name()) +
                            L" in " + documentKind,
                        L"");
    }
    ZELMAR_CATCH_AND_LOG(L"CXMLTagFilterBase::RemoveXMLAttribute", LogContext())
}

// The node's name is read after the removal, so the handle must still reach the node once it is
// out of the tree.
void CXMLTagFilterBase::RemoveXMLElement(const XmlNode& node, const wchar_t* documentKind,
                                         LogLevel level) const {
    try {
        CXMLUtilities::RemoveXMLElement(node);
        GetLogger().Log(level, LogContext(), ZELMAR_HERE(),
                        L"Removed element " + Quoted(node.Name()) + L" from " + documentKind, L"");
    }
    ZELMAR_CATCH_AND_LOG(L"CXMLTagFilterBase::RemoveXMLElement", LogContext())
}

void CXMLTagFilterBase::ReplaceXMLElement(const XmlNode& oldNode, const XmlNode& newNode,
                                          const wchar_t* documentKind, LogLevel level) const {
    try {
        CXMLUtilities::ReplaceXMLElement(oldNode, newNode);
        GetLogger().Log(level, LogContext(), ZELMAR_HERE(),
                        L"Replaced element " + Quoted(oldNode.Name()) + L" with " + Quoted(newNode.Name()) +
                            L" from " + documentKind,
                        L"");
    }
    ZELMAR_CATCH_AND_LOG(L"CXMLTagFilterBase::ReplaceXMLElement", LogContext())
}

// ---- CXMLTagFilter_1_2 ----

void CXMLTagFilter_1_2::RemoveAll(const XmlNode& from, const wchar_t* query, const wchar_t* documentKind,
                                  LogLevel level) const {
    // The list is selected once and its nodes leave the tree during the loop. A removal that fails
    // is logged by the helper, and the loop goes on to the next node.
    for (const XmlNode& node : from.SelectNodes(query))
        RemoveXMLElement(node, documentKind, level);
}

// Takes out the first match only and leaves further ones in place. Without a match nothing changes
// and nothing is logged, so optional elements need no test by the caller.
void CXMLTagFilter_1_2::RemoveFirst(const XmlNode& from, const wchar_t* query,
                                    const wchar_t* documentKind) const {
    if (const XmlNode node = from.SelectSingleNode(query))
        RemoveXMLElement(node, documentKind, LogLevel::Information);
}

void CXMLTagFilter_1_2::Rewrite(std::wstring& xml, const wchar_t* function,
                                const std::function<void(const XmlNode&)>& change,
                                void (CXMLTagFilterBase::*next)(std::wstring&)) {
    // The text changes only once every step is done, so a failing step
    // leaves it as it came.
    try {
        // The edits go through node handles into the tree this document holds, which is why the
        // text taken from it afterwards contains them although the document is const.
        const XmlDocument document = Parse(xml);
        change(document.Node());
        xml = document.Xml();
        (m_next.*next)(xml);
    }
    ZELMAR_CATCH_AND_LOG(function, LogContext())
}

// Queries that start with // search the whole document, so they also reach elements deep inside
// the parameter tree. What sat inside a removed fdt:ChannelInformation is gone before the later
// queries run and gets no records of its own.
void CXMLTagFilter_1_2::FilterParameterDocument(std::wstring& xml) {
    Rewrite(
        xml, L"CXMLTagFilter_1_2::FilterParameterDocument",
        [&](const XmlNode& root) {
            RemoveXMLAttribute(root.SelectSingleNode(L"//FDT"), L"fdt:modifiedInDevice", kParameterDocument,
                               LogLevel::Information);
            FilterDtmDeviceType(root.SelectSingleNode(L"//FDT/fdt:DtmDeviceType"));
            RemoveAll(root, L"//fdt:ChannelInformation", kParameterDocument, LogLevel::Information);
            FilterBusInformation(root);
            RemoveAll(root, L"//fdt:SemanticInformation", kParameterDocument, LogLevel::Information);
            RemoveAll(root, L"(//fdt:LowerRawValue|//fdt:UpperRawValue)", kParameterDocument,
                      LogLevel::Information);
            // Only the string and time children go; the fdt:LowerRange and fdt:UpperRange elements
            // themselves stay, with whatever else they hold.
            RemoveAll(root,
                      L"(//fdt:LowerRange/fdt:StringData|//fdt:LowerRange/fdt:TimeData|"
                      L"//fdt:UpperRange/fdt:StringData|//fdt:UpperRange/fdt:TimeData)",
                      kParameterDocument, LogLevel::Information);
        },
        &CXMLTagFilterBase::FilterParameterDocument);
}

void CXMLTagFilter_1_2::FilterBusInformation(const XmlNode& document) {
    // FDT 1.2 allows one bus information with one address form.
    const XmlNodeList busInformations = document.SelectNodes(L"//DtmDevice/BusInformation");
    // Starts at 1 to keep the first match: of three bus informations under DtmDevice, items 1 and
    // 2 are removed. With none or one the loop does not run.
    for (std::size_t i = 1; i < busInformations.Length(); ++i)
        RemoveXMLElement(busInformations.Item(i), kParameterDocument, LogLevel::Warning);
    // Selected afresh after the surplus ones are gone, and from anywhere in the document, not just
    // below DtmDevice.
    for (const XmlNode& busInformation : document.SelectNodes(L"//BusInformation")) {
        RemoveXMLAttribute(busInformation, L"fdt:busCategory", kParameterDocument, LogLevel::Information);
        RemoveFirst(busInformation, L"fdt:BusRedundancy", kParameterDocument);
        // The three address forms count as one group, so a SlaveAddress and a UserDefinedBus in
        // the same bus information compete and only the first item of the list stays. Dropping a
        // form loses address data, hence the warning level.
        const XmlNodeList forms = busInformation.SelectNodes(L"(SlaveAddress|MasterSlaveBus|UserDefinedBus)");
        for (std::size_t i = 1; i < forms.Length(); ++i)
            RemoveXMLElement(forms.Item(i), kParameterDocument, LogLevel::Warning);
    }
}

void CXMLTagFilter_1_2::FilterInformationDocument(std::wstring& xml) {
    Rewrite(
        xml, L"CXMLTagFilter_1_2::FilterInformationDocument",
        [&](const XmlNode& root) {
            RemoveFirst(root, L"//DtmSchemaPaths", kInformationDocument);
            const XmlNode version = root.SelectSingleNode(L"//FDTVersion");
            RemoveXMLAttribute(version, L"release", kInformationDocument, LogLevel::Information);
            RemoveXMLAttribute(version, L"build", kInformationDocument, LogLevel::Information);
            // FilterDtmDeviceType catches its own failures, so one device type that fails does not
            // keep the following ones from being filtered.
            for (const XmlNode& deviceType : root.SelectNodes(L"//DtmDeviceTypes/fdt:DtmDeviceType"))
                FilterDtmDeviceType(deviceType);
        },
        &CXMLTagFilterBase::FilterInformationDocument);
}

void CXMLTagFilter_1_2::FilterFunctionsDocument(std::wstring& xml) {
    Rewrite(
        xml, L"CXMLTagFilter_1_2::FilterFunctionsDocument",
        [&](const XmlNode& root) {
            RemoveXMLAttribute(root.SelectSingleNode(L"//FDT"), L"defaultFunctionId", kFunctionsDocument,
                               LogLevel::Information);
            for (const XmlNode& functions : root.SelectNodes(L"(//Functions|//StandardFunctions)"))
                RemoveXMLAttribute(functions, L"moduleId", kFunctionsDocument, LogLevel::Information);
            // The containers are converted before their entries. The second call selects again, so
            // it finds the StandardFunction elements in the copies that have replaced the old
            // containers. In the other order, entries would be copied once more after their
            // conversion.
            ConvertStandardFunctions(root, L"//StandardFunctions", L"Functions", false);
            ConvertStandardFunctions(root, L"//StandardFunction", L"Function", true);
            // Runs after the conversion, so it also covers the Function elements just created.
            // Here the kept identifiers are removed from the application id lists; identifiers
            // outside the table stay.
            for (const XmlNode& id :
                 root.SelectNodes(L"//Function/appId:FDTApplicationIds/appId:ApplicationId")) {
                if (IsOneOf(kKeptStandardFunctions,
                            CXMLUtilities::GetAttributeValue(id, L"", L"applicationId", false)))
                    RemoveXMLElement(id, kFunctionsDocument, LogLevel::Warning);
            }
        },
        &CXMLTagFilterBase::FilterFunctionsDocument);
}

// A StandardFunction whose ApplicationId child says "fdtCalibration" and which has
// printableStandardFunction="1" becomes a Function with label="fdtCalibration" and printable="1".
// An element with another identifier keeps its standard name. Cloning and attribute setting are
// not caught here: a throw ends in Rewrite before the text is assigned, so the whole document
// stays as it came.
void CXMLTagFilter_1_2::ConvertStandardFunctions(const XmlNode& document, const wchar_t* query,
                                                 const wchar_t* newName, bool withFlags) {
    static constexpr std::array<std::pair<const wchar_t*, const wchar_t*>, 2> kFlags = {
        {{L"printableStandardFunction", L"printable"}, {L"resizableStandardFunction", L"resizable"}}};
    for (const XmlNode& function : document.SelectNodes(query)) {
        const std::wstring id =
            CXMLUtilities::GetAttributeValue(function, L"./appId:ApplicationId", L"applicationId", false);
        if (!IsOneOf(kKeptStandardFunctions, id))
            continue;
        // The edits are made on a copy under the new name, and the original stays in the tree
        // until the copy is finished.
        const XmlNode copy = CXMLUtilities::CloneNode(function, newName);
        CXMLUtilities::SetAttributeValue(copy, L".", L"label", id);
        RemoveXMLElement(copy.SelectSingleNode(L"./appId:ApplicationId"), kFunctionsDocument,
                         LogLevel::Warning);
        for (const auto& [standardName, plainName] : kFlags) {
            const std::optional<std::wstring> value = copy.GetAttribute(standardName);
            // A flag that is absent stays absent; no default is written under the plain name.
            if (!withFlags || !value)
                continue;
            CXMLUtilities::SetAttributeValue(copy, L".", plainName, *value);
            RemoveXMLAttribute(copy, standardName, kFunctionsDocument, LogLevel::Warning);
        }
        ReplaceXMLElement(function, copy, kFunctionsDocument, LogLevel::Warning);
    }
}

// Has its own catch because it can be called without Rewrite. Inside a document, a failure here
// ends the work on this device type, keeps the changes already made and lets the rest of the
// document be filtered.
void CXMLTagFilter_1_2::FilterDtmDeviceType(const XmlNode& deviceType) {
    if (!deviceType)
        return;
    try {
        RemoveXMLAttribute(deviceType, L"deviceTypeInformationPath", kDeviceTypeElement,
                           LogLevel::Information);
        // The attribute goes only when its word is in the FDT 1.2.1 table: "universal" is removed,
        // while a word not listed there stays.
        if (IsOneOf(kClassificationIds121,
                    CXMLUtilities::GetAttributeValue(deviceType, L"", L"classificationId", false)))
            RemoveXMLAttribute(deviceType, L"classificationId", kDeviceTypeElement, LogLevel::Information);
        RemoveXMLAttribute(deviceType, L"dtmDevTypeID", kDeviceTypeElement, LogLevel::Information);
        RemoveXMLAttribute(deviceType, L"dtmDevTypeIDVersion", kDeviceTypeElement, LogLevel::Information);
        RemoveAll(deviceType, L".//fdt:BusCategories/fdt:BusCategory/fdt:PhysicalLayer", kDeviceTypeElement,
                  LogLevel::Information);
        FilterDeviceIcons(deviceType);
        RemoveFirst(deviceType, L".//fdt:DtmDocuments", kDeviceTypeElement);
        RemoveAll(deviceType, L".//fdt:DeviceBitmap", kDeviceTypeElement, LogLevel::Information);
        RemoveFirst(deviceType, L".//fdt:ClassificationIds", kDeviceTypeElement);
        RemoveFirst(deviceType, L".//fdt:DataSetFormats", kDeviceTypeElement);
        // The union is one query for RemoveFirst, so at most one element goes, be it the group or
        // a single variant.
        RemoveFirst(deviceType, L"(.//fdt:DeviceTypeVariants|.//fdt:DeviceTypeVariant)", kDeviceTypeElement);
    }
    ZELMAR_CATCH_AND_LOG(L"CXMLTagFilter_1_2::FilterDtmDeviceType", LogContext())
}

void CXMLTagFilter_1_2::FilterDeviceIcons(const XmlNode& deviceType) {
    // FDT 1.2 allows one icon and no graphic state: the icon without a state
    // stays, else the first one without its state.
    const XmlNodeList icons = deviceType.SelectNodes(L".//fdt:DeviceIcon");
    if (icons.Length() == 0)
        return;
    // Of three icons where only the third has no state, the third is kept and the first two go.
    // Where all three have one, the first is kept and loses its state. The empty list has already
    // returned, so Item(0) exists.
    const auto stateless = std::find_if(icons.begin(), icons.end(), [](const XmlNode& icon) {
        return !icon.GetAttribute(L"deviceGraphicState").has_value();
    });
    const XmlNode kept = stateless != icons.end() ? *stateless : icons.Item(0);
    if (stateless == icons.end())
        RemoveXMLAttribute(kept, L"deviceGraphicState", kDeviceTypeElement, LogLevel::Information);
    // Compares node handles, so an icon with the same content as the kept one is still removed as
    // long as it is a different node.
    for (const XmlNode& icon : icons)
        if (!(icon == kept))
            RemoveXMLElement(icon, kDeviceTypeElement, LogLevel::Information);
}
