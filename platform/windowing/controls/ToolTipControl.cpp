/*
 * Keeps a list of tools and shows one popup with the text of the tool under the mouse. Relayed
 * mouse moves pick a tool, which stays pending until the show timer fires; showing then fetches
 * the text, sizes the window to it, starts the hide timer and tells the tool's owner window. A
 * click, a move off the tools or the hide timer takes the popup down and tells the owner again.
 * The pending and the shown tool are held as keys of window and id, not as pointers, because
 * owners run their own code during notifications and may change the list.
 */
#include "platform/windowing/controls/ToolTipControl.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/Resources.h"
#include "platform/windowing/WindowDump.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace windowing {
namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kHideTimer = 2;
constexpr UINT kInitialDelay = 500;
constexpr UINT kAutomaticHide = 5000;

class ToolTip final : public StandardControl {
public:
    using StandardControl::StandardControl;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        // The popup lets the mouse through to the window beneath, so it does not take the moves
        // that its owner has to relay.
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case TTM_ADDTOOLW:
            return Add(reinterpret_cast<const TOOLINFOW*>(lParam)) ? TRUE : FALSE;
        case TTM_DELTOOLW:
            Delete(reinterpret_cast<const TOOLINFOW*>(lParam));
            return 0;
        case TTM_NEWTOOLRECTW:
            if (Tool* tool = Find(reinterpret_cast<const TOOLINFOW*>(lParam)))
                tool->info.rect = reinterpret_cast<const TOOLINFOW*>(lParam)->rect;
            return 0;
        case TTM_UPDATETIPTEXTW:
            if (Tool* tool = Find(reinterpret_cast<const TOOLINFOW*>(lParam))) {
                // SetText copies the string, so the caller may free its buffer afterwards. When
                // this tool is the one on screen, Show runs again to resize the popup, which also
                // restarts the hide delay.
                tool->SetText(reinterpret_cast<const TOOLINFOW*>(lParam)->lpszText);
                if (m_shown == tool->Key())
                    Show();
            }
            return 0;
        case TTM_GETTOOLINFOW: {
            auto* query = reinterpret_cast<TOOLINFOW*>(lParam);
            const Tool* tool = Find(query);
            if (!tool)
                return FALSE;
            const UINT size = query->cbSize;
            *query = tool->info;
            query->cbSize = size;
            return TRUE;
        }
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(m_tools.size());
        case TTM_GETTEXTW: {
            auto* query = reinterpret_cast<TOOLINFOW*>(lParam);
            const Tool* tool = Find(query);
            if (tool && query->lpszText) {
                // The capacity comes in wParam, with 80 taken for zero, and includes the
                // terminator. A text of 100 characters read with wParam 0 gives 79 characters and
                // the closing null.
                const std::size_t size = wParam ? wParam : 80;
                const std::size_t count = std::min(tool->text.size(), size - 1);
                std::wmemcpy(query->lpszText, tool->text.data(), count);
                query->lpszText[count] = L'\0';
            }
            return 0;
        }
        case TTM_ACTIVATE:
            m_active = wParam != 0;
            if (!m_active)
                Hide();
            return 0;
        case TTM_SETMAXTIPWIDTH:
            return std::exchange(m_maxWidth, static_cast<int>(lParam));
        case TTM_GETMAXTIPWIDTH:
            return m_maxWidth;
        case TTM_SETDELAYTIME:
            if (wParam == TTDT_INITIAL || wParam == TTDT_AUTOMATIC)
                m_initialDelay = static_cast<UINT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
            else if (wParam == TTDT_AUTOPOP)
                m_hideDelay = static_cast<UINT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
            return 0;
        case TTM_GETDELAYTIME:
            // Queries other than TTDT_AUTOPOP get the initial delay, TTDT_RESHOW included, as no
            // separate reshow delay is kept.
            return wParam == TTDT_AUTOPOP ? m_hideDelay : m_initialDelay;
        case TTM_RELAYEVENT:
            Relay(reinterpret_cast<const MSG*>(lParam));
            return 0;
        case TTM_POP:
            Hide();
            return 0;
        case WM_TIMER:
            // Window timers repeat until killed, so killing it first makes each one fire once.
            // Show may start the hide timer again, which is why the kill cannot come after it.
            KillTimer(hwnd, wParam);
            if (wParam == kShowTimer)
                Show();
            else if (wParam == kHideTimer)
                Hide();
            return 0;
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        if (Style() & TTS_BALLOON)
            out.Flag(L"balloon");
        if (!m_active)
            out.Flag(L"inactive");
        if (m_maxWidth >= 0)
            out.Field(L"max-width", m_maxWidth);
        for (const Tool& tool : m_tools) {
            std::wstring line = L"tool ";
            // With TTF_IDISHWND the id is a window handle, which differs from run to run, so the
            // window's class and control id are written instead.
            if (tool.info.uFlags & TTF_IDISHWND) {
                const auto window = reinterpret_cast<HWND>(tool.info.uId);
                line += GetClassName(window) + L" #" + std::to_wstring(GetDlgCtrlID(window));
            } else {
                line += L"id=" + std::to_wstring(tool.info.uId);
            }
            line += tool.callback ? std::wstring(L" text=(callback)") : L" text=" + Quoted(tool.text);
            out.Item(0, line);
        }
    }

private:
    struct Tool {
        TOOLINFOW info;
        std::wstring text;
        bool callback = false;
        // Identifies a tool by owner window and id. Add refuses a second tool with the same pair,
        // so a key matches at most one entry.
        std::pair<HWND, UINT_PTR> Key() const { return {info.hwnd, info.uId}; }
        void SetText(const wchar_t* text) {
            // The callback marker is the address -1 and must be tested first: it is no readable
            // string, and the copy below would try to read from it.
            callback = text == LPSTR_TEXTCALLBACKW;
            if (callback) {
                this->text.clear();
            } else if (text && !IsIntResource(text)) {
                this->text = text;
            } else if (text) {
                // A small pointer value is a string resource id, looked up in info.hinst, so info
                // must be filled in before SetText is called. The zeroed buffer gives an empty
                // text if nothing is loaded.
                wchar_t buffer[512] = {};
                LoadString(info.hinst, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(text)), buffer,
                           512);
                this->text = buffer;
            } else {
                this->text.clear();
            }
        }
    };

    Tool* Find(const TOOLINFOW* query) {
        if (!query || query->cbSize < kSmallestToolInfo)
            return nullptr;
        for (Tool& tool : m_tools) {
            if (tool.info.hwnd == query->hwnd && tool.info.uId == query->uId)
                return &tool;
        }
        return nullptr;
    }

    bool Add(const TOOLINFOW* info) {
        if (!info || info->cbSize < kSmallestToolInfo || Find(info))
            return false;
        Tool tool;
        tool.info = *info;
        tool.info.cbSize = sizeof(TOOLINFOW);
        if (info->cbSize < sizeof(TOOLINFOW))
            tool.info.lParam = 0;
        tool.SetText(info->lpszText);
        // The text has been copied or marked as a callback by now; the caller's pointer is dropped
        // so that it cannot be used after the caller frees it.
        tool.info.lpszText = nullptr;
        m_tools.push_back(tool);
        return true;
    }

    void Delete(const TOOLINFOW* info) {
        const Tool* tool = Find(info);
        if (!tool)
            return;
        // Hiding first stops a running show timer and lets the owner get TTN_POP while the tool is
        // still listed. The erase then goes by key and not through the tool pointer, since the
        // owner's handler may have changed the list meanwhile.
        if (m_shown == tool->Key() || m_pending == tool->Key())
            Hide();
        std::erase_if(m_tools, [&](const Tool& t) { return t.Key() == std::pair{info->hwnd, info->uId}; });
    }

    // Window tools match by the window the message went to, the others by their rectangle in the
    // owner's client coordinates, which is also how mouse messages give the position. Where
    // rectangles overlap, the tool added first wins.
    const Tool* ToolAt(const MSG& msg) const {
        for (const Tool& tool : m_tools) {
            if (tool.info.uFlags & TTF_IDISHWND) {
                if (reinterpret_cast<HWND>(tool.info.uId) == msg.hwnd)
                    return &tool;
                continue;
            }
            if (tool.info.hwnd != msg.hwnd)
                continue;
            const POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            if (PtInRect(&tool.info.rect, at))
                return &tool;
        }
        return nullptr;
    }

    void Relay(const MSG* msg) {
        if (!msg || !m_active)
            return;
        if (msg->message != WM_MOUSEMOVE) {
            // WM_MOUSEMOVE comes just before WM_LBUTTONDOWN in the message numbers, so this range
            // takes in button presses, releases and the wheel. Other messages leave the popup
            // alone.
            if (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_MOUSELAST)
                Hide();
            return;
        }
        const Tool* tool = ToolAt(*msg);
        if (!tool) {
            Hide();
            return;
        }
        // Further moves over the same tool change nothing, so the initial delay counts from the
        // first move onto the tool and is not restarted by each one.
        if (tool->Key() == m_shown || tool->Key() == m_pending)
            return;
        Hide();
        m_pending = tool->Key();
        SetTimer(hwnd, kShowTimer, m_initialDelay, nullptr);
    }

    void Show() {
        // From the show timer the pending tool is meant. From TTM_UPDATETIPTEXTW nothing is
        // normally pending, and the shown tool is refreshed.
        const auto key = m_pending.first ? m_pending : m_shown;
        Tool* tool = nullptr;
        for (Tool& candidate : m_tools) {
            if (candidate.Key() == key)
                tool = &candidate;
        }
        m_pending = {};
        if (!tool)
            return;
        // Works on a copy, because the owner may delete or change tools while it answers below;
        // nothing reads the tool after that message.
        std::wstring text = tool->text;
        if (tool->callback) {
            NMTTDISPINFOW info;
            info.hdr.hwndFrom = hwnd;
            info.hdr.idFrom = tool->info.uId;
            info.hdr.code = TTN_GETDISPINFOW;
            info.lParam = tool->info.lParam;
            const HWND owner = tool->info.hwnd;
            ::SendMessage(owner, WM_NOTIFY, tool->info.uId, reinterpret_cast<LPARAM>(&info));
            if (!Alive())
                return;
            // The owner can answer with a string, with a resource id plus hinst, or by filling
            // szText. lpszText starts as null, so an owner that only fills szText ends in the last
            // branch, where the length is capped at 80 in case no terminator was written.
            if (info.lpszText && !IsIntResource(info.lpszText))
                text = info.lpszText;
            else if (info.lpszText && info.hinst) {
                wchar_t buffer[512] = {};
                LoadString(info.hinst, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(info.lpszText)),
                           buffer, 512);
                text = buffer;
            } else
                text = std::wstring(info.szText, wcsnlen(info.szText, 80));
        }
        // There is nothing to show; Hide also takes down a popup whose refreshed text has become
        // empty.
        if (text.empty()) {
            Hide();
            return;
        }
        m_shown = key;
        // Paint draws the window text, so it has to be set along with the size that Place computes
        // from the same string.
        SetWindowText(hwnd, text.c_str());
        Place(text);
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        SetTimer(hwnd, kHideTimer, m_hideDelay, nullptr);
        NMHDR header;
        header.hwndFrom = hwnd;
        header.idFrom = key.second;
        header.code = TTN_SHOW;
        ::SendMessage(key.first, WM_NOTIFY, key.second, reinterpret_cast<LPARAM>(&header));
    }

    void Hide() {
        KillTimer(hwnd, kShowTimer);
        KillTimer(hwnd, kHideTimer);
        m_pending = {};
        if (!m_shown.first)
            return;
        // The key is cleared before TTN_POP goes out, so a handler that causes another Hide finds
        // nothing shown and no second TTN_POP is sent.
        const auto shown = std::exchange(m_shown, {});
        ShowWindow(hwnd, SW_HIDE);
        NMHDR header;
        header.hwndFrom = hwnd;
        header.idFrom = shown.second;
        header.code = TTN_POP;
        // The owner may have been destroyed while its tip was up.
        if (IsWindow(shown.first))
            ::SendMessage(shown.first, WM_NOTIFY, shown.second, reinterpret_cast<LPARAM>(&header));
    }

    RECT TextArea(HDC dc, const std::wstring& text) const {
        // Without a maximum width the text is measured as a single line and 10000 is just ample
        // room; otherwise it wraps at the maximum. DT_CALCRECT only computes the rectangle and
        // draws nothing.
        RECT area{0, 0, m_maxWidth >= 0 ? m_maxWidth : 10000, 0};
        DrawText(dc, text.c_str(), -1, &area,
                 DT_CALCRECT | DT_NOPREFIX | (m_maxWidth >= 0 ? DT_WORDBREAK : DT_SINGLELINE));
        return area;
    }

    int Padding() const { return (Style() & TTS_BALLOON) ? 8 : 3; }

    void Place(const std::wstring& text) {
        HDC dc = GetDC(hwnd);
        const HGDIOBJ previous = SelectObject(dc, ToObject(Font()));
        const RECT area = TextArea(dc, text);
        SelectObject(dc, previous);
        ReleaseDC(hwnd, dc);
        POINT cursor;
        GetCursorPos(&cursor);
        // Adds the padding and a one-pixel frame on each side: a text of 100 by 16 with padding 3
        // gives a window of 108 by 24. Paint insets by the same padding plus one, so both must
        // change together.
        SetWindowPos(hwnd, nullptr, cursor.x, cursor.y + 20, Width(area) + 2 * Padding() + 2,
                     Height(area) + 2 * Padding() + 2, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Paint(HDC dc, const RECT& client) override {
        FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
        FrameRect(dc, &client, GetSysColorBrush(COLOR_INFOTEXT));
        RECT text = client;
        InflateRect(&text, -Padding() - 1, -Padding() - 1);
        DrawLabel(dc, Text(), text, DT_NOPREFIX | (m_maxWidth >= 0 ? DT_WORDBREAK : DT_SINGLELINE),
                  GetSysColor(COLOR_INFOTEXT));
    }

    std::vector<Tool> m_tools;
    // A null window in either key means that there is no such tool. Relay calls Hide before it
    // sets m_pending, so the old tip is gone while the new one waits.
    std::pair<HWND, UINT_PTR> m_pending{};
    std::pair<HWND, UINT_PTR> m_shown{};
    bool m_active = true;
    // Negative means no limit: the text stays on one line and Describe leaves the width out.
    int m_maxWidth = -1;
    UINT m_initialDelay = kInitialDelay;
    UINT m_hideDelay = kAutomaticHide;
};

} // namespace

WNDCLASSEX ToolTipClass() {
    return StandardClass<ToolTip>(kToolTipClass, CS_DBLCLKS, nullptr);
}

} // namespace windowing
