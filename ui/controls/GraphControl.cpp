/*
 * Stores points, ranges and captions, and draws the whole graph from them at each WM_PAINT.
 * Setters and plot calls only change this state and invalidate the window. Plotting leaves the
 * ranges alone, so AutoRange has to be called after new points if the axes are to follow them.
 * Points accumulate until Clear.
 */
#include "ui/controls/GraphControl.h"

#include "platform/system/SafeFormat.h"
#include "platform/windowing/Gdi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF kBackground = RGB(240, 240, 240);
constexpr COLORREF kPlotArea = RGB(0, 0, 0);
constexpr COLORREF kGrid = RGB(60, 60, 60);
constexpr COLORREF kText = RGB(0, 0, 0);
// Four bands in each direction, which takes three inner lines.
constexpr int kGridLines = 4;
constexpr int kLabelHeight = 12;
// The margins hold the text: value labels on the left, captions on top, and two rows below, at 2
// and 16 pixels under the plot.
constexpr int kMarginLeft = 48;
constexpr int kMarginTop = 20;
constexpr int kMarginRight = 10;
constexpr int kMarginBottom = 32;

// Maps a value of [lo, hi] onto [from, to]; an empty range maps to its middle.
int Scale(double value, double lo, double hi, int from, int to) {
    // Written as a negation so that a NaN bound also counts as an empty range.
    if (!(hi > lo) || !std::isfinite(value))
        return (from + to) / 2;
    // With from 199 and to 100, the value 25 of 0 to 100 gives 199 - 24.75 = 174.25, so pixel 174.
    const double position = from + (value - lo) * (to - from) / (hi - lo);
    // Clamping comes before the conversion, since a double too large for an int has no defined
    // result. From may be greater than to, hence the min and max.
    return static_cast<int>(std::clamp(position, static_cast<double>(std::min(from, to)),
                                       static_cast<double>(std::max(from, to))));
}

void Text(HDC dc, int x, int y, const std::wstring& text) {
    ::TextOut(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    ::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

} // namespace

WindowClassInfo CGraphControl::GetWindowClassInfo() const {
    return {L"ZelmarGraph", nullptr, 0, nullptr};
}

void CGraphControl::Invalidate() {
    // Lets the graph be filled and configured before its window exists.
    if (IsWindow())
        ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CGraphControl::Clear() {
    // The ranges stay, so an emptied graph keeps its axes.
    m_points.clear();
    m_sequence = 0.0;
    Invalidate();
}

void CGraphControl::SetLineColor(COLORREF color) {
    m_lineColor = color;
    Invalidate();
}

void CGraphControl::SetCaption(const std::wstring& caption) {
    m_caption = caption;
    Invalidate();
}

void CGraphControl::SetXAxisCaption(const std::wstring& caption) {
    m_xCaption = caption;
    Invalidate();
}

void CGraphControl::SetYAxisCaption(const std::wstring& caption) {
    m_yCaption = caption;
    Invalidate();
}

void CGraphControl::SetNumberFormat(const std::wstring& format) {
    m_format = format;
    Invalidate();
}

void CGraphControl::SetRanges(double xMin, double xMax, double yMin, double yMax) {
    // Taken as given; on an axis whose maximum is not above its minimum, points are drawn at the
    // middle.
    m_ranges = {xMin, xMax, yMin, yMax};
    Invalidate();
}

void CGraphControl::AutoRange() {
    Ranges fitted;
    bool any = false;
    for (const Point& point : m_points) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            continue;
        // The first finite point replaces the default ranges, which would otherwise widen the fit.
        if (!any) {
            fitted = {point.x, point.x, point.y, point.y};
            any = true;
            continue;
        }
        fitted.xMin = std::min(fitted.xMin, point.x);
        fitted.xMax = std::max(fitted.xMax, point.x);
        fitted.yMin = std::min(fitted.yMin, point.y);
        fitted.yMax = std::max(fitted.yMax, point.y);
    }
    // Without a finite point the present ranges stay.
    if (!any)
        return;
    // A single value or a flat line still gets an axis that shows it.
    if (fitted.xMax <= fitted.xMin)
        fitted.xMax = fitted.xMin + 1.0;
    if (fitted.yMax <= fitted.yMin) {
        // A flat line at 50 gets 45 to 55; one at 0 gets -1 to 1, because the margin is at least
        // 1.
        const double margin = std::max(1.0, std::fabs(fitted.yMin) * 0.1);
        fitted.yMin -= margin;
        fitted.yMax += margin;
    }
    m_ranges = fitted;
    Invalidate();
}

void CGraphControl::PlotXY(double x, double y, short element) {
    if (element != 0)
        return;
    m_points.push_back({x, y});
    Invalidate();
}

void CGraphControl::PlotY(double y, short element) {
    // Checked before counting, so dropped values leave no gap in the sequence.
    if (element != 0)
        return;
    m_sequence += 1.0;
    PlotXY(m_sequence, y, element);
}

std::wstring CGraphControl::FormatNumber(double value) const {
    return SafeFormat(m_format, value);
}

void CGraphControl::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result,
                                         bool& handled) {
    if (message != WM_PAINT)
        return;
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    const HDC dc = ::BeginPaint(hwnd, &paint);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    Paint(dc, client);
    ::EndPaint(hwnd, &paint);
    result = 0;
    handled = true;
}

void CGraphControl::Paint(HDC dc, const RECT& client) const {
    const HBRUSH background = ::CreateSolidBrush(kBackground);
    ::FillRect(dc, &client, background);
    ::DeleteObject(ToObject(background));
    const RECT plot{client.left + kMarginLeft, client.top + kMarginTop, client.right - kMarginRight,
                    client.bottom - kMarginBottom};
    // A client area at most 58 wide or 52 high has no room for a plot and shows only the
    // background.
    if (plot.right <= plot.left || plot.bottom <= plot.top)
        return;
    const HBRUSH area = ::CreateSolidBrush(kPlotArea);
    ::FillRect(dc, &plot, area);
    ::DeleteObject(ToObject(area));

    const HPEN grid = ::CreatePen(PS_SOLID, 0, kGrid);
    // The old pen is kept and put back later, because a pen must not be deleted while it is
    // selected.
    const HGDIOBJ oldPen = ::SelectObject(dc, ToObject(grid));
    for (int line = 1; line < kGridLines; ++line) {
        const int y = plot.top + (plot.bottom - plot.top) * line / kGridLines;
        const int x = plot.left + (plot.right - plot.left) * line / kGridLines;
        ::MoveToEx(dc, plot.left, y, nullptr);
        ::LineTo(dc, plot.right, y);
        ::MoveToEx(dc, x, plot.top, nullptr);
        ::LineTo(dc, x, plot.bottom);
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(ToObject(grid));
    // Drawn after the grid, so the line lies on top of it.
    PaintLine(dc, plot);

    const HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kText);
    // Centred over the plot, not the window: a plot from 48 to 248 and a text 40 wide give x =
    // 128.
    Text(dc, (plot.left + plot.right - TextWidth(dc, m_caption)) / 2, client.top + 3, m_caption);
    Text(dc, client.left + 2, client.top + 3, m_yCaption);
    PaintValueLabels(dc, plot);
    const std::wstring xMax = FormatNumber(m_ranges.xMax);
    Text(dc, plot.left, plot.bottom + 2, FormatNumber(m_ranges.xMin));
    Text(dc, plot.right - TextWidth(dc, xMax), plot.bottom + 2, xMax);
    Text(dc, (plot.left + plot.right - TextWidth(dc, m_xCaption)) / 2, plot.bottom + 16, m_xCaption);
    ::SelectObject(dc, oldFont);
}

// Each horizontal grid line, and the plot's top and bottom, carry their value:
// the inner ones centred on their line, the outer ones inside the plot's height.
void CGraphControl::PaintValueLabels(HDC dc, const RECT& plot) const {
    const int height = kLabelHeight;
    for (int line = 0; line <= kGridLines; ++line) {
        const int y = plot.top + (plot.bottom - plot.top) * line / kGridLines;
        // Values fall from top to bottom: 0 to 100 gives 100, 75, 50, 25 and 0.
        const double value = m_ranges.yMax - (m_ranges.yMax - m_ranges.yMin) * line / kGridLines;
        const std::wstring text = FormatNumber(value);
        // For a plot from 20 to 220 the first label starts at 20, the second at 70 - 6 = 64 and
        // the last at 220 - 12 = 208.
        const int top = line == 0 ? y : line == kGridLines ? y - height : y - height / 2;
        // Right-aligned, ending 4 pixels before the plot.
        Text(dc, plot.left - 4 - TextWidth(dc, text), top, text);
    }
}

void CGraphControl::PaintLine(HDC dc, const RECT& plot) const {
    const HPEN pen = ::CreatePen(PS_SOLID, 2, m_lineColor);
    const HGDIOBJ oldPen = ::SelectObject(dc, ToObject(pen));
    bool first = true;
    for (const Point& point : m_points) {
        // A skipped point leaves no gap; the line joins its neighbours directly.
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            continue;
        // The right and bottom edges of a RECT lie outside it, hence the -1. Points beyond the
        // ranges are drawn on the plot's edge.
        const int x = Scale(point.x, m_ranges.xMin, m_ranges.xMax, plot.left, plot.right - 1);
        // The bottom comes first because y grows downwards while larger values belong higher up.
        const int y = Scale(point.y, m_ranges.yMin, m_ranges.yMax, plot.bottom - 1, plot.top);
        if (first)
            ::MoveToEx(dc, x, y, nullptr);
        else
            ::LineTo(dc, x, y);
        // A single point still shows.
        if (first)
            ::LineTo(dc, x + 1, y);
        first = false;
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(ToObject(pen));
}
