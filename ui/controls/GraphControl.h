#pragma once
// A line graph of our own for the live views: points of one line element
// plotted over time (or over their count), a title, captions of both axes,
// a number format for the axis labels, fixed ranges or ranges fitted to the
// points, and the line colour. It paints itself: a dark plot area with a grid,
// the labels around it and the line in its colour.
// Thread: the window's thread. Owner: whoever holds the object (a view's
// member); the window is a child of that view.
#include "platform/windowing/WindowObject.h"

#include <string>
#include <vector>

class CGraphControl final : public WindowObject {
public:
    struct Point {
        double x;
        double y;
        bool operator==(const Point&) const = default;
    };
    struct Ranges {
        double xMin = 0.0;
        double xMax = 1.0;
        double yMin = 0.0;
        double yMax = 100.0;
    };

    // Removes every point; the next PlotY counts from 1 again.
    void Clear();
    void SetLineColor(COLORREF color);
    void SetCaption(const std::wstring& caption);
    void SetXAxisCaption(const std::wstring& caption);
    void SetYAxisCaption(const std::wstring& caption);
    // A printf format for one number, applied through the safe formatter.
    void SetNumberFormat(const std::wstring& format);
    void SetRanges(double xMin, double xMax, double yMin, double yMax);
    // Fits the ranges to the points plotted so far.
    void AutoRange();
    // The line elements the graph draws: one.
    short GetElementCount() const { return 1; }
    // Only element 0 exists; points for another element are dropped.
    void PlotXY(double x, double y, short element);
    // A value without a time: its x is its number in the sequence, from 1.
    void PlotY(double y, short element);

    const std::vector<Point>& Points() const { return m_points; }
    COLORREF GetLineColor() const { return m_lineColor; }
    const std::wstring& GetCaption() const { return m_caption; }
    const std::wstring& GetXAxisCaption() const { return m_xCaption; }
    const std::wstring& GetYAxisCaption() const { return m_yCaption; }
    const std::wstring& GetNumberFormat() const { return m_format; }
    const Ranges& GetRanges() const { return m_ranges; }
    // An axis label as the format makes it.
    std::wstring FormatNumber(double value) const;

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

protected:
    WindowClassInfo GetWindowClassInfo() const override;
    DWORD DefaultStyle() const override { return WS_CHILD | WS_VISIBLE | WS_TABSTOP; }

private:
    void Invalidate();
    void Paint(HDC dc, const RECT& client) const;
    void PaintValueLabels(HDC dc, const RECT& plot) const;
    void PaintLine(HDC dc, const RECT& plot) const;

    std::vector<Point> m_points;
    double m_sequence = 0.0;
    COLORREF m_lineColor = RGB(0, 255, 0);
    std::wstring m_caption;
    std::wstring m_xCaption;
    std::wstring m_yCaption;
    std::wstring m_format = L"%g";
    Ranges m_ranges;
};
