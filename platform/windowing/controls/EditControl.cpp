/*
 * Implements a single-line text edit with selection, horizontal scrolling, a length limit and one
 * step of undo. The text itself belongs to the window's record; this class keeps offsets into it,
 * which must be reset or clamped whenever the text changes. Typing, deleting, pasting, cutting and
 * EM_REPLACESEL all pass through Replace, which applies the limit, records undo and notifies the
 * parent, while WM_SETTEXT and Undo exchange the whole text without the limit. Measuring and
 * painting work on the displayed form of the text, so passwords are laid out as asterisks.
 * Notifications may destroy the window, so Alive is checked before the text is touched after them.
 */
#include "platform/windowing/controls/EditControl.h"

#include "platform/system/CaseFolding.h"
#include "platform/windowing/Clipboard.h"
#include "platform/windowing/ControlBase.h"
#include "platform/windowing/WindowDump.h"

#include <algorithm>
#include <cwctype>
#include <optional>

namespace windowing {
namespace {

constexpr std::size_t kDefaultLimit = 30000;
constexpr std::size_t kLargestLimit = 0x7FFFFFFE;
constexpr int kMargin = 2;

class Edit final : public StandardControl {
public:
    using StandardControl::StandardControl;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
                   ((Style() & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
        case WM_SETTEXT: {
            ::DefWindowProc(hwnd, message, wParam, lParam);
            // The old offsets and the undo snapshot belong to the replaced text. They are reset
            // before Changed, so a handler of EN_CHANGE that asks for the selection or the
            // modified flag sees the new state.
            m_anchor = m_caret = 0;
            m_scroll = 0;
            m_modified = false;
            m_undo.reset();
            Redraw();
            Changed();
            return TRUE;
        }
        case WM_CHAR:
            Typed(static_cast<wchar_t>(wParam));
            return 0;
        case WM_KEYDOWN:
            if (Key(static_cast<UINT>(wParam)))
                return 0;
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetFocus(hwnd);
            if (!Alive())
                return 0;
            if (message == WM_LBUTTONDBLCLK)
                Select(0, Length());
            else
                Select(CharacterAt(GET_X_LPARAM(lParam)), CharacterAt(GET_X_LPARAM(lParam)));
            return 0;
        case WM_SETFOCUS:
            Redraw();
            Command(EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            Redraw();
            Command(EN_KILLFOCUS);
            return 0;
        case EM_GETSEL: {
            const auto [from, to] = Selection();
            if (wParam)
                *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(from);
            if (lParam)
                *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(to);
            // The return value has only 16 bits for each end, so larger offsets are capped: 70000
            // is returned as 65535 instead of wrapping to 4464. The pointers above receive the
            // full values.
            return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(std::min<std::size_t>(from, 0xFFFF)),
                                                   static_cast<WORD>(std::min<std::size_t>(to, 0xFFFF))));
        }
        case EM_SETSEL:
            // The signed conversion keeps -1 as -1, which SetSelection treats specially on either
            // side.
            SetSelection(static_cast<long long>(static_cast<std::intptr_t>(wParam)),
                         static_cast<long long>(lParam));
            return 0;
        case EM_REPLACESEL:
            // Works on a read-only edit too, unlike typing and the clipboard messages. Null text
            // counts as empty and so deletes the selection; undo is recorded only if wParam is not
            // zero.
            Replace(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"", wParam != 0);
            return 0;
        case EM_GETMODIFY:
            return m_modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            m_modified = wParam != 0;
            return 0;
        case EM_LIMITTEXT:
            // Zero lifts the limit to the largest one. Text that is already longer is not cut; the
            // limit counts only when Replace inserts something.
            m_limit = wParam == 0 ? kLargestLimit : static_cast<std::size_t>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(m_limit);
        case EM_SETREADONLY:
            // The style bit is the only record of the read-only state, and ReadOnly reads it
            // afresh on each call.
            SetWindowLongPtr(
                hwnd, GWL_STYLE,
                static_cast<LONG_PTR>(wParam ? (Style() | ES_READONLY) : (Style() & ~ES_READONLY)));
            Redraw();
            return TRUE;
        case EM_CANUNDO:
            return m_undo ? TRUE : FALSE;
        case EM_UNDO:
        case WM_UNDO:
            return Undo() ? TRUE : FALSE;
        case EM_EMPTYUNDOBUFFER:
            m_undo.reset();
            return 0;
        case EM_SCROLLCARET:
            ScrollToCaret();
            return TRUE;
        case EM_GETLINECOUNT:
            return 1;
        case EM_GETFIRSTVISIBLELINE:
            // For a single-line edit this message asks for the first visible character, not a
            // line.
            return static_cast<LRESULT>(m_scroll);
        case WM_COPY:
            CopySelection();
            return 0;
        case WM_CUT:
            if (!ReadOnly()) {
                CopySelection();
                Replace(L"", true);
            }
            return 0;
        case WM_PASTE:
            if (!ReadOnly()) {
                // Only the text before the first line break is inserted, so pasting "a\r\nb" adds
                // just "a".
                if (const auto text = GetClipboardText())
                    Replace(FirstLine(*text), true);
            }
            return 0;
        case WM_CLEAR:
            if (!ReadOnly())
                Replace(L"", true);
            return 0;
        case WM_ENABLE:
        case WM_SETFONT: {
            const LRESULT result = ::DefWindowProc(hwnd, message, wParam, lParam);
            Redraw();
            return result;
        }
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        const auto [from, to] = Selection();
        out.Field(L"sel", std::to_wstring(from) + L"-" + std::to_wstring(to));
        if (m_limit != kDefaultLimit)
            out.Field(L"limit", static_cast<long long>(m_limit));
        if (m_modified)
            out.Flag(L"modified");
        if (Style() & ES_READONLY)
            out.Flag(L"readonly");
    }

private:
    // Looks up the window's record on each call and uses it unchecked, so the window must still
    // exist. Callers hold the reference only until the next notification.
    std::wstring& Content() const { return FindOwn(hwnd)->text; }
    std::size_t Length() const { return Content().size(); }
    bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
    // The anchor may lie after the caret, as when Shift+Left extends a selection, so the ends are
    // put in order here.
    std::pair<std::size_t, std::size_t> Selection() const {
        return {std::min(m_anchor, m_caret), std::max(m_anchor, m_caret)};
    }

    void Select(std::size_t anchor, std::size_t caret) {
        m_anchor = std::min(anchor, Length());
        m_caret = std::min(caret, Length());
        ScrollToCaret();
        Redraw();
    }

    // Turns EM_SETSEL arguments into offsets. With 5 characters, (0, -1) selects all of them, (9,
    // 9) puts the caret at 5, and (4, 1) selects 1 to 4 with the caret at the front.
    void SetSelection(long long start, long long end) {
        const auto length = static_cast<long long>(Length());
        if (start == -1) {
            // Only the caret stays.
            Select(m_caret, m_caret);
            return;
        }
        if (end == -1 || end > length)
            end = length;
        if (start < 0 || start > length)
            start = length;
        Select(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    }

    static std::wstring FirstLine(const std::wstring& text) {
        const std::size_t end = text.find_first_of(L"\r\n");
        return end == std::wstring::npos ? text : text.substr(0, end);
    }

    std::wstring Filtered(const std::wstring& text) const {
        if (Style() & ES_UPPERCASE)
            return ToUpperCase(text);
        if (Style() & ES_LOWERCASE)
            return ToLowerCase(text);
        return text;
    }

    // A change made by the user (or EM_REPLACESEL): remembered for undo, cut
    // to the limit, marks the text modified and tells the parent.
    void Replace(const std::wstring& inserted, bool user) {
        const auto [from, to] = Selection();
        std::wstring& text = Content();
        // The selected text is about to go, so it does not count against the limit: with 10
        // characters, 3 of them selected, and a limit of 8, there is room for 1. The comparison
        // comes before the subtraction because the sizes are unsigned and the text may already
        // exceed the limit.
        const std::size_t room =
            m_limit > text.size() - (to - from) ? m_limit - (text.size() - (to - from)) : 0;
        const std::wstring fitting = Filtered(inserted).substr(0, room);
        // Nothing would change, so undo and the modified flag stay as they are. The parent hears
        // of it only if there was text that did not fit. With a selection the work goes on, since
        // the selected text still has to be removed.
        if (fitting.empty() && from == to) {
            if (!inserted.empty())
                Command(EN_MAXTEXT);
            return;
        }
        if (user)
            m_undo = Snapshot{text, m_anchor, m_caret};
        text.replace(from, to - from, fitting);
        m_anchor = m_caret = from + fitting.size();
        m_modified = true;
        ScrollToCaret();
        Redraw();
        Changed();
        if (Alive() && fitting.size() < inserted.size())
            Command(EN_MAXTEXT);
    }

    void Typed(wchar_t c) {
        if (ReadOnly())
            return;
        switch (c) {
        case 0x01: // Ctrl+A
            Select(0, Length());
            return;
        case 0x03: // Ctrl+C
            CopySelection();
            return;
        // Paste and cut are sent as messages, so the keys take the same path, with the same
        // read-only check, as requests from outside.
        case 0x16: // Ctrl+V
            ::SendMessage(hwnd, WM_PASTE, 0, 0);
            return;
        case 0x18: // Ctrl+X
            ::SendMessage(hwnd, WM_CUT, 0, 0);
            return;
        case 0x1A: // Ctrl+Z
            Undo();
            return;
        case L'\b': {
            const auto [from, to] = Selection();
            if (from == to) {
                if (from == 0)
                    return;
                // With no selection, the character before the caret is selected and then removed
                // like any other selection. The snapshot holds that selection, so undoing the
                // deletion brings the character back selected.
                m_anchor = from - 1;
                m_caret = from;
            }
            Replace(L"", true);
            return;
        }
        default:
            break;
        }
        if (c < L' ')
            return; // control characters never enter a single-line edit
        // Restricts typed characters only; pasted text goes to Replace without this check.
        if ((Style() & ES_NUMBER) && !std::iswdigit(c))
            return;
        Replace(std::wstring(1, c), true);
    }

    bool Key(UINT key) {
        const bool extend = GetKeyState(VK_SHIFT) < 0;
        // With Shift the anchor stays and the selection grows or shrinks; without it both ends
        // move to the new place.
        const auto move = [&](std::size_t caret) { Select(extend ? m_anchor : caret, caret); };
        switch (key) {
        case VK_LEFT:
            move(m_caret > 0 ? m_caret - 1 : 0);
            return true;
        case VK_RIGHT:
            move(std::min(m_caret + 1, Length()));
            return true;
        case VK_HOME:
            move(0);
            return true;
        case VK_END:
            move(Length());
            return true;
        case VK_DELETE:
            if (ReadOnly())
                return true;
            // Like backspace, but selects the character after the caret. At the end of the text
            // there is none, and the key still counts as handled.
            if (m_anchor == m_caret) {
                if (m_caret >= Length())
                    return true;
                m_caret = m_anchor + 1;
            }
            Replace(L"", true);
            return true;
        default:
            return false;
        }
    }

    bool Undo() {
        if (!m_undo || ReadOnly())
            return false;
        // The snapshot is copied out before the current state takes its place. The two are
        // swapped, so a second undo brings the undone change back.
        Snapshot previous = *m_undo;
        m_undo = Snapshot{Content(), m_anchor, m_caret};
        Content() = previous.text;
        m_anchor = previous.anchor;
        m_caret = previous.caret;
        m_modified = true;
        Redraw();
        Changed();
        return true;
    }

    void CopySelection() const {
        const auto [from, to] = Selection();
        // Password text never reaches the clipboard from here, and an empty selection leaves the
        // clipboard's content alone.
        if (from != to && !(Style() & ES_PASSWORD))
            SetClipboardText(Content().substr(from, to - from));
    }

    void Changed() {
        // Each notification needs its own check, because the handler of EN_UPDATE may destroy the
        // window before EN_CHANGE is due.
        if (Alive())
            Command(EN_UPDATE);
        if (Alive())
            Command(EN_CHANGE);
    }

    // One asterisk stands for each character, so offsets into the text are valid in the shown
    // string too.
    std::wstring Shown() const { return (Style() & ES_PASSWORD) ? std::wstring(Length(), L'*') : Content(); }

    int TextWidth(std::size_t from, std::size_t to) const {
        return to > from ? TextExtent(Shown().substr(from, to - from)).cx : 0;
    }

    std::size_t CharacterAt(int x) const {
        const std::size_t length = Length();
        for (std::size_t i = m_scroll; i < length; ++i) {
            const int left = TextWidth(m_scroll, i);
            const int right = TextWidth(m_scroll, i + 1);
            // The nearer edge of a character wins. With characters 8 wide and no scrolling, x = 5
            // gives 3 < 4 and so offset 0, while x = 6 is past the middle of the first character
            // and gives offset 1.
            if (x - kMargin < (left + right) / 2)
                return i;
        }
        return length;
    }

    void ScrollToCaret() {
        const int visible = std::max(0, static_cast<int>(Width(Client())) - 2 * kMargin);
        if (m_caret < m_scroll)
            m_scroll = m_caret;
        // Drops characters at the left until the caret fits. With 8 pixels per character, 80
        // visible and the caret at 15, m_scroll goes from 0 to 5. In a very narrow window the loop
        // ends when m_scroll reaches the caret.
        while (m_scroll < m_caret && TextWidth(m_scroll, m_caret) > visible)
            ++m_scroll;
    }

    void Paint(HDC dc, const RECT& client) override {
        const bool plain = ReadOnly() || !Enabled();
        const HBRUSH background = ColorsFromParent(dc, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
        if (!Alive())
            return;
        FillRect(dc, &client, background);
        // substr throws if it starts past the end of the string, so the start is capped at the
        // length.
        const std::size_t first = std::min(m_scroll, Length());
        const std::wstring shown = Shown().substr(first);
        RECT text{client.left + kMargin, client.top, client.right - kMargin, client.bottom};
        // Read only after ColorsFromParent, because the parent may set the text color in the DC
        // while it answers.
        const COLORREF color = Enabled() ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
        const DWORD align = Style() & (ES_CENTER | ES_RIGHT);
        // Where the first shown character starts, as the alignment places the text.
        int origin = text.left;
        // Must agree with where DrawLabel aligns the text, or highlight and caret would stand
        // beside it. With a field of 100 and text of 60, right alignment starts 40 further in and
        // centering 20; text wider than the field starts at the left margin.
        const int free = std::max(0, static_cast<int>(Width(text)) - TextWidth(first, Length()));
        if (align == ES_RIGHT)
            origin += free;
        else if (align == ES_CENTER)
            origin += free / 2;
        const auto [from, to] = Selection();
        // A selection that starts left of the scrolled view is highlighted from the first shown
        // character on. The highlight is filled before the label is drawn, so that the text stays
        // on top.
        if (HasFocus() && from != to && to > m_scroll) {
            const int left = TextWidth(m_scroll, std::max(from, m_scroll));
            const int right = TextWidth(m_scroll, to);
            RECT highlight{origin + left, text.top + 1, origin + right, text.bottom - 1};
            FillRect(dc, &highlight, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        DrawLabel(dc, shown, text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                      (align == ES_CENTER  ? DT_CENTER
                       : align == ES_RIGHT ? DT_RIGHT
                                           : DT_LEFT),
                  color);
        if (HasFocus() && from == to && m_caret >= m_scroll) {
            // The caret stands in the gap before the next character's cell
            // (whose ink may start at its first column), or after the last one.
            const int x = origin + TextWidth(m_scroll, m_caret) - (m_caret < Length() ? 1 : 0);
            RECT caret{std::max(static_cast<int>(client.left), x), text.top + 2,
                       std::max(static_cast<int>(client.left), x) + 1, text.bottom - 2};
            FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
    }

    struct Snapshot {
        std::wstring text;
        std::size_t anchor;
        std::size_t caret;
    };

    // Offsets into Content() that mark the two ends of the selection; when they are equal there is
    // only a caret.
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
    std::size_t m_scroll = 0; // the first character shown
    std::size_t m_limit = kDefaultLimit;
    bool m_modified = false;
    // Empty until the first change that records undo, and again after WM_SETTEXT or
    // EM_EMPTYUNDOBUFFER.
    std::optional<Snapshot> m_undo;
};

} // namespace

WNDCLASSEX EditClass() {
    return StandardClass<Edit>(kEditClass, CS_DBLCLKS, nullptr);
}

} // namespace windowing
