#include "DeviceModel/commands/CommunicationService.h"

#include <algorithm>
#include <set>
#include <utility>

#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommunicationRequest.h"
#include "DeviceModel/commands/WorkInHand.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IUIManager.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "framework/foundation/AutoFlag.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/satellite/UserInterfaceCodes.h"

namespace {
constexpr std::int32_t kNotifyStatus = ToCode(UINotificationCode::DTMStatus);
constexpr std::int32_t kHandlingNone = 3;
constexpr wchar_t kActionFailed[] = L"Error executing action";

// Gives the target a value for its lifetime and puts the one before back.
template <class T> class ScopedValue {
public:
    ScopedValue(T& target, T value) : m_target(target), m_before(std::exchange(target, value)) {}
    ~ScopedValue() { m_target = m_before; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& m_target;
    const T m_before;
};

bool Reads(std::int32_t handling) {
    return handling == CPrimitiveParameter::kReadOnly || handling == CPrimitiveParameter::kReadWrite;
}

bool Writes(std::int32_t handling) {
    return handling != CPrimitiveParameter::kReadOnly && handling != kHandlingNone;
}

// The set holds the bytes of the write in hand for its pre-write actions,
// and the write takes them as they leave them, however they end.
class WriteInHandShown {
public:
    explicit WriteInHandShown(COnlineValueLedger* ledger) : m_ledger(ledger) {
        if (m_ledger)
            m_ledger->ShowWriteInHand();
    }
    ~WriteInHandShown() {
        try {
            if (m_ledger)
                m_ledger->TakeWriteInHand();
        } catch (...) {
            // The set keeps what the actions left; the write sends its edit's bytes.
        }
    }
    WriteInHandShown(const WriteInHandShown&) = delete;
    WriteInHandShown& operator=(const WriteInHandShown&) = delete;

private:
    COnlineValueLedger* m_ledger;
};

// A write of the parameter sends its value; of any other it sends nothing.
bool IsWritten(const CPrimitiveParameter& parameter) {
    return parameter.IsVisible() && Writes(parameter.GetHandling());
}
} // namespace

CCommunicationService::CCommunicationService(IParameters* parameters, IDTMNotification* notification,
                                             IContainerServices* containerServices, IUIManager* uiManager,
                                             ICommonServices* commonServices)
    : m_parameters(parameters), m_notification(notification), m_commonServices(commonServices),
      m_uiManager(uiManager), m_userDialog(containerServices),
      m_selector(std::make_unique<CCommandSelector>(commonServices)) {}

CCommunicationService::~CCommunicationService() = default;

IVirtualMemory& CCommunicationService::CurrentDataSet() const {
    IVirtualMemory* dataSet = m_parameters ? m_parameters->GetCurrentMemory() : nullptr;
    if (dataSet == nullptr)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, L"No current data set");
    return *dataSet;
}

void CCommunicationService::Log(LogLevel level, const std::wstring& message,
                                const std::wstring& detail) const {
    if (m_commonServices && m_commonServices->GetLogger())
        m_commonServices->GetLogger()->Log(level, message, detail);
}

std::wstring CCommunicationService::NameOf(std::int32_t id) const {
    INameLookup* lookup = m_commonServices ? m_commonServices->GetLookupService() : nullptr;
    return lookup ? lookup->GetNameForID(id) : std::to_wstring(id);
}

COnlineValueLedger* CCommunicationService::OnlineLedger() const {
    return m_parameters ? &m_parameters->GetOnlineValueLedger() : nullptr;
}

void CCommunicationService::BeginWork(EditStamp askedAt) {
    if (COnlineValueLedger* ledger = OnlineLedger())
        ledger->BeginWork(askedAt);
}

void CCommunicationService::EndWork() {
    if (COnlineValueLedger* ledger = OnlineLedger())
        ledger->EndWork();
}

void CCommunicationService::RefuseOnceCancelled() const {
    const FailureCause stop = m_stopped ? m_stopped() : FailureCause::None;
    if (stop == FailureCause::None)
        return;
    CBaseException stopped(ZELMAR_HERE(), ErrorCode::kNotSpecified,
                           L"The work was stopped: nothing more is sent.");
    stopped.SetCause(stop);
    throw stopped;
}

bool CCommunicationService::TheCallerTells(const Failure& failure) const {
    // A stop stays until the caller's work ends, which is after the scope.
    return m_stopped && failure.cause != FailureCause::None && failure.cause == m_stopped();
}

EditStamp CCommunicationService::WorkAskedAt() const {
    COnlineValueLedger* ledger = OnlineLedger();
    return ledger ? ledger->WorkAskedAt() : COnlineValueLedger::Now();
}

void CCommunicationService::ReadParameter(std::int32_t parameterId) {
    const CWorkInHand work(this, COnlineValueLedger::Now());
    const ScopedValue parameterWork(m_parameterDepth, m_parameterDepth + 1);
    const ScopedValue reading(m_readInHand, std::optional(parameterId));
    CBaseException error;
    try {
        CPrimitiveParameter* parameter = CurrentDataSet().GetPrimitiveParameter(parameterId);
        const bool hasReadCommand = m_selector->HasReadCommand(parameterId);
        if (hasReadCommand && IsRead(parameterId, *parameter))
            ExecuteCommandWithActions(GetCommandIdentifierForParameterRead(parameterId));
        if (m_optimizer) {
            // The whole command: a read that wrote no reply would leave the
            // other ids its request claimed pending.
            if (hasReadCommand)
                m_optimizer->ReleaseReadCommand(parameterId);
            m_optimizer->Remove(parameterId);
        }
    }
    ZELMAR_CATCH_AND_STORE(L"CCommunicationService::ReadParameter", error)
    if (error.HasError())
        ReportFailure(error, parameterId, kReadFailure);
}

void CCommunicationService::WriteParameter(std::int32_t parameterId, bool reReadRelated) {
    // The related reads serve the write.
    const CWorkInHand work(this, COnlineValueLedger::Now());
    const ScopedValue parameterWork(m_parameterDepth, m_parameterDepth + 1);
    const ScopedValue notReading(m_readInHand, std::optional<std::int32_t>());
    // An online write that no edit's write brought in hand writes what the
    // set shows, as its own; it ends failed unless the device took it.
    COnlineValueLedger* ledger = CurrentDataSet().IsOnline() ? OnlineLedger() : nullptr;
    std::optional<COnlineValueLedger::WriteInHand> own =
        ledger ? ledger->BeginWrite(parameterId, TypedEdit{0, ledger->BytesInSet(parameterId)},
                                    COnlineValueLedger::Before::NotRecorded)
               : std::nullopt;
    CBaseException error;
    bool written = false;
    try {
        CPrimitiveParameter* parameter = CurrentDataSet().GetPrimitiveParameter(parameterId);
        if (IsWritten(*parameter)) {
            ExecuteWriteCommandWithActions(GetCommandIdentifierForParameterWrite(parameterId));
            written = true;
            if (own)
                own->Took();
            // A related value whose read fails stays unknown, as the write left it.
            if (reReadRelated)
                ReadRelatedParameters(parameterId);
        }
    }
    ZELMAR_CATCH_AND_STORE(L"CCommunicationService::WriteParameter", error)
    // The device took the value: a related read that failed since was told
    // as the failed read it is, and the write stays done.
    if (written)
        return;
    if (error.HasError())
        ReportFailure(error, parameterId, kWriteFailure);
}

std::wstring CCommunicationService::FailureMessage(std::int32_t parameterId, const wchar_t* existingKey,
                                                   const std::wstring& reason) const {
    try {
        IVirtualMemory& dataSet = CurrentDataSet();
        if (dataSet.HasParameter(parameterId))
            if (CParameterBase* parameter = dataSet.GetParameter(parameterId))
                return FormatLanguageText(existingKey, GetLanguageText(parameter->GetLabel()), reason);
    } catch (...) {
        // The message falls back to the id.
    }
    return FormatLanguageText(L"COMMUNICATION_SERVICE_PARAM_NOT_EXIST", parameterId);
}

std::wstring CCommunicationService::CauseInMessage(FailureRoad road, const Failure& failure) {
    // The message tells the cause the failure carries, as decided where it
    // happened, and what became of the request: whether anything went out,
    // whether the device may have taken the value. A failure with no cause
    // of its own says only what failed.
    return failure.cause == FailureCause::Failed ? std::wstring() : WordsOn(road, failure);
}

std::wstring CCommunicationService::FailureText(std::int32_t parameterId, const FailureKeys& keys,
                                                const Failure& failure) const {
    const std::wstring why = CauseInMessage(keys.road, failure);
    return FailureMessage(parameterId, why.empty() ? keys.plain : keys.because, why);
}

std::wstring CCommunicationService::ReadFailureText(std::int32_t parameterId, const Failure& failure) {
    return FailureText(parameterId, kReadFailure, failure);
}

bool CCommunicationService::ParameterTellsFailure(const Failure& failure) const {
    return ParameterInHand() && failure.cause != FailureCause::Failed;
}

void CCommunicationService::TellFrame(const std::wstring& message) {
    if (m_heldFailures)
        m_heldFailures->push_back(message);
    else if (m_notification)
        m_notification->SignalError(message);
}

void CCommunicationService::HoldingFailureMessages(std::vector<std::wstring>& held,
                                                   const std::function<void()>& work) {
    const ScopedValue holding(m_heldFailures, &held);
    work();
}

void CCommunicationService::TellingOwnFailures(const std::function<void()>& work) {
    const ScopedValue notTheParameters(m_parameterDepth, std::uint32_t{0});
    const ScopedValue notReading(m_readInHand, std::optional<std::int32_t>());
    work();
}

void CCommunicationService::ReportFailure(const CBaseException& error, std::int32_t parameterId,
                                          const FailureKeys& keys) {
    const Failure failure = FailureOf(error);
    const std::wstring message = FailureText(parameterId, keys, failure);
    Log(LogLevel::Error, keys.logMessage, message);
    if (!TheCallerTells(failure))
        TellFrame(message);
    if (m_optimizer)
        m_optimizer->Clear();
    throw error;
}

void CCommunicationService::ReadRelatedParameters(std::int32_t parameterId) {
    CAutoFlag guard(m_readingRelated);
    std::set<std::int32_t> collected;
    for (const CParameterBase* related :
         CurrentDataSet().GetPrimitiveParameter(parameterId)->GetRelatedParameters()) {
        if (related == nullptr)
            continue;
        const std::int32_t id = related->GetId();
        if (!m_optimizer) {
            ReadParameter(id);
        } else if (m_optimizer->NeedsCommand(id)) {
            m_optimizer->Remember(id);
            collected.insert(id);
        }
    }
    for (const std::int32_t id : collected)
        ReadParameter(id);
}

CCommunicationService::AssembledRequest
CCommunicationService::AssembleRequest(const CCommandIdentifier& identifier) {
    ReadWhatTheRequestDoesNotKnow(identifier);
    AssembledRequest request{
        m_assembler->AssembleRequest(identifier.GetCommandNumber(), identifier.GetTransactionNumber()),
        {},
        {}};
    if (OnlineLedger()) {
        if (const CTransaction* transaction = m_assembler->GetTransaction(identifier)) {
            CAutoLock values(m_parameters->GetCriticalSection());
            request.carried = ValueIds(transaction->GetRequestItems(), CurrentDataSet());
        }
        request.changes = ChangesOf(identifier, request.carried);
    }
    return request;
}

void CCommunicationService::RequestWentOut(const AssembledRequest& request) {
    try {
        if (COnlineValueLedger* ledger = OnlineLedger())
            ledger->Sent(request.carried, request.changes);
    }
    ZELMAR_CATCH_AND_LOG(L"CCommunicationService::RequestWentOut", {})
}

COnlineValueLedger::Changes CCommunicationService::ChangesOf(const CCommandIdentifier& identifier,
                                                             const std::vector<std::int32_t>& carried) {
    using Reach = COnlineValueLedger::Changes::Reach;
    const std::int32_t command = identifier.GetCommandNumber();
    if (m_selector->OnlyReads(command))
        return {Reach::Nothing, {}};
    std::vector<std::int32_t> changes = carried;
    const auto add = [&](std::int32_t id) {
        if (std::ranges::find(changes, id) == changes.end())
            changes.push_back(id);
    };
    // A method's or an action's command, or one the frame named: no table
    // says what the device does with it, so every value a command reads may
    // have changed. One no command reads keeps what the last command that
    // carried it left: nothing could ever tell it again.
    if (!ParameterInHand() || !m_selector->Writes(command)) {
        IVirtualMemory* online = m_parameters->GetMemory(COnlineValueLedger::kOnlineDataSet);
        if (online)
            for (const std::int32_t id : online->GetValueIds())
                if (m_selector->HasReadCommand(id))
                    add(id);
        return {Reach::These, std::move(changes)};
    }
    IVirtualMemory& dataSet = CurrentDataSet();
    CAutoLock values(m_parameters->GetCriticalSection());
    for (const std::int32_t id : carried) {
        const auto writes = m_selector->FindCommandIdentifiers(id, true);
        const bool itsWrite = std::ranges::any_of(writes, [&](const CCommandIdentifier& write) {
            return write.GetCommandNumber() == command &&
                   write.GetTransactionNumber() == identifier.GetTransactionNumber();
        });
        CParameterBase* parameter = itsWrite && dataSet.HasParameter(id) ? dataSet.GetParameter(id) : nullptr;
        const CPrimitiveParameter* primitive = parameter ? parameter->AsPrimitive() : nullptr;
        if (!primitive)
            continue;
        for (const CParameterBase* related : primitive->GetRelatedParameters())
            if (related)
                add(related->GetId());
    }
    return {Reach::These, std::move(changes)};
}

std::vector<std::int32_t> CCommunicationService::ValueIds(const CTransaction::Items& items,
                                                          IVirtualMemory& dataSet) const {
    std::vector<std::int32_t> ids;
    const auto add = [&](std::int32_t id) {
        if (std::ranges::find(ids, id) == ids.end())
            ids.push_back(id);
    };
    for (const auto& item : items) {
        if (item->GetKind() == ItemParameter)
            add(item->GetParameterId());
        else if (item->GetKind() == ItemIndexedParameter)
            if (const CParameterBase* indexed =
                    ResolveIndexedParameter(item->GetParameterId(), dataSet, item->GetIndexList()))
                add(indexed->GetId());
    }
    return ids;
}

void CCommunicationService::ReadWhatTheRequestDoesNotKnow(const CCommandIdentifier& identifier) {
    using ReadFirst = COnlineValueLedger::ReadFirst;
    using CommandDoes = COnlineValueLedger::CommandDoes;
    COnlineValueLedger* ledger = OnlineLedger();
    const CTransaction* transaction = m_assembler->GetTransaction(identifier);
    // The reads' own requests carry nothing they would read first.
    if (!ledger || !transaction || m_readingFirst || !CurrentDataSet().IsOnline())
        return;
    const CommandDoes does =
        m_selector->OnlyReads(identifier.GetCommandNumber()) ? CommandDoes::Read : CommandDoes::Change;
    std::vector<std::int32_t> carried;
    {
        CAutoLock values(m_parameters->GetCriticalSection());
        carried = ValueIds(transaction->GetRequestItems(), CurrentDataSet());
    }
    // What is read first, and of it what the command cannot go without.
    std::vector<std::int32_t> unread;
    std::vector<std::int32_t> needed;
    const auto readFirst = [&](std::int32_t id, ReadFirst why) {
        if (why == ReadFirst::No || !m_selector->HasReadCommand(id) ||
            std::ranges::find(unread, id) != unread.end())
            return;
        unread.push_back(id);
        if (why == ReadFirst::Needed)
            needed.push_back(id);
    };
    for (const std::int32_t id : carried)
        readFirst(id, ledger->MustReadFirst(id, does));
    // The number the write in hand carries is one of its unit: the device's
    // unit is read with it, so that a number typed in another is not sent.
    if (const std::optional<std::int32_t> unit = ledger->UnitOfWriteInHand(carried))
        readFirst(*unit, ReadFirst::Needed);
    // So is the unit of a number its own work (a method) stored, read before.
    for (const std::int32_t unit : ledger->UnitsOfWorkStores(carried))
        readFirst(unit, ReadFirst::Needed);
    if (unread.empty())
        return;
    const COnlineValueLedger::ReplyMark mark = ledger->Replies();
    const ScopedValue reading(m_readingFirst, true);
    const ScopedValue notTheReadInHand(m_readInHand, std::optional<std::int32_t>());
    // The command fails unsent, for want of these values: that is what the
    // frame hears, not each read's failure.
    std::vector<std::wstring> untold;
    CBaseException failure;
    try {
        HoldingFailureMessages(untold, [&] { failure = ReadValues(unread); });
    }
    ZELMAR_CATCH_AND_STORE(L"CCommunicationService::ReadWhatTheRequestDoesNotKnow", failure)
    for (const std::wstring& message : untold)
        Log(LogLevel::Error, L"Read before a command failed", message);
    // A value its read did not tell is not known from before either: the
    // command cannot go without it, and the write in hand's own value is
    // read for the audit trail only, which records its "from" as not known.
    for (const std::int32_t id : unread)
        if (!ledger->ToldSince(id, mark))
            ledger->NotToldWhenAsked(id);
    std::erase_if(needed, [&](std::int32_t id) { return ledger->ToldSince(id, mark); });
    const bool workEnded = failure.HasError() && TraitsOf(CauseOf(failure)).endsTheWork;
    if (needed.empty() && !workEnded) {
        RefuseANumberOfAnotherUnit(*ledger, carried);
        return;
    }
    // Decided here, where the read failed: the command is not sent, for the
    // read's cause where nothing more goes out after it (a connection lost,
    // the release, the gate), else for want of the values, named, with the
    // read's words (the frame's refusal of the read included).
    const Failure why = failure.HasError() ? NotSentAfter(FailureCause::ValuesNotRead, FailureOf(failure))
                                           : Failure{FailureCause::ValuesNotRead,
                                                     GetLanguageText(L"FAILURE_ANSWER_NOT_TAKEN")};
    if (failure.HasError() && why == FailureOf(failure))
        throw failure;
    const std::wstring words =
        why.cause == FailureCause::ValuesNotRead
            ? FormatLanguageText(L"FAILURE_VALUES_NOT_READ", LabelsOf(needed)) + L' ' + why.reason
            : why.reason;
    CBaseException notSent(ZELMAR_HERE(), ErrorCode::kUnexpectedResponse, words);
    notSent.SetCause(why.cause, words);
    throw notSent;
}

void CCommunicationService::RefuseANumberOfAnotherUnit(COnlineValueLedger& ledger,
                                                       const std::vector<std::int32_t>& carried) {
    using Unit = COnlineValueLedger::TypedUnder::Unit;
    // Decided here, where the device's unit was read: a number typed under
    // another unit would mean another amount in the device's.
    const std::optional<COnlineValueLedger::TypedUnder> typed = ledger.UnitUnderWriteInHand();
    if (typed && typed->unit == Unit::NotHeld) {
        const std::wstring words =
            FormatLanguageText(L"FAILURE_UNIT_NOT_HELD", UnitText(typed->parameterId, typed->typed),
                               UnitText(typed->parameterId, typed->held));
        CBaseException notSent(ZELMAR_HERE(), ErrorCode::kUnexpectedResponse, words);
        notSent.SetCause(FailureCause::UnitNotHeld, words);
        throw notSent;
    }
    if ((typed && typed->unit == Unit::Changed) || ledger.UnitChangedUnderWorkStores(carried)) {
        const std::wstring words = GetLanguageText(L"FAILURE_UNIT_CHANGED");
        CBaseException notSent(ZELMAR_HERE(), ErrorCode::kUnexpectedResponse, words);
        notSent.SetCause(FailureCause::UnitChanged);
        throw notSent;
    }
}

std::wstring CCommunicationService::UnitText(std::int32_t parameterId,
                                             const COnlineValueLedger::Bytes& unit) const {
    CAutoLock values(m_parameters->GetCriticalSection());
    IVirtualMemory& dataSet = CurrentDataSet();
    CParameterBase* parameter =
        dataSet.HasParameter(parameterId) ? dataSet.GetParameter(parameterId) : nullptr;
    CPrimitiveParameter* primitive = parameter ? parameter->AsPrimitive() : nullptr;
    return primitive ? primitive->GetUnitFor(unit) : std::wstring();
}

std::wstring CCommunicationService::LabelsOf(const std::vector<std::int32_t>& parameterIds) const {
    std::wstring labels;
    CAutoLock values(m_parameters->GetCriticalSection());
    IVirtualMemory& dataSet = CurrentDataSet();
    for (const std::int32_t id : parameterIds) {
        const CParameterBase* parameter = dataSet.HasParameter(id) ? dataSet.GetParameter(id) : nullptr;
        if (!labels.empty())
            labels += L", ";
        labels += parameter ? GetLanguageText(parameter->GetLabel()) : NameOf(id);
    }
    return labels;
}

void CCommunicationService::HandleCommunicationRequest(const CommunicationRequest* request) {
    if (request == nullptr)
        return;
    switch (request->type) {
    case CommunicationRequest::kRead:
        ReadParameter(request->parameterId);
        break;
    case CommunicationRequest::kWrite:
        WriteParameter(request->parameterId, true);
        break;
    default:
        Log(LogLevel::Error, L"Unknown request", L"CCommunicationService::HandleCommunicationRequest");
    }
}

bool CCommunicationService::IsWrittenToDevice(std::int32_t parameterId) {
    if (!m_parameters || !m_selector || !m_selector->HasWriteCommand(parameterId))
        return false;
    // The online set's parameter, whichever set the worker has selected now.
    CAutoLock values(m_parameters->GetCriticalSection());
    IVirtualMemory* online = m_parameters->GetMemory(COnlineValueLedger::kOnlineDataSet);
    if (!online || !online->HasParameter(parameterId))
        return false;
    return IsWritten(*online->GetPrimitiveParameter(parameterId));
}

std::vector<std::int32_t> CCommunicationService::ValuesReadWith(std::int32_t parameterId) {
    if (!m_selector || !m_selector->HasReadCommand(parameterId))
        return {};
    {
        // As ReadParameter decides whether it reads.
        CAutoLock values(m_parameters->GetCriticalSection());
        const CPrimitiveParameter* parameter = CurrentDataSet().GetPrimitiveParameter(parameterId);
        if (!IsRead(parameterId, *parameter))
            return {};
    }
    return ValuesAnsweredBy(m_selector->GetCommandIdentifierForParameter(parameterId, false));
}

std::vector<std::int32_t> CCommunicationService::ValuesAnsweredBy(const CCommandIdentifier& identifier) {
    const CTransaction* transaction = m_assembler ? m_assembler->GetTransaction(identifier) : nullptr;
    if (!transaction)
        return {};
    CAutoLock values(m_parameters->GetCriticalSection());
    return ValueIds(transaction->GetResponseItems(), CurrentDataSet());
}

CBaseException CCommunicationService::ReadValues(const std::vector<std::int32_t>& parameterIds) {
    // Each command once, however many of the values it reads.
    struct Read {
        CCommandIdentifier identifier;
        std::vector<std::int32_t> values; // those it is sent for
    };
    std::vector<Read> chosen;
    for (const std::int32_t id : parameterIds) {
        const CCommandIdentifier read = GetCommandIdentifierForParameterRead(id);
        const auto same = [&](const Read& other) {
            return other.identifier.GetCommandNumber() == read.GetCommandNumber() &&
                   other.identifier.GetTransactionNumber() == read.GetTransactionNumber() &&
                   other.identifier.GetReadValues() == read.GetReadValues();
        };
        if (const auto found = std::ranges::find_if(chosen, same); found != chosen.end())
            found->values.push_back(id);
        else
            chosen.push_back({read, {id}});
    }
    // A command whose values another one sent tells as well is not sent:
    // no work waits on a read it does not need.
    for (std::size_t at = 0; at < chosen.size();) {
        const auto tellsThem = [&](const Read& other) {
            if (&other == &chosen[at])
                return false;
            const std::vector<std::int32_t> told = ValuesAnsweredBy(other.identifier);
            return std::ranges::all_of(chosen[at].values, [&](std::int32_t id) {
                return std::ranges::find(told, id) != told.end();
            });
        };
        if (std::ranges::any_of(chosen, tellsThem))
            chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(at));
        else
            ++at;
    }
    std::vector<CCommandIdentifier> reads;
    for (const Read& read : chosen)
        reads.push_back(read.identifier);
    CBaseException first;
    for (const CCommandIdentifier& read : reads) {
        CBaseException failure;
        try {
            ExecuteCommandWithActions(read);
        }
        ZELMAR_CATCH_AND_STORE(L"CCommunicationService::ReadValues", failure)
        if (!failure.HasError())
            continue;
        if (TraitsOf(CauseOf(failure)).endsTheWork)
            throw failure;
        if (!first.HasError())
            first = failure;
    }
    return first;
}

bool CCommunicationService::IsRead(std::int32_t parameterId, const CPrimitiveParameter& parameter) {
    if (!parameter.IsVisible())
        return false;
    const std::int32_t handling = parameter.GetHandling();
    // A value only written (a unit) is still told by a command that only
    // reads: a read asked for sends it, never a command that may change the device.
    return Reads(handling) ||
           (handling == CPrimitiveParameter::kWriteOnly &&
            m_selector->OnlyReads(GetCommandIdentifierForParameterRead(parameterId).GetCommandNumber()));
}

CCommandIdentifier CCommunicationService::GetCommandIdentifierForParameterRead(std::int32_t parameterId) {
    return m_selector->GetCommandIdentifierForParameter(parameterId, false);
}

CCommandIdentifier CCommunicationService::GetCommandIdentifierForParameterWrite(std::int32_t parameterId) {
    return m_selector->GetCommandIdentifierForParameter(parameterId, true);
}

void CCommunicationService::SetIsCommunicating(bool communicating) {
    try {
        const bool previous = m_isCommunicating;
        m_isCommunicating = communicating;
        if (previous != communicating && m_uiManager)
            m_uiManager->NotifyAll(kNotifyStatus, std::wstring(L"<DTMInfo isCommunicating='") +
                                                      (communicating ? L"1" : L"0") + L"' />");
    } catch (...) {
        Log(LogLevel::Error, L"Unknown Error", L"CCommunicationService::SetIsCommunicating");
    }
}

FailureCause CCommunicationService::ExecuteAction(std::int32_t parameterId, ActionGetter getter,
                                                  const wchar_t* location) {
    if (!m_operations)
        return FailureCause::None;
    auto* actions = dynamic_cast<IParameterAction*>(CurrentDataSet().GetParameter(parameterId));
    const std::int32_t methodId = actions ? (actions->*getter)() : 0;
    if (methodId == 0)
        return FailureCause::None;
    FailureCause ended = FailureCause::Failed;
    CBaseException error;
    try {
        // The action's method holds the values' lock for the moment it
        // touches them, never while its pages and commands wait.
        TellingOwnFailures([&] { ended = m_operations->CallAction(methodId); });
    }
    ZELMAR_CATCH_AND_STORE(location, error)
    if (error.HasError()) {
        Log(LogLevel::Error, kActionFailed, error.GetText());
        return FailureCause::Failed;
    }
    return ended;
}

FailureCause CCommunicationService::ExecutePreReadAction(std::int32_t parameterId) {
    return ExecuteAction(parameterId, &IParameterAction::GetPreReadAction,
                         L"CCommunicationService::ExecutePreReadAction");
}

FailureCause CCommunicationService::ExecutePreWriteAction(std::int32_t parameterId) {
    return ExecuteAction(parameterId, &IParameterAction::GetPreWriteAction,
                         L"CCommunicationService::ExecutePreWriteAction");
}

FailureCause CCommunicationService::ExecutePostReadAction(std::int32_t parameterId) {
    const FailureCause ended = ExecuteAction(parameterId, &IParameterAction::GetPostReadAction,
                                             L"CCommunicationService::ExecutePostReadAction");
    // The action decodes what the device just answered: the value it leaves is that answer.
    if (COnlineValueLedger* ledger = OnlineLedger();
        ledger && ended == FailureCause::None && CurrentDataSet().IsOnline())
        ledger->Decoded(parameterId);
    return ended;
}

FailureCause CCommunicationService::ExecutePostWriteAction(std::int32_t parameterId) {
    return ExecuteAction(parameterId, &IParameterAction::GetPostWriteAction,
                         L"CCommunicationService::ExecutePostWriteAction");
}

const CTransaction::Items*
CCommunicationService::ItemsOf(const CCommand& command, std::int32_t transactionNumber, bool request) const {
    const CTransaction* transaction = command.GetTransaction(transactionNumber);
    if (!transaction)
        return nullptr;
    return request ? &transaction->GetRequestItems() : &transaction->GetResponseItems();
}

void CCommunicationService::RunItemActions(const CTransaction::Items& items, Action action,
                                           FailureCause failure, const wchar_t* location) {
    for (const auto& item : items) {
        if (item->GetKind() != ItemParameter)
            continue;
        const FailureCause ended = (this->*action)(item->GetParameterId());
        if (ended == FailureCause::None)
            continue;
        // Ends the command; the read or write that runs it returns normally.
        if (failure == FailureCause::None)
            throw CBaseException();
        // The cause the action's run was ended for (the release) where one
        // ended it, else the action's failure.
        const FailureCause cause = ended != FailureCause::Failed ? ended : failure;
        CBaseException error(ZELMAR_LOCATION(location), kActionFailed, L"");
        if (cause != FailureCause::Failed)
            error.SetCause(cause);
        throw error;
    }
}

void CCommunicationService::ExecutePossiblePreReadActions(const CCommand& command,
                                                          std::int32_t transactionNumber) {
    if (const auto* items = ItemsOf(command, transactionNumber, false))
        RunItemActions(*items, &CCommunicationService::ExecutePreReadAction, FailureCause::Failed,
                       L"CCommunicationService::ExecutePossiblePreReadActions");
    if (!m_readingRelated)
        ReadUnitRelations(command, transactionNumber);
}

void CCommunicationService::ExecutePossiblePostReadActions(const CCommand& command,
                                                           std::int32_t transactionNumber) {
    if (const auto* items = ItemsOf(command, transactionNumber, false))
        RunItemActions(*items, &CCommunicationService::ExecutePostReadAction, FailureCause::None,
                       L"CCommunicationService::ExecutePossiblePostReadActions");
}

void CCommunicationService::ExecutePossiblePreWriteActions(const CCommand& command,
                                                           std::int32_t transactionNumber) {
    // The actions work on the bytes of the write in hand, which it sends as
    // they leave them, whatever the frame's thread types meanwhile (the
    // ledger keeps such an entry for a write of its own).
    const WriteInHandShown shown(OnlineLedger());
    if (const auto* items = ItemsOf(command, transactionNumber, true))
        // Nothing went out for the write: it fails for that, on every road.
        RunItemActions(*items, &CCommunicationService::ExecutePreWriteAction, FailureCause::ActionFailed,
                       L"CCommunicationService::ExecutePossiblePreWriteActions");
}

void CCommunicationService::ExecutePossiblePostWriteActions(const CCommand& command,
                                                            std::int32_t transactionNumber) {
    if (const auto* items = ItemsOf(command, transactionNumber, true))
        RunItemActions(*items, &CCommunicationService::ExecutePostWriteAction, FailureCause::None,
                       L"CCommunicationService::ExecutePossiblePostWriteActions");
}

void CCommunicationService::ReadUnitRelations(const CCommand& command, std::int32_t transactionNumber) {
    const auto* items = ItemsOf(command, transactionNumber, false);
    if (!items || !m_optimizer)
        return;
    IVirtualMemory& dataSet = CurrentDataSet();
    std::set<std::int32_t> carried;
    std::set<std::int32_t> units;
    for (const auto& item : *items) {
        if (item->GetKind() != ItemParameter)
            continue;
        carried.insert(item->GetParameterId());
        if (const CPrimitiveParameter* unit =
                dataSet.GetPrimitiveParameter(item->GetParameterId())->GetUnitRelation())
            units.insert(unit->GetId());
    }
    for (const std::int32_t unit : units) {
        // A unit the reply itself carries is not claimed, so nothing stays pending for it.
        if (carried.contains(unit) || !m_optimizer->NeedsCommand(unit))
            continue;
        m_optimizer->Remember(unit);
        ReadParameter(unit);
    }
}
