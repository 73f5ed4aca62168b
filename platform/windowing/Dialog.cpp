/*
 * Creates dialog windows from templates, carries out the dialog manager's keyboard handling and
 * ties both to C++ dialog objects. CreateDialogIndirectParam makes the window hidden, adds the
 * controls, sends WM_INITDIALOG and only then shows it. Once the dialog is active, DialogState
 * asks the dialog procedure first and falls back on its own defaults. IsDialogMessage turns Tab,
 * arrows, Enter and Esc into focus moves and button clicks. A DialogObject is reached through a
 * thunk, which lets the window outlive the object.
 */
#include "platform/windowing/Dialog.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/ControlMessages.h"
#include "platform/windowing/Resources.h"
#include "platform/windowing/StandardControls.h"
#include "platform/windowing/TextMetrics.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

// What CreateDialogIndirectParam hands to the dialog window it creates.
struct PendingDialog {
    DLGPROC procedure;
    HFONT font = nullptr;
    SIZE baseUnits;
};
// Set only around the CreateWindowEx call of CreateDialogIndirectParam, so that DialogState's
// constructor can read it; a DialogState made at another time finds null and keeps its defaults.
// It points to a local of that function, so it has to be null again before the function returns.
thread_local PendingDialog* t_pending = nullptr;

// The procedure's return value is itself the result of these messages. For others it only says
// that the message was handled, and the result lies in DWLP_MSGRESULT. DialogState::OnMessage and
// DialogObject::CallDialogProcedure both ask here, so that the two sides agree.
bool AnswersDirectly(UINT message) {
    return IsControlColorMessage(message) || message == WM_INITDIALOG || message == WM_COMPAREITEM ||
           message == WM_VKEYTOITEM || message == WM_CHARTOITEM;
}

// The window's own styles decide, so that a dialog still hidden during
// WM_INITDIALOG has its tab stops.
bool Navigable(HWND hwnd) {
    const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The dialog's controls in tab order: z-order, with the children of control
// parents in the place of their parent.
void Flatten(HWND parent, std::vector<HWND>& out) {
    for (const HWND child : ChildWindows(parent)) {
        const auto style = static_cast<DWORD>(GetWindowLongPtr(child, GWL_STYLE));
        const auto exStyle = static_cast<DWORD>(GetWindowLongPtr(child, GWL_EXSTYLE));
        // A control parent never enters the list itself. With children A, P (holding B and C) and
        // D the order is A, B, C, D; if P is hidden or disabled its whole subtree drops out,
        // leaving A, D.
        if ((exStyle & WS_EX_CONTROLPARENT) && (style & WS_CHILD)) {
            if (Navigable(child))
                Flatten(child, out);
            continue;
        }
        out.push_back(child);
    }
}

bool IsTabStop(HWND hwnd) {
    return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_TABSTOP) && Navigable(hwnd);
}

// Walks the order as a ring until accept agrees. The last step lands on the starting control
// again, so a sole candidate is its own successor; null means that none is accepted. The start
// need not be acceptable itself, so a control just disabled still keeps its place.
HWND NextOf(const std::vector<HWND>& order, HWND control, bool previous, bool (*accept)(HWND)) {
    if (order.empty())
        return nullptr;
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    // A window inside a control (the field of a compound control) stands for that control.
    auto found = std::find(order.begin(), order.end(), control);
    for (HWND up = control; found == order.end() && up && (GetWindowLongPtr(up, GWL_STYLE) & WS_CHILD);) {
        up = GetParent(up);
        found = std::find(order.begin(), order.end(), up);
    }
    // From no control: forward starts after the last, backward before the first.
    std::ptrdiff_t position = found == order.end() ? (previous ? 0 : count - 1) : found - order.begin();
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        // The remainder of a negative number is negative in C++, hence the + count: backward from
        // index 0 of 4, -1 % 4 + 4 gives 3.
        const std::ptrdiff_t index = ((position + (previous ? -step : step)) % count + count) % count;
        if (accept(order[static_cast<std::size_t>(index)]))
            return order[static_cast<std::size_t>(index)];
    }
    return nullptr;
}

void FocusControl(HWND control) {
    SetFocus(control);
    // An edit that the keyboard enters shows its whole text selected.
    if (IsWindow(control) && (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessage(control, EM_SETSEL, 0, -1);
}

bool IsPushButton(HWND hwnd) {
    return (SendMessage(hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// The first shown, enabled push button of the dialog (its control parents
// included) that the test accepts.
template <class Accept> HWND FindButton(HWND dialog, Accept accept) {
    std::vector<HWND> order;
    Flatten(dialog, order);
    const auto found = std::find_if(order.begin(), order.end(), [&](HWND control) {
        // IsWindowVisible also looks at the parents, so a dialog that is itself hidden has no
        // button here, and PressButton falls back on the command.
        return Navigable(control) && IsWindowVisible(control) && IsPushButton(control) && accept(control);
    });
    return found == order.end() ? nullptr : *found;
}

// A button the keyboard presses is clicked, so that its own parent hears of
// it; without one the dialog gets the command of the id.
void PressButton(HWND dialog, HWND button, WORD id) {
    if (button)
        SendMessage(button, BM_CLICK, 0, 0);
    else
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Enter: the focused push button, else the default one (the dialog's default
// id, else a button drawn as the default).
void PressDefault(HWND dialog) {
    const HWND focus = GetFocus();
    if (focus && IsPushButton(focus) && IsWindowEnabled(focus)) {
        SendMessage(focus, BM_CLICK, 0, 0);
        return;
    }
    // IDOK stands if the answer lacks DC_HASDEFID in its high word.
    WORD id = IDOK;
    if (const LRESULT answer = SendMessage(dialog, DM_GETDEFID, 0, 0); HIWORD(answer) == DC_HASDEFID)
        id = LOWORD(answer);
    HWND button = FindButton(dialog, [id](HWND candidate) { return GetDlgCtrlID(candidate) == id; });
    if (!button) {
        button = FindButton(dialog, [](HWND candidate) {
            return (SendMessage(candidate, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
        });
    }
    PressButton(dialog, button, id);
}

} // namespace

namespace windowing {

// The dialog manager's state of a dialog window and its default handling.
class DialogState final : public StandardControl {
public:
    explicit DialogState(HWND window) : StandardControl(window) {
        if (t_pending) {
            procedure = t_pending->procedure;
            // The font is kept twice: WM_SETFONT may replace font, while ownedFont stays the one
            // to delete in WM_NCDESTROY.
            font = t_pending->font;
            ownedFont = t_pending->font;
            baseUnits = t_pending->baseUnits;
        }
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (procedure && active) {
            // Cleared before each call, so that a procedure that returns nonzero without setting a
            // result answers 0 and not the result of an earlier message.
            SetWindowLongPtr(hwnd, DWLP_MSGRESULT, 0);
            const std::intptr_t answer = procedure(hwnd, message, wParam, lParam);
            if (answer) {
                if (AnswersDirectly(message))
                    return answer;
                return Alive() ? GetWindowLongPtr(hwnd, DWLP_MSGRESULT) : 0;
            }
            // The procedure may have destroyed the window, and the defaults need a living one.
            // WM_NCDESTROY is the exception, because there they free the font.
            if (!Alive() && message != WM_NCDESTROY)
                return 0;
        }
        return Defaults(message, wParam, lParam);
    }

    DLGPROC procedure;
    bool active = false; // the procedure sees messages from WM_SETFONT on
    HFONT font = nullptr;
    HFONT ownedFont = nullptr;
    SIZE baseUnits{6, 13};
    WORD defaultId = IDOK;

private:
    LRESULT Defaults(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_ERASEBKGND: {
            const RECT client = Client();
            FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_3DFACE));
            return 1;
        }
        case WM_SETFONT:
            font = reinterpret_cast<HFONT>(wParam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font);
        case DM_GETDEFID:
            return static_cast<LRESULT>(MAKELPARAM(defaultId, DC_HASDEFID));
        case DM_SETDEFID:
            defaultId = static_cast<WORD>(wParam);
            return TRUE;
        case WM_NEXTDLGCTL: {
            // A nonzero low word of lParam says that wParam is the control to focus; otherwise
            // wParam is only a direction, nonzero for the previous tab stop.
            const HWND target = LOWORD(static_cast<std::uintptr_t>(lParam))
                                    ? reinterpret_cast<HWND>(wParam)
                                    : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
            if (target)
                FocusControl(target);
            return 0;
        }
        case WM_SETFOCUS:
            if (const HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE))
                SetFocus(first);
            return 0;
        // Closing is only a request: the dialog gets the command of IDCANCEL and stays open unless
        // its procedure acts on it.
        case WM_CLOSE:
            ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                          reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
            return 0;
        case WM_NCDESTROY:
            // The controls are destroyed before their parent's WM_NCDESTROY, so none of them still
            // draws with the font.
            if (ownedFont)
                DeleteObject(ToObject(std::exchange(ownedFont, nullptr)));
            return ::DefWindowProc(hwnd, message, wParam, lParam);
        default:
            return ::DefWindowProc(hwnd, message, wParam, lParam);
        }
    }
};

WNDCLASSEX DialogClass() {
    return StandardClass<DialogState>(kDialogClassName, CS_DBLCLKS, nullptr);
}

} // namespace windowing

namespace {

LOGFONT TemplateFont(const DialogTemplate& dialog) {
    if (!(dialog.style & DS_SETFONT) || !dialog.fontName) {
        LOGFONT system;
        GetObject(GetStockObject(SYSTEM_FONT), sizeof(system), &system);
        return system;
    }
    LOGFONT font;
    // A negative height asks for character height, not cell height: 8 points at 96 pixels to the
    // inch give 8 * 96 / 72 = 10.67, rounded to 11.
    font.lfHeight = -MulDiv(dialog.pointSize, 96, 72);
    font.lfWeight = dialog.weight ? dialog.weight : FW_NORMAL;
    std::wcsncpy(font.lfFaceName, dialog.fontName, 31);
    return font;
}

// Horizontal dialog units are a quarter of the base width, vertical ones an eighth of the base
// height. The far edges are converted from x + cx and y + cy, so that controls that touch in units
// also touch in pixels: at base width 6, x 1 and cx 1 run from 2 (1.5 rounded) to 3, where cx
// alone would give a width of 2.
RECT Pixels(SIZE base, short x, short y, short cx, short cy) {
    return {MulDiv(x, base.cx, 4), MulDiv(y, base.cy, 8), MulDiv(x + cx, base.cx, 4),
            MulDiv(y + cy, base.cy, 8)};
}

RECT WindowSizeFor(RECT client, DWORD style, DWORD exStyle) {
    AdjustWindowRectEx(&client, style, FALSE, exStyle);
    return client;
}

} // namespace

HWND CreateDialogIndirectParam(HINSTANCE module, const DialogTemplate* dialog, HWND parent, DLGPROC procedure,
                               LPARAM initParam) {
    if (!dialog)
        return nullptr;
    const LOGFONT logFont = TemplateFont(*dialog);
    PendingDialog pending;
    pending.procedure = procedure;
    pending.font = CreateFontIndirect(&logFont);
    pending.baseUnits = DialogBaseUnits(logFont);
    // The window stays hidden until its controls exist and WM_INITDIALOG has run; the template's
    // WS_VISIBLE is looked at again at the end.
    DWORD style = dialog->style & ~WS_VISIBLE;
    DWORD exStyle = dialog->exStyle;
    if (dialog->style & DS_CONTROL) {
        style &= ~(WS_CAPTION | WS_SYSMENU);
        exStyle |= WS_EX_CONTROLPARENT;
    }
    if (dialog->style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    const RECT client = Pixels(pending.baseUnits, dialog->x, dialog->y, dialog->cx, dialog->cy);
    const RECT window = WindowSizeFor({client.left, client.top, client.right, client.bottom}, style, exStyle);
    t_pending = &pending;
    const HWND hwnd =
        CreateWindowEx(exStyle, kDialogClassName, dialog->title ? dialog->title : L"", style, client.left,
                       client.top, Width(window), Height(window), parent, nullptr, module, nullptr);
    t_pending = nullptr;
    const auto state = windowing::ControlOf<windowing::DialogState>(hwnd);
    if (!state) {
        if (hwnd)
            DestroyWindow(hwnd);
        else
            DeleteObject(ToObject(pending.font));
        return nullptr;
    }
    // From here on the procedure gets messages; those sent during CreateWindowEx had only the
    // defaults. WM_SETFONT is therefore the first it sees, and a DialogObject learns its window
    // from it.
    state->active = true;
    SendMessage(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(pending.font), FALSE);
    for (const DialogItemTemplate& item : dialog->items) {
        const RECT rect = Pixels(pending.baseUnits, item.x, item.y, item.cx, item.cy);
        const HWND control =
            CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className, item.text ? item.text : L"",
                           item.style | WS_CHILD, rect.left, rect.top, Width(rect), Height(rect), hwnd,
                           MenuFromId(item.id), module, nullptr);
        // One missing control fails the whole dialog. Creating a control can also run handlers
        // that destroy the dialog, so that is checked after each one.
        if (!control || !IsWindow(hwnd)) {
            DestroyWindow(hwnd);
            return nullptr;
        }
        SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(pending.font), FALSE);
    }
    const HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    // A nonzero answer asks for the focus on first; a procedure that has set the focus itself
    // answers FALSE.
    if (SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam) && first &&
        IsWindow(first))
        FocusControl(first);
    if ((dialog->style & WS_VISIBLE) && IsWindow(hwnd))
        ShowWindow(hwnd, SW_SHOWNORMAL);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    if (!IsWindow(dialog))
        return nullptr;
    std::vector<HWND> order;
    Flatten(dialog, order);
    return NextOf(order, control, previous != FALSE, &IsTabStop);
}

// A group runs from the nearest sibling with WS_GROUP, at or before the control, up to the next
// one that has it. For A (group), B, C, D (group), asking for B gives A, B, C. Without such
// siblings the ends of the list bound it.
std::vector<HWND> GroupOf(HWND control) {
    const std::vector<HWND> siblings = ChildWindows(GetParent(control));
    const auto at = std::find(siblings.begin(), siblings.end(), control);
    if (at == siblings.end())
        return {};
    const auto starts = [](HWND hwnd) { return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_GROUP) != 0; };
    auto begin = at;
    while (begin != siblings.begin() && !starts(*begin))
        --begin;
    auto end = at + 1;
    while (end != siblings.end() && !starts(*end))
        ++end;
    return std::vector<HWND>(begin, end);
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    if (!IsWindow(dialog) || !control)
        return nullptr;
    return NextOf(GroupOf(control), control, previous != FALSE, &Navigable);
}

// At base units 6 by 13 the rectangle 0, 0, 4, 8 becomes 0, 0, 6, 13. Position and size pass
// through short, so they have to fit 16 bits.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    const auto state = windowing::ControlOf<windowing::DialogState>(dialog);
    if (!state || !rect)
        return FALSE;
    *rect =
        Pixels(state->baseUnits, static_cast<short>(rect->left), static_cast<short>(rect->top),
               static_cast<short>(rect->right - rect->left), static_cast<short>(rect->bottom - rect->top));
    return TRUE;
}

// TRUE means that the message has been dealt with, dispatched here if need be, and the caller must
// not dispatch it again. FALSE leaves it to the caller, as for a message of a window outside the
// dialog.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog) || !msg->hwnd || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    // The window that gets the key decides. It is shown the message itself, so it can answer
    // differently from key to key; a Tab or arrow key it wants leaves the switch and is dispatched
    // as usual.
    const auto code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    const bool wantsAll = (code & DLGC_WANTALLKEYS) != 0;
    if (msg->message == WM_KEYDOWN && !wantsAll) {
        switch (msg->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB)
                break;
            if (const HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0))
                FocusControl(next);
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS)
                break;
            const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            const HWND focus = GetFocus();
            const HWND next = GetNextDlgGroupItem(dialog, focus, back);
            // A sole group member is its own successor in NextOf and must not be clicked anew.
            if (next && next != focus) {
                SetFocus(next);
                if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
                    SendMessage(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN:
            PressDefault(dialog);
            return TRUE;
        case VK_ESCAPE:
            PressButton(dialog,
                        FindButton(dialog, [](HWND button) { return GetDlgCtrlID(button) == IDCANCEL; }),
                        IDCANCEL);
            return TRUE;
        default:
            break;
        }
    }
    if (msg->message == WM_CHAR && !wantsAll && !(code & DLGC_WANTCHARS) &&
        (msg->wParam == L'\t' || msg->wParam == L'\r' || msg->wParam == 0x1B)) {
        return TRUE;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    const HWND button = GetDlgItem(dialog, id);
    if (!button)
        return FALSE;
    SendMessage(button, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    const HWND button = GetDlgItem(dialog, id);
    // A missing control answers 0, which is also BST_UNCHECKED, so the two cannot be told apart.
    return button ? static_cast<UINT>(SendMessage(button, BM_GETCHECK, 0, 0)) : 0;
}

// A dialog procedure that outlives its object answers FALSE: the dialog
// manager's defaults take over.
class DialogObject::Thunk final : public IDialogProcedure {
public:
    std::intptr_t CallDialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        return target ? static_cast<IDialogProcedure*>(target)->CallDialogProcedure(hwnd, message, wParam,
                                                                                    lParam)
                      : FALSE;
    }
    // Points back to the dialog object without owning it; null once that object is gone.
    DialogObject* target = nullptr;
};

DialogObject::DialogObject() : m_thunk(std::make_shared<Thunk>()) {
    m_thunk->target = this;
}

DialogObject::~DialogObject() {
    m_thunk->target = nullptr;
}

HWND DialogObject::Create(HWND parent, const DialogTemplate* dialog, LPARAM initParam, HINSTANCE module) {
    if (m_hWnd)
        return nullptr;
    const HWND hwnd = CreateDialogIndirectParam(module, dialog, parent, DLGPROC(m_thunk.get()), initParam);
    return hwnd && hwnd == m_hWnd ? hwnd : nullptr;
}

std::intptr_t DialogObject::CallDialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message ties the object to its window. The procedure was made from a bare pointer
    // to the thunk, so the shared one is handed to the window here. WM_NCDESTROY is left out
    // because that window is about to go.
    if (!m_hWnd && message != WM_NCDESTROY) {
        m_hWnd = hwnd;
        windowing::Attach(hwnd, m_thunk);
    }
    m_depth.Enter();
    LRESULT result = 0;
    bool handled = false;
    ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
    std::intptr_t answer = FALSE;
    if (handled) {
        if (AnswersDirectly(message)) {
            answer = result;
        } else {
            // DialogState::OnMessage reads the result back from here when the answer is TRUE.
            if (::IsWindow(hwnd))
                SetWindowLongPtr(hwnd, DWLP_MSGRESULT, result);
            answer = TRUE;
        }
    }
    if (message == WM_NCDESTROY)
        m_hWnd = nullptr;
    // Nothing of the object may be touched after OnFinalMessage, which is why the answer is kept
    // in a local.
    if (m_depth.Leave(message))
        OnFinalMessage(hwnd); // may delete this
    return answer;
}
