#include "DeviceModel/methods/MethodBase.h"

#include "DeviceModel/commands/BaseLibraryInterfaces.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/WorkInHand.h"
#include "DeviceModel/methods/BuiltInAbortException.h"
#include "DeviceModel/methods/BuiltInLibraryBase.h"
#include "DeviceModel/methods/MethodEnvironment.h"
#include "DeviceModel/methods/MethodExceptions.h"
#include "DeviceModel/methods/MethodVariableVM.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IUIManager.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/SourceLocation.h"

#include <algorithm>

namespace {
constexpr std::int32_t kMethodFinished = 5001;

// The failure of a method's command: the cause's words, then what became of
// its last command where it may change the device, then what a way back
// that failed may have left.
std::wstring WordsOfRun(const CommandFailure& failure) {
    std::wstring words = WordsOn(failure.road, failure.why);
    if (!failure.notGivenBack.empty())
        words += L' ' + failure.notGivenBack;
    return words;
}

// How a method's end tells the failure of its command.
std::wstring EndTextOf(const CommandFailure& failure) {
    return FormatLanguageText(L"METHOD_ENDED_BECAUSE", WordsOfRun(failure));
}

// How the end of a method whose body a cancel nobody answers stopped tells
// why; the user's own cancel needs no words.
std::wstring StoppedTextOf(FailureCause why) {
    if (why == FailureCause::None || why == FailureCause::Cancelled)
        return {};
    return FormatLanguageText(L"METHOD_STOPPED_BECAUSE", WordsOf(Failure{why, {}}));
}
constexpr std::uint32_t kOfflineParameters = 1;
constexpr std::uint32_t kOnlineParameters = 2;

enum class RunOutcome { kCompleted, kCancelled, kAborted, kFailed };
} // namespace

CMethodBase::CMethodBase(CMethodEnvironment* environment, std::int32_t id, std::wstring name,
                         std::wstring labelKey, std::wstring helpKey, bool workingCopy)
    : m_environment(environment), m_name(std::move(name)), m_labelKey(std::move(labelKey)),
      m_helpKey(std::move(helpKey)), m_id(id), m_workingCopyMode(workingCopy) {}

CMethodBase::~CMethodBase() = default;

void CMethodBase::SetLibraryAndMasks(CBuiltInLibraryBase* library, IBuiltInMasks* masks) {
    m_library = library;
    m_masks = masks;
}

void CMethodBase::SetLabel(const std::wstring& key) {
    m_labelKey = key;
    if (m_library)
        m_library->SetCaptionKey(key);
}

void CMethodBase::LogError(const std::wstring& title, const std::wstring& detail) const {
    ICommonServices* services = m_environment ? m_environment->GetCommonServices() : nullptr;
    if (services && services->GetLogger())
        services->GetLogger()->Log(LogLevel::Error, title, detail);
}

std::int32_t CMethodBase::AddAbortMethod(IMethod* method) {
    if (!method || method == this || m_abortMethods.size() >= kMaxAbortMethods)
        return kAbortListFull;
    m_abortMethods.push_back(method);
    m_abortMethodCount = m_abortMethods.size();
    return 0;
}

bool CMethodBase::HasAbortMethods() const {
    return m_abortMethodCount.load() != 0;
}

void CMethodBase::RemoveAbortMethod(std::int32_t methodId) {
    try {
        const auto found = std::find_if(m_abortMethods.begin(), m_abortMethods.end(),
                                        [methodId](IMethod* method) { return method->GetId() == methodId; });
        if (found != m_abortMethods.end())
            m_abortMethods.erase(found);
        m_abortMethodCount = m_abortMethods.size();
    } catch (...) {
        const CBaseException error =
            ConvertCurrentException(ZELMAR_LOCATION(LocationText::kCMethodBase_RemoveAbortMethod));
        LogError(L"RemoveAbortMethod failed.", error.GetText());
    }
}

void CMethodBase::MethodAbort() {
    throw method_abort_exception();
}

template <class Forward, class Own> void CMethodBase::Deliver(Forward forward, Own own) {
    // Bounded, so that abort-method lists that lead back to a method cannot loop.
    thread_local int depth = 0;
    IMethod* abortMethod = m_runningAbortMethod.load();
    if (abortMethod && depth < static_cast<int>(kMaxAbortMethods)) {
        ++depth;
        struct Leave {
            ~Leave() { --depth; }
        } leave;
        forward(*abortMethod);
        return;
    }
    if (m_library)
        own(*m_library);
}

void CMethodBase::Cancel() {
    // The first cause stays: a release or the DTM's end that comes while a
    // method its user stopped leaves the device stopped nothing.
    FailureCause none = FailureCause::None;
    m_cancelledFor.compare_exchange_strong(none, FailureCause::Cancelled);
    m_cancelRequested = true;
    Deliver([](IMethod& method) { method.Cancel(); }, [](CBuiltInLibraryBase& library) { library.Cancel(); });
}

void CMethodBase::CancelUnattended(FailureCause why) {
    FailureCause none = FailureCause::None;
    m_cancelledFor.compare_exchange_strong(none, why);
    m_attendance = Attendance::Unattended;
    m_cancelRequested = true;
    // An abort method already running goes on unattended: it brings the
    // device back (a countdown, then the way out) even though nobody is left.
    Deliver([](IMethod& method) { LeaveUnattendedOf(&method); },
            [](CBuiltInLibraryBase& library) { library.Cancel(Attendance::Unattended); });
}

void CMethodBase::CancelUnattendedOf(IMethod* method, FailureCause why) {
    if (auto* frame = dynamic_cast<CMethodBase*>(method))
        frame->CancelUnattended(why);
    else if (method)
        method->Cancel();
}

void CMethodBase::LeaveUnattended() {
    m_attendance = Attendance::Unattended;
    Deliver([](IMethod& method) { LeaveUnattendedOf(&method); },
            [](CBuiltInLibraryBase& library) { library.LeaveUnattended(); });
}

void CMethodBase::LeaveUnattendedOf(IMethod* method) {
    if (auto* frame = dynamic_cast<CMethodBase*>(method))
        frame->LeaveUnattended();
}

void CMethodBase::HandleResponse(const std::wstring& answer) {
    Deliver([&answer](IMethod& method) { method.HandleResponse(answer); },
            [&answer](CBuiltInLibraryBase& library) { library.HandleResponse(answer); });
}

bool CMethodBase::IsAwaitingAnswer() const {
    // Asked where an answer would go, bounded as the delivery is.
    thread_local int depth = 0;
    const IMethod* abortMethod = m_runningAbortMethod.load();
    if (abortMethod && depth < static_cast<int>(kMaxAbortMethods)) {
        ++depth;
        const bool awaiting = AwaitsAnswer(abortMethod);
        --depth;
        return awaiting;
    }
    return m_library && m_library->IsAwaitingAnswer();
}

bool CMethodBase::AwaitsAnswer(const IMethod* method) {
    const auto* frame = dynamic_cast<const CMethodBase*>(method);
    return frame && frame->IsAwaitingAnswer();
}

bool CMethodBase::CompletedLastRun(const IMethod* method) {
    const auto* frame = dynamic_cast<const CMethodBase*>(method);
    return !frame || frame->IsLastRunCompleted();
}

CommandFailure CMethodBase::CommandFailureOf(const IMethod* method) {
    const auto* frame = dynamic_cast<const CMethodBase*>(method);
    return frame ? frame->GetLastRunCommandFailure() : CommandFailure{};
}

void CMethodBase::ForgetCancel() {
    m_cancelRequested = false;
    m_attendance = Attendance::Attended;
    m_cancelledFor = FailureCause::None;
    if (m_library)
        m_library->ForgetCancel();
}

void CMethodBase::ForgetCancelOf(IMethod* method) {
    if (auto* frame = dynamic_cast<CMethodBase*>(method))
        frame->ForgetCancel();
}

void CMethodBase::TellEndOfThrough(IMethod* method, std::function<void(const std::wstring&)> tellEnd) {
    if (auto* frame = dynamic_cast<CMethodBase*>(method))
        frame->m_tellEnd = std::move(tellEnd);
}

CVirtualMemory* CMethodBase::ChooseSourceDataSet() const {
    IParameters* parameters = m_environment->GetParameters();
    if (!parameters)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, L"");
    IVirtualMemory* dataSet = m_dataSetSelector == 1   ? parameters->GetMemory(kOnlineParameters)
                              : m_dataSetSelector == 0 ? parameters->GetMemory(kOfflineParameters)
                                                       : parameters->GetCurrentMemory();
    auto* target = dynamic_cast<CVirtualMemory*>(dataSet);
    if (!target)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kItemNotFound, L"");
    return target;
}

void CMethodBase::SelectDataSet() {
    m_target = ChooseSourceDataSet();
}

void CMethodBase::SelectWorkingCopy() {
    // Filling a copy needs the device's generated parameter table; no method of
    // this system asks for one.
    m_workingCopy.reset();
    m_source = ChooseSourceDataSet();
    throw CBaseException(ZELMAR_HERE(), ErrorCode::kNotSupported, L"");
}

void CMethodBase::ShowStartNote() {
    std::wstring text =
        m_helpKey.empty() ? GetLanguageText(L"METHOD_START_NO_HELP_AVAILABLE") : GetLanguageText(m_helpKey);
    text += L"\n\n";
    text += GetLanguageText(L"METHOD_START_SCREEN_NOTE");
    m_library->Acknowledge(text, {});
}

void CMethodBase::RunAbortMethods() {
    // The list never outlives a run, and an entry's run must not change it under the loop.
    const std::vector<IMethod*> abortMethods = std::move(m_abortMethods);
    m_abortMethods.clear();
    m_abortMethodCount = 0;
    try {
        for (IMethod* method : abortMethods) {
            ForgetCancelOf(method);
            m_runningAbortMethod = method;
            // Read once the entry is the running one: a later cancel reaches it itself.
            if (m_attendance.load() == Attendance::Unattended)
                LeaveUnattendedOf(method);
            method->SetAbortMethodRun(true);
            method->Execute(L"", L"", this);
            // The run's end tells of a command that failed, in the run or in its abort methods.
            if (const CommandFailure failure = CommandFailureOf(method);
                failure.why.cause != FailureCause::None)
                m_library->NoteCommandFailed(failure);
        }
    } catch (...) {
        const CBaseException error =
            ConvertCurrentException(ZELMAR_LOCATION(LocationText::kCMethodBase_RunAbortMethods));
        LogError(L"There is an exception while processing abort method list.", error.GetText());
    }
    m_runningAbortMethod = nullptr;
}

void CMethodBase::ShowCommandFailure(const std::wstring& text) {
    try {
        m_library->PutMessage(text, {});
    } catch (...) {
        // A cancel ends the page; the end notification says it all the same.
    }
}

void CMethodBase::TellFrame(const std::wstring& failed, const std::vector<std::wstring>& held) const {
    // Through the service, so that work that holds its messages (a write
    // whose action runs the method) keeps these too.
    ICommunication* communication = m_environment->GetCommunication();
    if (!communication)
        return;
    // One message for the command that ended the run; what failed on the
    // way of a run that ended otherwise, as it stands.
    if (!failed.empty()) {
        communication->TellFailure(failed);
        return;
    }
    for (const std::wstring& message : held)
        communication->TellFailure(message);
}

void CMethodBase::NotifyFinished(const std::wstring& reason) const {
    if (m_tellEnd) {
        m_tellEnd(reason);
        return;
    }
    CBaseLibraryInterfaces* bundle = m_environment->GetBaseLibraryInterfaces();
    if (bundle && bundle->m_uiManager)
        bundle->m_uiManager->Notify(m_callerId, kMethodFinished, reason);
}

std::wstring CMethodBase::Execute(const std::wstring& argument, const std::wstring& callerId,
                                  IMethod* parent) {
    if (m_inRun) {
        LogError(L"Possible endless recursion in Method Layer. The Method is not executed!",
                 L"The method " + m_name + L" is running already.");
        m_lastRunCompleted = false;
        m_lastRunFailure = {};
        return L"";
    }
    m_inRun = true;
    struct RunScope {
        bool& inRun;
        ~RunScope() { inRun = false; }
    } scope{m_inRun};
    return Run(argument, callerId, parent);
}

std::wstring CMethodBase::Run(const std::wstring& argument, const std::wstring& callerId, IMethod* parent) {
    m_lastRunCompleted = false;
    m_lastRunFailure = {};
    if (!m_library)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, L"");
    // A run is device work: what it stores into the online set its commands
    // carry, until the outermost work ends. Inside other work it keeps that
    // work's stamp.
    const CWorkInHand work(m_environment->GetCommunication(), COnlineValueLedger::Now());
    m_parent = parent;
    m_callerId = parent ? parent->GetCaller() : callerId;
    const bool abortMethodRun = m_abortMethodRun;
    m_abortMethodRun = false;
    if (m_workingCopyMode)
        SelectWorkingCopy();
    else
        SelectDataSet();

    ICommonServices* services = m_environment->GetCommonServices();
    m_variableBuffer = std::make_unique<CBinaryBuffer>();
    m_variables =
        std::make_unique<CMethodVariableVM>(m_variableBuffer.get(), services, L"MethodLocalVariables");
    m_library->BeginRun(m_callerId, m_target, m_variables.get(),
                        m_notGivenBackKey ? CBuiltInLibraryBase::CancelEnds::ItsCountdowns
                                          : CBuiltInLibraryBase::CancelEnds::TheRun);

    RunOutcome outcome = RunOutcome::kCompleted;
    std::wstring result;
    const auto run = [&] {
        try {
            if (!m_callerId.empty() && !abortMethodRun)
                ShowStartNote();
            result = DoExecute(argument, parent);
        } catch (const cancel_exception&) {
            outcome = RunOutcome::kCancelled;
        } catch (const method_abort_exception&) {
            outcome = RunOutcome::kAborted;
        } catch (const CBuiltInAbortException&) {
            outcome = RunOutcome::kAborted;
        } catch (...) {
            outcome = RunOutcome::kFailed;
        }
        if (outcome != RunOutcome::kCompleted)
            result.clear();

        m_library->SetLocalVariableAccess(nullptr);
        m_variables.reset();
        m_variableBuffer.reset();
        if (outcome != RunOutcome::kCompleted)
            RunAbortMethods();
        else
            m_library->OnMethodFinished();
    };
    // The outermost run tells the frame of its commands' failures itself,
    // naming the method; the runs inside it (its abort methods) tell it theirs.
    std::vector<std::wstring> held;
    ICommunication* communication = parent ? nullptr : m_environment->GetCommunication();
    if (communication)
        communication->HoldingFailureMessages(held, run);
    else
        run();
    m_abortMethods.clear();
    m_abortMethodCount = 0;
    // A command that failed ends the run for its cause, decided where it
    // failed: the last page and the end say so, whatever the body made of it.
    CommandFailure failure = m_library->GetCommandFailure();
    const bool failed = failure.why.cause != FailureCause::None;
    // A way back whose command failed may have left the device as it was,
    // unless the device answered that it carried the command out.
    if (failed && m_notGivenBackKey && TraitsOf(failure.why.cause).fate != RequestFate::CarriedOut)
        failure.notGivenBack = GetLanguageText(*m_notGivenBackKey);
    const std::wstring endText = failed                              ? EndTextOf(failure)
                                 : outcome != RunOutcome::kCompleted ? StoppedTextOf(m_cancelledFor.load())
                                                                     : std::wstring();
    if (!parent)
        TellFrame(failed ? FormatLanguageText(L"METHOD_FAILED_BECAUSE", GetLanguageText(m_labelKey),
                                              WordsOfRun(failure))
                         : std::wstring(),
                  held);
    const bool tellsCaller = !parent && !m_callerId.empty();
    // A user interface that cancelled the method shows no page of it any more.
    if (failed && tellsCaller && !m_cancelRequested)
        ShowCommandFailure(endText);
    m_library->EndRun();
    m_lastRunCompleted = outcome == RunOutcome::kCompleted;
    m_lastRunFailure = failure;
    if (tellsCaller)
        NotifyFinished(endText);
    m_runningAbortMethod = nullptr;
    return result;
}
