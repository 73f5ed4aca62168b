// The default handling of messages for tree windows: frame size and frame
// drawing, text and font, WM_SIZE and WM_MOVE after a position change,
// background erasing and the colours of child controls, help requests passed
// up to the parent, and WM_CLOSE. Windows outside the tree (the hidden
// windows of the messaging layer) only close.
#include "platform/windowing/Gdi.h"
#include "platform/windowing/Painting.h"
#include "platform/windowing/TextMetrics.h"
#include "platform/windowing/WindowState.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

struct Frame {
    RECT insets;
    int caption = 0;
};

// The border styles exclude one another, widest first, while the edge styles add to them.
// WS_CAPTION holds two bits, WS_BORDER and WS_DLGFRAME, so it is compared whole: WS_BORDER alone
// gives no caption. A WS_CAPTION window with WS_EX_CLIENTEDGE gets 3 + 2 = 5 on each side, plus
// the caption on top. PaintFrame draws the same widths and has to change along with them.
Frame FrameOf(DWORD style, DWORD exStyle) {
    Frame frame;
    int border = 0;
    if (style & WS_THICKFRAME)
        border = 4;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        border = 3;
    else if (style & WS_BORDER)
        border = 1;
    if (exStyle & WS_EX_CLIENTEDGE)
        border += 2;
    if (exStyle & WS_EX_STATICEDGE)
        border += 1;
    frame.insets = {border, border, border, border};
    if ((style & WS_CAPTION) == WS_CAPTION)
        frame.caption = GetSystemMetrics(SM_CYCAPTION);
    frame.insets.top += frame.caption;
    if (style & WS_VSCROLL)
        frame.insets.right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        frame.insets.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return frame;
}

// Turns a window rectangle into its client rectangle in place; AdjustWindowRectEx is the reverse
// and takes its insets from the same FrameOf.
void CalculateClient(const windowing::WindowState& state, RECT& rect) {
    const Frame frame = FrameOf(state.style, state.exStyle);
    rect.left += frame.insets.left;
    rect.top += frame.insets.top;
    rect.right -= frame.insets.right;
    rect.bottom -= frame.insets.bottom;
}

// The thumb of a scroll bar on its track: its size follows the page, its place the position.
RECT ThumbOf(const RECT& track, const SCROLLINFO& info, bool vertical) {
    const int length = vertical ? Height(track) : Width(track);
    // nMin and nMax both belong to the range, hence the + 1; long long keeps the difference of two
    // extreme ints from overflowing. With 0 to 99, page 10 and a track of 100 the thumb is 10
    // long. Position 45 starts it at 90 * 45 / 90 = 45, and position 90, the last that shows a
    // full page, puts it at the end.
    const long long range = std::max(1LL, static_cast<long long>(info.nMax) - info.nMin + 1);
    const int page = info.nPage ? static_cast<int>(info.nPage) : 1;
    const int thumb =
        std::clamp(static_cast<int>(length * std::min<long long>(page, range) / range), 8, length);
    // A page as large as the range would divide by 0, so the divisor is at least 1.
    const int start = static_cast<int>((length - thumb) * (static_cast<long long>(info.nPos) - info.nMin) /
                                       std::max(1LL, range - page));
    RECT box = track;
    if (vertical) {
        box.top += start;
        box.bottom = box.top + thumb;
    } else {
        box.left += start;
        box.right = box.left + thumb;
    }
    return box;
}

void DrawScrollBar(HDC dc, RECT track, const SCROLLINFO& info, bool vertical) {
    FillRect(dc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
    RECT box = ThumbOf(track, info, vertical);
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
}

// The tracks of the window's scroll bars, in its window coordinates.
RECT ScrollTrack(const windowing::WindowState& state, int bar) {
    // The client rectangle excludes the bars, so each track lies just beyond its right or bottom
    // edge and stops short of the corner where both meet.
    const RECT& client = state.clientRect;
    const int size = GetSystemMetrics(bar == SB_VERT ? SM_CXVSCROLL : SM_CYHSCROLL);
    return bar == SB_VERT ? RECT{client.right, client.top, client.right + size, client.bottom}
                          : RECT{client.left, client.bottom, client.right, client.bottom + size};
}

// Tests the client area in client coordinates, then the bars in window coordinates, which differ
// by the client area's offset. A bar counts only if the style shows it; everything else, the
// caption included, answers HTBORDER.
LRESULT HitTest(HWND hwnd, const windowing::WindowState& state, POINT screen) {
    POINT point = screen;
    ScreenToClient(hwnd, &point);
    const RECT client{0, 0, Width(state.clientRect), Height(state.clientRect)};
    if (PtInRect(&client, point))
        return HTCLIENT;
    const POINT inWindow{point.x + state.clientRect.left, point.y + state.clientRect.top};
    for (const int bar : {SB_VERT, SB_HORZ}) {
        const RECT track = ScrollTrack(state, bar);
        if ((state.style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) && PtInRect(&track, inWindow))
            return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
    }
    return HTBORDER;
}

// A press on a scroll bar's track pages towards the press; on the thumb it does nothing.
void PressScrollBar(HWND hwnd, const windowing::WindowState& state, int bar, POINT screen) {
    POINT point = screen;
    ScreenToClient(hwnd, &point);
    const POINT inWindow{point.x + state.clientRect.left, point.y + state.clientRect.top};
    const bool vertical = bar == SB_VERT;
    const RECT thumb = ThumbOf(ScrollTrack(state, bar), state.scroll[bar], vertical);
    const int at = vertical ? inWindow.y : inWindow.x;
    WORD code = 0;
    // The right and bottom edges lie just outside the thumb, hence the >= below: for a thumb from
    // 45 to 55, a press at 44 pages up and one at 55 pages down.
    if (at < (vertical ? thumb.top : thumb.left))
        code = SB_PAGEUP;
    else if (at >= (vertical ? thumb.bottom : thumb.right))
        code = SB_PAGEDOWN;
    else
        return;
    const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
    ::SendMessage(hwnd, message, MAKEWPARAM(code, 0), 0);
    // The scroll handler may destroy the window, so it is looked up again before SB_ENDSCROLL
    // follows.
    if (windowing::FindOwn(hwnd))
        ::SendMessage(hwnd, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

// Draws from the outside in, each layer shrinking rect by the width FrameOf counted for it, so
// that the next layer and the scroll bars start where the last one ended.
void PaintFrame(HWND hwnd, const windowing::WindowState& state) {
    const Frame frame = FrameOf(state.style, state.exStyle);
    if (frame.insets == RECT{})
        return;
    HDC dc = GetWindowDC(hwnd);
    RECT rect{0, 0, Width(state.windowRect), Height(state.windowRect)};
    if (state.style & (WS_THICKFRAME | WS_DLGFRAME) || (state.exStyle & WS_EX_DLGMODALFRAME)) {
        // BF_ADJUST takes 2 off each side and InflateRect the rest: 2 + 2 = 4 for a thick frame, 2
        // + 1 = 3 for a dialog frame.
        DrawEdge(dc, &rect, EDGE_RAISED, BF_RECT | BF_ADJUST);
        if (state.style & WS_THICKFRAME)
            InflateRect(&rect, -2, -2);
        else
            InflateRect(&rect, -1, -1);
    } else if (state.style & WS_BORDER) {
        FrameRect(dc, &rect, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&rect, -1, -1);
    }
    if (frame.caption) {
        RECT bar{rect.left, rect.top, rect.right, rect.top + frame.caption};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
        bar.left += 4;
        LOGFONT captionFont = DefaultGuiLogFont();
        captionFont.lfWeight = FW_BOLD;
        HFONT font = CreateFontIndirect(&captionFont);
        const HGDIOBJ previous = SelectObject(dc, ToObject(font));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        DrawText(dc, state.text.c_str(), -1, &bar,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        // GDI does not delete a font that is still selected into a device context, so the previous
        // one goes back first.
        SelectObject(dc, previous);
        DeleteObject(ToObject(font));
        rect.top += frame.caption;
    }
    if (state.exStyle & WS_EX_CLIENTEDGE)
        DrawEdge(dc, &rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (state.exStyle & WS_EX_STATICEDGE) {
        FrameRect(dc, &rect, GetSysColorBrush(COLOR_3DSHADOW));
        InflateRect(&rect, -1, -1);
    }
    const RECT client{state.clientRect.left, state.clientRect.top, state.clientRect.right,
                      state.clientRect.bottom};
    if (state.style & WS_VSCROLL)
        DrawScrollBar(dc, {client.right, client.top, rect.right, client.bottom}, state.scroll[SB_VERT], true);
    if (state.style & WS_HSCROLL)
        DrawScrollBar(dc, {client.left, client.bottom, client.right, rect.bottom}, state.scroll[SB_HORZ],
                      false);
    if ((state.style & WS_VSCROLL) && (state.style & WS_HSCROLL)) {
        const RECT corner{client.right, client.bottom, rect.right, rect.bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    ReleaseDC(hwnd, dc);
}

LRESULT EraseBackground(const windowing::WindowState& state, HDC dc) {
    const HBRUSH background = state.windowClass->background;
    // Without a class brush the answer 0 says that the background was not erased.
    if (!background)
        return 0;
    RECT client{0, 0, Width(state.clientRect), Height(state.clientRect)};
    FillRect(dc, &client, background);
    return 1;
}

// The text background and the returned brush share one colour, so text does not stand out in a box
// of its own. The brush belongs to the system, and the control that receives it must not delete
// it.
LRESULT ControlColor(UINT message, HDC dc) {
    const bool editLike = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    const int background = editLike ? COLOR_WINDOW : COLOR_3DFACE;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(background));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

// The help context of the nearest window, going up through the parents, that has one.
DWORD HelpContextFrom(HWND hwnd) {
    for (auto state = windowing::Find(hwnd); state; state = windowing::Find(state->parent)) {
        // A context of 0 counts as none and lets the search go on to the parent.
        if (state->helpContextId)
            return state->helpContextId;
    }
    return 0;
}

void RequestHelp(HWND hwnd) {
    // The record can live on the stack because SendMessage returns only after the handling. A
    // parent that is passed WM_HELP still finds the window where F1 was pressed in hItemHandle.
    HELPINFO help;
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = GetDlgCtrlID(hwnd);
    help.hItemHandle = hwnd;
    help.dwContextId = HelpContextFrom(hwnd);
    GetCursorPos(&help.MousePos);
    ::SendMessage(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
}

// The size counts the terminator: "Hello" into a buffer of 4 copies 3 characters, adds the null
// and returns 3. The test for 0 also keeps size - 1 from wrapping round.
LRESULT CopyText(const std::wstring& text, WPARAM size, LPARAM buffer) {
    auto* target = reinterpret_cast<wchar_t*>(buffer);
    if (!target || size == 0)
        return 0;
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    std::wmemcpy(target, text.data(), count);
    target[count] = L'\0';
    return static_cast<LRESULT>(count);
}

} // namespace

// The menu flag is not used, and the scroll bar styles widen the result too. A client area of 100
// by 50 at 0, 0 with WS_BORDER alone becomes -1, -1, 101, 51.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
    if (!rect)
        return FALSE;
    const Frame frame = FrameOf(style, exStyle);
    rect->left -= frame.insets.left;
    rect->top -= frame.insets.top;
    rect->right += frame.insets.right;
    rect->bottom += frame.insets.bottom;
    return TRUE;
}

namespace windowing {

LRESULT DefaultWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto state = FindOwn(hwnd);
    if (!state) {
        if (message == WM_CLOSE)
            ::DestroyWindow(hwnd);
        return 0;
    }
    if (IsControlColorMessage(message))
        return ControlColor(message, reinterpret_cast<HDC>(wParam));
    switch (message) {
    case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        state->text = create && create->lpszName ? create->lpszName : L"";
        return TRUE;
    }
    case WM_NCCALCSIZE:
        // lParam is read as a RECT whatever wParam says; NCCALCSIZE_PARAMS begins with the new
        // window rectangle, so both forms work.
        if (lParam)
            CalculateClient(*state, *reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_NCHITTEST:
        return HitTest(hwnd, *state, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCLBUTTONDOWN:
        if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL))
            PressScrollBar(hwnd, *state, wParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ,
                           {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_NCPAINT:
        PaintFrame(hwnd, *state);
        return 0;
    case WM_CLOSE:
        ::DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT:
        state->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        return TRUE;
    case WM_GETTEXT:
        return CopyText(state->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(state->text.size());
    case WM_SETFONT:
        // Only the handle is kept and nothing here deletes the font, so its owner has to keep it
        // for as long as the window uses it.
        state->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(state->font);
    case WM_SETREDRAW:
        state->redraw = wParam != 0;
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!position)
            return 0;
        // Size goes out before position. A WM_SIZE handler may destroy the window, hence the
        // second FindOwn. WM_MOVE reports the client area's corner: a window at 100, 50 whose
        // client area starts at 3, 22 gives 103, 72.
        if (!(position->flags & SWP_NOSIZE)) {
            ::SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                          MAKELPARAM(static_cast<WORD>(Width(state->clientRect)),
                                     static_cast<WORD>(Height(state->clientRect))));
        }
        if (!(position->flags & SWP_NOMOVE) && FindOwn(hwnd)) {
            ::SendMessage(hwnd, WM_MOVE, 0,
                          PointToLParam(state->windowRect.left + state->clientRect.left,
                                        state->windowRect.top + state->clientRect.top));
        }
        return 0;
    }
    case WM_PAINT: {
        // BeginPaint validates the update region; without this pair the window would be asked to
        // paint again and again.
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return EraseBackground(*state, reinterpret_cast<HDC>(wParam));
    case WM_KEYDOWN:
        if (wParam == VK_F1)
            RequestHelp(hwnd);
        return 0;
    case WM_HELP:
    case WM_CONTEXTMENU: {
        // WM_HELP climbs from child to parent and from a top-level window on to its owner, while
        // WM_CONTEXTMENU stops at the first window without WS_CHILD. The wParam of the menu
        // request goes along unchanged, so the window first clicked stays known.
        const HWND up = (state->style & WS_CHILD) ? state->parent : state->owner;
        if (message == WM_CONTEXTMENU && !(state->style & WS_CHILD))
            return 0;
        return up ? ::SendMessage(up, message, message == WM_CONTEXTMENU ? wParam : 0, lParam) : 0;
    }
    case WM_RBUTTONUP: {
        // Mouse button messages carry client coordinates, WM_CONTEXTMENU screen coordinates.
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &point);
        ::SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), PointToLParam(point.x, point.y));
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Unhandled wheel turns go up to the parent, which may scroll.
        const HWND up = (state->style & WS_CHILD) ? state->parent : nullptr;
        return up ? ::SendMessage(up, message, wParam, lParam) : 0;
    }
    default:
        return 0;
    }
}

} // namespace windowing
