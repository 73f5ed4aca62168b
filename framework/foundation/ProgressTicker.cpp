/*
 * Reports progress from a background thread that serves one run after another between Initialize
 * and Terminate. RunProgress stores the parameters and the kind of run under m_lock and signals
 * the start event; the thread copies them with TakeRun, reports 0, loops in RunStepped or
 * RunTimed, reports 100 and sets the state back to idle. Every pause inside a run is a wait on the
 * terminate and stop events, so either request cuts it short. StopProgress learns of the end by
 * polling m_state.
 */
#include "framework/foundation/ProgressTicker.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/DtmThreads.h"
#include "framework/foundation/MessageLoop.h"
#include "platform/system/Clock.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"

#include <algorithm>
#include <utility>

namespace {
constexpr const wchar_t* kRunProgress = L"CProgressTickerImpl::RunProgress";
constexpr SHORT kFull = 100;
} // namespace

std::unique_ptr<CProgressTicker> CreateProgressTicker() {
    return std::make_unique<CProgressTickerImpl>();
}

CProgressTickerImpl::~CProgressTickerImpl() {
    Terminate();
    // Left over when an initialisation failed half-way.
    CloseEvents();
}

bool CProgressTickerImpl::Initialize(IDTMNotification* sink, std::function<void()> completion, bool show) {
    {
        CriticalSectionGuard guard(m_lock);
        m_sink = sink;
        m_completion = std::move(completion);
        m_show = show;
    }
    // A repeated call only replaces the sink, the callback and the show flag; a run already picked
    // up keeps the copies TakeRun made.
    if (m_state.load() != kNotInitialized)
        return true;
    // Handles left by a failed attempt are kept, so a retry creates only what is missing.
    if (!m_startEvent)
        m_startEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_stopEvent)
        m_stopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_terminateEvent)
        m_terminateEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!m_startEvent || !m_stopEvent || !m_terminateEvent)
        return false;
    if (!m_thread)
        m_thread = StartThread(this, &CProgressTickerImpl::ThreadMain, &m_threadId);
    if (!m_thread)
        return false;
    SetState(kIdle);
    return true;
}

void CProgressTickerImpl::Terminate() {
    if (m_state.load() == kNotInitialized)
        return;
    // The events are closed after the thread has ended, because it waits on them until then. The
    // thread stores kIdle on its way out, so kNotInitialized has to be stored last.
    if (m_thread) {
        SetEvent(m_terminateEvent);
        WaitForSingleHandleWithMessageLoop(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
        m_threadId = 0;
    }
    CloseEvents();
    SetState(kNotInitialized);
}

void CProgressTickerImpl::CloseEvents() {
    for (HANDLE* event : {&m_terminateEvent, &m_stopEvent, &m_startEvent}) {
        if (*event)
            CloseHandle(std::exchange(*event, nullptr));
    }
}

bool CProgressTickerImpl::RunProgress(DWORD interval, SHORT percentStep, const std::wstring& text) {
    CriticalSectionGuard guard(m_lock);
    const int state = m_state.load();
    if (state == kNotInitialized)
        throw CBaseException(ZELMAR_LOCATION(kRunProgress), ErrorCode::kClassNotInitialized, L"");
    // Only the upper bound is checked, and before the test for an active run: a step of 101 throws
    // even while a run is going on.
    if (percentStep > kFull)
        throw CBaseException(ZELMAR_LOCATION(kRunProgress), ErrorCode::kInvalidArgument,
                             L"dwPercentStep=" + std::to_wstring(percentStep));
    if (state == kTimedRun || state == kSteppedRun)
        return false;
    m_percentStep = percentStep;
    m_interval = interval;
    m_text = text;
    return StartRun(kSteppedRun);
}

bool CProgressTickerImpl::RunProgress(DWORD interval, DWORD duration, const std::wstring& text) {
    CriticalSectionGuard guard(m_lock);
    const int state = m_state.load();
    if (state == kTimedRun || state == kSteppedRun)
        return false;
    if (state == kNotInitialized)
        throw CBaseException(ZELMAR_LOCATION(kRunProgress), ErrorCode::kClassNotInitialized, L"");
    if (duration == 0xFFFFFFFF)
        return false;
    m_duration = duration;
    m_interval = interval;
    m_text = text;
    return StartRun(kTimedRun);
}

// Called with m_lock held, which SetState takes again, so the lock must let its holder re-enter.
// The kind is stored before the event is signalled because TakeRun reads it from m_state.
bool CProgressTickerImpl::StartRun(int kind) {
    SetState(kind);
    if (!SetEvent(m_startEvent)) {
        SetState(kIdle);
        return false;
    }
    return true;
}

// Must not be called from the sink or the completion callback: both run on the ticker thread,
// which could then never reach kIdle. The closing report has been delivered by the time a run's
// kIdle is seen.
int CProgressTickerImpl::StopProgress(bool pumpMessages) {
    SetEvent(m_stopEvent);
    for (int state = m_state.load(); state != kIdle && state != kNotInitialized; state = m_state.load()) {
        if (pumpMessages)
            PumpMessages();
        Sleep(0);
    }
    return m_state.load();
}

void CProgressTickerImpl::SetState(int state) {
    CriticalSectionGuard guard(m_lock);
    m_state.store(state);
}

// One locked copy gives the run a consistent set of values and lets it call the sink without
// holding m_lock.
CProgressTickerImpl::Run CProgressTickerImpl::TakeRun() {
    CriticalSectionGuard guard(m_lock);
    return Run{m_state.load(), m_interval, m_percentStep, m_duration, m_text, m_show, m_sink, m_completion};
}

DWORD CProgressTickerImpl::ThreadMain() {
    const CDtmThreads::Member listed;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (;;) {
        // Terminate comes first: with both events signalled the wait returns the lower index, and
        // the loop ends without starting another run.
        const HANDLE requests[] = {m_terminateEvent, m_startEvent};
        if (WaitForMultipleObjects(2, requests, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            break;
        const Run run = TakeRun();
        if (run.sink)
            run.sink->SignalProgress(run.text, 0, run.show);
        if (run.kind == kSteppedRun)
            RunStepped(run);
        else if (run.kind == kTimedRun)
            RunTimed(run);
        // The show flag false lets the frame hide the progress.
        if (run.sink)
            run.sink->SignalProgress(run.text, kFull, false);
        SetState(kIdle);
    }
    SetState(kIdle);
    CoUninitialize();
    return 0;
}

// The stop event resets when it ends this wait; the terminate event stays signalled, so the main
// loop's next wait sees it too.
bool CProgressTickerImpl::WaitInterval(DWORD milliseconds) {
    const HANDLE ends[] = {m_terminateEvent, m_stopEvent};
    return WaitForMultipleObjects(2, ends, FALSE, milliseconds) == WAIT_TIMEOUT;
}

void CProgressTickerImpl::RunStepped(const Run& run) {
    int counter = 0;
    // The first report comes after one interval. A step of 30 gives 30, 60, 90, 100 and then 30
    // again.
    while (WaitInterval(run.interval)) {
        // A step of zero or below never reaches 100; it is kept from going negative.
        counter = std::clamp(counter + run.step, 0, int{kFull});
        if (run.sink)
            run.sink->SignalProgress(run.text, static_cast<SHORT>(counter), run.show);
        if (counter == kFull)
            counter = 0;
    }
}

void CProgressTickerImpl::RunTimed(const Run& run) {
    const DWORD start = GetTickCount();
    DWORD elapsed = 0;
    // The loop repeats only while elapsed is below the duration, so the subtraction cannot wrap.
    // It shortens the last wait: interval 400 and duration 1000 wait about 400, 400 and 200. A
    // duration of 0 completes on the first pass, before the division.
    while (WaitInterval(std::min(run.interval, run.duration - elapsed))) {
        // Unsigned subtraction gives the right span even when the tick count wraps to 0 during the
        // run.
        elapsed = GetTickCount() - start;
        if (elapsed >= run.duration) {
            // Runs on the ticker thread with the state still kTimedRun, so a RunProgress call from
            // here returns false. A run ended by an event never gets here.
            if (run.completion)
                run.completion();
            return;
        }
        // The added 0.5 makes the later cast round: 336 of 1000 gives 34.1 and reports 34.
        const double share = static_cast<double>(elapsed) / run.duration * 100.0 + 0.5;
        if (run.sink)
            run.sink->SignalProgress(run.text, static_cast<SHORT>(share), run.show);
    }
}
