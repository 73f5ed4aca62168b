/*
 * Builds one address control out of four child edits. Their text is the only store of the address:
 * the set, get, clear and blank messages all work on it directly. FieldProcedure sees a field's
 * messages before the edit does and turns dots, backspaces, third digits and arrow keys into focus
 * moves. The fields' notifications come back to IpAddress as WM_COMMAND, where a field being left
 * is corrected before the parent hears of it.
 */
#include "platform/windowing/controls/IpAddressControl.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/WindowDump.h"
#include "platform/windowing/controls/EditControl.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <string>

namespace windowing {
namespace {

constexpr int kFields = 4;
constexpr int kDotWidth = 6;

// Relies on CreateFields giving each field its index, 0 to 3, as its id. A step past either end
// answers null, which MoveTo ignores.
HWND FieldBeside(HWND field, int step) {
    const HWND control = GetParent(field);
    const int index = GetDlgCtrlID(field) + step;
    return index >= 0 && index < kFields ? GetDlgItem(control, index) : nullptr;
}

void MoveTo(HWND field) {
    if (!field)
        return;
    SetFocus(field);
    // With the whole text selected, the next typed digit replaces the old value instead of being
    // added to a field that may be full.
    SendMessage(field, EM_SETSEL, 0, -1);
}

// The fields' own procedure in front of the edit's: moving between fields.
LRESULT FieldProcedure(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDCLASSEX edit;
    GetClassInfoEx(nullptr, kEditClass, &edit);
    if (message == WM_CHAR) {
        if (wParam == L'.') {
            // An empty field keeps the focus, so a doubled dot does not skip it. The dot is used
            // up either way and never reaches the edit.
            if (GetWindowTextLength(field) > 0)
                MoveTo(FieldBeside(field, 1));
            return 0;
        }
        if (wParam == L'\b' && GetWindowTextLength(field) == 0) {
            MoveTo(FieldBeside(field, -1));
            return 0;
        }
        // The edit takes the digit first, because the length tested below must include it. Its
        // notifications run other code during this call, which may destroy the field, hence the
        // IsWindow test.
        const LRESULT result = CallWindowProc(edit.lpfnWndProc, field, message, wParam, lParam);
        if (IsWindow(field) && wParam >= L'0' && wParam <= L'9' && GetWindowTextLength(field) == 3)
            MoveTo(FieldBeside(field, 1));
        return result;
    }
    if (message == WM_KEYDOWN && (wParam == VK_RIGHT || wParam == VK_LEFT)) {
        DWORD start = 0;
        DWORD end = 0;
        SendMessage(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // After MoveTo the whole text is selected, so start is 0 and end is the length, and the
        // next arrow key leaves the field at once. At the outer ends the key goes on to the edit.
        if (wParam == VK_RIGHT && end == static_cast<DWORD>(GetWindowTextLength(field)) &&
            FieldBeside(field, 1)) {
            MoveTo(FieldBeside(field, 1));
            return 0;
        }
        if (wParam == VK_LEFT && start == 0 && FieldBeside(field, -1)) {
            MoveTo(FieldBeside(field, -1));
            return 0;
        }
    }
    return CallWindowProc(edit.lpfnWndProc, field, message, wParam, lParam);
}

class IpAddress final : public StandardControl {
public:
    using StandardControl::StandardControl;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_CREATE:
            CreateFields();
            return 0;
        case WM_SIZE:
            Layout();
            return 0;
        case WM_SETFONT:
            ::DefWindowProc(hwnd, message, wParam, lParam);
            for (const HWND field : m_fields)
                ::SendMessage(field, WM_SETFONT, wParam, lParam);
            return 0;
        case WM_ENABLE:
            for (const HWND field : m_fields)
                EnableWindow(field, wParam ? TRUE : FALSE);
            Redraw();
            return 0;
        case WM_SETFOCUS:
            MoveTo(m_fields[0]);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_WANTARROWS;
        case WM_COMMAND: {
            const WORD code = HIWORD(wParam);
            // Clamping first means the field already holds its final value, 255 for a typed 300,
            // when the parent gets EN_KILLFOCUS.
            if (code == EN_KILLFOCUS)
                Clamp(reinterpret_cast<HWND>(lParam));
            if (code == EN_SETFOCUS || code == EN_KILLFOCUS || code == EN_CHANGE)
                Command(code);
            return 0;
        }
        case IPM_SETADDRESS:
            for (int i = 0; i < kFields; ++i) {
                // The first field is the highest byte: 0xC0A80001 shifted by 24, 16, 8 and 0 gives
                // 192, 168, 0 and 1.
                const auto value = (static_cast<DWORD>(lParam) >> (8 * (kFields - 1 - i))) & 0xFF;
                SetWindowText(m_fields[static_cast<std::size_t>(i)], std::to_wstring(value).c_str());
            }
            return TRUE;
        case IPM_GETADDRESS: {
            DWORD value = 0;
            int filled = 0;
            for (int i = 0; i < kFields; ++i) {
                const std::wstring text = GetWindowText(m_fields[static_cast<std::size_t>(i)]);
                if (!text.empty())
                    ++filled;
                // A field that still has the focus has not been through Clamp; without the limit
                // here, 300 would spill into the byte above. A blank field adds 0 to the address
                // and is left out of the count.
                const DWORD field =
                    text.empty() ? 0 : std::min<DWORD>(std::wcstoul(text.c_str(), nullptr, 10), 255);
                value |= field << (8 * (kFields - 1 - i));
            }
            if (auto* address = reinterpret_cast<DWORD*>(lParam))
                *address = value;
            return filled;
        }
        case IPM_CLEARADDRESS:
            for (const HWND field : m_fields)
                SetWindowText(field, L"");
            return 0;
        case IPM_ISBLANK:
            return std::all_of(m_fields.begin(), m_fields.end(),
                               [](HWND f) { return GetWindowTextLength(f) == 0; })
                       ? TRUE
                       : FALSE;
        case IPM_SETFOCUS:
            // An index above 3 goes to the last field.
            MoveTo(m_fields[std::min<std::size_t>(wParam, kFields - 1)]);
            return 0;
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        std::wstring address;
        for (int i = 0; i < kFields; ++i)
            address += (i ? L"." : L"") + GetWindowText(m_fields[static_cast<std::size_t>(i)]);
        out.Field(L"address", address);
    }

private:
    void CreateFields() {
        for (int i = 0; i < kFields; ++i) {
            const HWND field =
                CreateWindowEx(0, kEditClass, L"", WS_CHILD | WS_VISIBLE | ES_CENTER | ES_NUMBER, 0, 0, 0, 0,
                               hwnd, MenuFromId(static_cast<UINT_PTR>(i)), nullptr, nullptr);
            ::SendMessage(field, EM_LIMITTEXT, 3, 0);
            SubclassWindow(field, &FieldProcedure);
            m_fields[static_cast<std::size_t>(i)] = field;
        }
        Layout();
    }

    void Layout() {
        const RECT client = Client();
        // The three gaps take 18 pixels: a client 178 wide gives fields of 40 at 0, 46, 92 and
        // 138. Paint repeats this formula to place the dots, so both must change together. A very
        // narrow client makes the width negative, hence the max below.
        const int width = (Width(client) - (kFields - 1) * kDotWidth) / kFields;
        for (int i = 0; i < kFields; ++i) {
            MoveWindow(m_fields[static_cast<std::size_t>(i)], i * (width + kDotWidth), 0, std::max(width, 0),
                       Height(client), TRUE);
        }
    }

    void Clamp(HWND field) {
        const std::wstring text = GetWindowText(field);
        if (!text.empty() && std::wcstoul(text.c_str(), nullptr, 10) > 255)
            SetWindowText(field, L"255");
    }

    void Paint(HDC dc, const RECT& client) override {
        FillRect(dc, &client, GetSysColorBrush(Enabled() ? COLOR_WINDOW : COLOR_3DFACE));
        const int width = (Width(client) - (kFields - 1) * kDotWidth) / kFields;
        for (int i = 1; i < kFields; ++i) {
            // The gap just before field i: with fields of 40, the first dot lies from 40 to 46.
            RECT dot{i * (width + kDotWidth) - kDotWidth, client.top, i * (width + kDotWidth), client.bottom};
            DrawLabel(dc, L".", dot, DT_CENTER | DT_VCENTER | DT_SINGLELINE, GetSysColor(COLOR_WINDOWTEXT));
        }
    }

    std::array<HWND, kFields> m_fields{};
};

} // namespace

WNDCLASSEX IpAddressClass() {
    return StandardClass<IpAddress>(kIpAddressClass, 0, nullptr);
}

} // namespace windowing
