#include "DeviceModel/commands/HARTCommunicationService.h"

#include <algorithm>
#include <utility>

#include "DeviceModel/commands/BaseLibraryInterfaces.h"
#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandIdentifierHelper.h"
#include "DeviceModel/commands/CommunicationOptimizer.h"
#include "DeviceModel/commands/CommunicationRequest.h"
#include "DeviceModel/commands/WorkInHand.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IUIManager.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "HART/HartAccessSynchron.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/system/SafeFormat.h"
#include "platform/threading/Thread.h"
#include "platform/xml/XmlEscape.h"

namespace {
constexpr std::int32_t kNotifyCommunicationError = ToCode(UINotificationCode::CommunicationError);
constexpr std::int32_t kNotifyResponseCode = ToCode(UINotificationCode::ResponseCode);

void LogFrameworkError(const CBaseException& error) {
    GetLogger().Log(LogLevel::Error, L"", error.GetLocation(), error.GetText(), error.GetDetails());
}

bool IsCommandResponse(const HARTResponseStatus& status) {
    return status.kind == HARTResponseStatus::kCommandResponse;
}

// The ResponseCodeInfo element of notification 551, attributes in their
// fixed order; the help text is always empty. Written by hand: it goes out
// with every command, and only the description needs escaping.
std::wstring ResponseCodeInfo(const CCommandIdentifier& identifier, const CHARTResponseCode& entry,
                              std::int32_t code) {
    return L"<ResponseCodeInfo commandNumber=\"" +
           std::to_wstring(static_cast<std::uint32_t>(identifier.GetCommandNumber())) +
           L"\" commandTransaction=\"" + std::to_wstring(identifier.GetTransactionNumber()) +
           L"\" responseCode=\"" + std::to_wstring(code) + L"\" responseCodeType=\"" +
           std::to_wstring(entry.GetType()) + L"\" responseCodeDescription=\"" +
           EscapeXmlAttribute(GetLanguageText(entry.GetDescriptionKey())) + L"\" responseCodeHelp=\"\"/>";
}
} // namespace

const CHARTCommunicationService::ExchangeMode CHARTCommunicationService::kCommandExchange{10000, false, true};
// The reply variant keeps the device until the reply is stored and leaves
// the parameters of a refused command alone.
const CHARTCommunicationService::ExchangeMode CHARTCommunicationService::kReplyExchange{5000, true, false};

CHARTCommunicationService::ExecutionScope::ExecutionScope(CHARTCommunicationService& service)
    : m_service(service) {
    ++m_service.m_executionDepth;
    // A command no work was begun for is its own work; a retry keeps its stamp.
    m_service.BeginWork(COnlineValueLedger::Now());
}

CHARTCommunicationService::ExecutionScope::~ExecutionScope() {
    m_service.EndWork();
    m_service.m_busyRetryCount = 0;
    if (--m_service.m_executionDepth == 0)
        m_service.m_moreStatusRead = false;
}

CHARTCommunicationService::CHARTCommunicationService(IParameters* parameters, IDTMNotification* notification,
                                                     IContainerServices* containerServices,
                                                     IUIManager* uiManager, ICommonServices* commonServices)
    : CCommunicationService(parameters, notification, containerServices, uiManager, commonServices) {
    m_assembler = std::make_unique<CCommandAssembler>(this, commonServices, parameters);
    m_optimizer = std::make_unique<CCommunicationOptimizer>(m_selector.get(), m_assembler.get());
}

void CHARTCommunicationService::SetBaseLibraryInterfaces(CBaseLibraryInterfaces* bundle) {
    if (bundle == nullptr)
        return;
    m_dtmStatus = bundle->m_dtmStatus;
    if (CHartAccessSynchron* access = HartAccessOf(bundle)) {
        m_access = access;
        // Every reply comes on the confirmed connection: the access sends nothing on another.
        if (COnlineValueLedger* ledger = OnlineLedger()) {
            ledger->SetConfirmedConnection([access] { return access->ConfirmedConnection(); });
            m_confirmationChanged = std::make_shared<const std::function<void()>>([ledger] {
                try {
                    ledger->ShowKnownOnly();
                }
                ZELMAR_CATCH_AND_LOG(L"CHARTCommunicationService::ConfirmationChanged", {})
            });
            access->SetConfirmationListener(m_confirmationChanged);
        }
    }
}

std::vector<std::uint8_t> CHARTCommunicationService::ExchangeAndStore(const CCommandIdentifier& identifier,
                                                                      const AssembledRequest& request,
                                                                      HARTResponseStatus& status,
                                                                      const ExchangeMode& mode) {
    if (m_access == nullptr)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, L"No HART access object");
    // A HART command number is one byte: anything else would go out as another command.
    if (identifier.GetCommandNumber() < 0 || identifier.GetCommandNumber() > 255)
        throw CBaseException(
            ZELMAR_HERE(), ErrorCode::kInvalidArgument,
            SafeFormat(L"Command number %d is no HART command", identifier.GetCommandNumber()));
    const auto command = static_cast<std::uint8_t>(identifier.GetCommandNumber());
    RefuseOnceCancelled();
    if (std::vector<std::uint8_t> offered; TakeOfferedReply(command, request.text, status, offered)) {
        // The device status of that exchange is older than the one stored since.
        m_assembler->DisassembleResponse(identifier, offered, WorkAskedAt());
        return offered;
    }
    CAutoHARTAccessRelease ownership(*m_access, mode.accessTimeoutMs);
    // No connect here: a new connection is asked nothing before its device
    // is checked, which the access's gate refuses with its cause.
    const std::vector<std::uint8_t> reply =
        m_access->DataExchange(command, status, request.text, [&] { RequestWentOut(request); });
    if (!mode.holdAccessWhileStoring)
        ownership.Release();
    StoreDeviceStatus(status.deviceStatus);
    if (SaysItRan(identifier, status, reply)) {
        StoreReply(identifier, status, reply, !m_selector->OnlyReads(command));
        return reply;
    }
    if (mode.invalidateRefusedReply)
        m_assembler->InvalidateResponse(identifier);
    // What the device was known to hold before the command went out it holds still.
    if (COnlineValueLedger* ledger = OnlineLedger(); ledger && SaysItRanNothing(identifier, status))
        ledger->RanNothing();
    return reply;
}

bool CHARTCommunicationService::SaysItRanNothing(const CCommandIdentifier& identifier,
                                                 const HARTResponseStatus& status) const {
    // Busy says the device could not take it then, a lost or damaged answer
    // says nothing: what it holds is not known.
    if (!IsCommandResponse(status) || status.value == kResponseBusy)
        return false;
    // A refusal its table lists as an error; HART's common code for a command
    // the device lacks, where the table does not list it.
    const CHARTResponseCode* entry = FindResponseCode(identifier, status.value);
    return entry ? ResponseCodeClass::IsError(entry->GetType()) : status.value == kResponseNotImplemented;
}

void CHARTCommunicationService::StoreReply(const CCommandIdentifier& identifier,
                                           const HARTResponseStatus& status,
                                           const std::vector<std::uint8_t>& reply, bool writes) {
    const std::optional<std::vector<std::int32_t>> lacking =
        m_assembler->StoreResponse(identifier, reply, WorkAskedAt());
    if (!lacking)
        return;
    const std::wstring details =
        SafeFormat(L"Command %d answered response code %d with %u bytes, too few for the values it carries.",
                   identifier.GetCommandNumber(), static_cast<int>(status.value),
                   static_cast<std::uint32_t>(reply.size()));
    // A write's reply lacks what the device set, whatever its code says:
    // whether it took the value, and what it holds now, is unknown.
    if (writes)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kIncompleteReply, details);
    // A read's values past the cut stay unavailable; nothing was set.
    const Failure cut{FailureCause::ReplyCut, {}};
    if (DoneDespiteTheCut(*lacking)) {
        // The value read is stored and its read is done: the frame hears of
        // the values the reply lacked naming the command, not that value.
        Log(LogLevel::Error, details, L"");
        TellFrame(CommandFailureMessage(identifier, cut));
        return;
    }
    CBaseException failure(ZELMAR_HERE(), ErrorCode::kInvalidCommunicationData, details);
    failure.SetCause(cut.cause);
    throw failure;
}

bool CHARTCommunicationService::DoneDespiteTheCut(const std::vector<std::int32_t>& lacking) const {
    // An upload keeps every value its replies carry: one that lacks any
    // would leave values in the stored set that no reply told.
    if (COnlineValueLedger* ledger = OnlineLedger(); ledger && ledger->UploadReading())
        return false;
    // The read in hand sends the command that reads its value: its reply
    // holds that value unless the value lies past the cut.
    const std::optional<std::int32_t> read = ReadInHand();
    return read && std::ranges::find(lacking, *read) == lacking.end();
}

bool CHARTCommunicationService::SaysItRan(const CCommandIdentifier& identifier,
                                          const HARTResponseStatus& status,
                                          const std::vector<std::uint8_t>& reply) const {
    if (status.value == 0)
        return true;
    // A read's warning ("update failure") says its values are not current,
    // and an error ran nothing: both leave the values unavailable.
    if (!IsCommandResponse(status) || m_selector->OnlyReads(identifier.GetCommandNumber()))
        return false;
    // A write's warning ("set to nearest possible value") says it ran and
    // comes with the values the device set.
    if (IsWarning(identifier, status))
        return true;
    // A code the command does not list says nothing of whether the device
    // ran the write; data in its reply say the device answered as one that
    // ran it does (a refusal carries none). Whichever write it is, it is
    // taken as answered; cut short, they leave what it took unknown (585),
    // as a cut reply of any code that ran it does.
    return !reply.empty() && status.value != kResponseBusy &&
           FindResponseCode(identifier, status.value) == nullptr;
}

bool CHARTCommunicationService::IsWarning(const CCommandIdentifier& identifier,
                                          const HARTResponseStatus& status) const {
    if (!IsCommandResponse(status))
        return false;
    const CHARTResponseCode* entry = FindResponseCode(identifier, status.value);
    return entry != nullptr && (entry->GetType() == ResponseCodeClass::kMiscellaneousWarning ||
                                entry->GetType() == ResponseCodeClass::kDataEntryWarning);
}

void CHARTCommunicationService::OfferReply(std::uint8_t command, const std::wstring& request,
                                           const HARTResponseStatus& status,
                                           const std::vector<std::uint8_t>& reply) {
    m_offered.reset();
    // Only a reply of the device confirmed on the connection open now stands for it.
    const std::uint32_t connection =
        m_access != nullptr && m_access->IsIdentityConfirmed() ? m_access->CurrentConnection() : 0;
    if (connection != 0 && !reply.empty() && status.kind == HARTResponseStatus::kCommandResponse &&
        status.value == 0)
        m_offered = OfferedReply{command, request, status, reply, connection};
}

bool CHARTCommunicationService::TakeOfferedReply(std::uint8_t command, const std::wstring& request,
                                                 HARTResponseStatus& status,
                                                 std::vector<std::uint8_t>& reply) {
    if (!m_offered)
        return false;
    if (m_offered->command != command || m_offered->request != request) {
        if (!m_selector->OnlyReads(command))
            m_offered.reset();
        return false;
    }
    // A connection that ended since takes the offer with it: the exchange
    // goes to the gate and fails as any other would.
    if (!m_access->IsIdentityConfirmed() || m_access->CurrentConnection() != m_offered->connection) {
        m_offered.reset();
        return false;
    }
    status = m_offered->status;
    reply = std::move(m_offered->reply);
    m_offered.reset();
    return true;
}

std::uint32_t CHARTCommunicationService::CurrentConnection() {
    return m_access ? m_access->CurrentConnection() : 0;
}

void CHARTCommunicationService::StoreDeviceStatus(std::uint8_t deviceStatus) {
    IVirtualMemory& dataSet = CurrentDataSet();
    CAutoLock lock(m_parameters->GetCriticalSection());
    CPrimitiveParameter* parameter = dataSet.GetPrimitiveParameter(kDeviceStatusParameter);
    std::vector<BYTE> value(parameter->GetValueSize(), 0);
    if (!value.empty())
        value[0] = deviceStatus;
    if (dataSet.IsOnline() &&
        !m_parameters->GetOnlineValueLedger().Answered(kDeviceStatusParameter, value, WorkAskedAt()))
        return;
    dataSet.WriteValue(kDeviceStatusParameter, value);
}

void CHARTCommunicationService::FailExchange(const CBaseException& error,
                                             const CCommandIdentifier& identifier) {
    LogFrameworkError(error);
    if (m_optimizer)
        m_optimizer->Clear();
    SetIsCommunicating(false);
    // The frame hears the cause the failure carries, as decided where it
    // happened, once: from the parameter read or write in hand where it
    // names it, else naming the command, and what became of it where it may
    // change the device; an exchange refused for its caller's stop, by that
    // caller: no command failed.
    const Failure failure = FailureOf(error);
    if (!ParameterTellsFailure(failure) && !TheCallerTells(failure))
        TellFrame(CommandFailureMessage(identifier, failure));
    throw error;
}

HARTResponseStatus CHARTCommunicationService::ExecuteCommand(const CCommandIdentifier& identifier) {
    return Execute(identifier, std::nullopt).status;
}

CHARTCommunicationService::DeviceReply
CHARTCommunicationService::Execute(const CCommandIdentifier& identifier,
                                   std::optional<AssembledRequest> request) {
    ExecutionScope scope(*this);
    if (identifier.GetCommandNumber() == kMoreStatusCommand)
        m_moreStatusRead = true;
    if (IsCommunicatingBroadcastEnabled())
        SetIsCommunicating(true);
    DeviceReply reply;
    CBaseException failure;
    try {
        if (!request)
            request = AssembleRequest(identifier);
        reply.data = ExchangeAndStore(identifier, *request, reply.status, kCommandExchange);
    }
    ZELMAR_CATCH_AND_STORE(L"CHARTCommunicationService::ExecuteCommand", failure)
    if (failure.HasError())
        FailExchange(failure, identifier);
    DeviceReply outcome = RetryIfBusy(reply, identifier, *request);
    m_busyRetryCount = 0;
    if (IsCommunicatingBroadcastEnabled())
        SetIsCommunicating(false);
    AnalyseDataExchangeStatus(reply.status, identifier);
    return outcome;
}

CHARTCommunicationService::DeviceReply
CHARTCommunicationService::RetryIfBusy(const DeviceReply& reply, const CCommandIdentifier& identifier,
                                       const AssembledRequest& request) {
    const std::int32_t command = identifier.GetCommandNumber();
    const std::int32_t transaction = identifier.GetTransactionNumber();
    const HARTResponseStatus& status = reply.status;
    if (IsCommandResponse(status) && status.value == kResponseBusy) {
        if (m_busyRetryCount <= kMaxBusyRetries) {
            Log(LogLevel::Warning,
                SafeFormat(L"HART Command %d, Transaction %d failed because the device is busy. Retry to "
                           L"communicate.",
                           command, transaction),
                L"");
            Sleep(kBusyRetryDelayMs);
            ++m_busyRetryCount;
            // Every try carries what the first one did, assembled once.
            return Execute(identifier, request);
        }
        const std::wstring message =
            FormatLanguageText(L"COMMUNICATION_HART_RETRIES_EXCEEDED", command, transaction);
        // A parameter read or write fails for it and names the device's answer.
        if (!ParameterInHand())
            TellFrame(message);
        Log(LogLevel::Error, message, L"");
        return reply;
    }
    if (m_busyRetryCount > 0 && IsCommandResponse(status) && status.value == 0)
        Log(LogLevel::Warning,
            SafeFormat(L"HART Command %d, Transaction %d: Retry of communication successful.", command,
                       transaction),
            L"");
    return reply;
}

void CHARTCommunicationService::AnalyseDataExchangeStatus(const HARTResponseStatus& status,
                                                          const CCommandIdentifier& identifier) {
    try {
        ReadMoreStatus(status);
        NotifyCommunicationError(status);
        if (!m_suppressAnalysis)
            AnalyseResponseCode(status, identifier);
    }
    ZELMAR_CATCH_AND_LOG(L"CHARTCommunicationService::AnalyseDataExchangeStatus", {})
}

void CHARTCommunicationService::ReadMoreStatus(const HARTResponseStatus& status) {
    // Once per outer command, and never for command 48's own reply: a device
    // that keeps the bit set would otherwise be asked without end.
    if ((status.deviceStatus & kMoreStatusAvailable) == 0 || m_moreStatusRead ||
        m_assembler->GetCommand(kMoreStatusCommand) == nullptr)
        return;
    m_moreStatusRead = true;
    TellingOwnFailures([this] { ExecuteCommand(CCommandIdentifier(kMoreStatusCommand, 0)); });
}

void CHARTCommunicationService::NotifyCommunicationError(const HARTResponseStatus& status) {
    if (status.kind == HARTResponseStatus::kCommunicationStatus && status.value != 0 && m_uiManager)
        m_uiManager->NotifyAll(kNotifyCommunicationError, std::to_wstring(status.value));
}

const CHARTResponseCode* CHARTCommunicationService::FindResponseCode(const CCommandIdentifier& identifier,
                                                                     std::int32_t code) const {
    const auto* command =
        dynamic_cast<const CHARTCommand*>(m_assembler->GetCommand(identifier.GetCommandNumber()));
    return command ? command->FindResponseCode(identifier.GetTransactionNumber(), code) : nullptr;
}

void CHARTCommunicationService::AnalyseResponseCode(const HARTResponseStatus& status,
                                                    const CCommandIdentifier& identifier) {
    if (!IsCommandResponse(status) ||
        !dynamic_cast<const CHARTTransaction*>(m_assembler->GetTransaction(identifier)))
        return;
    const std::int32_t command = identifier.GetCommandNumber();
    const std::int32_t transaction = identifier.GetTransactionNumber();
    const CHARTResponseCode* entry = FindResponseCode(identifier, status.value);
    if (entry == nullptr) {
        Log(LogLevel::Warning, L"Unknown response code received",
            SafeFormat(L"No response code defined for Command %d Transaction %d. Command response was: %d",
                       command, transaction, status.value));
        return;
    }
    if (m_uiManager)
        m_uiManager->NotifyAll(kNotifyResponseCode, ResponseCodeInfo(identifier, *entry, status.value));
    if (status.value == 0)
        return;
    const std::wstring message = FormatLanguageText(
        L"HART_COMMUNICATION_SERVICE_RESPONSE_CODE_MESSAGE", command, transaction,
        static_cast<std::int32_t>(status.value), GetLanguageText(entry->GetDescriptionKey()));
    if (status.value != kResponseBusy)
        ShowResponseCodeMessage(entry->GetType(), message);
    Log(LogLevel::Trace, message, L"");
}

void CHARTCommunicationService::ShowResponseCodeMessage(std::int32_t type, const std::wstring& message) {
    if (ResponseCodeClass::IsError(type))
        m_userDialog.ShowDialog(CUserDialog::kMessageStop, GetLanguageText(L"RESPONSE_CODE"), message,
                                CUserDialog::kButtonsOk, CUserDialog::kDefaultOk);
}

HARTResponseStatus CHARTCommunicationService::ExecuteCommandOrFail(const CCommandIdentifier& identifier,
                                                                   const wchar_t* location) {
    const DeviceReply reply = Execute(identifier, std::nullopt);
    ThrowIfFailed(reply, identifier, location);
    return reply.status;
}

void CHARTCommunicationService::ThrowIfFailed(const DeviceReply& reply, const CCommandIdentifier& identifier,
                                              const wchar_t* location) const {
    const HARTResponseStatus& status = reply.status;
    const std::int32_t command = identifier.GetCommandNumber();
    const std::int32_t transaction = identifier.GetTransactionNumber();
    // The device answered that the request reached it damaged: it may well have acted on it.
    CHartAccessSynchron::ThrowIfRequestDamaged(status, static_cast<std::uint8_t>(command), location);
    if (status.value != 0) {
        const CHARTResponseCode* entry = FindResponseCode(identifier, status.value);
        // Busy is every command's answer, listed or not: the retries are
        // over, which the reason says as the frame heard it.
        if (status.value == kResponseBusy)
            throw CBaseException(
                ZELMAR_LOCATION(location), ErrorCode::kUnexpectedResponse,
                FormatLanguageText(L"COMMUNICATION_HART_RETRIES_EXCEEDED", command, transaction));
        // The device answered as one that ran it: stored as answered, no refusal.
        if (SaysItRan(identifier, status, reply.data))
            return;
        // No notification describes a code the table lacks: the failure names it for the user,
        // and the log keeps the transaction, which means nothing to the user.
        // HART's common code for a command the device does not have: the device lacks it.
        if (entry == nullptr && status.value == kResponseNotImplemented) {
            Log(LogLevel::Error,
                SafeFormat(L"HART Command %d, Transaction %d failed: the device does not implement it",
                           command, transaction),
                L"");
            const std::wstring number = std::to_wstring(command);
            CBaseException lacking(ZELMAR_LOCATION(location), ErrorCode::kUnexpectedResponse,
                                   TextOf(FailureCause::NotImplemented, number));
            lacking.SetCause(FailureCause::NotImplemented, number);
            throw lacking;
        }
        if (entry == nullptr) {
            const std::wstring userReason = FormatLanguageText(
                L"HART_RESPONSE_CODE_NOT_LISTED", static_cast<std::int32_t>(status.value), command);
            Log(LogLevel::Error,
                SafeFormat(L"HART Command %d, Transaction %d failed: response code %u is not listed", command,
                           transaction, status.value),
                userReason);
            throw CBaseException(ZELMAR_LOCATION(location), ErrorCode::kUnexpectedResponse, userReason);
        }
        // The device refused: the code's description is the reason, as the
        // response code's notification told it.
        if (ResponseCodeClass::IsError(entry->GetType())) {
            Log(LogLevel::Error,
                SafeFormat(L"HART Command %d, Transaction %d failed: response code %u of class %d", command,
                           transaction, status.value, entry->GetType()),
                L"");
            CBaseException refusal(ZELMAR_LOCATION(location), ErrorCode::kUnexpectedResponse,
                                   GetLanguageText(entry->GetDescriptionKey()));
            refusal.SetCause(FailureCause::RefusedByListedCode);
            throw refusal;
        }
    }
}

Failure CHARTCommunicationService::FailureOfReply(const HARTResponseStatus& status,
                                                  const CCommandIdentifier& identifier) const {
    // One decision for every road: the one a read, a write and a raw command
    // throw. The masks ended the method for the reply's status, so its data
    // cannot make it one the device ran.
    try {
        ThrowIfFailed(DeviceReply{status, {}}, identifier, L"CHARTCommunicationService::FailureOfReply");
    } catch (const CBaseException& failure) {
        return FailureOf(failure);
    }
    return {};
}

std::wstring CHARTCommunicationService::DeviceStatusNames(std::uint8_t bits) const {
    std::wstring names;
    const auto add = [&names](const std::wstring& name) {
        if (!names.empty())
            names += L", ";
        names += name;
    };
    // The bit list is fixed once the data set is built: no value is read.
    IVirtualMemory* dataSet = m_parameters ? m_parameters->GetCurrentMemory() : nullptr;
    const auto* status =
        dataSet ? dynamic_cast<const CBitEnumParameter*>(dataSet->GetParameter(kDeviceStatusParameter))
                : nullptr;
    std::uint8_t unnamed = bits;
    if (status) {
        for (const auto& bit : status->GetBits()) {
            const std::uint32_t mask = bit->GetValue();
            if (mask != 0 && (bits & mask) == mask && (unnamed & mask) != 0) {
                add(GetLanguageText(bit->GetLabelKey()));
                unnamed = static_cast<std::uint8_t>(unnamed & ~mask);
            }
        }
    }
    for (unsigned mask = 0x01; mask <= 0x80; mask <<= 1)
        if (unnamed & mask)
            add(SafeFormat(L"0x%02X", mask));
    return names;
}

const CCommand& CHARTCommunicationService::RequireCommand(const CCommandIdentifier& identifier,
                                                          const wchar_t* location) const {
    if (const CCommand* command = m_assembler->GetCommand(identifier.GetCommandNumber()))
        return *command;
    throw CBaseException(ZELMAR_LOCATION(location), ErrorCode::kItemNotFound,
                         SafeFormat(L"Command %d is not defined", identifier.GetCommandNumber()));
}

void CHARTCommunicationService::ExecuteCommandWithActions(const CCommandIdentifier& identifier) {
    constexpr const wchar_t* kLocation = L"CHARTCommunicationService::ExecuteCommandWithActions";
    const CCommand& command = RequireCommand(identifier, kLocation);
    ExecutePossiblePreReadActions(command, identifier.GetTransactionNumber());
    ExecuteCommandOrFail(identifier, kLocation);
    ExecutePossiblePostReadActions(command, identifier.GetTransactionNumber());
}

void CHARTCommunicationService::ExecuteWriteCommandWithActions(const CCommandIdentifier& identifier) {
    constexpr const wchar_t* kLocation = L"CHARTCommunicationService::ExecuteWriteCommandWithActions";
    const CCommand& command = RequireCommand(identifier, kLocation);
    ExecutePossiblePreWriteActions(command, identifier.GetTransactionNumber());
    const DeviceReply reply = Execute(identifier, std::nullopt);
    ThrowIfFailed(reply, identifier, kLocation);
    // A reply that says it ran the write (a warning such as "set to nearest
    // possible value", a code the command does not list with data) says the
    // device changed: what follows a write follows it too.
    if (!SaysItRan(identifier, reply.status, reply.data))
        return;
    if (m_dtmStatus)
        m_dtmStatus->SetIsModifiedInDevice(true);
    ExecutePossiblePostWriteActions(command, identifier.GetTransactionNumber());
}

bool CHARTCommunicationService::ReadBack(std::int32_t parameterId) {
    if (!m_selector->HasReadCommand(parameterId))
        return false;
    const CWorkInHand work(this, COnlineValueLedger::Now());
    const bool suppressed = std::exchange(m_suppressAnalysis, true);
    CBaseException failure;
    // The write's outcome tells the frame why it failed and that nothing
    // was read back: what this read tells is logged only.
    std::vector<std::wstring> untold;
    try {
        // The command that carries the value, also for one the views only
        // write (a unit): what the device holds is asked all the same.
        HoldingFailureMessages(
            untold, [&] { ExecuteCommandWithActions(GetCommandIdentifierForParameterRead(parameterId)); });
    }
    ZELMAR_CATCH_AND_STORE(L"CHARTCommunicationService::ReadBack", failure)
    m_suppressAnalysis = suppressed;
    if (failure.HasError())
        throw failure;
    return true;
}

std::vector<std::uint8_t>
CHARTCommunicationService::ExecuteCommandWithReply(const CCommandIdentifier& identifier,
                                                   HARTResponseStatus& status) {
    status = HARTResponseStatus();
    const CWorkInHand work(this, COnlineValueLedger::Now());
    if (IsCommunicatingBroadcastEnabled())
        SetIsCommunicating(true);
    std::vector<std::uint8_t> reply;
    CBaseException failure;
    try {
        reply = ExchangeAndStore(identifier, AssembleRequest(identifier), status, kReplyExchange);
    }
    ZELMAR_CATCH_AND_STORE(L"CHARTCommunicationService::ExecuteCommandWithReply", failure)
    if (failure.HasError()) {
        const std::int32_t command = identifier.GetCommandNumber();
        Log(LogLevel::Error, L"Error reading from device.",
            SafeFormat(L"Error during execution of command %s; number %u transaction %u \n",
                       NameOf(CCommandStore::NameIdOf(command)), static_cast<std::uint32_t>(command),
                       static_cast<std::uint32_t>(identifier.GetTransactionNumber())));
        FailExchange(failure, identifier);
    }
    if (IsCommunicatingBroadcastEnabled())
        SetIsCommunicating(false);
    return reply;
}

CCommandIdentifier CHARTCommunicationService::IdentifierForParameter(std::int32_t parameterId, bool write) {
    const wchar_t* location = write ? L"CHARTCommunicationService::GetCommandIdentifierForParameterWrite"
                                    : L"CHARTCommunicationService::GetCommandIdentifierForParameterRead";
    try {
        CCommandIdentifier identifier = m_selector->GetCommandIdentifierForParameter(parameterId, write);
        const auto& values = write ? identifier.GetWriteValues() : identifier.GetReadValues();
        IVirtualMemory& dataSet = CurrentDataSet();
        for (const auto& [id, value] : values) {
            // The index parameters that the command's request carries.
            CParameterBase* parameter = dataSet.GetParameter(id);
            CValueWrapper* wrapper = parameter ? parameter->GetValueWrapper() : nullptr;
            const std::uint32_t size = wrapper ? wrapper->GetSize() : 0;
            if (size == 1)
                wrapper->SetUInt8(static_cast<std::uint8_t>(value));
            else if (size == 2)
                wrapper->SetUInt16(static_cast<std::uint16_t>(value));
            else if (size == 3 || size == 4)
                wrapper->SetUInt32(static_cast<std::uint32_t>(value));
        }
        if (write && !values.empty())
            if (IParameterBufferAdministration* administration = dataSet.GetBufferAdministration())
                administration->CommitEdit();
        return identifier;
    } catch (...) {
        CBaseException error = ConvertCurrentException(ZELMAR_LOCATION(location));
        error.SetDetails(error.GetDetails() +
                         SafeFormat(write ? L"\nCan't find an identifier to write parameter: %s."
                                          : L"\nCan't find an identifier to read parameter: %s",
                                    NameOf(parameterId)));
        LogFrameworkError(error);
        throw error;
    }
}

CCommandIdentifier CHARTCommunicationService::GetCommandIdentifierForParameterRead(std::int32_t parameterId) {
    return IdentifierForParameter(parameterId, false);
}

CCommandIdentifier
CHARTCommunicationService::GetCommandIdentifierForParameterWrite(std::int32_t parameterId) {
    return IdentifierForParameter(parameterId, true);
}

void CHARTCommunicationService::HandleCommunicationRequest(const CommunicationRequest* request) {
    if (request != nullptr && request->type == CommunicationRequest::kCommand)
        ExecuteRequestedCommand(request->commandText);
    else
        CCommunicationService::HandleCommunicationRequest(request);
}

void CHARTCommunicationService::ExecuteRequestedCommand(const std::wstring& commandText) {
    CCommandIdentifier identifier;
    try {
        CCommandIdentifierHelper helper;
        helper.Parse(commandText);
        identifier = helper.GetIdentifier();
        // A user interface may name only commands of the device's table.
        if (m_assembler->GetTransaction(identifier) == nullptr)
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kItemNotFound,
                                 SafeFormat(L"Command %d, transaction %d is not defined",
                                            identifier.GetCommandNumber(),
                                            identifier.GetTransactionNumber()));
    } catch (...) {
        const CBaseException error = ConvertCurrentException(ZELMAR_HERE());
        Log(LogLevel::Error, L"Command request refused", error.Format(L"%s %m %d"));
        throw error;
    }
    // The frame hears how the command ended once, naming it: a request the
    // device found damaged and its refusal as any exchange's failure (besides
    // the notifications of the flags and the code), what failed on its way
    // as it stands when it went through.
    constexpr const wchar_t* kLocation = L"CHARTCommunicationService::ExecuteRequestedCommand";
    std::vector<std::wstring> held;
    CBaseException failure;
    try {
        HoldingFailureMessages(held, [&] { ExecuteCommandOrFail(identifier, kLocation); });
    }
    ZELMAR_CATCH_AND_STORE(kLocation, failure)
    if (!failure.HasError()) {
        for (const std::wstring& message : held)
            TellFrame(message);
        return;
    }
    LogFrameworkError(failure);
    TellFrame(CommandFailureMessage(identifier, FailureOf(failure)));
    throw failure;
}

std::wstring CHARTCommunicationService::CommandFailureMessage(const CCommandIdentifier& identifier,
                                                              const Failure& failure) const {
    // What became of a command that may change the device is said; of one that only reads, not.
    const std::int32_t command = identifier.GetCommandNumber();
    return FormatLanguageText(L"COMMAND_FAILED_BECAUSE", command,
                              WordsOn(m_selector->RoadOf(command, FailureRoad::Command), failure));
}

std::wstring CHARTCommunicationService::CommandFailureText(const std::wstring& commandText,
                                                           const Failure& failure) {
    CCommandIdentifierHelper helper;
    helper.Parse(commandText);
    return CommandFailureMessage(helper.GetIdentifier(), failure);
}

bool CHARTCommunicationService::IsDeviceCommand(const std::wstring& commandText) {
    try {
        CCommandIdentifierHelper helper;
        helper.Parse(commandText);
        return m_assembler->GetTransaction(helper.GetIdentifier()) != nullptr;
    } catch (...) {
        return false;
    }
}
