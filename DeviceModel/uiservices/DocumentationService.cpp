/*
 * Produces the documentation XML of a function for printing. Registered user documentation comes
 * first; otherwise the function's model is used, and it is walked through the user interface
 * layout if it was added with a parameter set, or section by section if not. The layout walk can
 * first read values from the device, and it flags those of an online set that are not the device's
 * current ones. Both walks end in InsertDocumentVariable, which writes one parameter with its unit
 * and ranges. A failure while building is logged and signalled, and the result is then empty.
 */
#include "DeviceModel/uiservices/DocumentationService.h"

#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/parameters/PossibleEnumValue.h"
#include "DeviceModel/parameters/UnsignedValue.h"
#include "DeviceModel/uidescription/ParameterDescriptionBuilder.h"
#include "DeviceModel/uiservices/IUIService.h"
#include "DeviceModel/uiservices/ViewBuilder.h"
#include "framework/dtmdata/DeviceType.h"
#include "framework/dtmdata/Documentation.h"
#include "framework/dtmdata/FunctionManager.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/system/SafeFormat.h"
#include "ui/text/Conversions.h"

#include <cwchar>
#include <stdexcept>

namespace {

constexpr const wchar_t* kVariableFailed =
    L"CDocumentationService::InsertDocumentVariable - failed to create <DocumentVariable> for Parameter";

// The width follows the type, two hex digits for each byte, and null tells the caller that the
// type is not a bit field.
const wchar_t* BitFormat(std::int32_t valueType) {
    switch (valueType) {
    case EBitEnum8:
        return L"0x%02X";
    case EBitEnum16:
        return L"0x%04X";
    case EBitEnum24:
        return L"0x%06X";
    case EBitEnum32:
        return L"0x%08X";
    default:
        return nullptr;
    }
}

bool IsNumericType(std::int32_t valueType) {
    // Relies on the order of the enumerators: a type placed between EUInt8 and EInt64 counts as
    // numeric and gets its ranges printed.
    return (valueType >= EUInt8 && valueType <= EInt64) || valueType == EFloat || valueType == EDouble;
}

bool IsUnbounded(const CNumericRange& range) {
    // Both ends must be open. A range with only one limit is not unbounded and is still printed.
    return range.GetMinimum() == -CNumericRange::kNoBound && range.GetMaximum() == CNumericRange::kNoBound;
}

std::wstring DisplayOf(CPrimitiveParameter& parameter) {
    const std::int32_t valueType = parameter.GetValueType();
    if (valueType >= EEnum8 && valueType <= EEnum32) {
        // The cast to a reference throws if the object is not an enumeration.
        // InsertDocumentVariable catches that, so only this parameter is left out.
        auto& enumeration = dynamic_cast<CEnumParameter&>(parameter);
        const std::wstring label = enumeration.GetValueLabel();
        // A code the description does not name is printed with its number, as it is shown.
        if (label == CPossibleEnumValue::kUnknownValue)
            return UnknownValueText(UnsignedValue::Read(*parameter.GetValueWrapper()));
        return GetLanguageText(label);
    }
    // The engineering value is read as decimal text and printed in hex: "10" in an EBitEnum16
    // becomes 0x000A.
    if (const wchar_t* format = BitFormat(valueType))
        return SafeFormat(format, CConversions::to_uint(parameter.GetEngineeringValue().c_str(), 10));
    return CParameterDescriptionBuilder::DisplayText(parameter);
}

} // namespace

// The reason goes on a line of its own after the translated sentence and is inserted as it is, so
// callers pass it ready for display.
std::wstring IDocumentationService::MissingOnlineValuesText(const std::wstring& reason) {
    return GetLanguageText(L"ERROR_UPLOAD_PRINT") + L"\r\n" + reason;
}

// Missing services are not refused here. They show up on use: as an exception where the work
// cannot go on, or as a silent skip where only a log entry or a signal is lost.
CDocumentationService::CDocumentationService(ICommonServices* commonServices, IParameters* parameterSets,
                                             CDeviceType* deviceType, CFunctionManager* functionManager,
                                             ICommunication* communication, IDTMNotification* dtm,
                                             const CUserInfo* user, std::function<bool()> isCommunicating)
    : m_functionManager(functionManager), m_commonServices(commonServices), m_dtm(dtm), m_user(user),
      m_isCommunicating(std::move(isCommunicating)), m_deviceType(deviceType), m_parameterSets(parameterSets),
      m_communication(communication) {}

CDocumentationService::~CDocumentationService() = default;

void CDocumentationService::LogError(const std::wstring& message, const std::wstring& detail) const {
    if (m_commonServices && m_commonServices->GetLogger())
        m_commonServices->GetLogger()->Log(LogLevel::Error, message, detail);
}

CDMDocumentation* CDocumentationService::FindModel(std::int32_t functionId) {
    const auto found = m_models.find(functionId);
    return found == m_models.end() ? nullptr : found->second.get();
}

void CDocumentationService::RequestPrinting(std::int32_t functionId) {
    try {
        if (!m_functionManager)
            throw std::runtime_error("no function manager");
        // Only an exception from this check holds the print signal back. It ends in the handlers
        // below, so the caller of RequestPrinting sees nothing but the log.
        m_functionManager->CheckFunctionAvailable(functionId, true);
        if (m_dtm)
            m_dtm->SignalPrint(functionId, true);
    } catch (const CBaseException& error) {
        LogError(L"Error requesting printing.", error.GetText());
    } catch (...) {
        LogError(L"Error requesting printing.", L"");
    }
}

bool CDocumentationService::RegisterUserDocumentation(std::int32_t functionId,
                                                      const std::wstring& documentation) {
    try {
        // The first registration stays. A second one for the same function answers false, and so
        // does a failure while storing; only the latter is logged.
        return m_userDocumentations.emplace(functionId, documentation).second;
    } catch (...) {
        LogError(L"Error registering function documentation.", L"");
    }
    return false;
}

bool CDocumentationService::RemoveUserDocumentation(std::int32_t functionId) {
    return m_userDocumentations.erase(functionId) != 0;
}

bool CDocumentationService::AddDocumentation(std::int32_t functionId, const std::wstring& title,
                                             const std::wstring& generalSectionName) {
    // Only models are checked for duplicates. A function with user documentation can also get a
    // model, but GetDocumentation prefers the user's text while it is registered.
    if (m_models.count(functionId) != 0)
        return false;
    m_models.emplace(functionId, std::make_unique<CDMDocumentation>(title, generalSectionName));
    return true;
}

bool CDocumentationService::AddDocumentation(std::int32_t functionId, std::int32_t parameterSetId,
                                             const std::wstring& title,
                                             const std::wstring& generalSectionName) {
    // The model must be accepted before the parameter set is noted. Otherwise a refused duplicate
    // would turn an existing section model into a layout model.
    if (!AddDocumentation(functionId, title, generalSectionName))
        return false;
    m_layoutDataSets[functionId] = parameterSetId;
    return true;
}

bool CDocumentationService::AddSection(std::int32_t sectionId, const std::wstring& title,
                                       std::int32_t functionId) {
    CDMDocumentation* model = FindModel(functionId);
    return model && model->AddSection(sectionId, title);
}

bool CDocumentationService::RemoveSection(std::int32_t sectionId, std::int32_t functionId) {
    CDMDocumentation* model = FindModel(functionId);
    return model && model->RemoveSection(sectionId);
}

bool CDocumentationService::AddDocumentParameter(std::int32_t parameterId, std::int32_t functionId,
                                                 std::int32_t sectionId) {
    CDMDocumentation* model = FindModel(functionId);
    if (!model)
        return false;
    if (CDocumentSection* section = model->FindSection(sectionId))
        section->parameterIds.push_back(parameterId);
    return true;
}

bool CDocumentationService::RemoveDocumentParameter(std::int32_t parameterId, std::int32_t functionId,
                                                    std::int32_t sectionId) {
    CDMDocumentation* model = FindModel(functionId);
    CDocumentSection* section = model ? model->FindSection(sectionId) : nullptr;
    if (!section)
        return false;
    // Since a section may list an id more than once, all of its entries go: removing 5 from 5, 7,
    // 5 leaves 7. The answer is true even if the id was not listed.
    std::erase(section->parameterIds, parameterId);
    return true;
}

void CDocumentationService::SetGeneralSectionTitle(const std::wstring& title, std::int32_t functionId) {
    CDMDocumentation* model = FindModel(functionId);
    // Section 0 exists from the start but can be removed like the others, so it is looked up and
    // checked here too.
    if (CDocumentSection* section = model ? model->FindSection(0) : nullptr)
        section->title = title;
}

// The id is read as a decimal number from the func:functionId attribute. Exceptions from parsing
// are left to the caller.
std::int32_t CDocumentationService::GetFunctionIdFromCall(const std::wstring& functionCall) {
    const XmlDocument document = GetXMLLoader().LoadFromString(functionCall, true, GetNullNamespaceManager());
    const std::wstring id =
        CXMLUtilities::GetAttributeValue(document.Node(), L"//FDTFunctionCall", L"func:functionId", true);
    return CConversions::to_long(id.c_str(), 10);
}

std::wstring CDocumentationService::GetDocumentation(const std::wstring& functionCall, bool online) {
    std::int32_t functionId = 0;
    try {
        functionId = GetFunctionIdFromCall(functionCall);
    } catch (...) {
        // An unreadable call gives an empty string without a log entry or signal, the same answer
        // as for a function without documentation.
        return L"";
    }
    return GetDocumentation(functionId, online);
}

std::wstring CDocumentationService::GetDocumentation(std::int32_t functionId, bool online) {
    std::wstring result;
    try {
        const auto user = m_userDocumentations.find(functionId);
        if (user != m_userDocumentations.end()) {
            result = user->second;
            // Validation only adds a log entry; the registered text is returned unchanged either
            // way.
            if (!GetXMLLoader().IsValid(L"CDocumentationService::GetDocumentation", result, true))
                LogError(L"Failed to validate user documentation XML", L"");
            return result;
        }
        CDMDocumentation* model = FindModel(functionId);
        // A function nobody documented is not an error: the result is empty and the user gets no
        // message, unlike a failure below.
        if (!model)
            return result;
        if (!m_deviceType)
            throw std::runtime_error("no device type");
        const std::wstring name = m_deviceType->GetVerInfo_Name();
        const std::wstring version = m_deviceType->GetVerInfo_Version();
        // An untitled model is named after the device: name "Alpha" and version "1.2" give "Alpha
        // 1.2".
        const std::wstring title = model->GetTitle().empty() ? name + L" " + version : model->GetTitle();
        CDocumentation documentation;
        documentation.Initialize(title, name, m_deviceType->GetVerInfo_Vendor(), version,
                                 m_deviceType->GetVerInfo_Date(false), L"");
        // An entry in this map, made only by the overload of AddDocumentation that takes a
        // parameter set, decides which walk is used.
        if (m_layoutDataSets.count(functionId) != 0)
            WalkLayout(documentation, functionId, online);
        else
            WalkSections(documentation, *model);
        // The result is set only after the whole walk, so a failure halfway gives an empty string
        // and not a partial document.
        result = documentation.GetXML();
    } catch (...) {
        LogCurrentException(ZELMAR_HERE());
        if (m_dtm)
            m_dtm->SignalError(GetLanguageText(L"DOCUMENTATION_SERVICE_CONSTRUCTING_ERROR"));
    }
    return result;
}

void CDocumentationService::WalkLayout(CDocumentation& documentation, std::int32_t functionId, bool online) {
    const std::int32_t parameterSetId = m_layoutDataSets.at(functionId);
    // Sets 0 and 2 are treated as online. For set 1 nothing is read or flagged, whatever the
    // caller asks. For set 0 with online false nothing is read either, but marking is on and the
    // connection is 0, so every value printed is flagged.
    const bool onlineSet = parameterSetId == 0 || parameterSetId == 2;
    OnlinePrint onlinePrint;
    onlinePrint.parameterSetId = parameterSetId;
    onlinePrint.reading = online && onlineSet;
    onlinePrint.marking = onlineSet;
    // Without a confirmed device no value of the online set is the device's.
    onlinePrint.connection = online && m_communication ? m_communication->CurrentConnection() : 0;
    // The user interface service is not among the constructor's arguments, so it has to be set
    // before a layout is printed. The exception reaches the user through GetDocumentation's error
    // signal.
    if (!m_parameterSets || !m_uiService || !m_functionManager)
        throw std::runtime_error("documentation service not wired");
    IVirtualMemory* dataSet = m_parameterSets->GetMemory(static_cast<std::uint32_t>(parameterSetId));
    if (!dataSet)
        throw std::runtime_error("no data set");
    // The function call is built only to look up the ProgID, which both layout requests need.
    const std::wstring progId =
        m_functionManager->FindActiveXProgId(m_functionManager->CreateFunctionCall(functionId, false, 0, 0));
    const std::wstring layout = m_uiService->GetLayoutDescription(m_user, progId, parameterSetId);
    const XmlDocument document = GetXMLLoader().LoadFromString(layout, false, GetNullNamespaceManager());
    // Selects only the top entries. DocumentEntry goes down to the nested ones itself, so none is
    // printed twice.
    for (const XmlNode& entry : document.SelectNodes(L"//NavigationArea/Entry"))
        DocumentEntry(documentation, entry, progId, parameterSetId, *dataSet, onlinePrint);
}

void CDocumentationService::DocumentEntry(CDocumentation& documentation, const XmlNode& entry,
                                          const std::wstring& progId, std::int32_t parameterSetId,
                                          IVirtualMemory& dataSet, OnlinePrint& onlinePrint) {
    const std::wstring label = entry.GetAttribute(L"label").value_or(L"");
    const std::wstring viewId = entry.GetAttribute(L"assignedApplicationViewId").value_or(L"0");
    // Opens a list that the last line closes again. An exception in between leaves it open, but
    // GetDocumentation then discards the whole document.
    documentation.PushVariableList(label);
    // A view id that does not start with a number gives menu 0, as does a missing one.
    const auto menuId = static_cast<std::int32_t>(std::wcstoul(viewId.c_str(), nullptr, 10));
    const std::wstring menuLayout =
        m_uiService->GetMenuLayoutDescription(m_user, progId, parameterSetId, menuId);
    const XmlDocument menuDocument =
        GetXMLLoader().LoadFromString(menuLayout, false, GetNullNamespaceManager());
    std::vector<std::uint32_t> ids;
    for (const XmlNode& view : menuDocument.SelectNodes(L"//ApplicationArea/GenericView")) {
        // Ids are compared as text, so "07" does not match "7". Only the first matching view is
        // used, because the loop ends after it.
        if (view.GetAttribute(L"viewId") != viewId)
            continue;
        // Collects the tags at any depth below the view. An id that appears twice is kept twice
        // and printed twice.
        for (const XmlNode& tag : view.SelectNodes(L".//@tag")) {
            try {
                ids.push_back(CViewBuilder::ParseTag(tag.Text()));
            } catch (...) {
                // A method button documents nothing.
            }
        }
        break;
    }
    // Reading happens before anything of this entry is printed. The state is shared by all
    // entries, so after one failed upload the rest of the print makes no further attempt and the
    // user gets one message. While there is no communication the step is skipped, but reading
    // stays on for later entries.
    if (onlinePrint.reading && m_isCommunicating && m_isCommunicating())
        onlinePrint.reading = UploadParametersForOnlinePrinting(ids, dataSet, onlinePrint);
    for (std::uint32_t id : ids) {
        const auto parameterId = static_cast<std::int32_t>(id);
        // Asked for each value just before it is printed, after all reads of this entry, so a
        // value that a later reply made unknown is flagged.
        const bool notTheDevices = onlinePrint.marking && !IsDevicesValue(onlinePrint, parameterId);
        InsertDocumentVariable(documentation, dataSet, parameterId, notTheDevices ? kNotTheDevicesValue : 0);
    }
    // Called while this entry's list is still open, which nests the child lists in it. The
    // children share the record of reads, so a parameter shown in several entries is not read anew
    // for each.
    for (const XmlNode& child : entry.SelectNodes(L"./Entry"))
        DocumentEntry(documentation, child, progId, parameterSetId, dataSet, onlinePrint);
    documentation.PopVariableList();
}

void CDocumentationService::WalkSections(CDocumentation& documentation, CDMDocumentation& model) {
    // Section models take their values from set 1 and pass no status flag. Without that set the
    // document keeps only its header data.
    IVirtualMemory* dataSet = m_parameterSets ? m_parameterSets->GetMemory(1) : nullptr;
    if (!dataSet)
        return;
    // Several sections each get a list of their own. A model with a single section is printed flat
    // by the code further down.
    if (model.GetOrder().size() > 1) {
        for (std::int32_t sectionId : model.GetOrder()) {
            const CDocumentSection* section = model.FindSection(sectionId);
            if (!section)
                continue;
            // Section 0 may have no title, and its list would then have an empty heading, so a
            // fixed name is used.
            const bool general = section->id == 0 && section->title.empty();
            documentation.PushVariableList(general ? std::wstring(L"General") : section->title);
            for (std::int32_t id : section->parameterIds)
                InsertDocumentVariable(documentation, *dataSet, id);
            documentation.PopVariableList();
        }
        return;
    }
    const CDocumentSection* general = model.FindSection(0);
    if (!general)
        return;
    // With no list to carry it, the title of the general section becomes the name of the
    // DocumentVariables element. An empty title leaves that name alone.
    if (!general->title.empty()) {
        if (const auto document = documentation.GetDocument())
            CXMLUtilities::SetAttributeValue(document->Node(), L"/FDT/DocumentVariables", L"fdt:name",
                                             general->title);
    }
    for (std::int32_t id : general->parameterIds)
        InsertDocumentVariable(documentation, *dataSet, id);
}

// Writes one parameter, or nothing if it is unknown, invisible or not primitive. Exceptions stay
// inside, so one bad parameter does not cost the whole document. If the failure comes after the
// variable was added, the variable stays, without the unit or ranges still to come.
void CDocumentationService::InsertDocumentVariable(CDocumentation& documentation, IVirtualMemory& dataSet,
                                                   std::int32_t parameterId, std::int32_t statusFlag) {
    try {
        if (!dataSet.HasParameter(parameterId))
            return;
        CParameterBase* parameter = dataSet.GetParameter(parameterId);
        if (!parameter || parameter->GetKind() != EPrimitive)
            return;
        CPrimitiveParameter* primitive = parameter->AsPrimitive();
        if (!primitive || !primitive->IsVisible())
            return;
        // The variable must be added first: AddUnit and AddRange are not told which variable they
        // belong to.
        documentation.AddDocumentVariable(GetLanguageText(parameter->GetLabel()), DisplayOf(*primitive),
                                          statusFlag);
        const std::wstring unit = primitive->GetUnit();
        if (!unit.empty())
            documentation.AddUnit(unit);
        auto* numeric = dynamic_cast<CNumericParameter*>(primitive);
        // The class alone does not decide: the value type must be numeric too, and a default range
        // is not printed.
        if (!numeric || !IsNumericType(primitive->GetValueType()) || numeric->HasDefaultRange())
            return;
        // Each range with its own limits.
        for (const CNumericRange* range = numeric->GetRanges(); range; range = range->GetNext())
            if (!IsUnbounded(*range))
                documentation.AddRange(numeric->GetRangeMinimumText(range),
                                       numeric->GetRangeMaximumText(range));
    } catch (...) {
        LogError(kVariableFailed, L"");
    }
}

// Without a connection the answer is false before the ledger is asked. An answer from an earlier
// connection does not count, because the ledger is asked for this one.
bool CDocumentationService::IsDevicesValue(const OnlinePrint& onlinePrint, std::int32_t parameterId) const {
    // The device's answer on this connection, and one the descriptions show
    // as the device's value now (not too old).
    return onlinePrint.connection != 0 && m_parameterSets &&
           m_parameterSets->GetOnlineValueLedger().IsDevicesAnswer(parameterId, onlinePrint.connection) &&
           m_uiService && m_uiService->ShowsDevicesValue(onlinePrint.parameterSetId, parameterId);
}

// Brings the listed values up to date before they are printed. The answer becomes the new reading
// state of the print, so false stops all further reads.
bool CDocumentationService::UploadParametersForOnlinePrinting(const std::vector<std::uint32_t>& ids,
                                                              IVirtualMemory& dataSet,
                                                              OnlinePrint& onlinePrint) {
    // Both variables live outside the try block because the failure path at the end needs them:
    // the read's own message first, the stored exception only if there is none.
    CBaseException failure;
    // The failed read's own message (the value and why) goes into the printout's one message.
    std::vector<std::wstring> readFailures;
    const auto readAll = [&] {
        // A value the device answered on this connection and nobody changed
        // since is read no more; any other once a print, and once more when
        // a later reply made what its read told unknown (another master's
        // unit): no number is printed under a unit it was not told in while
        // a read can tell it.
        for (const bool again : {false, true})
            for (std::uint32_t id : ids) {
                const auto parameterId = static_cast<std::int32_t>(id);
                if (!dataSet.HasParameter(parameterId) || IsDevicesValue(onlinePrint, parameterId))
                    continue;
                const auto read = onlinePrint.reads.find(parameterId);
                const bool first = read == onlinePrint.reads.end();
                // Suppose 5 is read and is the device's, then the reply for 9 changes the unit of
                // 5. The second pass finds 5 recorded as TheDevices but no longer valid, reads it
                // once more and records Again, which rules out a third read. A value recorded as
                // NotTheDevices is not repeated. An id skipped in the first pass and made unknown
                // later gets its first read in the second.
                if (!first && (!again || read->second != Read::TheDevices))
                    continue;
                // Reached only when a value needs reading, so a view without known parameters does
                // not fail for want of a communication service.
                if (!m_communication)
                    throw std::runtime_error("no communication service");
                m_communication->ReadParameter(parameterId);
                // Recorded only after the read returned. If the read throws, the id stays
                // unrecorded and the remaining ids are not read.
                onlinePrint.reads[parameterId] = !first ? Read::Again
                                                 : IsDevicesValue(onlinePrint, parameterId)
                                                     ? Read::TheDevices
                                                     : Read::NotTheDevices;
            }
    };
    try {
        // Runs the reads while their failure messages are gathered in the list, so that this
        // method decides when and how the user hears of them.
        if (m_communication)
            m_communication->HoldingFailureMessages(readFailures, readAll);
        else
            readAll();
        // Every value was read: a failure on the way (a more-status read) is told as it stands.
        if (m_dtm)
            for (const std::wstring& message : readFailures)
                m_dtm->SignalError(message);
        return true;
    }
    ZELMAR_CATCH_AND_STORE(L"CDocumentationService::UploadParametersForOnlinePrinting", failure)
    LogError(failure.GetText(), failure.GetDetails());
    // The values not read are printed as not the device's; the frame hears
    // why, as the read decided it, once.
    if (m_dtm) {
        // The cause taken from the exception is used only when no read left a message of its own.
        // Of several messages only the first is shown, so the user gets a single signal.
        const Failure why = FailureOf(failure);
        m_dtm->SignalError(MissingOnlineValuesText(readFailures.empty() ? TextOf(why.cause, why.reason)
                                                                        : readFailures.front()));
    }
    // The print goes on after this, and values that could not be read are flagged as not the
    // device's.
    return false;
}
