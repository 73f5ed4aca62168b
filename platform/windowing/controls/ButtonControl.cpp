/*
 * Implements push buttons, check boxes, radio buttons and group boxes as one Button class that
 * reads its kind from the style bits at each use. Mouse, space key and BM_CLICK input meets in
 * Press(), which handles the pushed look, and in Clicked(), which changes the check and notifies
 * the parent. Check changes pass through BM_SETCHECK, which is also how one radio button clears
 * another. Focus changes and notifications run code of other windows that may destroy this one,
 * hence the Alive() tests. Paint() draws from the same check and pushed fields.
 */
#include "platform/windowing/controls/ButtonControl.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/Dialog.h"
#include "platform/windowing/WindowDump.h"

#include <algorithm>
#include <vector>

namespace windowing {
namespace {

// The tick of a check box: three pixels high, falling to the third column and
// rising to the seventh; the top row of each column, in a 7 x 7 cell.
constexpr int kCheckMarkTops[] = {2, 3, 4, 3, 2, 1, 0};
constexpr int kCheckMarkStroke = 3;

// Centres the 7 x 7 tick in the cell. Paint() passes a cell that is itself 7 x 7, so both offsets
// are 0 and column 2, for instance, fills rows 4, 5 and 6.
void DrawCheckMark(HDC dc, const RECT& cell, COLORREF color) {
    const int left = cell.left + (Width(cell) - static_cast<int>(std::size(kCheckMarkTops))) / 2;
    const int top = cell.top + (Height(cell) - 7) / 2;
    for (int column = 0; column < static_cast<int>(std::size(kCheckMarkTops)); ++column) {
        for (int row = 0; row < kCheckMarkStroke; ++row)
            SetPixel(dc, left + column, top + kCheckMarkTops[column] + row, color);
    }
}

class Button final : public StandardControl {
public:
    using StandardControl::StandardControl;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_GETDLGCODE:
            return DialogCode();
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A group box takes neither focus nor capture, so the release that follows makes no
            // click.
            if (Kind() == BS_GROUPBOX)
                return 0;
            // The focus change sends its messages at once, and a handler may destroy this window
            // before the capture is set.
            SetFocus(hwnd);
            if (!Alive())
                return 0;
            // With the capture, the release arrives here even if the pointer has left the button.
            SetCapture(hwnd);
            Press(true);
            return 0;
        case WM_LBUTTONUP: {
            // Must be read before ReleaseCapture(), after which this window no longer holds the
            // capture.
            const bool mine = GetCapture() == hwnd;
            if (mine)
                ReleaseCapture();
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const RECT client = Client();
            // Sliding off the button before letting go only pops it up. For a real click
            // Press(false) comes first, so the parent finds the button up when BN_CLICKED arrives.
            if (Alive() && m_pushed && mine && PtInRect(&client, at)) {
                Press(false);
                Clicked();
            } else if (Alive()) {
                Press(false);
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) {
                Press(true);
                return 0;
            }
            break;
        case WM_KEYUP:
            if (wParam == VK_SPACE && m_pushed) {
                Press(false);
                Clicked();
                return 0;
            }
            break;
        // Replays a mouse click at client point (0, 0), which lies inside any client area that is
        // not empty. Each half is sent separately because the first one moves the focus and may
        // end the window.
        case BM_CLICK:
            ::SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            if (Alive())
                ::SendMessage(hwnd, WM_LBUTTONUP, 0, 0);
            return 0;
        case BM_GETCHECK:
            return Checkable() ? static_cast<LRESULT>(m_check) : 0;
        case BM_SETCHECK:
            if (Checkable()) {
                m_check = static_cast<UINT>(wParam) & (BST_CHECKED | BST_INDETERMINATE);
                Redraw();
            }
            return 0;
        case BM_GETSTATE:
            return static_cast<LRESULT>((Checkable() ? m_check : 0) | (m_pushed ? BST_PUSHED : 0) |
                                        (HasFocus() ? BST_FOCUS : 0));
        case BM_SETSTATE:
            Press(wParam != 0);
            return 0;
        case BM_SETSTYLE:
            // Replaces only the low 16 bits, which hold the kind and BS_NOTIFY; the general window
            // styles in the high bits stay.
            SetWindowLongPtr(hwnd, GWL_STYLE,
                             static_cast<LONG_PTR>((Style() & ~0xFFFFu) | (wParam & 0xFFFF)));
            Redraw();
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Redraw();
            // If the focus leaves while space is held down, its WM_KEYUP goes to another window,
            // so the button has to be popped up here, without a click.
            if (message == WM_KILLFOCUS && m_pushed)
                Press(false);
            if (Style() & BS_NOTIFY)
                Command(message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
            return 0;
        case WM_ENABLE:
            Redraw();
            return 0;
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        switch (Kind()) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            out.Field(L"check", m_check);
            break;
        case BS_DEFPUSHBUTTON:
            out.Flag(L"default");
            break;
        default:
            break;
        }
        if (m_pushed)
            out.Flag(L"pushed");
    }

private:
    // The kinds are numbers, not flags: BS_AUTOCHECKBOX (0x3) contains the bit of BS_DEFPUSHBUTTON
    // (0x1), so the masked value must be compared as a whole.
    DWORD Kind() const { return Style() & BS_TYPEMASK; }
    bool Checkable() const {
        const DWORD kind = Kind();
        return kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON && kind != BS_GROUPBOX &&
               kind != BS_OWNERDRAW;
    }
    bool IsRadio() const { return Kind() == BS_RADIOBUTTON || Kind() == BS_AUTORADIOBUTTON; }

    // Tells the dialog code how to treat the button: which push button is the default one, which
    // could become it, and which controls are radio buttons. A group box reports itself as static,
    // not as a button.
    LRESULT DialogCode() const {
        switch (Kind()) {
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
        }
    }

    // Redraws only on a real change, so the repeated WM_KEYDOWN messages of a held space key cause
    // no repainting.
    void Press(bool pushed) {
        if (m_pushed != pushed) {
            m_pushed = pushed;
            Redraw();
        }
    }

    // The check changes first, so that the parent reads the new state.
    void Clicked() {
        // An automatic check box goes from indeterminate to checked; a three-state one cycles 0,
        // 1, 2, 0. The kinds that are not automatic keep their check, and the parent must set it
        // on BN_CLICKED.
        switch (Kind()) {
        case BS_AUTOCHECKBOX:
            ::SendMessage(hwnd, BM_SETCHECK, m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
            break;
        case BS_AUTO3STATE:
            ::SendMessage(hwnd, BM_SETCHECK, (m_check + 1) % 3, 0);
            break;
        case BS_AUTORADIOBUTTON:
            CheckInGroup();
            break;
        default:
            break;
        }
        if (Alive())
            Command(BN_CLICKED);
    }

    // Walks the whole group but touches only automatic radio buttons of the same window class, so
    // a check box among them keeps its state. The style is read from each member's window, since
    // Kind() knows only this one.
    void CheckInGroup() {
        for (const HWND member : GroupOf(hwnd)) {
            const DWORD kind = static_cast<DWORD>(GetWindowLongPtr(member, GWL_STYLE)) & BS_TYPEMASK;
            if (GetClassName(member) == GetClassName(hwnd) && kind == BS_AUTORADIOBUTTON)
                ::SendMessage(member, BM_SETCHECK, member == hwnd ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }

    void Paint(HDC dc, const RECT& client) override {
        const DWORD kind = Kind();
        const COLORREF textColor = Enabled() ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
        // Owner-drawn buttons are painted here like plain push buttons. The brush from
        // ColorsFromParent() is not used, because DrawButtonFace() covers the background.
        if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_OWNERDRAW) {
            ColorsFromParent(dc, WM_CTLCOLORBTN);
            DrawButtonFace(dc, client, m_pushed, HasFocus());
            if (kind == BS_DEFPUSHBUTTON)
                FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
            RECT label = client;
            if (m_pushed)
                OffsetRect(&label, 1, 1);
            DrawLabel(dc, Text(), label, DT_CENTER | DT_VCENTER | DT_SINGLELINE, textColor);
            return;
        }
        const HBRUSH background = ColorsFromParent(dc, WM_CTLCOLORSTATIC);
        // A group box lies over the controls it groups: it draws its frame and
        // label only, never its interior.
        if (kind == BS_GROUPBOX) {
            SIZE extent;
            const std::wstring text = Text();
            GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            // The frame starts half a text height down, so its top line runs through the middle of
            // the label: with text 16 high, at 8.
            RECT frame{client.left, client.top + extent.cy / 2, client.right, client.bottom};
            DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
            RECT label{client.left + 8, client.top, client.left + 8 + extent.cx + 4, client.top + extent.cy};
            // Filling after DrawEdge() cuts the gap in the frame line where the label then goes.
            FillRect(dc, &label, background);
            DrawLabel(dc, text, label, DT_CENTER | DT_SINGLELINE, textColor);
            return;
        }
        FillRect(dc, &client, background);
        const int box = 13;
        // The 13-pixel box is centred vertically: in a client area 23 high it covers rows 5 to 17.
        RECT mark{client.left, client.top + (Height(client) - box) / 2, client.left + box,
                  client.top + (Height(client) - box) / 2 + box};
        FillRect(dc, &mark, GetSysColorBrush(m_pushed || !Enabled() ? COLOR_BTNFACE : COLOR_WINDOW));
        DrawEdge(dc, &mark, EDGE_SUNKEN, BF_RECT);
        if (m_check == BST_CHECKED || m_check == BST_INDETERMINATE) {
            RECT inner = mark;
            // Shrinking by 3 on each side leaves 13 - 6 = 7, the size of the tick; a radio button
            // gets a filled square of 13 - 8 = 5.
            InflateRect(&inner, IsRadio() ? -4 : -3, IsRadio() ? -4 : -3);
            const int color = m_check == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
            if (IsRadio())
                FillRect(dc, &inner, GetSysColorBrush(color));
            else
                DrawCheckMark(dc, inner, GetSysColor(color));
        }
        RECT label{mark.right + 4, client.top, client.right, client.bottom};
        DrawLabel(dc, Text(), label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, textColor);
        if (HasFocus()) {
            RECT focus = label;
            InflateRect(&focus, 1, -1);
            DrawFocusRect(dc, &focus);
        }
    }

    // Written only by BM_SETCHECK, which ignores kinds that are not checkable.
    UINT m_check = BST_UNCHECKED;
    // Written only by Press(). A release of the mouse button or the space key counts as a click
    // only while this is set.
    bool m_pushed = false;
};

} // namespace

// CS_DBLCLKS turns the second of two quick presses into WM_LBUTTONDBLCLK, which the button handles
// as another press. The redraw styles repaint everything on a size change, as centred labels and
// frames depend on the size.
WNDCLASSEX ButtonClass() {
    return StandardClass<Button>(kButtonClass, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr);
}

} // namespace windowing
