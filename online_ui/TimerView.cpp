/*
 * Drives the cyclic refresh from a window timer and measures elapsed seconds on the performance
 * counter. The window must exist before StartTimer is called; ticks then reach
 * ProcessWindowMessage as WM_TIMER and go on to the edit model.
 */
#include "online_ui/TimerView.h"

#include "platform/threading/Messages.h"
#include "platform/windowing/MessageMap.h"

namespace {

constexpr DWORD kHiddenChild = WS_CHILD | WS_CLIPSIBLINGS | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
const DialogTemplate kTimerViewDialog{kHiddenChild, 0, 0, 0, 187, 91, L"", L"MS Shell Dlg", 8, FW_NORMAL, {}};

} // namespace

CTimerView::CTimerView(ICyclicRefresh* editModel)
    : CApplicationViewBase(kTimerViewDialog), m_editModel(editModel) {}

void CTimerView::StartTimer(UINT period) {
    StopTimer();
    // With a null window SetTimer ignores the given id, so a later KillTimer with kTimerId would
    // not stop that timer.
    if (!IsWindow())
        return;
    m_running = ::SetTimer(Hwnd(), kTimerId, period, nullptr) != 0;
}

void CTimerView::StopTimer() {
    if (!m_running)
        return;
    if (IsWindow())
        ::KillTimer(Hwnd(), kTimerId);
    // Cleared even when the window is gone, since its timers went with it.
    m_running = false;
}

void CTimerView::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      bool& handled) {
    if (message == WM_TIMER) {
        // Every timer of this window is the refresh clock, whatever its id.
        if (m_editModel)
            m_editModel->RefreshCyclicParameters();
        result = 0;
        handled = true;
        return;
    }
    CApplicationViewBase::ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
    // Notifications are reflected only when the base class left the message unhandled.
    if (!handled)
        handled = ReflectNotifications(hwnd, message, wParam, lParam, result);
}

bool CStopwatch::Start() {
    LARGE_INTEGER value{};
    if (!::QueryPerformanceFrequency(&value))
        return false;
    m_frequency = value.QuadPart;
    if (!::QueryPerformanceCounter(&value))
        return false;
    m_start = value.QuadPart;
    m_last = m_start;
    return true;
}

bool CStopwatch::GetElapsedSeconds(double& seconds) {
    LARGE_INTEGER value{};
    // The frequency is still 0 if its query in Start failed; the test prevents a division by zero.
    if (!::QueryPerformanceCounter(&value) || m_frequency <= 0)
        return false;
    m_last = value.QuadPart;
    // For example, 25,000,000 counts at 10,000,000 per second give 2.5.
    seconds = static_cast<double>(m_last - m_start) / static_cast<double>(m_frequency);
    return true;
}
