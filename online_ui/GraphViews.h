#pragma once
// The two live views of the online control: a graph of one device value over
// time with a settings group below it (reset, automatic range, lower and
// upper limit of the value axis). Each asks the DTM every 2000 ms, from its
// first activation until its window goes, to read its parameter from the
// device; the edit model hands each value read to AddValue.
// `CCurrentGraphView`: the loop current in mA (parameter 16); `CPVGraphView`:
// the primary value with its unit (parameter 15).
// Thread: the control's window thread. Owner: the UI controller once
// registered; the view owns its graph control.
#include "online_ui/TimerView.h"
#include "platform/com/ComPtr.h"
#include "platform/satellite/IParameterAccess.h"
#include "ui/controls/GraphControl.h"
#include "ui/framework/ApplicationViewBase.h"

#include <string>

class CGraphViewBase : public CApplicationViewBase {
public:
    static constexpr UINT_PTR kPollTimerId = 1;
    static constexpr UINT kPollPeriod = 2000;
    enum : WORD {
        kGraphId = 201,
        kSettingsGroupId = 204,
        kResetButtonId = 207,
        kAutoRangeCheckId = 208,
        kLowerLimitEditId = 209,
        kUpperLimitEditId = 211,
        kRangeLabelId = 212,
    };

    void Activate() override;
    void Deactivate() override {}

    // Stored and shown in the limit edits; the graph is not rescaled.
    void SetLowerLimit(double limit);
    void SetUpperLimit(double limit);
    virtual void ResetGraph() = 0;
    void Rescale(double timeExtent);

    double GetLowerLimit() const { return m_lower; }
    double GetUpperLimit() const { return m_upper; }
    bool IsAutoRange() const { return m_autoRange; }
    CGraphControl& Graph() { return m_graph; }

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

protected:
    // The graph control goes to `graphPlace` (dialog units) of the dialog.
    CGraphViewBase(const DialogTemplate& dialog, const RECT& graphPlace,
                   ComPtr<IParameterAccess> parameterAccess, UINT parameterId);
    // What the dialog initialisation does after the common steps.
    virtual void OnGraphCreated() = 0;
    virtual void OnAutoRangeClicked(bool checked) = 0;
    // Plots v at the elapsed seconds, or without a counter as the next of a
    // count; `countNeedsElement`: the count is plotted only while the graph has an element.
    void Plot(double value, bool countNeedsElement);
    // Rescales with the elapsed seconds, else (when `orCount`) with the count.
    void RescaleWithElapsedTime(bool orCount);
    void SetAutoRangeFlag(bool autoRange);
    void SetFirstValueSeen(bool seen) { m_firstValueSeen = seen; }
    CStopwatch& Stopwatch() { return m_stopwatch; }

private:
    void OnInitDialog(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void OnLimitKillFocus(WORD editId);
    void OnSize();
    void RequestRead();
    void ShowLimit(WORD editId, double limit);

    CGraphControl m_graph;
    RECT m_graphPlace;
    ComPtr<IParameterAccess> m_parameterAccess;
    UINT m_parameterId;
    double m_counter = 0.0;
    CStopwatch m_stopwatch;
    bool m_firstValueSeen = false;
    double m_lower = 0.0;
    double m_upper = 100.0;
    bool m_autoRange = false;
};

class CCurrentGraphView final : public CGraphViewBase {
public:
    static constexpr LONG kViewId = 50005;
    static constexpr UINT kParameterId = 16;

    explicit CCurrentGraphView(ComPtr<IParameterAccess> parameterAccess);
    void AddValue(double value);
    void ResetGraph() override;

private:
    void OnGraphCreated() override;
    void OnAutoRangeClicked(bool checked) override;
};

class CPVGraphView final : public CGraphViewBase {
public:
    static constexpr LONG kViewId = 50003;
    static constexpr UINT kParameterId = 15;

    explicit CPVGraphView(ComPtr<IParameterAccess> parameterAccess);
    void AddValue(double value, const std::wstring& unit);
    void ResetGraph() override;
    void SetAutoRange(bool autoRange);
    void SetUnit(const std::wstring& unit);
    const std::wstring& GetUnit() const { return m_unit; }

private:
    void OnGraphCreated() override;
    void OnAutoRangeClicked(bool checked) override { SetAutoRange(checked); }

    std::wstring m_unit;
};
