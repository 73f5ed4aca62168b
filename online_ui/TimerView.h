#pragma once
// The hidden view that clocks the cyclic refresh of the online control: every
// tick of its window timer asks the edit model to read its cyclic parameters.
// It is never shown and never registered with the controller. Beside it, the
// stopwatch of the graph views' time axis, on the high-resolution counter.
// Thread: the control's window thread. Owner: the online edit model.
#include "platform/windowing/GuiResources.h"
#include "ui/framework/ApplicationViewBase.h"

class ICyclicRefresh {
public:
    virtual ~ICyclicRefresh() = default;
    virtual void RefreshCyclicParameters() = 0;
};

class CTimerView final : public CApplicationViewBase {
public:
    static constexpr UINT_PTR kTimerId = 10;

    // The edit model is not owned and outlives the view.
    explicit CTimerView(ICyclicRefresh* editModel);

    // A running timer is started again with the new period.
    void StartTimer(UINT period);
    void StopTimer();
    bool IsRunning() const { return m_running; }

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

private:
    ICyclicRefresh* m_editModel;
    bool m_running = false;
};

class CStopwatch {
public:
    CStopwatch() { Start(); }
    // False without a high-resolution counter.
    bool Start();
    // Seconds since Start; false (and the output untouched) without a counter.
    bool GetElapsedSeconds(double& seconds);

private:
    LONGLONG m_frequency = 0;
    LONGLONG m_start = 0;
    LONGLONG m_last = 0;
};
