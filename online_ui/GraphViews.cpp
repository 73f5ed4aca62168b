/*
 * Plots two live device values, each in its own child dialog with a settings group for range and
 * reset. A timer started by activation asks the device for the parameter again and again; the read
 * returns no value here, so the answer has to be handed to AddValue separately. Each value then
 * goes through the shared plot step, which places it by elapsed seconds, or by a running count
 * when the stopwatch gives no time, and rescales the axes. The base keeps limits, range mode,
 * stopwatch and counter, while the derived views supply captions and starting range. The dialog
 * must exist before activation, because its initialisation creates the graph.
 */
#include "online_ui/GraphViews.h"

#include "platform/com/Bstr.h"
#include "platform/threading/Messages.h"
#include "platform/windowing/MessageMap.h"
#include "platform/windowing/controls/ButtonControl.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "ui/text/Conversions.h"
#include "ui/text/NumberReader.h"

#include <algorithm>
#include <exception>

namespace {

// WS_VISIBLE is left out, so the dialog stays hidden until someone shows it.
constexpr DWORD kHiddenChild = WS_CHILD | WS_CLIPSIBLINGS | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
constexpr DWORD kItem = WS_CHILD | WS_VISIBLE;
constexpr DWORD kTabItem = kItem | WS_TABSTOP;
constexpr DWORD kLimitEdit = kTabItem | WS_BORDER | ES_AUTOHSCROLL;
// A COLORREF holds blue, green and red from high to low byte: 65280 is 0x00FF00, pure green.
constexpr COLORREF kLineColor = 65280;
constexpr LONGLONG kNoPlotElement = 0;

constexpr DialogItemTemplate kPrimaryValueItems[] = {
    {kButtonClass, L"Settings", kItem | BS_GROUPBOX, 0, 6, 138, 292, 50, CGraphViewBase::kSettingsGroupId},
    {kButtonClass, L"Reset", kTabItem | BS_PUSHBUTTON, 0, 239, 162, 50, 14, CGraphViewBase::kResetButtonId},
    {kButtonClass, L"Auto range", kTabItem | BS_AUTOCHECKBOX, 0, 15, 156, 52, 10,
     CGraphViewBase::kAutoRangeCheckId},
    {kEditClass, L"", kLimitEdit, 0, 47, 171, 40, 14, CGraphViewBase::kLowerLimitEditId},
    {kEditClass, L"", kLimitEdit, 0, 91, 171, 40, 14, CGraphViewBase::kUpperLimitEditId},
    {kStaticClass, L"Range:", kItem | WS_GROUP | SS_LEFT, 0, 15, 172, 24, 8, CGraphViewBase::kRangeLabelId},
};
constexpr DialogItemTemplate kCurrentItems[] = {
    {kButtonClass, L"Settings", kItem | BS_GROUPBOX, 0, 6, 138, 292, 50, CGraphViewBase::kSettingsGroupId},
    {kButtonClass, L"Reset", kTabItem | BS_PUSHBUTTON, 0, 243, 167, 50, 14, CGraphViewBase::kResetButtonId},
    {kButtonClass, L"Auto range", kTabItem | BS_AUTOCHECKBOX, 0, 16, 151, 52, 10,
     CGraphViewBase::kAutoRangeCheckId},
    {kEditClass, L"", kLimitEdit, 0, 48, 166, 40, 14, CGraphViewBase::kLowerLimitEditId},
    {kEditClass, L"", kLimitEdit, 0, 92, 166, 40, 14, CGraphViewBase::kUpperLimitEditId},
    {kStaticClass, L"Range:", kItem | WS_GROUP | SS_LEFT, 0, 16, 167, 24, 8, CGraphViewBase::kRangeLabelId},
};
const DialogTemplate kPrimaryValueDialog{
    kHiddenChild, 0, 0, 0, 305, 199, L"", L"MS Shell Dlg", 8, FW_NORMAL, kPrimaryValueItems};
const DialogTemplate kCurrentDialog{kHiddenChild, 0, 0, 0, 314, 195, L"", L"MS Shell Dlg", 8, FW_NORMAL,
                                    kCurrentItems};
// The graph's rectangle is not an item: the view makes its graph control there.
constexpr RECT kPrimaryValueGraph{6, 7, 6 + 292, 7 + 122};
// In dialog units, like the items: the graph ends at 6 + 122 = 128, above the settings group that
// starts at 138.
constexpr RECT kCurrentGraph{6, 6, 6 + 292, 6 + 122};

RECT ChildRect(HWND parent, HWND child) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    // GetWindowRect answers in screen coordinates, while MoveWindow on a child needs the parent's
    // client coordinates, so both corners are converted.
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ::ScreenToClient(parent, &corners[0]);
    ::ScreenToClient(parent, &corners[1]);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Takes edges, not a size, and passes over an item the dialog does not have.
void Place(HWND parent, int id, int left, int top, int right, int bottom) {
    if (const HWND child = ::GetDlgItem(parent, id))
        ::MoveWindow(child, left, top, right - left, bottom - top, TRUE);
}

} // namespace

CGraphViewBase::CGraphViewBase(const DialogTemplate& dialog, const RECT& graphPlace,
                               ComPtr<IParameterAccess> parameterAccess, UINT parameterId)
    : CApplicationViewBase(dialog), m_graphPlace(graphPlace), m_parameterAccess(std::move(parameterAccess)),
      m_parameterId(parameterId) {}

// Starts the polling. Calling it again restarts the same timer instead of adding one, because
// window and id are the same. Without a window no timer is set.
void CGraphViewBase::Activate() {
    // The base activation does not run: these views never count as active.
    if (IsWindow())
        ::SetTimer(Hwnd(), kPollTimerId, kPollPeriod, nullptr);
}

void CGraphViewBase::ShowLimit(WORD editId, double limit) {
    if (IsWindow())
        ::SetDlgItemText(Hwnd(), editId, CConversions::to_string(limit).c_str());
}

// Stores the limit even without a window, but does not redraw the axes; the caller has to rescale
// afterwards.
void CGraphViewBase::SetLowerLimit(double limit) {
    m_lower = limit;
    ShowLimit(kLowerLimitEditId, limit);
}

void CGraphViewBase::SetUpperLimit(double limit) {
    m_upper = limit;
    ShowLimit(kUpperLimitEditId, limit);
}

// With auto range on, the time extent and both limits are ignored. Otherwise the x axis runs from
// 0 to the extent: at 12.5 seconds with limits 3.5 and 21.5 the graph shows 0 to 12.5 by 3.5 to
// 21.5.
void CGraphViewBase::Rescale(double timeExtent) {
    if (m_autoRange)
        m_graph.AutoRange();
    else
        m_graph.SetRanges(0.0, timeExtent, m_lower, m_upper);
}

// When the stopwatch gives no time, orCount decides whether the number of counted points serves as
// the extent or the axes stay as they are until the next value.
void CGraphViewBase::RescaleWithElapsedTime(bool orCount) {
    double seconds = 0.0;
    if (m_stopwatch.GetElapsedSeconds(seconds))
        Rescale(seconds);
    else if (orCount)
        Rescale(m_counter);
}

// The limit fields are read-only while auto range is on, since the limits have no effect then. The
// stored limits are kept and apply again once it is switched off.
void CGraphViewBase::SetAutoRangeFlag(bool autoRange) {
    m_autoRange = autoRange;
    for (const WORD id : {kLowerLimitEditId, kUpperLimitEditId, kRangeLabelId}) {
        if (const HWND child = IsWindow() ? ::GetDlgItem(Hwnd(), id) : nullptr)
            ::SendMessage(child, EM_SETREADONLY, autoRange ? TRUE : FALSE, 0);
    }
}

void CGraphViewBase::Plot(double value, bool countNeedsElement) {
    // The first value after a reset starts the stopwatch, so the time axis counts from that value
    // and not from the reset.
    if (!m_firstValueSeen) {
        m_firstValueSeen = true;
        m_stopwatch.Start();
    }
    double seconds = 0.0;
    if (m_stopwatch.GetElapsedSeconds(seconds)) {
        // Without a plot element the point is dropped, but the caption and the axes still move on.
        if (m_graph.GetElementCount() > kNoPlotElement)
            m_graph.PlotXY(seconds, value, 0);
        m_graph.SetXAxisCaption(L"Time [s]");
        Rescale(seconds);
        return;
    }
    // The count path can plot without an element if the caller allows it; the current view does,
    // the PV view does not.
    if (!countNeedsElement || m_graph.GetElementCount() > kNoPlotElement)
        m_graph.PlotY(value, 0);
    m_graph.SetXAxisCaption(L"Time");
    // Counted after plotting, so the extent equals the number of values taken: the third one gives
    // an axis from 0 to 3.
    m_counter += 1.0;
    Rescale(m_counter);
}

void CGraphViewBase::RequestRead() {
    if (!m_parameterAccess)
        return;
    VARIANT_BOOL queued = VARIANT_FALSE;
    // A refused read is simply asked again at the next tick.
    m_parameterAccess->ManageEditSession(2, 4, Bstr(CConversions::to_string(m_parameterId)).Get(), &queued);
}

// Runs when a limit field loses the focus. An emptied field leaves the limit in force unchanged,
// and the field stays blank.
void CGraphViewBase::OnLimitKillFocus(WORD editId) {
    std::wstring text = Window(::GetDlgItem(Hwnd(), editId)).GetWindowText();
    if (text.empty())
        return;
    // The limits take the locale's decimal comma as well as the point.
    const NumberReading limit = CNumberReader::ReadWithDecimalComma(text, NumberType::Double);
    // The marker replaces the typed text only; the stored limit and the axes stay as they were.
    if (!limit.ok()) {
        ::SetDlgItemText(Hwnd(), editId, L"Bad value!");
        return;
    }
    (editId == kLowerLimitEditId ? m_lower : m_upper) = limit.value;
    RescaleWithElapsedTime(false);
}

// Keeps the settings group at its present height along the bottom edge and gives the graph the
// rest. These offsets are pixels, unlike the template's dialog units. With a 600 by 400 client
// area and a group 80 high, the graph ends at 320 and the lower limit field spans 70 to 150 across
// and 340 to 360 down.
void CGraphViewBase::OnSize() {
    const HWND view = Hwnd();
    const HWND group = ::GetDlgItem(view, kSettingsGroupId);
    if (!group)
        return;
    RECT client{};
    ::GetClientRect(view, &client);
    const RECT groupRect = ChildRect(view, group);
    const int h = groupRect.bottom - groupRect.top;
    RECT button{};
    if (const HWND reset = ::GetDlgItem(view, kResetButtonId))
        button = ChildRect(view, reset);
    const int w7 = button.right - button.left;
    const int h7 = button.bottom - button.top;
    // The graph is created later than the dialog's items, so a size message may find the group but
    // no graph yet.
    if (m_graph.IsWindow())
        m_graph.MoveWindow(client.left, client.top, client.right - client.left,
                           client.bottom - h - client.top);
    Place(view, kSettingsGroupId, client.left, client.bottom - h, client.right, client.bottom);
    const int gl = client.left;
    const int gt = client.bottom - h;
    Place(view, kRangeLabelId, gl + 20, gt + 22, gl + 70, gt + 40);
    Place(view, kLowerLimitEditId, gl + 70, gt + 20, gl + 150, gt + 40);
    Place(view, kUpperLimitEditId, gl + 160, gt + 20, gl + 240, gt + 40);
    Place(view, kAutoRangeCheckId, gl + 20, gt + 45, gl + 100, gt + 65);
    // Placed from the right edge and keeping its own size: a 75 by 23 button in a 600 wide client
    // area spans 505 to 580.
    Place(view, kResetButtonId, client.right - w7 - 20, gt + 20, client.right - 20, gt + h7 + 20);
}

void CGraphViewBase::OnInitDialog(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // State is reset before the graph exists, so a dialog created again starts fresh and the
    // derived hook can override these defaults, as the current view does with its limits.
    m_counter = 0.0;
    m_firstValueSeen = false;
    m_lower = 0.0;
    m_upper = 100.0;
    m_autoRange = false;
    // A local flag takes the base's verdict, so the message still counts as handled for the
    // caller.
    bool handled = false;
    CApplicationViewBase::ProcessWindowMessage(hwnd, WM_INITDIALOG, wParam, lParam, result, handled);
    RECT rect = m_graphPlace;
    ::MapDialogRect(hwnd, &rect);
    m_graph.Create(hwnd, rect, L"", 0, 0, kGraphId);
    // Must come last: the derived views clear and caption the graph here.
    OnGraphCreated();
}

void CGraphViewBase::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result, bool& handled) {
    // Assumed handled, so each case can simply return; messages that leave the switch get the flag
    // cleared and go to the base, then to reflection. Size and timer messages do not reach the
    // base, whatever the timer id.
    handled = true;
    result = 0;
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(hwnd, wParam, lParam, result);
        return;
    case WM_SIZE:
        OnSize();
        return;
    case WM_TIMER:
        if (wParam == kPollTimerId)
            RequestRead();
        return;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kResetButtonId) {
            ResetGraph();
            return;
        }
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kAutoRangeCheckId) {
            // The check box toggles itself before it notifies, so its state is already the new
            // one.
            OnAutoRangeClicked(::IsDlgButtonChecked(hwnd, kAutoRangeCheckId) == BST_CHECKED);
            return;
        }
        if (HIWORD(wParam) == EN_KILLFOCUS &&
            (LOWORD(wParam) == kLowerLimitEditId || LOWORD(wParam) == kUpperLimitEditId)) {
            OnLimitKillFocus(LOWORD(wParam));
            return;
        }
        break;
    default:
        break;
    }
    handled = false;
    CApplicationViewBase::ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
    if (!handled)
        handled = ReflectNotifications(hwnd, message, wParam, lParam, result);
}

CCurrentGraphView::CCurrentGraphView(ComPtr<IParameterAccess> parameterAccess)
    : CGraphViewBase(kCurrentDialog, kCurrentGraph, std::move(parameterAccess), kParameterId) {}

void CCurrentGraphView::OnGraphCreated() {
    Stopwatch().Start();
    // The limits must be set before the reset, whose rescale already uses them.
    SetLowerLimit(3.5);
    SetUpperLimit(21.5);
    ResetGraph();
}

// Empties the plot and shows a first extent of 1. Limits and range mode survive, and the next
// value starts the stopwatch.
void CCurrentGraphView::ResetGraph() {
    CGraphControl& graph = Graph();
    graph.Clear();
    graph.SetLineColor(kLineColor);
    graph.SetCaption(L"Current");
    graph.SetYAxisCaption(L"Current [mA]");
    graph.SetXAxisCaption(L"Time");
    graph.SetNumberFormat(L"%.0f");
    Rescale(1.0);
    SetFirstValueSeen(false);
}

void CCurrentGraphView::AddValue(double value) {
    Plot(value, false);
}

// The flag is set first because rescaling depends on it. The check box is not written, as the
// click has already changed it.
void CCurrentGraphView::OnAutoRangeClicked(bool checked) {
    SetAutoRangeFlag(checked);
    RescaleWithElapsedTime(false);
}

CPVGraphView::CPVGraphView(ComPtr<IParameterAccess> parameterAccess)
    : CGraphViewBase(kPrimaryValueDialog, kPrimaryValueGraph, std::move(parameterAccess), kParameterId) {}

void CPVGraphView::OnGraphCreated() {
    m_unit.clear();
    ResetGraph();
    // With the range mode now automatic, the rescale ignores the count, which is still 0 and would
    // make no usable extent.
    SetAutoRange(true);
    Stopwatch().Start();
}

void CPVGraphView::ResetGraph() {
    CGraphControl& graph = Graph();
    graph.Clear();
    graph.SetLineColor(kLineColor);
    graph.SetCaption(L"PV");
    graph.SetNumberFormat(L"%.0f");
    // A placeholder on the axis until the next value brings its own unit.
    SetUnit(L"kPa");
    Rescale(1.0);
    SetFirstValueSeen(false);
}

// Changes the labels only; no value is converted.
void CPVGraphView::SetUnit(const std::wstring& unit) {
    Graph().SetCaption(L"PV");
    Graph().SetYAxisCaption(L"PV [" + unit + L"]");
}

void CPVGraphView::AddValue(double value, const std::wstring& unit) {
    SetUnit(unit);
    m_unit = unit;
    Plot(value, true);
}

// Unlike a click, a call from code has to update the check box itself.
void CPVGraphView::SetAutoRange(bool autoRange) {
    SetAutoRangeFlag(autoRange);
    if (IsWindow())
        ::CheckDlgButton(Hwnd(), kAutoRangeCheckId, autoRange ? BST_CHECKED : BST_UNCHECKED);
    RescaleWithElapsedTime(true);
}
