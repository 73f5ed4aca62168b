#pragma once
// A vertical splitter: a left and a right pane beside a movable bar. By
// default the bar keeps its proportion when the splitter is resized, both
// panes show, and the panes follow the bar while it is dragged (full drag);
// without full drag the bar is tracked and the panes move when the button is
// released. A double click puts the bar back in the middle. In single-pane
// mode one pane fills the splitter and the other is hidden.
//
// Thread: the window's thread. Owner: the creator. Derived classes chain
// their message map in front of this one.
#include "platform/windowing/WindowObject.h"

inline constexpr DWORD SPLIT_PROPORTIONAL = 0x00000001;
inline constexpr DWORD SPLIT_NONINTERACTIVE = 0x00000002;
inline constexpr DWORD SPLIT_RIGHTALIGNED = 0x00000004;
inline constexpr int SPLIT_PANE_LEFT = 0;
inline constexpr int SPLIT_PANE_RIGHT = 1;
inline constexpr int SPLIT_PANE_NONE = -1;

class SplitterWindow : public WindowObject {
public:
    ~SplitterWindow() override;
    void SetSplitterPanes(HWND left, HWND right, bool update = true);
    bool SetSplitterPane(int pane, HWND window, bool update = true);
    HWND GetSplitterPane(int pane) const;
    // -1 puts the bar in the middle.
    bool SetSplitterPos(int position = -1, bool update = true);
    int GetSplitterPos() const { return m_position; }
    bool SetSinglePaneMode(int pane = SPLIT_PANE_NONE);
    int GetSinglePaneMode() const { return m_singlePane; }
    void SetFullDrag(bool fullDrag) { m_fullDrag = fullDrag; }
    int GetBarWidth() const { return m_barWidth; }
    void UpdateSplitterLayout();

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

protected:
    WindowClassInfo GetWindowClassInfo() const override;
    DWORD DefaultStyle() const override { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS; }

private:
    int Room() const;
    bool OnBar(POINT point) const;
    void Paint();
    void RememberProportion();

    HWND m_panes[2] = {nullptr, nullptr};
    int m_position = -1;
    int m_proportion = -1; // the bar's place in ten-thousandths of the room
    int m_singlePane = SPLIT_PANE_NONE;
    DWORD m_extendedStyle = SPLIT_PROPORTIONAL;
    bool m_fullDrag = true;
    int m_barWidth = 4;
    bool m_dragging = false;
    int m_dragOffset = 0;
    int m_tracked = -1;
};
