/*
 * Runs method pages that redraw on a one-second tick. A constructor builds the page, BeforeShown
 * starts the timer, and Process takes that timer over and loops on the worker until a tick, an
 * answer or a cancel ends the wait. The subclasses differ in what a tick does: one counts ticks
 * down, the other expands its message anew. m_answerCode is shared with the answering side, so it
 * is read and written under the library's lock.
 */
#include "DeviceModel/methods/TimedBuiltIns.h"

#include "DeviceModel/methods/BuiltInLibraryBase.h"
#include "DeviceModel/uidescription/LayoutDescriptionWriter.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/threading/MultimediaTimer.h"

namespace {

constexpr const wchar_t* kStaticControl = L"static_control";
constexpr std::int32_t kLineHeight = 20;

} // namespace

// Kills the periodic timer however the wait ends.
class CTimedBuiltIn::Timer {
public:
    // The event handle takes the place of a callback, so no code of this class runs when the timer
    // fires; a tick just sets the event.
    explicit Timer(HANDLE event)
        : m_id(timeSetEvent(CTimedBuiltIn::kTickMs, CTimedBuiltIn::kResolutionMs, event,
                            TIME_PERIODIC | TIME_CALLBACK_EVENT_SET)) {
        // timeSetEvent returns 0 on failure. Throwing from the constructor keeps the destructor
        // from running with an id that names no timer.
        if (m_id == 0)
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kThreadCreationFailed, L"timer");
    }
    ~Timer() { timeKillEvent(m_id); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    MMRESULT m_id;
};

// The event is auto-reset and starts unset. Ticks that arrive while one is being handled merge
// into a single wake-up: a device read of 3.5 s leaves one pending tick, not three.
CTimedBuiltIn::CTimedBuiltIn(const std::wstring& captionKey, CMethodEnvironment* environment,
                             ILocalVariableAccess* variables, std::vector<std::int32_t> ids,
                             std::wstring message)
    : CBuiltInUIBase(captionKey), CBuiltInEmbedVarBase(environment, variables, std::move(ids)),
      m_message(std::move(message)), m_timerEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

CTimedBuiltIn::~CTimedBuiltIn() {
    // Matters when the page was shown but Process never took the timer. As a member, the timer
    // would outlive this body and could set an event that is already closed.
    m_timer.reset();
    CloseHandle(m_timerEvent);
}

void CTimedBuiltIn::BuildPage(const std::wstring& label, bool okButton) {
    CLayoutDescriptionWriter writer = BeginLayout();
    writer.AddStaticTextControl(2, kStaticControl, L"");
    // The height follows the line count: a label that LineCount puts at 3 lines gets 60.
    writer.SetOverwriteSize(400, kLineHeight * LineCount(label));
    AddButton(writer, 5, okButton);
    ControlData().SetAttribute(L"tag", kStaticControl);
    ControlData().SetAttribute(L"label", StripLeadingLineBreak(label));
}

void CTimedBuiltIn::ShowLabel(const std::wstring& label) {
    ControlData().SetAttribute(L"label", label);
    m_library->PostPage(GetPageText());
}

bool CTimedBuiltIn::HasEnded() {
    CriticalSectionGuard lock(m_library->GetLock());
    return m_answerCode == kAnswerCancel || IsAnswered();
}

void CTimedBuiltIn::BeforeShown() {
    m_timer = std::make_unique<Timer>(m_timerEvent);
}

void CTimedBuiltIn::Process() {
    // Killed however the wait ends, before its event is closed.
    const std::unique_ptr<Timer> timer = std::move(m_timer);
    // Without a timer, as when BeforeShown was not called, no tick could wake the loop, so it is
    // not entered.
    if (!Start() || !timer)
        return;
    // An answer wakes the wait too: one that ends the page ends it at once,
    // not at the next tick.
    const HANDLE events[] = {m_library->GetCancelEvent(), m_timerEvent, m_library->GetResponseEvent()};
    for (;;) {
        // When several events are set the lowest index wins, so a cancel is taken ahead of a tick.
        const DWORD woken = WaitForMultipleObjects(3, events, FALSE, INFINITE);
        // A failed wait lands here together with the cancel event and ends the page as cancelled
        // instead of looping on the error.
        if (woken != WAIT_OBJECT_0 + 1 && woken != WAIT_OBJECT_0 + 2) {
            CriticalSectionGuard lock(m_library->GetLock());
            m_answerCode = kAnswerCancel;
            return;
        }
        if (HasEnded())
            return;
        // The answer did not end the page, and it is not a tick either, so a countdown must not
        // move.
        if (woken == WAIT_OBJECT_0 + 2)
            continue;
        // The lock is free here, so an answer can arrive meanwhile. The end condition is therefore
        // tested again below, under a lock that stays held through OnTimer.
        m_prepared = PrepareTick();
        CriticalSectionGuard lock(m_library->GetLock());
        if (m_answerCode == kAnswerCancel || IsAnswered() || !OnTimer())
            return;
    }
}

CBuiltInDelay::CBuiltInDelay(const std::wstring& captionKey, CMethodEnvironment* environment,
                             ILocalVariableAccess* variables, std::uint32_t seconds, const std::wstring& text,
                             std::vector<std::int32_t> ids)
    : CTimedBuiltIn(captionKey, environment, variables, std::move(ids), text), m_seconds(seconds) {
    // Replaces the raw text before BuildDelayText reads it, so the message is expanded once and
    // stays fixed during the countdown.
    m_message = ExpandMessage(text);
    BuildPage(BuildDelayText(m_seconds), false);
    PresetResponse(L"cancel");
    Response().AppendChild(m_page.CreateElement(L"Value"));
}

std::wstring CBuiltInDelay::BuildDelayText(std::uint32_t remaining) const {
    return m_message + L"\nDelay for " + std::to_wstring(remaining) + L" s";
}

bool CBuiltInDelay::Start() {
    m_elapsed = 0;
    return m_seconds != 0;
}

// With 3 seconds the first tick shows 2, the second shows 1 and the third ends the wait, so 0 is
// never shown.
bool CBuiltInDelay::OnTimer() {
    if (++m_elapsed >= m_seconds)
        return false;
    ShowLabel(StripLeadingLineBreak(BuildDelayText(m_seconds - m_elapsed)));
    return true;
}

CBuiltInDisplayDynamics::CBuiltInDisplayDynamics(const std::wstring& captionKey,
                                                 CMethodEnvironment* environment,
                                                 ILocalVariableAccess* variables, const std::wstring& text,
                                                 std::vector<std::int32_t> ids)
    : CTimedBuiltIn(captionKey, environment, variables, std::move(ids), text) {
    // m_message keeps the unexpanded text, because PrepareTick has to expand it again at each
    // tick.
    const std::wstring expanded = ExpandMessage(text);
    BuildPage(expanded, true);
    PresetResponse(L"ok");
}

bool CBuiltInDisplayDynamics::Start() {
    SetReadFromDevice(true);
    return true;
}

std::wstring CBuiltInDisplayDynamics::PrepareTick() {
    return StripLeadingLineBreak(ExpandMessage(m_message));
}

bool CBuiltInDisplayDynamics::OnTimer() {
    ShowLabel(m_prepared);
    return true;
}
