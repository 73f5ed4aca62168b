/*
 * Starts up the device model and takes it down again. SetBundle comes first, then Initialize runs
 * the creation steps in an order where each step can use the pointers stored by earlier ones.
 * Adopt stores each service in its member and records a matching deletion, which the destructor
 * replays backwards. Once the services exist, the description's initializers fill the online data
 * set, then the offline one, then the commands and menus. Services hold plain pointers to each
 * other, so moving a step changes both what it receives and when it is deleted.
 */
#include "DeviceModel/model/DeviceModelBase.h"

#include "DeviceModel/commands/BaseLibraryInterfaces.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/methods/HARTMethodEnvironment.h"
#include "DeviceModel/model/IDTMBaseAccess.h"
#include "DeviceModel/model/IDeviceDescription.h"
#include "DeviceModel/parameters/CommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/IInitializer.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DeviceModel/services/AuditService.h"
#include "DeviceModel/services/DownloadService.h"
#include "DeviceModel/services/IExportService.h"
#include "DeviceModel/services/OnlineConsistencyService.h"
#include "DeviceModel/services/PersistenceService.h"
#include "DeviceModel/services/UpDownLoadEnvironment.h"
#include "DeviceModel/services/UploadService.h"
#include "framework/foundation/ErrorCodes.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/LanguageSupport.h"

namespace {
// Also the location reported by RequireFirstStart, even when SetBundle made the call.
constexpr wchar_t kInitializeLocation[] = L"CDeviceModelBase::Initialize";
} // namespace

CDeviceModelBase::CDeviceModelBase(IDeviceDescription* description, IUIServiceFactory* uiServices)
    : m_commonServices(std::make_unique<CCommonServices>()), m_description(description),
      m_uiServices(uiServices) {}

CDeviceModelBase::~CDeviceModelBase() {
    if (m_commonServices)
        LogInfo(L"Shutting down Device Model ...");
    // The command initializer is not in m_teardown. It is still held if start-up failed before the
    // initializers finished, and it goes before the services are deleted.
    m_commandInitializer.reset();
    // Walks from the newest entry to the oldest: the offline data set was adopted after the online
    // one, so it is deleted before it.
    for (auto remove = m_teardown.rbegin(); remove != m_teardown.rend(); ++remove)
        (*remove)();
    m_teardown.clear();
}

ICommonServices* CDeviceModelBase::GetCommonServices() {
    return m_commonServices.get();
}

// A null created leaves the slot as it was, adds no deletion and returns null, so an optional
// service needs no check by the caller. The cast gives both returns the same type, which the
// deduced return type requires.
template <class Slot, class Created> auto* CDeviceModelBase::Adopt(Slot& slot, Created created) {
    if (!created)
        return static_cast<decltype(slot.get())>(nullptr);
    slot = std::move(created);
    // Captures the member by reference. That holds because the slots are members of this model,
    // which cannot be copied, and the list is run in its destructor.
    m_teardown.emplace_back([&slot] { slot.reset(); });
    return slot.get();
}

void CDeviceModelBase::SetBundle(std::unique_ptr<CBaseLibraryInterfaces> bundle) {
    // Must precede the Adopt: replacing the bundle would delete the one whose pointers the
    // services already hold.
    RequireFirstStart();
    Adopt(m_bundle, std::move(bundle));
}

void CDeviceModelBase::RequireFirstStart() const {
    // The services hold what a second start would replace.
    if (m_bundle || m_onlineDataSet)
        throw CBaseException(ZELMAR_LOCATION(kInitializeLocation), ErrorCode::kInvalidStateTransition,
                             L"Device Model is initialized once");
}

IVirtualMemory* CDeviceModelBase::GetOfflineDataSet() const {
    return m_offlineDataSet.get();
}

void CDeviceModelBase::LogInfo(const std::wstring& text) {
    m_commonServices->GetLogger()->LogInfo(text, L"");
}

// Needs the bundle from SetBundle. A failure after the online data set was created is final for
// this model, since that data set then blocks another start.
void CDeviceModelBase::Initialize(IDTMBaseAccess* dtmBase, std::int32_t uiServiceKind,
                                  const std::wstring& offlineProgId, const std::wstring& onlineProgId) {
    // RequireFirstStart also throws when a bundle is set, which is the normal state here, so it is
    // called only once a data set proves an earlier start. Testing before the ids are stored
    // leaves them unchanged on a second call.
    if (m_onlineDataSet)
        RequireFirstStart();
    m_offlineProgId = offlineProgId;
    m_onlineProgId = onlineProgId;
    if (!m_bundle) {
        LogInfo(L"Device Model can not be initialized because m_pBaseLibraryInterfaces is NULL!");
        throw CBaseException(ZELMAR_LOCATION(kInitializeLocation), ErrorCode::kNotSpecified,
                             L"m_pBaseLibraryInterfaces is NULL");
    }
    // Both precondition checks stand outside the try, so they are logged and thrown without a
    // signal to the frame.
    if (dtmBase == nullptr) {
        LogInfo(L"Device Model can not be initialized because pDTMBase is NULL!");
        throw CBaseException(ZELMAR_LOCATION(kInitializeLocation), ErrorCode::kNotSpecified,
                             L"pDTMBase is NULL");
    }
    try {
        LogInfo(L"Initializing Device Model!");
        CreateCore();
        CreateCommunicationService();
        CreateIdentificationService();
        CreateFDTServices(dtmBase);
        CreateOperations();
        CreateUIService(uiServiceKind, dtmBase);
        CreateExportService(dtmBase);
        // Runs after all the steps whose results the initializers take: data sets, operations,
        // upload and download services, and the UI service.
        Callback_RunInitializers(dtmBase->GetDeviceType());
        // The online set's values exist now, and no reply told any of them yet.
        m_parameters.GetOnlineValueLedger().ShowKnownOnly();
        // Follows the initializers, so that editing starts from a filled offline data set.
        OpenOfflineEditBuffer();
        CreateOnlineConsistencyService();
        LogInfo(L"Device Model is up and running!");
    } catch (...) {
        // A failure in CreateOperations or CreateExportService was already reported there with its
        // own text, so the frame is signalled a second time here, with the general one.
        ReportStepFailure(kInitializeLocation, L"Could not create Device Model",
                          L"ERROR_CREATING_DEVICE_MODEL");
    }
}

// Call it only from a catch handler, because it converts the exception being handled. Whatever was
// thrown, the caller receives a CBaseException.
void CDeviceModelBase::ReportStepFailure(const wchar_t* location, const wchar_t* logText,
                                         const wchar_t* textKey) {
    const CBaseException error = ConvertCurrentException(ZELMAR_LOCATION(location));
    m_commonServices->GetLogger()->Log(LogLevel::Error, logText, error.GetText());
    if (m_bundle && m_bundle->m_notification != nullptr)
        m_bundle->m_notification->SignalError(GetLanguageText(textKey));
    throw error;
}

void CDeviceModelBase::CreateCore() {
    try {
        // Both data sets are built the same way and differ only in buffer, name, online flag and
        // prog id. The buffers are members, so they outlive the data sets that point to them.
        const auto create = [this](CBinaryBuffer& buffer, const wchar_t* name, bool online,
                                   const std::wstring& progId) {
            auto dataSet = std::make_unique<CVirtualMemory>(&buffer, m_commonServices.get(), name, online);
            dataSet->SetUIManager(m_bundle->m_uiManager);
            dataSet->RegisterControl(progId);
            return dataSet;
        };
        Adopt(m_onlineDataSet, create(m_onlineBuffer, L"OnlineParameters", true, m_onlineProgId));
        LogInfo(L"Diagnosis Parameters are up and running!");
        Adopt(m_offlineDataSet, create(m_offlineBuffer, L"OfflineParameters", false, m_offlineProgId));
        LogInfo(L"Configuration Parameters are up and running!");
        // The collection gets plain pointers while the members keep ownership. The ids are what
        // later lookups use, as in OpenOfflineEditBuffer.
        m_parameters.AddMemory(m_onlineDataSet.get(), kOnlineDataSet);
        m_parameters.AddMemory(m_offlineDataSet.get(), kOfflineDataSet);
        // Leaves the online data set selected, although both are registered.
        m_parameters.SelectById(kOnlineDataSet);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDeviceModelBase::CreateCore")
}

void CDeviceModelBase::CreateCommunicationService() {
    try {
        Adopt(m_communication, Callback_CreateCommunicationService());
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDeviceModelBase::CreateCommunicationService")
}

void CDeviceModelBase::CreateIdentificationService() {
    try {
        // The communication service is already stored, so the hook can reach it through
        // GetCommunicationService.
        Adopt(m_identification, Callback_CreateIdentificationService());
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDeviceModelBase::CreateIdentificationService")
}

void CDeviceModelBase::CreateFDTServices(IDTMBaseAccess* dtmBase) {
    try {
        // Adopt returns the stored pointer, which is not null for a make_unique result, so Enable
        // can be chained.
        Adopt(m_audit, std::make_unique<CAuditService>(m_commonServices.get(), m_bundle->m_notification))
            ->Enable();
        // Filled only now because it copies plain pointers: the communication, identification and
        // audit services must already be in their members. A service stored later would not show
        // up in it.
        CUpDownLoadEnvironment environment;
        environment.m_communication = m_communication.get();
        environment.m_parameters = &m_parameters;
        environment.m_commonServices = m_commonServices.get();
        environment.m_notification = m_bundle->m_notification;
        environment.m_identificationService = m_identification.get();
        environment.m_dtmStatus = m_bundle->m_dtmStatus;
        environment.m_persistenceManager = m_bundle->m_persistenceManager;
        environment.m_auditService = m_audit.get();
        environment.m_containerServices = m_bundle->m_containerServices;
        CreateUpDownloadServices(environment);
        if (m_uiServices != nullptr)
            Adopt(m_documentation, m_uiServices->CreateDocumentationService(GetUIServiceContext(dtmBase)));
        Adopt(m_persistence, std::make_unique<CPersistenceService>(m_commonServices.get(), &m_parameters,
                                                                   m_bundle->m_notification));
        LogInfo(L"FDT Services are up and running!");
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDeviceModelBase::CreateFDTServices")
}

// An override can supply other services by handing them to SetUpDownloadServices, which keeps
// their place in the deletion order.
void CDeviceModelBase::CreateUpDownloadServices(CUpDownLoadEnvironment environment) {
    SetUpDownloadServices(std::make_unique<CUploadService>(environment),
                          std::make_unique<CDownloadService>(environment));
}

void CDeviceModelBase::SetUpDownloadServices(std::unique_ptr<IUploadService> upload,
                                             std::unique_ptr<IDownloadService> download) {
    Adopt(m_upload, std::move(upload));
    Adopt(m_download, std::move(download));
}

void CDeviceModelBase::CreateOperations() {
    try {
        Callback_CreateMethodLayer();
        // The two are joined only after the hook, when both are stored. A hook that sets no method
        // environment is accepted.
        if (m_methodEnvironment)
            m_methodEnvironment->SetOperations(m_operations.get());
    } catch (...) {
        ReportStepFailure(L"CDeviceModelBase::CreateOperations", L"Could not create operations",
                          L"ERROR_CREATING_OPERATIONS");
    }
}

void CDeviceModelBase::SetMethodLayer(std::unique_ptr<CHARTMethodEnvironment> environment,
                                      std::unique_ptr<IOperations> operations) {
    // The environment is adopted first, so the operations are deleted before it.
    Adopt(m_methodEnvironment, std::move(environment));
    Adopt(m_operations, std::move(operations));
}

// A snapshot of the pointers at the time of the call. The operations are null in it until
// SetMethodLayer has stored them, so contexts made before and after CreateOperations differ.
UIServiceContext CDeviceModelBase::GetUIServiceContext(IDTMBaseAccess* dtmBase) {
    UIServiceContext context;
    context.commonServices = m_commonServices.get();
    context.parameters = &m_parameters;
    context.communication = m_communication.get();
    context.dtmBase = dtmBase;
    context.operations = m_operations.get();
    return context;
}

void CDeviceModelBase::CreateUIService(std::int32_t uiServiceKind, IDTMBaseAccess* dtmBase) {
    try {
        if (m_uiServices != nullptr)
            Adopt(m_uiService, m_uiServices->CreateUIService(uiServiceKind, GetUIServiceContext(dtmBase),
                                                             m_documentation.get(),
                                                             m_bundle->m_moduleFolder + m_layoutFileName));
        // Called even without a UI-service factory; an override must then expect GetUIService to
        // return null.
        Callback_UIServiceCreated();
        LogInfo(L"UI Service is up and running!");
        // The documentation service was created in an earlier step, before there was a UI service
        // to give it, so the link is made here.
        if (m_uiServices != nullptr && m_documentation)
            m_uiServices->ConnectDocumentation(m_documentation.get(), m_uiService.get());
        if (m_methodEnvironment)
            m_methodEnvironment->SetUIService(m_uiService.get());
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDeviceModelBase::CreateUIService")
}

void CDeviceModelBase::CreateExportService(IDTMBaseAccess* dtmBase) {
    try {
        Adopt(m_export, Callback_CreateExportService(dtmBase));
    } catch (...) {
        ReportStepFailure(L"CDeviceModelBase::CreateExportService", L"Could not create Export Service",
                          L"ERROR_CREATING_EXPORT_SERVICE");
    }
}

// The device type is ignored here and serves overrides, which can still call RunBaseInitializers
// for the common part.
void CDeviceModelBase::Callback_RunInitializers(CDeviceType*) {
    try {
        RunBaseInitializers();
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDeviceModelBase::Callback_RunInitializers")
}

void CDeviceModelBase::RunBaseInitializers() {
    // Without a description nothing is filled, yet start-up goes on.
    if (m_description == nullptr)
        return;
    // Names enter the lookup once, from the online data set.
    std::unique_ptr<IInitializer> online = m_description->CreateParameterInitializer(
        m_onlineDataSet.get(), m_commonServices.get(), m_operations.get());
    std::unique_ptr<IInitializer> communication =
        m_description->CreateCommunicationServiceInitializer(m_upload.get(), m_download.get());
    // The online set is filled first because FillOfflineDataSet may copy from it. The command and
    // communication initializers run only when both sets are filled, and either may be null.
    RunInitializer(std::move(online));
    FillOfflineDataSet();
    for (IInitializer* initializer : {m_commandInitializer.get(), communication.get()})
        if (initializer != nullptr)
            initializer->Initialize();
    // Dropped before the menus are built. If an initializer throws, this line is skipped and the
    // destructor drops it instead.
    m_commandInitializer.reset();
    RunMenuInitializer();
}

void CDeviceModelBase::FillOfflineDataSet() {
    // A copy costs a fraction of a second fill; evaluated as a fill ends.
    if (m_description->FillsDataSetsAlike() && m_offlineDataSet->CopyParametersOf(*m_onlineDataSet)) {
        m_offlineDataSet->EvaluateAll();
        return;
    }
    // Passes null where the online fill passes the common services, in keeping with names being
    // entered only once.
    RunInitializer(
        m_description->CreateParameterInitializer(m_offlineDataSet.get(), nullptr, m_operations.get()));
}

void CDeviceModelBase::RunMenuInitializer() {
    if (m_uiServices == nullptr || !m_uiService)
        return;
    // A null builder means this UI service takes no menus, and the step is skipped.
    if (IMenuBuilder* menus = m_uiServices->GetMenuBuilder(m_uiService.get()))
        RunInitializer(m_description->CreateMenuInitializer(menus));
}

void CDeviceModelBase::SetCommandInitializer(std::unique_ptr<IInitializer> initializer) {
    m_commandInitializer = std::move(initializer);
}

// Takes ownership, so the initializer is deleted on return and also when Initialize throws. Null
// is accepted, which lets a description leave an initializer out.
void CDeviceModelBase::RunInitializer(std::unique_ptr<IInitializer> initializer) {
    if (initializer)
        initializer->Initialize();
}

// Needs CreateCore to have registered the offline set, as the lookup result is used unchecked. A
// set without buffer administration opens no edit.
void CDeviceModelBase::OpenOfflineEditBuffer() {
    // From here on the offline data set is edited in a copy that an edit
    // session commits or discards.
    if (IParameterBufferAdministration* administration =
            m_parameters.GetMemory(kOfflineDataSet)->GetBufferAdministration())
        administration->BeginEdit();
}

// Adopted last in the start-up, so it is deleted first, while the communication service, online
// data set and bundle it was given still exist.
void CDeviceModelBase::CreateOnlineConsistencyService() {
    try {
        Adopt(m_consistency, std::make_unique<COnlineConsistencyService>(
                                 m_communication.get(), m_onlineDataSet.get(), m_bundle.get()));
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDeviceModelBase::CreateOnlineConsistencyService")
}
