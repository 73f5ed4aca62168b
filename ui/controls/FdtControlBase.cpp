/*
 * Gives parameter controls a common way to place, move and destroy a row of windows, to read value
 * flags from a ControlData element and to reduce those flags to one displayed state. The readers
 * store flags or set texts and tooltips; ShowValueState then ranks the flags, and ShowState
 * updates the icon and tells the view of a change. An event goes to the controller through
 * SendEvent, which watches a life token because the handler may destroy the control. Geometry has
 * to be set before the windows are made, as it is not applied to existing ones.
 */
#include "ui/controls/FdtControlBase.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/Validators.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/ITextResource.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/SharedIcons.h"
#include "ui/framework/UIEvents.h"
#include "ui/text/Conversions.h"

namespace {

// What one state looks like: the number of its shared icon and the id of its tooltip text. The
// table below is indexed by the EControlState value, so its order must follow the enumeration.
struct StateLook {
    int icon;
    LONG tooltipId; // 0: none
};
// By state: normal, modified, invalid, refreshing, not available.
constexpr StateLook kStateLooks[] = {{34, 0}, {31, 30}, {30, 0}, {16, 29}, {29, 28}};

std::optional<std::wstring> Attribute(const XmlNode& element, std::wstring_view name) {
    // A null element counts as one without the attribute, so every reader falls back to its
    // default instead of failing.
    return element ? element.GetAttribute(name) : std::nullopt;
}

} // namespace

CFdtControlBase::CFdtControlBase(ULONG controlId, IApplicationView* view, IUIController* controller,
                                 bool iconTooltips)
    : m_view(view), m_controller(controller), m_controlId(controlId), m_iconTooltips(iconTooltips) {}

bool CFdtControlBase::IsEditable() {
    // Without a controller nothing is editable, whatever the enabled flag says.
    return m_enabled && m_controller && m_controller->AcceptsInput(m_viewId);
}

void CFdtControlBase::SetStateIcon(HWND window, HICON icon) {
    if (::IsWindow(window))
        ::SendMessage(window, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

void CFdtControlBase::SetLabelLines(ULONG lines) {
    m_labelLines = lines;
    UpdateLabelHeight();
}

void CFdtControlBase::UpdateLabelHeight() {
    // A single line keeps the height from the geometry. Three lines at a text height of 13 give
    // 39. Only the stored height changes, so this has to happen before the label window is
    // created.
    if (m_labelLines >= 2)
        m_labelHeight = static_cast<int>(m_labelLines) * GetTextHeight(L"(");
}

void CFdtControlBase::SetSemanticError(const std::wstring& message) {
    // The flag is kept apart from the text, so an error with an empty message still counts as an
    // error.
    m_semanticError = true;
    m_semanticErrorMessage = message;
}

void CFdtControlBase::ClearSemanticError() {
    m_semanticError = false;
    m_semanticErrorMessage.clear();
}

void CFdtControlBase::ReadModified(const XmlNode& controlData) {
    // Only the text "1" sets the flag; a missing attribute clears it, so an earlier "modified"
    // does not linger.
    m_modified = Attribute(controlData, L"modified") == L"1";
}

void CFdtControlBase::ReadAvailable(const XmlNode& controlData) {
    // The default is the reverse of the modified flag: anything but "0", including a missing
    // attribute, means available.
    m_available = Attribute(controlData, L"available") != L"0";
}

void CFdtControlBase::ReadRefreshing(const XmlNode& controlData) {
    m_refreshing = Attribute(controlData, L"refreshing") == L"1";
}

void CFdtControlBase::ReadSemanticError(const XmlNode& controlData) {
    // The presence of the attribute decides, not its text: an empty one still sets the error, and
    // a missing one clears it.
    if (const auto message = Attribute(controlData, L"semanticError"))
        SetSemanticError(*message);
    else
        ClearSemanticError();
}

void CFdtControlBase::ReadTooltip(const XmlNode& controlData, HWND window) {
    const auto tooltip = Attribute(controlData, L"tooltip");
    // A missing attribute keeps the tooltip as it is, while an empty one removes it.
    if (!tooltip || !m_view)
        return;
    if (tooltip->empty())
        m_view->RemoveToolTip(window);
    else
        m_view->SetToolTip(window, *tooltip);
}

void CFdtControlBase::ReadUnit(const XmlNode& controlData, HWND window) {
    // A missing unit leaves the shown text; an empty one blanks it.
    if (const auto unit = Attribute(controlData, L"unit"); unit && window)
        SetWindowText(window, *unit);
}

void CFdtControlBase::ReadLabel(const XmlNode& controlData, HWND window) {
    if (const auto label = Attribute(controlData, L"label"); label && window)
        SetWindowText(window, *label);
}

std::wstring CFdtControlBase::GetStateTooltip(EControlState state) {
    // The range test comes before the table access. Normal and invalid have id 0 and so give no
    // text.
    if (state < eNormal || state > eNotAvailable || kStateLooks[state].tooltipId == 0 || !m_controller)
        return {};
    ITextResource* texts = m_controller->GetTextResource();
    return texts ? texts->GetText(kStateLooks[state].tooltipId) : std::wstring();
}

void CFdtControlBase::ShowState(HWND iconWindow, EControlState state, const std::wstring& message) {
    SetStateIcon(iconWindow, CSharedIcons::GetIcon(kStateLooks[state].icon));
    std::wstring tooltip = state == eInvalid ? message : std::wstring();
    // The fixed state texts appear only if icon tooltips were switched on; the message of an
    // invalid state is shown regardless of that switch.
    if (m_iconTooltips && (state == eModified || state == eRefreshing || state == eNotAvailable))
        tooltip = GetStateTooltip(state);
    if (m_view) {
        if (tooltip.empty())
            m_view->RemoveToolTip(iconWindow);
        else
            m_view->SetToolTip(iconWindow, tooltip);
    }
    // Icon and tooltip are refreshed even in an unchanged state, since the message may differ;
    // only the notice to the view is saved.
    if (state == m_state)
        return;
    // Stored before the view is told, so that GetState() already gives the new state if the view
    // asks.
    m_state = state;
    if (m_view)
        m_view->UpdateViewState(static_cast<LONG>(m_controlId));
}

// Ranks the flags so that the state that matters most hides the rest: a value both modified and
// refused by the model shows as invalid. The validator runs only if the value is available and not
// shown as refreshing.
void CFdtControlBase::ShowValueState(HWND iconWindow, bool showsRefreshing,
                                     const std::function<bool()>& accepted, const std::wstring& refusal) {
    EControlState state = eNormal;
    std::wstring message;
    if (!IsAvailable()) {
        state = eNotAvailable;
    } else if (showsRefreshing && IsRefreshing()) {
        state = eRefreshing;
    } else if (accepted && !accepted()) {
        state = eInvalid;
        // Copied only after accepted() has run, because that call may be what fills the string
        // behind the reference.
        message = refusal;
    } else if (HasSemanticError()) {
        state = eInvalid;
        message = GetSemanticError();
    } else if (IsModified()) {
        state = eModified;
    }
    ShowState(iconWindow, state, message);
}

bool CFdtControlBase::Accepts(IValidator* validator, const std::wstring& text, std::wstring& message) {
    if (!validator)
        return true;
    if (validator->Validate(text)) {
        message.clear();
        return true;
    }
    message = validator->GetErrorMessage();
    return false;
}

bool CFdtControlBase::SendEvent(CUIEventBase& event) {
    // A local weak pointer can still be tested after the control and its members are destroyed.
    const std::weak_ptr<const int> life = m_life;
    // The model answers each entry afresh: its refusal of an earlier one does not stand for this one.
    ClearSemanticError();
    // The controller must exist here; callers check it first, as the combo box does in
    // OnSelChange.
    m_controller->HandleEvent(&event);
    if (life.expired())
        return false;
    if (event.HasError())
        SetSemanticError(event.GetErrorMessage());
    return true;
}

void CFdtControlBase::ReadEnabled(const XmlNode& controlData) {
    const auto enabled = Attribute(controlData, L"enabled");
    SetEnabled(!enabled || CConversions::to_bool(*enabled));
}

bool CFdtControlBase::ReadVisible(const XmlNode& controlData) {
    const auto visible = Attribute(controlData, L"visible");
    return !visible || CConversions::to_bool(*visible);
}

void CFdtControlBase::ShowWindows(std::initializer_list<HWND> windows, bool show) {
    // Handles that are null or whose window is gone are skipped, so a control can pass its whole
    // row without checking which parts exist.
    for (const HWND window : windows)
        if (::IsWindow(window))
            ::ShowWindow(window, show ? SW_SHOW : SW_HIDE);
}

void CFdtControlBase::DestroyIfWindow(HWND& window) {
    if (::IsWindow(window))
        ::DestroyWindow(window);
    // Clearing the caller's handle makes a repeated destroy harmless.
    window = nullptr;
}

void CFdtControlBase::UseGuiFont(HWND window) {
    // The stock font belongs to the system and needs no deletion.
    if (window)
        Window(window).SetFont(reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

std::wstring CFdtControlBase::GetWindowText(HWND window) {
    return ::IsWindow(window) ? Window(window).GetWindowText() : std::wstring();
}

void CFdtControlBase::SetWindowText(HWND window, const std::wstring& text) {
    if (::IsWindow(window))
        Window(window).SetWindowText(text.c_str());
}

// A label at {0, 0, 100, 32} and a list at {126, 0, 276, 24} give {0, 0, 276, 32}. The empty
// optional marks that no window has been found yet, which a zero rectangle could not tell from a
// real one.
void CFdtControlBase::UnionWindowRect(std::optional<RECT>& rect, HWND window) {
    if (!::IsWindow(window))
        return;
    const RECT own = Window(window).WindowRect();
    if (!rect) {
        rect = own;
        return;
    }
    rect->left = std::min(rect->left, own.left);
    rect->top = std::min(rect->top, own.top);
    rect->right = std::max(rect->right, own.right);
    rect->bottom = std::max(rect->bottom, own.bottom);
}

void CFdtControlBase::MoveWindowBy(HWND window, int dx, int dy) {
    if (!::IsWindow(window))
        return;
    RECT rect = Window(window).WindowRect();
    ::OffsetRect(&rect, dx, dy);
    // The new place is given relative to the parent, as the screen rectangle maps there.
    ::MapWindowPoints(nullptr, ::GetParent(window), &rect);
    Window(window).MoveWindow(rect, TRUE);
}

SIZE CFdtControlBase::TextExtent(const std::wstring& text) {
    // Without a view the null window makes GetDC return the screen's context, so measuring still
    // works. If no context is given, the size stays 0 by 0.
    const HWND window = m_view ? m_view->GetWindow() : nullptr;
    const HDC dc = ::GetDC(window);
    SIZE size{0, 0};
    if (dc) {
        ::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        ::ReleaseDC(window, dc);
    }
    return size;
}

int CFdtControlBase::GetTextHeight(const std::wstring& text) {
    return TextExtent(text).cy;
}

int CFdtControlBase::GetTextWidth(const std::wstring& text) {
    return TextExtent(text).cx;
}

void CFdtControlBase::SetGeometry(const RowGeometry& geometry) {
    m_labelWidth = geometry.labelWidth;
    m_labelHeight = geometry.labelHeight;
    m_labelIconGap = geometry.labelIconGap;
    m_iconValueGap = geometry.iconValueGap;
    m_controlWidth = geometry.controlWidth;
    m_controlHeight = geometry.controlHeight;
    m_valueUnitGap = geometry.valueUnitGap;
    m_unitWidth = geometry.unitWidth;
    m_unitHeight = geometry.unitHeight;
}

SIZE CFdtControlBase::ItemSize(std::initializer_list<HWND> windows) {
    std::optional<RECT> rect;
    for (HWND window : windows)
        UnionWindowRect(rect, window);
    // An item without any existing window measures 0 by 0.
    return rect ? SIZE{rect->right - rect->left, rect->bottom - rect->top} : SIZE{0, 0};
}

POINT CFdtControlBase::ItemPosition(std::initializer_list<HWND> windows) {
    std::optional<RECT> rect;
    for (HWND window : windows)
        UnionWindowRect(rect, window);
    if (!rect)
        return {0, 0};
    POINT topLeft{rect->left, rect->top};
    // The result is in the view's client coordinates, the same system as the x and y that callers
    // hand to SetPosition. Without a view it stays in screen coordinates.
    if (m_view)
        ::ScreenToClient(m_view->GetWindow(), &topLeft);
    return topLeft;
}

void CFdtControlBase::MoveItem(std::initializer_list<HWND> windows, POINT current, int x, int y) {
    // Each window moves by the same distance, which keeps the gaps of the row. From (10, 10) to
    // (30, 50) all go 20 right and 40 down. `current` is a copy taken before the first move, so
    // the distance does not shrink during the loop.
    for (HWND window : windows)
        MoveWindowBy(window, x - current.x, y - current.y);
}

HWND CFdtControlBase::MakeStatic(HWND parent, DWORD style, const RECT& rect) {
    const HWND window =
        CreateWindowEx(0, kStaticClass, L"", WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                       rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
    UseGuiFont(window);
    return window;
}

int CFdtControlBase::CreateLabelAndIcon(HWND parent, HWND& label, HWND& icon) {
    constexpr int kIconSize = 16;
    label = MakeStatic(parent, WS_CLIPCHILDREN, {0, 0, m_labelWidth, m_labelHeight});
    const int iconX = m_labelWidth + m_labelIconGap;
    // SS_NOTIFY lets the static window receive mouse input, which its tooltip needs.
    icon = MakeStatic(parent, SS_ICON | SS_NOTIFY, {iconX, 0, iconX + kIconSize, kIconSize});
    SetStateIcon(icon, CSharedIcons::GetIcon(kStateLooks[0].icon));
    // A label of 120, a gap of 5 and an icon-value gap of 10 put the icon at 125 and the value at
    // 125 + 16 + 10 = 151.
    return iconX + kIconSize + m_iconValueGap;
}
