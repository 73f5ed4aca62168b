#pragma once
// Scrolling for a window whose content is larger than its client area: a
// scroll size, an offset and the line and page steps; the window's scroll
// bars follow, its child windows move with the offset, and its own painting
// is shifted by it. A window hands its messages to Process first.
//
// Thread: the window's thread. Owner: the window object that holds it.
#include "platform/windowing/Gdi.h"
#include "platform/windowing/WindowTypes.h"

#include <functional>

class ScrollView {
public:
    using Painter = std::function<void(HDC dc)>;

    // Scroll bars, wheel, size and paint; true when the message was handled.
    bool Process(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                 const Painter& paint);

    void SetScrollSize(HWND hwnd, int width, int height, bool redraw = true, bool resetOffset = true);
    SIZE GetScrollSize() const { return m_size; }
    void SetScrollOffset(HWND hwnd, int x, int y, bool redraw = true);
    POINT GetScrollOffset() const { return m_offset; }

private:
    void UpdateBars(HWND hwnd);
    void Scroll(HWND hwnd, int bar, WORD code, int thumb);

    SIZE m_size;
    POINT m_offset;
    SIZE m_line{10, 10};
    SIZE m_page; // 0: the client size
};
