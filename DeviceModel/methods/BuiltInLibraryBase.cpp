#include "DeviceModel/methods/BuiltInLibraryBase.h"

#include "DeviceModel/commands/BaseLibraryInterfaces.h"
#include "DeviceModel/methods/MethodEnvironment.h"
#include "DeviceModel/methods/MethodExceptions.h"
#include "DeviceModel/methods/PageBuiltIns.h"
#include "DeviceModel/methods/TimedBuiltIns.h"
#include "DeviceModel/parameters/IUIManager.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "framework/foundation/LanguageSupport.h"

namespace {
constexpr std::int32_t kMethodPage = 5000;
}

CBuiltInLibraryBase::CBuiltInLibraryBase(std::wstring captionKey, CMethodEnvironment* environment)
    : m_captionKey(std::move(captionKey)), m_environment(environment),
      m_responseEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_cancelEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

CBuiltInLibraryBase::~CBuiltInLibraryBase() {
    CloseHandle(m_responseEvent);
    CloseHandle(m_cancelEvent);
}

void CBuiltInLibraryBase::BeginRun(const std::wstring& callerId, CVirtualMemory* target,
                                   ILocalVariableAccess* variables, CancelEnds cancelEnds) {
    // An answer of an earlier run must not end a page of this one; its
    // cancel was forgotten when the method became the running one
    // (CMethodBase::ForgetCancel), so that a cancel since ends this run.
    ResetEvent(m_responseEvent);
    m_callerId = callerId;
    m_target = target;
    m_variables = variables;
    m_commandFailure = {};
    m_cancelEnds = cancelEnds;
}

void CBuiltInLibraryBase::NoteCommandFailed(const CommandFailure& failure) {
    if (!HasCommandFailed()) {
        m_commandFailure = failure;
        return;
    }
    // The first failure is why the run ended; a way back that failed after
    // it still says what it may have left.
    if (m_commandFailure.notGivenBack.empty())
        m_commandFailure.notGivenBack = failure.notGivenBack;
}

void CBuiltInLibraryBase::EndRun() {
    m_variables = nullptr;
    ForgetCancel();
    ResetEvent(m_responseEvent);
}

void CBuiltInLibraryBase::ForgetCancel() {
    CriticalSectionGuard lock(m_lock);
    m_cancelTaken = false;
    m_attendance = Attendance::Attended;
    ResetEvent(m_cancelEvent);
}

void CBuiltInLibraryBase::PostPage(const std::wstring& pageText) const {
    CBaseLibraryInterfaces* bundle = m_environment ? m_environment->GetBaseLibraryInterfaces() : nullptr;
    IUIManager* uiManager = bundle ? bundle->m_uiManager : nullptr;
    if (!uiManager || m_attendance.load() == Attendance::Unattended)
        return;
    if (m_callerId.empty())
        uiManager->NotifyAll(kMethodPage, pageText);
    else
        uiManager->Notify(m_callerId, kMethodPage, pageText);
}

void CBuiltInLibraryBase::EndIfNobodyAnswers(const CBuiltInUIBase& builtIn) {
    // Nobody would answer it: the run ends here, the page never shown. Asked
    // under the lock wherever a page is posted, so that a cancel nobody
    // answers either comes before it or finds the page waiting.
    if (m_attendance.load() == Attendance::Unattended && !builtIn.EndsWithoutAnswer())
        throw cancel_exception();
}

void CBuiltInLibraryBase::RunBuiltIn(CBuiltInUIBase& builtIn) {
    builtIn.SetLibrary(this);
    std::wstring pageText;
    {
        CriticalSectionGuard lock(m_lock);
        EndIfNobodyAnswers(builtIn);
        // A run that gives the device back goes on past its cancel to its
        // command: a countdown is over at once, and a page that would wait
        // for an answer ends the run unshown.
        if (m_cancelEnds == CancelEnds::ItsCountdowns && m_cancelTaken) {
            if (builtIn.EndsWithoutAnswer())
                return;
            throw cancel_exception();
        }
        m_current = &builtIn;
        m_answerTaken = false;
        pageText = builtIn.GetPageText();
    }
    // The page leaves the library however the wait ends.
    struct CurrentScope {
        CBuiltInLibraryBase& library;
        ~CurrentScope() {
            CriticalSectionGuard lock(library.m_lock);
            library.m_current = nullptr;
            ResetEvent(library.m_responseEvent);
        }
    } scope{*this};

    builtIn.BeforeShown();
    PostPage(pageText);
    while (AwaitAnswer(builtIn) && !builtIn.GetRefusal().empty()) {
        // An entry refused with a reason is asked again, the reason on the page.
        {
            CriticalSectionGuard lock(m_lock);
            EndIfNobodyAnswers(builtIn);
            builtIn.ShowRefusal();
            m_current = &builtIn;
            m_answerTaken = false;
            ResetEvent(m_responseEvent);
            pageText = builtIn.GetPageText();
        }
        PostPage(pageText);
    }
}

bool CBuiltInLibraryBase::AwaitAnswer(CBuiltInUIBase& builtIn) {
    bool cancelled = false;
    if (builtIn.WaitsForAnswer()) {
        const HANDLE events[] = {m_responseEvent, m_cancelEvent};
        {
            // An answer or cancel taken already ends the wait as soon as it begins.
            CriticalSectionGuard lock(m_lock);
            m_awaiting = !m_answerTaken && !m_cancelTaken;
        }
        const DWORD outcome = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // After the wait no further answer may change the page being evaluated.
        std::int32_t answer = CBuiltInUIBase::kAnswerOther;
        {
            CriticalSectionGuard lock(m_lock);
            m_awaiting = false;
            m_current = nullptr;
            answer = builtIn.GetAnswerCode();
        }
        if (outcome == WAIT_OBJECT_0 + 1 ||
            (outcome == WAIT_OBJECT_0 && answer == CBuiltInUIBase::kAnswerCancel))
            cancelled = true;
        else
            builtIn.Process();
    } else {
        builtIn.Process();
        CriticalSectionGuard lock(m_lock);
        cancelled = builtIn.GetAnswerCode() == CBuiltInUIBase::kAnswerCancel;
        // A countdown of a run that gives the device back ends early for a
        // cancel, its page's own Cancel too, which is the run's cancel from
        // then on: the body goes on to its command.
        if (cancelled && m_cancelEnds == CancelEnds::ItsCountdowns && builtIn.EndsWithoutAnswer()) {
            m_cancelTaken = true;
            return false;
        }
    }
    if (cancelled)
        throw cancel_exception();
    return builtIn.WaitsForAnswer();
}

void CBuiltInLibraryBase::HandleResponse(const std::wstring& answer) {
    CriticalSectionGuard lock(m_lock);
    // A page that waits takes the first answer; a second one must not change
    // the answer the worker is about to read.
    if (!m_current || m_answerTaken)
        return;
    m_current->ApplyResponse(answer);
    m_answerTaken = m_current->WaitsForAnswer();
    // The wait is over once its answer is taken, not once the worker wakes to it.
    if (m_answerTaken)
        m_awaiting = false;
    SetEvent(m_responseEvent);
}

void CBuiltInLibraryBase::Cancel(Attendance attendance) {
    // Taken under the lock, as an answer is: a page whose wait is about to
    // begin must not count as waiting once its cancel is on the way.
    CriticalSectionGuard lock(m_lock);
    if (attendance == Attendance::Unattended)
        m_attendance = Attendance::Unattended;
    m_cancelTaken = true;
    m_awaiting = false;
    SetEvent(m_cancelEvent);
}

void CBuiltInLibraryBase::LeaveUnattended() {
    CriticalSectionGuard lock(m_lock);
    m_attendance = Attendance::Unattended;
    // A page already waiting for an answer gets none: it ends as cancelled.
    // A page that ends without one (a countdown) runs on.
    if (m_current && !m_current->EndsWithoutAnswer() && !m_answerTaken) {
        m_cancelTaken = true;
        m_awaiting = false;
        SetEvent(m_cancelEvent);
    }
}

bool CBuiltInLibraryBase::IsAwaitingAnswer() {
    CriticalSectionGuard lock(m_lock);
    return m_awaiting;
}

void CBuiltInLibraryBase::Acknowledge(const std::wstring& text, const Ids& ids) {
    CBuiltInAcknowledge builtIn(m_captionKey, m_environment, m_variables, text, ids);
    RunBuiltIn(builtIn);
}

void CBuiltInLibraryBase::PutMessage(const std::wstring& text, const Ids& ids) {
    CBuiltInPutMessage builtIn(m_captionKey, m_environment, m_variables, text, ids);
    RunBuiltIn(builtIn);
}

std::uint32_t CBuiltInLibraryBase::SelectFromList(const std::wstring& prompt, const Ids& ids,
                                                  const std::wstring& choices) {
    CBuiltInSelectFromList builtIn(m_captionKey, m_environment, m_variables, prompt, ids, choices);
    RunBuiltIn(builtIn);
    return builtIn.GetSelection();
}

void CBuiltInLibraryBase::Delay(std::uint32_t seconds, const std::wstring& text, const Ids& ids) {
    CBuiltInDelay builtIn(m_captionKey, m_environment, m_variables, seconds, text, ids);
    RunBuiltIn(builtIn);
}

void CBuiltInLibraryBase::DisplayDynamics(const std::wstring& text, const Ids& ids) {
    CBuiltInDisplayDynamics builtIn(m_captionKey, m_environment, m_variables, text, ids);
    RunBuiltIn(builtIn);
}

std::int32_t CBuiltInLibraryBase::GetDevVarValue(const std::wstring& prompt, const Ids& ids,
                                                 std::int32_t parameterId, EntryCheck check) {
    if (!m_target)
        throw std::runtime_error("Parameter is unknown");
    CPrimitiveParameter* parameter = m_target->GetPrimitiveParameter(parameterId);
    CBuiltInGetDevVarValue builtIn(m_captionKey, m_environment, m_variables, prompt, ids, *parameter,
                                   std::move(check));
    RunBuiltIn(builtIn);
    return builtIn.GetResultCode();
}

std::int32_t CBuiltInLibraryBase::GetLocalVarValue(const std::wstring& prompt, const Ids& ids,
                                                   const std::wstring& name) {
    CBuiltInGetLocalVarValue builtIn(m_captionKey, m_environment, m_variables, prompt, ids, name);
    RunBuiltIn(builtIn);
    return builtIn.GetResultCode();
}

bool CBuiltInLibraryBase::GetDictionaryString(const std::wstring& key, std::wstring& text,
                                              std::size_t maxLength) {
    text = GetLanguageText(key).substr(0, maxLength);
    return GetLanguageSupport().HasText(key);
}
