#include "framework/dtmcore/DTMCoreImpl.h"

#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/ICommunicationOptimizer.h"
#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/commands/WorkInHand.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/services/IOnlineConsistencyService.h"
#include "framework/core/DTMStateMachine.h"
#include "framework/core/StateTracker.h"
#include "framework/core/UIManager.h"
#include "framework/dtmdata/DTMInformationDocument.h"
#include "framework/dtmdata/DTMParameterDocument.h"
#include "framework/dtmdata/DeviceType.h"
#include "framework/dtmdata/FunctionManager.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/DtmThreads.h"
#include "framework/foundation/ErrorCodes.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/FilePaths.h"
#include "framework/foundation/FileSystemHelpers.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/MessageLoop.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/ProgressTicker.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/UINotification.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/com/BstrText.h"
#include "platform/com/ComError.h"
#include "platform/com/Variant.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/satellite/IChannelDictionaryAdministration.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"
#include "ui/text/Conversions.h"
#include "ui/text/NumberReader.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace {

constexpr const wchar_t* kSettingsFile = L".\\XML\\DTMSettings.xml";
constexpr const wchar_t* kBrandingFile = L".\\XML\\DTMInfo.xml";
constexpr const wchar_t* kLanguageFile = L".\\NLS\\Language.xml";
constexpr const wchar_t* kLogFolder = L"Varnex\\DTMlogging";
constexpr const wchar_t* kFallbackLanguage = L"1033";
constexpr const wchar_t* kAboutProgId = L"Tamsel.UICtrl";
constexpr std::int32_t kOfflineDataSet = 1;
constexpr std::int32_t kOnlineDataSet = 2;
constexpr std::int32_t kMaxValueAge = 10;
constexpr std::int32_t kIdentityConfirmed = 1;
constexpr std::int32_t kIdentityMismatch = 2;

// The attribute's text; a missing attribute is a failure of the whole reading.
std::wstring RequiredAttribute(const XmlNode& node, const wchar_t* name) {
    std::optional<std::wstring> text = node.GetAttribute(name);
    if (!text)
        throw std::runtime_error("attribute missing");
    return *text;
}

// The VARIANT as a decimal unsigned number; the conversion's error otherwise.
std::uint32_t UnsignedItemValue(const VARIANT& value) {
    Variant text;
    const HRESULT result = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(result))
        throw ComError(result);
    return CConversions::to_ulong(text.bstrVal ? text.bstrVal : L"");
}

void SetText(VARIANT& value, const std::wstring& text) {
    Variant answer(text);
    VariantClear(&value);
    VariantCopy(&value, &answer);
}

} // namespace

CDTMCoreImpl::CDTMCoreImpl(const DTMCoreParts& parts)
    : m_makeDeviceModel(parts.makeDeviceModel), m_installFolder(parts.installFolder),
      m_branding(parts.makeBranding ? parts.makeBranding() : nullptr) {
    m_deviceModel = m_makeDeviceModel ? m_makeDeviceModel() : nullptr;
}

CDTMCoreImpl::~CDTMCoreImpl() {
    // A frame that skipped the release hooks leaves work running; nothing
    // of it may outlive the members it uses, nor may an end handed over.
    AwaitHandedOverEnd();
    StopDeviceWork();
    m_communicationProvider.Terminate();
    m_deviceModel.reset();
}

// ---------------------------------------------------------------------------
// Start-up

bool CDTMCoreImpl::Initialize(const void* module, IDtm* self) {
    if (m_installFolder.empty())
        m_installFolder = GetModuleFolder(module);
    ReadSettings();
    try {
        if (m_branding)
            m_branding->Initialize(m_installFolder, kBrandingFile);
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::Initialize", Callback_GetLogContext())
    const bool initialized = CDTMBase::Initialize(module, self);
    if (!initialized)
        Terminate();
    return initialized;
}

void CDTMCoreImpl::SignalError(std::wstring message) {
    // A running transfer tells the frame its messages itself when it ends.
    if (m_onlineTransfer.HoldError(message))
        return;
    CDTMBase::SignalError(std::move(message));
}

void CDTMCoreImpl::EndHere() {
    StopDeviceWork();
    CDTMBase::EndHere();
}

void CDTMCoreImpl::ReadSettings() {
    try {
        const XmlDocument settings = GetXMLLoader().LoadFromFile(CombinePath(m_installFolder, kSettingsFile),
                                                                 false, GetNullNamespaceManager());
        if (const XmlNode logger = settings.SelectSingleNode(L"//add[@key='Logger']")) {
            m_hasLogSettings = true;
            m_logLevel = RequiredAttribute(logger, L"LogLevel");
            m_logFileName = RequiredAttribute(logger, L"LogFilename");
            m_truncate = RequiredAttribute(logger, L"Truncate");
        }
        if (const XmlNode reading = settings.SelectSingleNode(L"//add[@key='CyclicParameterReading']"))
            m_cyclicTimeInterval =
                CConversions::to_ulong(RequiredAttribute(reading, L"TimeInterval").c_str());
        if (const XmlNode proposal = settings.SelectSingleNode(L"//add[@key='ProtectCodeProposal']"))
            m_protectCodeProposal = RequiredAttribute(proposal, L"value");
        if (const XmlNode reply = settings.SelectSingleNode(L"//add[@key='ReplyTimeout']")) {
            m_replyTimeout = static_cast<std::uint32_t>(
                CNumberReader::ToUnsigned(RequiredAttribute(reply, L"Milliseconds"), NumberType::UInt32));
            // How long a command waits for the device's reply before the connection counts as lost.
            m_hartAccess.SetResponseTimeouts(m_replyTimeout, 0, 0);
        }
    } catch (...) {
        // A missing or broken file keeps what was read before the failure.
    }
}

void CDTMCoreImpl::Callback_ConfigureLogger() {
    // Without settings of its own the DTM leaves the process's logger as it is.
    if (!m_hasLogSettings)
        return;
    try {
        std::wstring fileName = m_logFileName;
        const std::size_t separator = fileName.find_first_of(L"\\/");
        if (separator != std::wstring::npos)
            fileName.erase(0, separator + 1);
        std::wstring path;
        const std::wstring dataFolder = GetApplicationDataFolder();
        if (!fileName.empty() && !dataFolder.empty()) {
            const std::wstring folder = CombinePath(dataFolder, kLogFolder);
            CreateFolderTree(folder);
            path = CombinePath(folder, fileName);
        }
        // This DTM's settings rule from now on, whatever another DTM of the process set.
        if (std::unique_ptr<CLoggerHold> hold =
                GetLogger().Hold(CDefaultLogger::BuildConfiguration(path, m_truncate, m_logLevel)))
            m_logSettings = std::move(hold);
    } catch (...) {
        // The logger stays as it was: logging must never stop the DTM.
    }
}

void CDTMCoreImpl::LoadLanguage(const std::wstring& language) {
    GetLanguageSupport().SetLanguageFromFile(CombinePath(m_installFolder, kLanguageFile), language, true);
}

void CDTMCoreImpl::Callback_SetLanguage(const std::wstring& language) {
    static constexpr const wchar_t* kLocation = L"CDTMCoreImpl::Callback_SetLanguage";
    bool changed = false;
    CBaseException failure;
    try {
        if (GetLanguageSupport().GetLanguage() != language) {
            LoadLanguage(language);
            changed = true;
        }
    }
    ZELMAR_CATCH_AND_STORE(kLocation, failure)
    if (failure.HasError()) {
        if (failure.GetCode() != ErrorCode::kLanguageNotSupported)
            failure.Rethrow(ZELMAR_LOCATION(kLocation));
        LoadLanguage(kFallbackLanguage);
        GetLogger().Log(LogLevel::Error, Callback_GetLogContext(), ZELMAR_LOCATION(kLocation),
                        failure.GetText(), L"");
        changed = true;
    }
    if (changed)
        GetUIManager().NotifyAll(DTMInfo::kNotificationKind, DTMInfo::LanguageChanged());
}

bool CDTMCoreImpl::IsSameDevice(const std::optional<CKnownDeviceTypes::Identity>& expected,
                                const std::optional<CKnownDeviceTypes::Identity>& named) {
    // The device's identity never changes between versions of this DTM: a
    // description that names another device is not one it wrote. A frame's
    // description may name none.
    return !expected || !named || named == expected;
}

bool CDTMCoreImpl::Callback_AcceptDeviceType(CDeviceType& deviceType) {
    const std::wstring information = m_branding ? m_branding->GetDTMInformation() : std::wstring();
    if (information.empty())
        throw ComError(E_POINTER);
    const std::shared_ptr<const CKnownDeviceTypes> known = CKnownDeviceTypes::For(information);
    known->RequireDocument();
    const CKnownDeviceTypes::Known* type = known->Find(deviceType.GetVerInfo_Name());
    return type && IsSameDevice(type->identity, CKnownDeviceTypes::IdentityOf(deviceType));
}

void CDTMCoreImpl::Callback_FillInformationDocument(CDTMInformationDocument& document) {
    const std::wstring information = m_branding ? m_branding->GetDTMInformation() : std::wstring();
    if (information.empty())
        throw ComError(E_POINTER);
    document.LoadTemplate(information);
    CDeviceType first;
    if (!document.GetDeviceType(0, first))
        return;
    first.AddDeviceIcon(CDeviceType::kNoGraphicState, m_branding->GetDeviceIconPath(first.GetVerInfo_Name()));
    if (const std::optional<XmlDocument> xml = document.GetDocument())
        if (const XmlNode element = xml->SelectSingleNode(L"//fdt:DtmDeviceType"))
            CXMLUtilities::SetAttributeValue(element, L"", L"classificationId", L"pressure");
}

void CDTMCoreImpl::Callback_Initialize(CDeviceType& deviceType) {
    RegisterFunctions();
    m_deviceTypeName = deviceType.GetVerInfo_Name();
    m_tag.SetValue(m_deviceTypeName);
    m_slaveAddress.SetSlaveAddress(0);
    InitializeDeviceModel(deviceType);
    LinkSlaveAddressWithDeviceModel();
    CPersistenceManager& persistence = GetPersistenceManager();
    persistence.RegisterPersistentObject(&m_tag);
    persistence.RegisterPersistentObject(&m_slaveAddress);
    if (m_deviceModel)
        if (IPersistence* model = m_deviceModel->GetPersistence())
            persistence.RegisterPersistentObject(model);
    CStateTracker& tracker = GetStateMachine().GetStateTracker();
    m_stateRegistrations.push_back(
        tracker.RegisterTransitionObserver(EDTMState::CommunicationSet, EDTMState::Configured, this));
    m_stateRegistrations.push_back(
        tracker.RegisterTransitionObserver(EDTMState::Configured, EDTMState::CommunicationSet, this));
    m_stateRegistrations.push_back(tracker.RegisterObserver(EDTMState::ExistingCreated, this));
}

void CDTMCoreImpl::Callback_Uninitialize() {
    CStateTracker& tracker = GetStateMachine().GetStateTracker();
    for (const std::uint32_t registration : m_stateRegistrations)
        tracker.UnregisterObserver(registration);
    m_stateRegistrations.clear();
    // The model's process channels go with the model.
    if (const ComPtr<IChannelDictionary> channels = GetChannelDictionary())
        if (const auto administration = channels.As<IChannelDictionaryAdministration>())
            administration->RemoveAll();
    m_deviceModel = m_makeDeviceModel ? m_makeDeviceModel() : nullptr;
    GetFunctionManager().Reset();
    m_deviceTypeName.clear();
    m_tag.SetValue(L"");
    m_slaveAddress = CSlaveAddressInfo();
}

void CDTMCoreImpl::InitializeDeviceModel(CDeviceType& deviceType) {
    if (!m_deviceModel)
        return;
    m_deviceModel->SetProtectCodeProposal(m_protectCodeProposal);
    m_deviceModel->Initialize(*this, m_hartAccess, IDTMDeviceModel::kMenuBuilder, deviceType, kOfflineProgId,
                              kOnlineProgId);
    m_deviceModel->RegisterDocumentation(2, kOfflineDataSet, L"Offline UI", L"offline section");
    m_deviceModel->RegisterDocumentation(3, kOnlineDataSet, L"Online UI", L"online section");
    m_deviceModel->SetBrandingManager(m_branding ? m_branding->GetBrandingManager() : nullptr);
    m_deviceModel->SetMaxValueAge(kMaxValueAge);
}

std::wstring CDTMCoreImpl::Callback_GetLogContext() {
    return m_tag.GetValue();
}

void CDTMCoreImpl::RegisterFunctions() {
    static constexpr CFunctionManagerImpl::FunctionSpec kFunctions[] = {
        {2, 10, nullptr, kOfflineProgId, FunctionAvailableAlways, true},
        {3, 12, nullptr, kOnlineProgId, FunctionAvailableOnline, true},
        {10, 0, L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL", kAboutProgId, FunctionAvailableAlways, false},
    };
    GetFunctionManager().AddFunctions(kFunctions);
}

void CDTMCoreImpl::LinkSlaveAddressWithDeviceModel() {
    if (!m_deviceModel)
        return;
    try {
        m_deviceModel->SetPollingAddress(m_slaveAddress.GetSlaveAddress());
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::LinkSlaveAddressWithDeviceModel", Callback_GetLogContext())
}

void CDTMCoreImpl::OnStateChanged(EDTMState, EDTMState current, const std::wstring&) {
    if (current == EDTMState::ExistingCreated)
        LinkSlaveAddressWithDeviceModel();
    SignalFunctionChanged();
}

// ---------------------------------------------------------------------------
// Communication

bool CDTMCoreImpl::Callback_SetCommunication() {
    static constexpr const wchar_t* kLocation = L".\\DTMCoreImpl";
    // The release of the last communication would end the new one's provider.
    if (IsBusy())
        throw CBaseException(ZELMAR_LOCATION(kLocation), ErrorCode::kDtmBusy, {});
    std::uint8_t address = 0;
    try {
        address = m_slaveAddress.GetSlaveAddress();
    } catch (const CBaseException& refused) {
        // A stored address that no connection can send: nothing connects, and the frame learns why.
        SignalError(refused.GetText() + L"\r\n" + refused.GetDetails());
        throw;
    }
    try {
        m_identityCheckState = 0;
        if (m_deviceModel)
            if (IOnlineConsistencyService* consistency = m_deviceModel->GetOnlineConsistencyService())
                consistency->ResetConsistency();
        m_communicationProvider.Initialize(this, this);
        m_hartAccess.SetCommunicationProvider(&m_communicationProvider);
        m_hartAccess.SetConnectParameters(m_tag.GetValue(), address, GetSystemTag());
        ResetReadOptimizer();
    } catch (...) {
        LogCurrentException(ZELMAR_LOCATION(kLocation), Callback_GetLogContext());
        m_communicationProvider.Terminate();
        return false;
    }
    try {
        StartWorker();
        auto attach = std::make_unique<CommandRequest>(CommandRequest::kAttachCommunication, L"");
        if (!Push(std::move(attach)))
            throw std::runtime_error("The attach request was refused");
        return true;
    } catch (...) {
        // Without the worker and the attach request nothing could talk to
        // the device: the communication is refused and its provider ended.
        LogCurrentException(ZELMAR_LOCATION(kLocation), Callback_GetLogContext());
    }
    m_communicationProvider.Terminate();
    return false;
}

bool CDTMCoreImpl::Callback_PrepareToReleaseCommunication(bool& pending) {
    std::lock_guard guard(m_releaseLock);
    // A thread of an earlier round may still be inside its signal to the
    // frame, which may be this very call: it is joined at the end only.
    std::erase_if(m_releaseThreads, [](HANDLE thread) {
        if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0)
            return false;
        CloseHandle(thread);
        return true;
    });
    // Busy until the thread is about to signal, so that neither release nor
    // delete takes away what it uses.
    SetBusy(true);
    const HANDLE thread = StartThread([this]() -> DWORD {
        const CDtmThreads::Member listed;
        ReleaseCommunicationAsync();
        return 0;
    });
    if (!thread || thread == INVALID_HANDLE_VALUE) {
        SetBusy(false);
        throw CBaseException(ZELMAR_HERE(), L"The release thread could not be started", L"");
    }
    m_releaseThreads.push_back(thread);
    // A transfer does not hold the release until its end: from this call on
    // it sends nothing more and ends for the release.
    m_onlineTransfer.StopForRelease();
    pending = true;
    return true;
}

void CDTMCoreImpl::ReleaseCommunicationAsync() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
        std::unique_ptr<CProgressTicker> ticker = CreateProgressTicker();
        ticker->Initialize(this, nullptr, true);
        ticker->RunProgress(500, static_cast<SHORT>(10), GetLanguageText(L"DTMCOREIMPL_SHUTDOWN_THREAD"));
        // The user interfaces take the stored data set's accepted work as
        // done; it needs no device.
        FlushQueue(true);
        for (const std::int32_t kind :
             {CommandRequest::kCloseConnection, CommandRequest::kReleaseCommunication}) {
            Push(std::make_unique<CommandRequest>(kind, L""));
        }
        m_identityCheck.EndEpisode();
        CancelRunningMethod();
        // A documentation call waits on the frame's thread for it.
        m_documentation.CutShort();
        m_workerQueue.Stop(false);
        m_communicationProvider.Release();
        ticker->StopProgress(true);
        ticker->Terminate();
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::ReleaseCommunicationAsync", Callback_GetLogContext())
    // Cleared before the signal: a frame that releases inside the event
    // must not be refused as busy.
    try {
        SetBusy(false);
        SignalPreparedToReleaseCommunication();
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::ReleaseCommunicationAsync", Callback_GetLogContext())
    CoUninitialize();
}

bool CDTMCoreImpl::Callback_PrepareToRelease() {
    m_shuttingDown = true;
    if (m_workerQueue.IsRunning()) {
        // Flushed first, so that nothing but the stored data set's accepted
        // work runs after the cancelled method; a method
        // waiting for the user would hold the worker for ever.
        FlushQueue(true);
        CancelRunningMethod();
        m_workerQueue.Stop(true);
    }
    return true;
}

void CDTMCoreImpl::CloseConnection() {
    // What the device told on the connection the DTM ends (a release, a
    // device not confirmed) is no answer of the next one, whatever answers there.
    m_hartAccess.RevokeIdentity();
    try {
        if (m_hartAccess.IsConnected())
            m_hartAccess.Disconnect();
    } catch (...) {
        try {
            m_hartAccess.Abort();
        } catch (...) {
            // Nothing more can be done for a connection that neither closes nor aborts.
        }
    }
}

std::int32_t CDTMCoreImpl::GetIdentityCheckState() {
    if (m_hartAccess.IsIdentityConfirmed())
        return kIdentityConfirmed;
    return m_identityCheckState == kIdentityMismatch ? kIdentityMismatch : 0;
}

void CDTMCoreImpl::SetIdentityCheckState(std::int32_t state) {
    // Only the identification service's check confirms, at the access.
    if (state != kIdentityConfirmed)
        m_hartAccess.RevokeIdentity();
    m_identityCheckState = state;
}

void CDTMCoreImpl::ResetReadOptimizer() {
    if (m_deviceModel)
        if (ICommunicationOptimizer* optimizer = m_deviceModel->GetReadOptimizer())
            optimizer->Clear();
}

CAskedReads::Goes CDTMCoreImpl::ReadAsked(std::int32_t parameterId, ICommunicationOptimizer* claims) {
    return m_askedReads.Asked(GetOnlineValueLedger(), claims, parameterId);
}

CAskedReads::Goes CDTMCoreImpl::ReadAtItsTurn(std::int32_t parameterId) {
    COnlineValueLedger* ledger = GetOnlineValueLedger();
    ICommunication* communication = m_deviceModel ? m_deviceModel->GetCommunicationService() : nullptr;
    if (!ledger || !communication)
        return CAskedReads::Goes::ToTheDevice;
    return m_askedReads.AtItsTurn(*ledger, communication->ValuesReadWith(parameterId));
}

std::optional<FailureCause> CDTMCoreImpl::MissingCommunication() {
    const FailureCause cause = m_communicationProvider.MissingCommunicationCause();
    if (GetStateMachine().IsCommunicating() && cause != FailureCause::Released)
        return std::nullopt;
    return cause;
}

bool CDTMCoreImpl::ConfirmDeviceForMethod() {
    // Asked for every method, as for every transfer: a method re-ranges,
    // trims or fixes the loop of whatever answers, and another device can
    // take the address without the connection ending. Connects when no
    // connection is open; a mismatch is shown by the check itself, which
    // closes the connection.
    try {
        if (GetIdentityCheckState() == kIdentityConfirmed)
            return m_identityCheck.CheckConfirmedDeviceAgain();
        return m_identityCheck.CheckDeviceIdentity();
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::RunDeviceMethod", Callback_GetLogContext())
    return false;
}

void CDTMCoreImpl::RunDeviceMethod(const std::wstring& methodName, const std::wstring& caller) {
    // Owned from here to its end: a cancel, a release or the window's loss
    // that comes while the device is checked keeps the body from starting.
    CUserInteraction::TakenMethod taken(m_userInteraction);
    IOperations* operations = m_deviceModel ? m_deviceModel->GetOperations() : nullptr;
    if (!operations || !taken.AskerStays())
        return;
    // A method talks only to the device checked on the connection it uses:
    // its exchanges then fail once that connection has ended. A name the
    // store holds no method for runs nothing, and asks the device nothing.
    if (operations->GetMethodByName(methodName)) {
        // No communication: its end alone says why, as the other work's does.
        if (const std::optional<FailureCause> missing = MissingCommunication()) {
            taken.NotStarted(*missing);
            return;
        }
        if (!ConfirmDeviceForMethod()) {
            // The reason the check's dialog told.
            taken.DeviceNotConfirmed(
                FormatLanguageText(L"METHOD_DEVICE_NOT_CONFIRMED", ReasonOf(m_identityCheck.LastFailure())));
            return;
        }
    }
    try {
        operations->RunMethodByName(
            methodName, caller, [&taken] { return taken.Starts(); },
            [&taken](const std::wstring& end) { taken.TellEnd(end); });
    } catch (const CBaseException& failure) {
        // A body that failed before its runner told its end ends told, once.
        taken.RunFailed(FailureOf(failure));
        throw;
    } catch (...) {
        taken.RunFailed(Failure{FailureCause::Failed, {}});
        throw;
    }
}

HRESULT CDTMCoreImpl::_UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlock, VARIANT_BOOL* result) {
    std::optional<CUIManager::RegisteredWindow> window;
    try {
        window = GetUIManager().RegisteredWindowOf(BstrText(invokeId));
    } catch (...) {
        // Outside the framework's life no window is registered and no method
        // runs; the framework answers the call.
    }
    const HRESULT answer = CDTMBase::_UnregisterActiveXControl(invokeId, unlock, result);
    if (!window)
        return answer;
    // However a window goes, nobody is left to answer its methods' pages,
    // also when a twin of it stays; its invoke id is its methods' address.
    try {
        if (!GetUIManager().IsHeld(window->hold))
            m_userInteraction.EndMethodsOfWindowGone(*window);
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::_UnregisterActiveXControl", Callback_GetLogContext())
    return answer;
}

// ---------------------------------------------------------------------------
// The request queue

void CDTMCoreImpl::StartWorker() {
    m_workerQueue.Start(this, &CDTMCoreImpl::DispatchRequest, &CDTMCoreImpl::RequestTaken);
}

bool CDTMCoreImpl::RunsAheadOfQueuedWork(const CommandRequest& request) {
    return request.kind == CommandRequest::kAttachCommunication ||
           request.kind == CommandRequest::kDocumentation;
}

bool CDTMCoreImpl::Push(std::unique_ptr<CommandRequest>&& request) {
    if (!request)
        return false;
    request->askedAt = COnlineValueLedger::Now();
    return RunsAheadOfQueuedWork(*request) ? m_workerQueue.PushFront(std::move(request))
                                           : m_workerQueue.PushBack(std::move(request));
}

std::size_t CDTMCoreImpl::CountQueued(Threading::CPredicateBase<CommandRequest>& predicate) {
    return m_workerQueue.CountIf(predicate);
}

bool CDTMCoreImpl::IsInHand(Threading::CPredicateBase<CommandRequest>& predicate) {
    return m_workerQueue.InHandMatches(predicate);
}

bool CDTMCoreImpl::IsWorkerRunning() {
    return m_workerQueue.IsRunning();
}

bool CDTMCoreImpl::IsSettled() {
    // The worker first: the requests it runs post notifications. A method
    // waiting for the user's answer posted its page before it began to wait.
    IOperations* operations = m_deviceModel ? m_deviceModel->GetOperations() : nullptr;
    const bool workerFree = m_workerQueue.IsIdle() || (operations && operations->IsAwaitingAnswer());
    return workerFree && GetUIManager().AllNotificationsDelivered();
}

void CDTMCoreImpl::StartWorkerUnlessRunning() {
    // The release stopped the worker for good; a call from inside one of its
    // waits must not start it again.
    if (!m_shuttingDown)
        StartWorker();
}

void CDTMCoreImpl::RequestTaken(CommandRequest* request) {
    // A method is owned as taken from the step that took it off the queue.
    if (request && request->kind == CommandRequest::kDeviceMethod)
        m_userInteraction.MethodTaken(*request);
}

void CDTMCoreImpl::DispatchRequest(CommandRequest* request) {
    if (!request)
        return;
    try {
        // Every reply the request's work stores (its read-back, a method's
        // commands, an upload's take-over) keeps the stamp of when it was asked for.
        const CWorkInHand work(m_deviceModel ? m_deviceModel->GetCommunicationService() : nullptr,
                               request->askedAt);
        switch (request->kind) {
        case CommandRequest::kUpload:
            HandleUploadRequest(*request);
            break;
        case CommandRequest::kDownload:
            HandleDownloadRequest(*request);
            break;
        case CommandRequest::kEditSession:
            ExecuteManageEditSession(*request);
            break;
        case CommandRequest::kDocumentation:
            HandlePrintRequest(*request);
            break;
        case CommandRequest::kDeviceMethod:
            RunDeviceMethod(request->data, request->caller);
            break;
        case CommandRequest::kAttachCommunication:
            static_cast<IOptimizable&>(m_communicationProvider).StartOptimization();
            break;
        case CommandRequest::kReleaseCommunication:
            static_cast<IOptimizable&>(m_communicationProvider).EndOptimization();
            break;
        case CommandRequest::kCloseConnection:
            CloseConnection();
            break;
        default:
            // Any other kind is no work.
            break;
        }
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::DispatchRequest", Callback_GetLogContext())
}

COnlineValueLedger* CDTMCoreImpl::GetOnlineValueLedger() {
    IParameters* parameters = m_deviceModel ? m_deviceModel->GetParameters() : nullptr;
    return parameters ? &parameters->GetOnlineValueLedger() : nullptr;
}

// Every request, or all but the stored data set's accepted work.
class CDTMCoreImpl::FlushingPredicate final : public Threading::CPredicateBase<CommandRequest> {
public:
    explicit FlushingPredicate(bool keepOfflineWork) : m_keepOfflineWork(keepOfflineWork) {}
    bool operator()(CommandRequest* request) override {
        // A documentation is built too, without the device: it says that it holds none of its values.
        return m_all(request) && !(m_keepOfflineWork && (CEditSessions::MustFinishBeforeRelease(*request) ||
                                                         request->kind == CommandRequest::kDocumentation));
    }

private:
    const bool m_keepOfflineWork;
    CFlushPredicate m_all;
};

void CDTMCoreImpl::FlushQueue(bool keepOfflineWork) {
    FlushingPredicate flush(keepOfflineWork);
    EndQueued(flush, FailureCause::Released);
}

void CDTMCoreImpl::EndQueued(Threading::CPredicateBase<CommandRequest>& predicate, FailureCause why) {
    // Ended once off the queue, outside its lock: an end calls the frame,
    // which may call the DTM back.
    for (const std::unique_ptr<CommandRequest>& request : m_workerQueue.TakeIf(predicate)) {
        try {
            EndFlushedRequest(*request, why);
        }
        ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::EndQueued", Callback_GetLogContext())
    }
}

void CDTMCoreImpl::EndFlushedRequest(CommandRequest& request, FailureCause why) {
    // Every kind ends here as a cancelled one would, told by the owner that
    // tells its end when it runs.
    switch (request.kind) {
    case CommandRequest::kUpload:
    case CommandRequest::kDownload:
        m_onlineTransfer.EndFlushed(request, why);
        break;
    case CommandRequest::kEditSession:
        m_editSessions.EndFlushed(request, why);
        break;
    case CommandRequest::kDocumentation:
        // Kept by every flush but the one at the DTM's end without the
        // release hooks, when no call can wait for it (a waiting call holds
        // the DTM); its call goes on however the queue lets go of it.
        break;
    case CommandRequest::kDeviceMethod:
        m_userInteraction.EndMethodNotStarted(request, why);
        break;
    case CommandRequest::kAttachCommunication:
    case CommandRequest::kReleaseCommunication:
    case CommandRequest::kCloseConnection:
        // The DTM's own steps of a connection: nobody waits for their end.
        break;
    default:
        // No producer makes another kind; run, it would do nothing.
        break;
    }
}

void CDTMCoreImpl::CancelRunningMethod() {
    // Only the release and the end of the DTM end the running method here,
    // at whatever stage the worker holds it: an action it runs for a read or
    // write ends for the release.
    m_userInteraction.CancelTakenOrAction(FailureCause::Released);
}

void CDTMCoreImpl::StopDeviceWork() {
    if (m_workerQueue.IsRunning()) {
        FlushQueue(false);
        CancelRunningMethod();
        m_workerQueue.Stop(CurrentApartment() != nullptr);
    }
    JoinReleaseThreads();
}

void CDTMCoreImpl::JoinReleaseThreads() {
    std::lock_guard guard(m_releaseLock);
    for (const HANDLE thread : m_releaseThreads) {
        JoinThread(thread);
        CloseHandle(thread);
    }
    m_releaseThreads.clear();
}

// ---------------------------------------------------------------------------
// Parameter document, functions, identification

bool CDTMCoreImpl::Callback_ExecuteFunction(std::int32_t, const std::wstring&, std::wstring&, bool&) {
    return false;
}

void CDTMCoreImpl::Callback_FillParameterDocument(CDTMParameterDocument& document) {
    document.SetBusInformation(m_slaveAddress);
    if (m_deviceModel)
        m_deviceModel->ExportVariables(document);
}

bool CDTMCoreImpl::Callback_SetParameters(CDTMParameterDocument& document) {
    const std::wstring tag = document.GetTag();
    // The address is checked before anything is taken over: a refused
    // document leaves tag and address as they were, and an address the
    // connect could not send is never stored.
    CSlaveAddressInfo received;
    received.Parse(document.GetXML());
    received.GetSlaveAddress();
    const bool changed = tag != m_tag.GetValue() || !received.IsEqual(m_slaveAddress);
    m_tag.SetValue(tag);
    m_slaveAddress.Parse(document.GetXML());
    LinkSlaveAddressWithDeviceModel();
    if (m_deviceModel)
        m_deviceModel->ImportVariables(document);
    return changed;
}

void CDTMCoreImpl::Callback_UpdateFunctions(XmlDocument&, std::int32_t) {}

std::wstring CDTMCoreImpl::Callback_GetDeviceIdentificationInformation(CDeviceType& deviceType,
                                                                       const std::wstring& protocolId) {
    const std::wstring identification =
        m_branding ? m_branding->GetDeviceIdentInformation(deviceType.GetVerInfo_Name(), protocolId) : L"";
    if (identification.empty())
        throw ComError(E_POINTER);
    return identification;
}

// ---------------------------------------------------------------------------
// Items

std::wstring CDTMCoreImpl::DTMVersion() {
    const std::wstring information = m_branding ? m_branding->GetDTMInformation() : std::wstring();
    if (information.empty())
        throw ComError(E_POINTER);
    const XmlDocument document = GetXMLLoader().LoadFromString(information, false, GetNullNamespaceManager());
    return CXMLUtilities::GetAttributeValue(document.Node(), L"//DtmInfo/fdt:VersionInformation", L"version",
                                            false);
}

void CDTMCoreImpl::Callback_GetItem(const std::wstring& name, VARIANT& value) {
    VariantClear(&value);
    if (name == L"CompanyLogoPath") {
        SetText(value, m_branding ? m_branding->GetCompanyLogoPath() : L"");
    } else if (name == L"DeviceImagePath") {
        SetText(value, m_branding ? m_branding->GetDevicePicturePath(m_deviceTypeName) : L"");
    } else if (name == L"ABOUT_VIEW_URL") {
        SetText(value, m_branding ? m_branding->GetAboutFilePath() : L"");
    } else if (name == L"DeviceCategory") {
        SetText(value, GetLanguageText(L"ID_CATEGORY_OF_DEVICE"));
    } else if (name == L"Manufacturer") {
        SetText(value, GetLanguageText(L"ID_MANUFACTURER"));
    } else if (name == L"DTMVersion") {
        SetText(value, DTMVersion());
    } else if (name == L"IsIdentityCheckNeeded") {
        // A mismatch is reported once; the next read asks for a new check.
        std::int32_t expected = kIdentityMismatch;
        const bool confirmed = GetIdentityCheckState() == kIdentityConfirmed;
        m_identityCheckState.compare_exchange_strong(expected, 0);
        // A control that asks whether to check starts its own round: its failure is shown again.
        if (!confirmed)
            m_identityCheck.EndEpisode();
        SetText(value, confirmed ? L"0" : L"1");
    } else if (name == L"IsConsistencyUploadNeeded") {
        if (m_deviceModel)
            if (IOnlineConsistencyService* consistency = m_deviceModel->GetOnlineConsistencyService())
                SetText(value, consistency->IsConsistent() ? L"0" : L"1");
    } else if (name == kDataSetHeldForTransferItem) {
        const bool held = m_editSessions.OfflineEditCopyState() == COfflineEditCopy::Copy::HeldForTransfer;
        SetText(value, held ? L"1" : L"0");
    } else if (name == kCommunicationMissingItem) {
        SetText(value, MissingCommunication() ? L"1" : L"0");
    } else if (name == L"CyclicTimeInterval") {
        value.vt = VT_UINT;
        value.uintVal = m_cyclicTimeInterval;
    }
}

bool CDTMCoreImpl::Callback_SetItem(const std::wstring& name, const VARIANT& value) {
    if (name == L"MaxNumberOfWorkerQueueItems") {
        m_maxQueuedRequests = UnsignedItemValue(value);
        return true;
    }
    if (name == L"PrintRequest") {
        const std::uint32_t functionId = UnsignedItemValue(value);
        if (m_deviceModel)
            m_deviceModel->RequestPrint(static_cast<std::int32_t>(functionId));
        return true;
    }
    throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMCoreImpl_Callback_SetItem),
                         ErrorCode::kItemNotFound, L"");
}
