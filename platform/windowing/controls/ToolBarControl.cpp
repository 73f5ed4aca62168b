/*
 * Keeps a row of buttons, draws it, turns mouse presses into WM_COMMAND for the parent, and feeds
 * a tooltip window with one tool per button. Messages edit the button vector; those that change
 * its length or the button size go through Layout(), which rebuilds the tools, while state changes
 * only redraw. Positions are computed on demand by ButtonRect(), which painting, hit testing and
 * the tooltip share. A click spans two messages, Down() recording the pressed index and Up()
 * finishing it. Sends to the tooltip or parent can run foreign code, so the order around them
 * matters.
 */
#include "platform/windowing/controls/ToolBarControl.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/ImageList.h"
#include "platform/windowing/WindowDump.h"
#include "platform/windowing/controls/ToolTipControl.h"

#include <algorithm>
#include <cwchar>
#include <vector>

// Asks twice: without a buffer the toolbar answers the text's length, then a buffer of that length
// plus the terminator is filled. For "Open" the first answer is 4 and the second call passes size
// 5. The size travels in the low word and the index in the high word, so both are limited to 16
// bits. An unknown index answers -1 and gives an empty string.
std::wstring ToolBarControl::GetString(int index) const {
    const LRESULT length = SendMessage(TB_GETSTRINGW, MAKEWPARAM(0, static_cast<WORD>(index)), 0);
    if (length < 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessage(TB_GETSTRINGW, MAKEWPARAM(static_cast<WORD>(length + 1), static_cast<WORD>(index)),
                reinterpret_cast<LPARAM>(text.data()));
    // Drops the extra element that held the terminator, so size() matches the text.
    text.resize(static_cast<std::size_t>(length));
    return text;
}

namespace windowing {
namespace {

constexpr int kSeparatorWidth = 8;
// Space above the buttons; it equals the divider's height of 2, so the line Paint() draws at the
// top does not cross them.
constexpr int kTopMargin = 2;

class ToolBar final : public StandardControl {
public:
    using StandardControl::StandardControl;
    int BackgroundColor() const override { return COLOR_BTNFACE; }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_CREATE:
            Created();
            return 0;
        case WM_DESTROY:
            // The member is cleared before the window is destroyed, so a message arriving during
            // the destruction finds no tooltip to relay to.
            if (m_tooltip)
                DestroyWindow(std::exchange(m_tooltip, nullptr));
            return 0;
        // The size is not needed, because the buttons are read with the TBBUTTON layout compiled
        // in here.
        case TB_BUTTONSTRUCTSIZE:
            return 0;
        case TB_SETBITMAPSIZE:
            // A button is its bitmap plus 7 in each direction: 16 by 15 gives 23 by 22, the
            // default of m_buttonSize. The window's own height is left as it is until TB_AUTOSIZE.
            m_buttonSize = {LOWORD(static_cast<std::uintptr_t>(lParam)) + 7,
                            HIWORD(static_cast<std::uintptr_t>(lParam)) + 7};
            Layout();
            return TRUE;
        case TB_SETBUTTONSIZE:
            m_buttonSize = {LOWORD(static_cast<std::uintptr_t>(lParam)),
                            HIWORD(static_cast<std::uintptr_t>(lParam))};
            Layout();
            return TRUE;
        case TB_SETIMAGELIST:
            Redraw();
            // Hands back the previous list. The toolbar only holds the handle and never destroys a
            // list, so the old and the new one remain the caller's to free.
            return reinterpret_cast<LRESULT>(std::exchange(m_images, reinterpret_cast<HIMAGELIST>(lParam)));
        case TB_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(m_images);
        case TB_ADDSTRINGW:
            return AddStrings(reinterpret_cast<const wchar_t*>(lParam));
        case TB_GETSTRINGW:
            return GetString(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<wchar_t*>(lParam));
        case TB_ADDBUTTONSW:
            // Copies the structs, so the caller's array may go away afterwards. A null array adds
            // nothing and is still answered with TRUE.
            for (WPARAM i = 0; lParam && i < wParam; ++i)
                m_buttons.push_back(reinterpret_cast<const TBBUTTON*>(lParam)[i]);
            Layout();
            return TRUE;
        case TB_INSERTBUTTONW: {
            if (!lParam)
                return FALSE;
            // Read as signed, so -1 becomes 0 and inserts at the front, while an index past the
            // end appends.
            const auto index = static_cast<std::size_t>(std::clamp<std::intptr_t>(
                static_cast<std::intptr_t>(wParam), 0, static_cast<std::intptr_t>(m_buttons.size())));
            m_buttons.insert(m_buttons.begin() + static_cast<std::ptrdiff_t>(index),
                             *reinterpret_cast<const TBBUTTON*>(lParam));
            Layout();
            return TRUE;
        }
        case TB_DELETEBUTTON:
            if (wParam >= m_buttons.size())
                return FALSE;
            m_buttons.erase(m_buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
            Layout();
            return TRUE;
        case TB_GETBUTTON:
            if (wParam >= m_buttons.size() || !lParam)
                return FALSE;
            *reinterpret_cast<TBBUTTON*>(lParam) = m_buttons[wParam];
            return TRUE;
        case TB_BUTTONCOUNT:
            return static_cast<LRESULT>(m_buttons.size());
        // From here to TB_SETSTATE the WPARAM is a command id, looked up by IndexOf();
        // TB_GETITEMRECT, TB_GETBUTTON and TB_DELETEBUTTON take a position instead.
        case TB_COMMANDTOINDEX:
            return IndexOf(static_cast<int>(wParam));
        case TB_ENABLEBUTTON:
            return ChangeState(static_cast<int>(wParam), TBSTATE_ENABLED,
                               LOWORD(static_cast<std::uintptr_t>(lParam)) != 0);
        case TB_CHECKBUTTON:
            return ChangeState(static_cast<int>(wParam), TBSTATE_CHECKED,
                               LOWORD(static_cast<std::uintptr_t>(lParam)) != 0);
        case TB_PRESSBUTTON:
            return ChangeState(static_cast<int>(wParam), TBSTATE_PRESSED,
                               LOWORD(static_cast<std::uintptr_t>(lParam)) != 0);
        case TB_ISBUTTONENABLED:
            return StateOf(static_cast<int>(wParam)) & TBSTATE_ENABLED ? TRUE : FALSE;
        case TB_ISBUTTONCHECKED:
            return StateOf(static_cast<int>(wParam)) & TBSTATE_CHECKED ? TRUE : FALSE;
        case TB_GETSTATE: {
            const int index = IndexOf(static_cast<int>(wParam));
            // An unknown id gives -1, which no state byte can equal, since a BYTE yields 0 to 255.
            return index < 0 ? -1 : m_buttons[static_cast<std::size_t>(index)].fsState;
        }
        case TB_SETSTATE: {
            const int index = IndexOf(static_cast<int>(wParam));
            if (index < 0)
                return FALSE;
            // Replaces the whole state byte: a caller who passes only TBSTATE_CHECKED also
            // disables the button.
            m_buttons[static_cast<std::size_t>(index)].fsState =
                static_cast<BYTE>(LOWORD(static_cast<std::uintptr_t>(lParam)));
            Redraw();
            return TRUE;
        }
        case TB_GETITEMRECT:
            if (wParam >= m_buttons.size() || !lParam)
                return FALSE;
            *reinterpret_cast<RECT*>(lParam) = ButtonRect(static_cast<int>(wParam));
            return TRUE;
        case TB_AUTOSIZE:
            // Runs the sizing again, for instance after the parent or the button size changed. An
            // existing tooltip is kept.
            Created();
            return 0;
        case TB_GETTOOLTIPS:
            return reinterpret_cast<LRESULT>(m_tooltip);
        case WM_NOTIFY:
            // The tooltip asks its owner, the toolbar; the parent answers.
            if (lParam && reinterpret_cast<const NMHDR*>(lParam)->hwndFrom == m_tooltip) {
                // Both parameters are passed on unchanged, so the parent writes its text straight
                // into the tooltip's structure and its answer returns to the tooltip.
                // Notifications from other windows go to the base class.
                const HWND parent = GetParent(hwnd);
                return parent ? ::SendMessage(parent, WM_NOTIFY, wParam, lParam) : 0;
            }
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
            // The tooltip sees the mouse first. Its reaction can reach the parent through
            // WM_NOTIFY, and the parent may destroy the toolbar, hence the Alive() check before
            // the members are used.
            Relay(message, wParam, lParam);
            if (!Alive())
                return 0;
            // The class has CS_DBLCLKS, so the second press of a quick pair arrives as a double
            // click; treating it as a press makes two fast clicks count as two.
            if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
                Down({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            else if (message == WM_LBUTTONUP)
                Up({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        for (std::size_t i = 0; i < m_strings.size(); ++i)
            out.Item(0, L"string " + std::to_wstring(i) + L" " + Quoted(m_strings[i]));
        for (const TBBUTTON& button : m_buttons) {
            if (button.fsStyle & BTNS_SEP) {
                out.Item(0, L"separator");
                continue;
            }
            std::wstring line = L"button id=" + std::to_wstring(button.idCommand) + L" image=" +
                                std::to_wstring(button.iBitmap);
            line += (button.fsStyle & BTNS_CHECK) ? L" check" : L" push";
            line += (button.fsState & TBSTATE_ENABLED) ? L" enabled" : L" disabled";
            if (button.fsState & TBSTATE_CHECKED)
                line += L" checked";
            if (button.fsState & TBSTATE_PRESSED)
                line += L" pressed";
            line += L" data=" + std::to_wstring(button.dwData);
            out.Item(0, line);
        }
    }

private:
    // Creates the tooltip once, if the style asks for it, and then sizes the bar. At WM_CREATE
    // there are no buttons yet, so Layout() adds the tools later.
    void Created() {
        if ((Style() & TBSTYLE_TOOLTIPS) && !m_tooltip)
            m_tooltip =
                CreateWindowEx(0, kToolTipClass, L"", WS_POPUP, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        if (Style() & CCS_NORESIZE)
            return;
        // Starts at zeros, so that a GetClientRect call that fills nothing leaves a width of 0
        // rather than garbage.
        RECT parent{0, 0, 0, 0};
        GetClientRect(GetParent(hwnd), &parent);
        // The default button gives 22 + 4 + 2 = 28, or 26 without the divider.
        const int height = m_buttonSize.cy + 2 * kTopMargin + ((Style() & CCS_NODIVIDER) ? 0 : 2);
        const RECT own = Client();
        // With CCS_NOPARENTALIGN the bar keeps its place, since SWP_NOMOVE makes the position
        // arguments irrelevant; otherwise it moves to the parent's top left corner. The width
        // follows the parent in both cases.
        SetWindowPos(hwnd, nullptr, 0, (Style() & CCS_NOPARENTALIGN) ? own.top : 0, Width(parent), height,
                     SWP_NOZORDER | SWP_NOACTIVATE | ((Style() & CCS_NOPARENTALIGN) ? SWP_NOMOVE : 0));
    }

    // Walks a list of null-ended strings up to an empty one and answers the index of the first
    // string added. With 3 strings stored, "New" and "Open" become 3 and 4 and the answer is 3. A
    // null pointer or a resource id in place of a pointer gives -1.
    LRESULT AddStrings(const wchar_t* strings) {
        if (!strings || IsIntResource(strings))
            return -1;
        const auto first = static_cast<LRESULT>(m_strings.size());
        for (const wchar_t* at = strings; *at; at += std::wcslen(at) + 1)
            m_strings.emplace_back(at);
        return first;
    }

    // Without a buffer or size it answers the full length, otherwise the number of characters
    // copied, without the terminator. "Open" with size 3 stores "Op" and answers 2, so a cut shows
    // only by comparing with the full length.
    LRESULT GetString(std::size_t index, std::size_t size, wchar_t* buffer) const {
        if (index >= m_strings.size())
            return -1;
        const std::wstring& text = m_strings[index];
        if (buffer && size > 0) {
            const std::size_t count = std::min(text.size(), size - 1);
            std::wmemcpy(buffer, text.data(), count);
            buffer[count] = L'\0';
            return static_cast<LRESULT>(count);
        }
        return static_cast<LRESULT>(text.size());
    }

    // Separators are passed over, so one that shares an id with a button, such as the default 0,
    // is never found in its place. Of several buttons with the same id the first wins.
    int IndexOf(int id) const {
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            if (m_buttons[i].idCommand == id && !(m_buttons[i].fsStyle & BTNS_SEP))
                return static_cast<int>(i);
        }
        return -1;
    }

    // An unknown id reads as 0, so both the enabled and the checked query answer FALSE for it.
    BYTE StateOf(int id) const {
        const int index = IndexOf(id);
        return index < 0 ? 0 : m_buttons[static_cast<std::size_t>(index)].fsState;
    }

    // Changes one flag and leaves the others: state 0x04 with TBSTATE_CHECKED on becomes 0x05, and
    // off again 0x04. No WM_COMMAND is sent, unlike for a click.
    LRESULT ChangeState(int id, BYTE flag, bool on) {
        const int index = IndexOf(id);
        if (index < 0)
            return FALSE;
        BYTE& state = m_buttons[static_cast<std::size_t>(index)].fsState;
        state = on ? (state | flag) : (state & static_cast<BYTE>(~flag));
        Redraw();
        return TRUE;
    }

    // Adds up the widths before the button. After two default buttons and a separator, x is 23 +
    // 23 + 8 = 54 and the rectangle is (54,2,77,24). The index must be valid, as it is not checked
    // here; callers do that first.
    RECT ButtonRect(int index) const {
        int x = 0;
        for (int i = 0; i < index; ++i)
            x += (m_buttons[static_cast<std::size_t>(i)].fsStyle & BTNS_SEP) ? kSeparatorWidth
                                                                             : m_buttonSize.cx;
        const int width = (m_buttons[static_cast<std::size_t>(index)].fsStyle & BTNS_SEP) ? kSeparatorWidth
                                                                                          : m_buttonSize.cx;
        return {x, kTopMargin, x + width, kTopMargin + m_buttonSize.cy};
    }

    // A point on a separator, or outside the buttons, gives -1.
    int ButtonAt(POINT point) const {
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            const RECT rect = ButtonRect(static_cast<int>(i));
            if (PtInRect(&rect, point) && !(m_buttons[i].fsStyle & BTNS_SEP))
                return static_cast<int>(i);
        }
        return -1;
    }

    // The tooltip's tools follow the buttons.
    void Layout() {
        // The tools are rebuilt as a whole, because one inserted or removed button shifts the
        // rectangles of those after it. The old ones go first, found by this window and their id.
        if (m_tooltip) {
            for (const UINT_PTR id : m_tools) {
                TOOLINFOW tool;
                tool.hwnd = hwnd;
                tool.uId = id;
                ::SendMessage(m_tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
            }
            m_tools.clear();
            for (std::size_t i = 0; i < m_buttons.size(); ++i) {
                if (m_buttons[i].fsStyle & BTNS_SEP)
                    continue;
                TOOLINFOW tool;
                tool.hwnd = hwnd;
                tool.uId = static_cast<UINT_PTR>(m_buttons[i].idCommand);
                tool.rect = ButtonRect(static_cast<int>(i));
                // No text is stored in the tool; the tooltip asks for it when needed, which comes
                // back through WM_NOTIFY above.
                tool.lpszText = LPSTR_TEXTCALLBACKW;
                // Only ids the tooltip accepted are remembered, so the next rebuild deletes just
                // what was added.
                if (::SendMessage(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
                    m_tools.push_back(tool.uId);
            }
        }
        Redraw();
    }

    // Rebuilds a MSG from the handler's arguments, since TTM_RELAYEVENT takes the message in that
    // form.
    void Relay(UINT message, WPARAM wParam, LPARAM lParam) {
        if (!m_tooltip)
            return;
        MSG msg;
        msg.hwnd = hwnd;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        ::SendMessage(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }

    void Down(POINT point) {
        const int index = ButtonAt(point);
        if (index < 0 || !(m_buttons[static_cast<std::size_t>(index)].fsState & TBSTATE_ENABLED))
            return;
        // The index is kept for Up(), and the capture makes the release arrive here even if the
        // mouse has left the toolbar by then. Disabled buttons and separators never get this far.
        m_pressed = index;
        m_buttons[static_cast<std::size_t>(index)].fsState |= TBSTATE_PRESSED;
        SetCapture(hwnd);
        Redraw();
    }

    // The check state changes first, so that the parent reads the new state.
    void Up(POINT point) {
        // Taken and reset in one step, so the press is over whichever way the method returns.
        const int pressed = std::exchange(m_pressed, -1);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        // Negative means the release had no press on an enabled button. The upper bound matters
        // because buttons can be deleted between press and release.
        if (pressed < 0 || pressed >= static_cast<int>(m_buttons.size()))
            return;
        TBBUTTON& button = m_buttons[static_cast<std::size_t>(pressed)];
        button.fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
        Redraw();
        // Releasing elsewhere cancels the click: the button has popped up again, but neither its
        // check state changes nor is a command sent.
        if (ButtonAt(point) != pressed)
            return;
        // Both bits must be set: a plain check button has 0x02 of the mask 0x06 and takes the
        // branch below. Members of the group are cleared before this one is set, so clicking the
        // checked one leaves it checked.
        if ((button.fsStyle & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
            for (TBBUTTON& other : m_buttons) {
                if ((other.fsStyle & BTNS_CHECKGROUP) == BTNS_CHECKGROUP)
                    other.fsState &= static_cast<BYTE>(~TBSTATE_CHECKED);
            }
            button.fsState |= TBSTATE_CHECKED;
        } else if (button.fsStyle & BTNS_CHECK) {
            button.fsState ^= TBSTATE_CHECKED;
        }
        // Read before the send, because the parent's handler may change the buttons or destroy the
        // toolbar. Nothing of the toolbar is used after it.
        const int id = button.idCommand;
        const HWND parent = GetParent(hwnd);
        if (parent)
            ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0),
                          reinterpret_cast<LPARAM>(hwnd));
    }

    void Paint(HDC dc, const RECT& client) override {
        if (!(Style() & CCS_NODIVIDER)) {
            RECT divider{client.left, client.top, client.right, client.top + 2};
            DrawEdge(dc, &divider, EDGE_ETCHED, BF_RECT);
        }
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            const TBBUTTON& button = m_buttons[i];
            RECT rect = ButtonRect(static_cast<int>(i));
            if (button.fsStyle & BTNS_SEP) {
                RECT line{(rect.left + rect.right) / 2 - 1, rect.top + 2, (rect.left + rect.right) / 2 + 1,
                          rect.bottom - 2};
                DrawEdge(dc, &line, EDGE_ETCHED, BF_RECT);
                continue;
            }
            // A checked button looks the same as one being held down: both are sunken, with the
            // image moved one pixel right and down.
            const bool down = button.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED);
            if (down) {
                FillRect(dc, &rect, GetSysColorBrush(COLOR_3DLIGHT));
                DrawEdge(dc, &rect, BDR_SUNKENOUTER, BF_RECT);
            }
            if (m_images) {
                // Used if the image list reports no size. A 16 by 15 image in a 23 by 22 button
                // sits 3 pixels in from the left and top.
                int width = 16;
                int height = 15;
                ImageList_GetIconSize(m_images, &width, &height);
                ImageList_Draw(m_images, button.iBitmap, dc,
                               rect.left + (Width(rect) - width) / 2 + (down ? 1 : 0),
                               rect.top + (Height(rect) - height) / 2 + (down ? 1 : 0), ILD_TRANSPARENT);
                // Paints the background over every second pixel of every second row, shifted by
                // one between those rows: y 2 starts at left + 1, y 4 at left. About a quarter of
                // the image is covered.
                if (!(button.fsState & TBSTATE_ENABLED)) {
                    // A disabled button is shown faded.
                    for (LONG y = rect.top; y < rect.bottom; y += 2)
                        for (LONG x = rect.left + (y % 4 == 0 ? 0 : 1); x < rect.right; x += 2)
                            SetPixel(dc, x, y, GetSysColor(COLOR_BTNFACE));
                }
            }
        }
    }

    std::vector<TBBUTTON> m_buttons;
    std::vector<std::wstring> m_strings;
    // Command ids of the tools now registered with the tooltip.
    std::vector<UINT_PTR> m_tools;
    HIMAGELIST m_images = nullptr;
    // Owned by the toolbar: created in Created() and destroyed with WM_DESTROY.
    HWND m_tooltip = nullptr;
    SIZE m_buttonSize{23, 22};
    // Index of the button held by the mouse, or -1. It lives from Down() to Up().
    int m_pressed = -1;
};

} // namespace

WNDCLASSEX ToolBarClass() {
    return StandardClass<ToolBar>(kToolBarClass, CS_DBLCLKS, nullptr);
}

} // namespace windowing
