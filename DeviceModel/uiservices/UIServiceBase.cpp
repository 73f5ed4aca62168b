/*
 * Answers the requests a user interface makes about parameters: view data, parameter descriptions,
 * edited values and edit actions. One description builder and one view builder serve all parameter
 * sets, so a request first points the builder at its data set and then asks it, with m_requestLock
 * held across both steps. These requests take m_requestLock first and the values lock second, and
 * that order must stay the same everywhere to avoid a deadlock. Setting a value and running edit
 * actions work on the parameters directly, without the builders. When a builder is absent,
 * requests log an error and return an empty document or false.
 */
#include "DeviceModel/uiservices/UIServiceBase.h"

#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/uidescription/ParameterDescriptionBuilder.h"
#include "DeviceModel/uiservices/ViewBuilder.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/system/SafeFormat.h"
#include "ui/text/Conversions.h"

#include <stdexcept>

namespace {

constexpr const wchar_t* kEmptyControlData = L"<ControlData />";
constexpr const wchar_t* kNoViewBuilder =
    L"Error in CUIServiceBase::GetViewData - there is no view builder available";
constexpr const wchar_t* kNoDescriptionBuilder =
    L"Error in CUIServiceBase::GetParameterDescription - there is no parameter description builder available";
constexpr const wchar_t* kNoCustomBuilder =
    L"Error in CUIServiceBase::GetParameterDescription - there is no custom parameter description builder "
    L"available";
constexpr const wchar_t* kNullKind =
    L"Error in CUIServiceBase::GetParameterDescription - the pointer for ParameterType is NULL";
// The record's wording is kept as the log readers know it.
constexpr const wchar_t* kSetValueFailed =
    L"Error in CUIServiceBase::SetEngineeringValue - there is no parameter description builder available";
constexpr std::int32_t kStructuredKind = CParameterDescriptionBuilder::kStructured;

} // namespace

// Without parameter sets no builders are created, and the object still answers with its fallback
// results. Both builders start on the current data set; later requests replace it.
CUIServiceBase::CUIServiceBase(IParameters* parameterSets, ICommunication* communication,
                               ICommonServices* commonServices, IDocumentationService* documentation,
                               IDTMNotification* dtm, IOperations* operations)
    : m_parameterSets(parameterSets), m_communication(communication), m_commonServices(commonServices),
      m_documentation(documentation), m_dtm(dtm), m_operations(operations) {
    if (!m_parameterSets)
        return;
    IVirtualMemory* current = m_parameterSets->GetCurrentMemory();
    m_descriptionBuilder =
        std::make_unique<CParameterDescriptionBuilder>(current, &m_parameterSets->GetOnlineValueLedger());
    // The view builder is given a raw pointer to the description builder, so that one has to exist
    // first. Ownership stays with this class.
    m_viewBuilder = std::make_unique<CViewBuilder>(m_descriptionBuilder.get(), m_operations, current);
}

CUIServiceBase::~CUIServiceBase() {
    DestroyBuilders();
}

// Takes the lock so that no request is using a builder while it is destroyed. Derived classes may
// call it early; a second call from the destructor finds null pointers and does nothing.
void CUIServiceBase::DestroyBuilders() {
    CriticalSectionGuard lock(m_requestLock);
    m_descriptionBuilder.reset();
    m_viewBuilder.reset();
}

// Throws when there are no parameter sets, so callers that must not fail need their own handler.
// The cast turns a negative id into a large unsigned one: -1 becomes 4294967295.
IVirtualMemory* CUIServiceBase::DataSetOf(std::int32_t parameterSetId) {
    if (!m_parameterSets)
        throw std::runtime_error("no parameter sets");
    return m_parameterSets->GetMemory(static_cast<std::uint32_t>(parameterSetId));
}

// Null when there are no parameter sets.
CRITICAL_SECTION* CUIServiceBase::ValuesLock() const {
    return m_parameterSets ? m_parameterSets->GetCriticalSection() : nullptr;
}

// Drops the message silently when there are no common services or no logger, so it can be called
// from any error path.
void CUIServiceBase::LogError(const std::wstring& message, const std::wstring& detail) const {
    if (m_commonServices && m_commonServices->GetLogger())
        m_commonServices->GetLogger()->Log(LogLevel::Error, message, detail);
}

// The values lock is held until the text is complete, so all controls of the list are read under
// one lock.
std::wstring CUIServiceBase::GetViewData(std::int32_t parameterSetId, const std::wstring& controlList) {
    CriticalSectionGuard lock(m_requestLock);
    CAutoLock values(ValuesLock());
    if (!m_viewBuilder) {
        LogError(kNoViewBuilder, L"");
        return CViewBuilder::kEmptyViewData;
    }
    m_viewBuilder->SetDataSet(DataSetOf(parameterSetId));
    return m_viewBuilder->GetViewData(controlList);
}

bool CUIServiceBase::HasPreEditAction(std::int32_t parameterSetId, const std::wstring& controlList) {
    CriticalSectionGuard lock(m_requestLock);
    CAutoLock values(ValuesLock());
    if (!m_viewBuilder) {
        LogError(kNoViewBuilder, L"");
        return false;
    }
    m_viewBuilder->SetDataSet(DataSetOf(parameterSetId));
    return m_viewBuilder->HasPreEditAction(controlList);
}

// Builds the view from a menu's layout instead of a control list; viewId serves as the menu id for
// the layout and as the view id inside it.
std::wstring CUIServiceBase::GetViewData(const CUserInfo* user, const std::wstring& progId,
                                         std::int32_t parameterSetId, std::int32_t viewId) {
    CriticalSectionGuard lock(m_requestLock);
    CAutoLock values(ValuesLock());
    if (!m_viewBuilder) {
        LogError(kNoViewBuilder, L"");
        return CViewBuilder::kEmptyViewData;
    }
    // Virtual call made with both locks held: an override may take m_requestLock again, since a
    // critical section is recursive for its thread, but must not wait for another thread that
    // needs either lock.
    const std::wstring layout = GetMenuLayoutDescription(user, progId, parameterSetId, viewId);
    m_viewBuilder->SetDataSet(DataSetOf(parameterSetId));
    return m_viewBuilder->GetViewData(layout, viewId);
}

bool CUIServiceBase::ShowsDevicesValue(std::int32_t parameterSetId, std::int32_t parameterId) {
    CriticalSectionGuard lock(m_requestLock);
    CAutoLock values(ValuesLock());
    if (!m_descriptionBuilder) {
        LogError(kNoDescriptionBuilder, L"");
        return false;
    }
    m_descriptionBuilder->SetDataSet(DataSetOf(parameterSetId));
    return m_descriptionBuilder->ShowsDevicesValue(parameterId);
}

std::wstring CUIServiceBase::GetParameterDescription(std::int32_t parameterSetId, std::int32_t parameterId) {
    CriticalSectionGuard lock(m_requestLock);
    CAutoLock values(ValuesLock());
    if (!m_descriptionBuilder) {
        LogError(kNoDescriptionBuilder, L"");
        return kEmptyControlData;
    }
    m_descriptionBuilder->SetDataSet(DataSetOf(parameterSetId));
    return m_descriptionBuilder->GetParameterDescription(static_cast<std::uint32_t>(parameterId), true);
}

// Also reports the kind of the parameter, which only a builder implementing the custom interface
// can supply. For other builders kind is set to the structured kind and the empty document is
// returned. With a null kind nothing is written.
std::wstring CUIServiceBase::GetParameterDescription(std::int32_t parameterSetId, std::int32_t parameterId,
                                                     std::int32_t* kind) {
    CriticalSectionGuard lock(m_requestLock);
    CAutoLock values(ValuesLock());
    if (!kind) {
        LogError(kNullKind, L"");
        return kEmptyControlData;
    }
    if (!m_descriptionBuilder)
        LogError(kNoDescriptionBuilder, L"");
    // The cast of a null pointer yields null, so an absent builder also ends in the branch below
    // and leaves two log records.
    auto* custom = dynamic_cast<ICustomParameterDescriptionBuilder*>(m_descriptionBuilder.get());
    if (!custom) {
        LogError(kNoCustomBuilder, L"");
        *kind = kStructuredKind;
        return kEmptyControlData;
    }
    custom->SetDataSet(DataSetOf(parameterSetId));
    return custom->GetParameterDescriptionAndKind(static_cast<std::uint32_t>(parameterId), *kind);
}

// Returns an empty string on success and otherwise a text for the user; exceptions raised in the
// block are turned into such a text. No builder is involved, so only the values lock is taken.
std::wstring CUIServiceBase::SetEngineeringValue(std::int32_t parameterSetId, std::int32_t parameterId,
                                                 const std::wstring& value) {
    std::wstring errorText;
    try {
        if (!m_parameterSets)
            throw std::runtime_error("no parameter sets");
        CAutoLock lock(m_parameterSets->GetCriticalSection());
        IVirtualMemory* dataSet = DataSetOf(parameterSetId);
        // Asking HasParameter first turns an unknown id into a null pointer, which gets its own
        // message and a log record with the id.
        CParameterBase* parameter =
            dataSet->HasParameter(parameterId) ? dataSet->GetParameter(parameterId) : nullptr;
        if (!parameter) {
            errorText = GetLanguageText(L"UISERVICE_NONEXISTENT_PARAM");
            LogError(errorText, SafeFormat(L"ParameterID: %d", parameterId));
            return errorText;
        }
        // An entry is no change of the data set yet: the audit trail records
        // what an apply stored, or what the device took of a write.
        if (parameter->SetFromEngineeringValue(value, errorText)) {
            // Success is decided by the return value alone, so text left behind by a successful
            // call must not reach the caller as an error. A failure without text gets a general
            // message, because an empty result would read as success.
            errorText.clear();
        } else if (errorText.empty()) {
            errorText = GetLanguageText(L"UISERVICE_UNKNOWN_FAIL");
        }
    } catch (const std::invalid_argument&) {
        // Must stay ahead of the general handler, which would otherwise take this case too. The
        // missing-parameter-sets error is a runtime_error and so ends in the general handler.
        errorText = GetLanguageText(L"UISERVICE_NONEXISTENT_VIEW");
        LogError(kSetValueFailed, errorText);
    } catch (...) {
        errorText = GetLanguageText(L"UISERVICE_UNKNOWN_ERROR");
        LogError(kSetValueFailed, errorText);
    }
    return errorText;
}

// Takes ownership of the new builder and hands the view builder a raw pointer to it. Passing null
// removes the description builder. Without a view builder the new one is not kept and is destroyed
// on return.
void CUIServiceBase::SetParameterDescriptionBuilder(std::unique_ptr<IParameterDescriptionBuilder> builder) {
    CriticalSectionGuard lock(m_requestLock);
    // The view builder's pointer is stale from here until it is replaced below; the request lock
    // keeps requests out in between.
    m_descriptionBuilder.reset();
    if (m_viewBuilder)
        m_descriptionBuilder = std::move(builder);
    if (m_viewBuilder && m_descriptionBuilder)
        m_viewBuilder->SetParameterDescriptionBuilder(m_descriptionBuilder.get());
    else if (m_viewBuilder)
        m_viewBuilder->SetParameterDescriptionBuilder(nullptr);
}

void CUIServiceBase::ExecutePreEditActions(std::int32_t parameterSetId, const std::wstring& layout,
                                           std::int32_t viewId) {
    try {
        const XmlDocument document = GetXMLLoader().LoadFromString(layout, false, GetNullNamespaceManager());
        // The view id is written as unsigned, so -1 would be searched as 4294967295. If no view
        // matches, nothing is run.
        const XmlNode view =
            document.SelectSingleNode(L"//UILayoutDescription/ApplicationArea/GenericView[@viewId='" +
                                      std::to_wstring(static_cast<std::uint32_t>(viewId)) + L"']");
        if (view)
            RunPreEditActions(parameterSetId, view.SelectNodes(L".//@tag"));
    }
    ZELMAR_CATCH_AND_LOG(L"CUIServiceBase::ExecutePreEditActions", L"Error in ExecutePreEditActions()")
}

// Same as above for a plain control list, where tags are taken only from Control elements directly
// below ListOfControls.
void CUIServiceBase::ExecutePreEditActions(std::int32_t parameterSetId, const std::wstring& controlList) {
    try {
        const XmlDocument document =
            GetXMLLoader().LoadFromString(controlList, true, GetNullNamespaceManager());
        RunPreEditActions(parameterSetId, document.SelectNodes(L"/ListOfControls/Control/@tag"));
    }
    ZELMAR_CATCH_AND_LOG(L"CUIServiceBase::ExecutePreEditActions", L"Error in ExecutePreEditActions()")
}

void CUIServiceBase::RunPreEditActions(std::int32_t parameterSetId, const XmlNodeList& tags) {
    for (const XmlNode& tag : tags) {
        // Inside the loop on purpose: an exception skips one tag, not the rest. A parameter set
        // that cannot be found therefore passes silently, once per tag.
        try {
            const std::int32_t id = CConversions::to_long(tag.Text().c_str(), 10);
            IVirtualMemory* dataSet = DataSetOf(parameterSetId);
            CParameterBase* parameter = dataSet->HasParameter(id) ? dataSet->GetParameter(id) : nullptr;
            // Parameters that are not primitive have no such action here and are skipped.
            if (CPrimitiveParameter* primitive = parameter ? parameter->AsPrimitive() : nullptr)
                primitive->ExecutePreEditAction();
        } catch (...) {
            // A method button or an unknown id: the other controls still get their actions.
        }
    }
}

// Ignores unknown ids and parameters that are not primitive. Unlike the pre-edit path it catches
// nothing, so a bad parameter set or a failing action reaches the caller.
void CUIServiceBase::ExecutePostEditAction(std::int32_t parameterSetId, std::int32_t parameterId) {
    IVirtualMemory* dataSet = DataSetOf(parameterSetId);
    CParameterBase* parameter =
        dataSet->HasParameter(parameterId) ? dataSet->GetParameter(parameterId) : nullptr;
    if (CPrimitiveParameter* primitive = parameter ? parameter->AsPrimitive() : nullptr)
        primitive->ExecutePostEditAction();
}

// Passed to the current description builder only and not remembered here, so without a builder the
// call has no effect.
void CUIServiceBase::SetMaxValueAge(std::int32_t seconds) {
    CriticalSectionGuard lock(m_requestLock);
    if (m_descriptionBuilder)
        m_descriptionBuilder->SetMaxValueAge(seconds);
}
