/*
 * Builds plain child windows in the form of the control class whose name it is given. Make finds
 * the name in a table, and the row fixes shape, window class and geometry. The other methods
 * branch on the shape: a single window, or a row of label, icon and value, with or without a unit.
 * Create makes the windows, UpdateFromControlData fills them and then refreshes icon and edit
 * state, and Destroy removes them unless the control is attached. Each shape has m_value; in the
 * single shape it also shows the label.
 */
#include "ui/controls/FdtStandInControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/ButtonControl.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DefaultLabelWidth.h"
#include "ui/controls/KeptSelection.h"
#include "ui/controls/ValidatorFactory.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/SharedIcons.h"
#include "ui/text/Conversions.h"

#include <exception>

struct CFdtStandInControl::ClassLook {
    const wchar_t* typeName;
    Shape shape;
    // The control keeps this pointer and compares it with kEditClass by address, so a row has to
    // name the constant and not an equal string.
    const wchar_t* valueClass;
    bool defaultLabelWidth; // the label width is the default one, not the table's
    RowGeometry geometry;
};

namespace {
constexpr int kIconSize = 16;
constexpr int kNormalIcon = 34;
} // namespace

std::unique_ptr<CFdtStandInControl> CFdtStandInControl::Make(const std::wstring& typeName, ULONG controlId,
                                                             IApplicationView* view,
                                                             IUIController* controller, bool iconTooltips) {
    // Static, so the table is built once, at the first call.
    static const ClassLook looks[] = {
        {L"FdtTextControl", Shape::RowWithUnit, kEditClass, true, {0, 32, 0, 10, 150, 24, 10, 70, 24}},
        {L"FdtPackedAsciiControl", Shape::RowWithUnit, kEditClass, true, {0, 32, 0, 10, 150, 24, 10, 70, 24}},
        {L"FdtNumericControl", Shape::RowWithUnit, kEditClass, true, {0, 32, 0, 10, 150, 24, 10, 70, 24}},
        {L"FdtDatePickerControl", Shape::Row, kEditClass, false, {160, 32, 0, 10, 150, 28, 0, 0, 0}},
        {L"FdtButtonControl", Shape::Single, kButtonClass, false, {0, 0, 0, 0, 180, 28, 0, 0, 0}},
        {L"FdtCaptionControl", Shape::Single, kStaticClass, false, {0, 0, 0, 0, 400, 20, 0, 0, 0}},
        {L"FdtStaticTextControl", Shape::Single, kStaticClass, false, {0, 0, 0, 0, 400, 20, 0, 0, 0}},
        {L"FdtImageControl", Shape::Single, kStaticClass, false, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {L"FdtStaticControl", Shape::Single, kStaticClass, false, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // The constructor is private, out of reach for std::make_unique, hence the plain new.
    for (const ClassLook& look : looks)
        if (typeName == look.typeName)
            return std::unique_ptr<CFdtStandInControl>(
                new CFdtStandInControl(look, controlId, view, controller, iconTooltips));
    return nullptr;
}

// The single shape has no icon, so icon tooltips are turned off for it whatever the caller asks.
CFdtStandInControl::CFdtStandInControl(const ClassLook& look, ULONG controlId, IApplicationView* view,
                                       IUIController* controller, bool iconTooltips)
    : CFdtControlBase(controlId, view, controller, look.shape != Shape::Single && iconTooltips),
      m_typeName(look.typeName), m_shape(look.shape), m_valueClass(look.valueClass) {
    SetGeometry(look.geometry);
    // Has to follow SetGeometry, which would otherwise put the table's width of 0 back.
    if (look.defaultLabelWidth)
        m_labelWidth = CDefaultLabelWidth::Get();
}

CFdtStandInControl::~CFdtStandInControl() {
    Destroy();
}

// The top edge is 0 for each window, so a row is laid out by x alone. Without a view there is no
// parent, and Windows then refuses a child window, so the result is null.
HWND CFdtStandInControl::MakeWindow(const wchar_t* className, DWORD style, int x, int width, int height) {
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    const HWND window = CreateWindowEx(0, className, L"", WS_CHILD | WS_VISIBLE | style, x, 0, width, height,
                                       parent, nullptr, nullptr, nullptr);
    if (window)
        Window(window).SetFont(reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return window;
}

void CFdtStandInControl::Create() {
    // m_value is tested because it is the one window that each shape makes.
    if (IsAttached() || m_value)
        return;
    if (m_shape == Shape::Single) {
        m_value = MakeWindow(m_valueClass, 0, 0, m_controlWidth, m_controlHeight);
        return;
    }
    m_label = MakeWindow(kStaticClass, 0, 0, m_labelWidth, m_labelHeight);
    // Each x adds up what lies to the left. With a label of 160 and gaps of 0 and 10, the icon
    // starts at 160 and the value at 160 + 16 + 10 = 186.
    const int iconX = m_labelWidth + m_labelIconGap;
    // SS_NOTIFY lets the static take the mouse itself; without it, mouse hits go through to the
    // parent and a tooltip on the icon would not show.
    m_icon = MakeWindow(kStaticClass, SS_ICON | SS_NOTIFY, iconX, kIconSize, kIconSize);
    SetStateIcon(m_icon, CSharedIcons::GetIcon(kNormalIcon));
    const int valueX = iconX + kIconSize + m_iconValueGap;
    m_value = MakeWindow(m_valueClass, WS_TABSTOP, valueX, m_controlWidth, m_controlHeight);
    if (m_shape == Shape::RowWithUnit)
        m_unit =
            MakeWindow(kStaticClass, 0, valueX + m_controlWidth + m_valueUnitGap, m_unitWidth, m_unitHeight);
}

void CFdtStandInControl::Destroy() {
    if (IsAttached())
        return;
    for (HWND* window : {&m_label, &m_icon, &m_value, &m_unit}) {
        // Windows destroys children with their parent, so a handle may be dead by now. It is
        // cleared in either case, which lets Create run again.
        if (::IsWindow(*window))
            ::DestroyWindow(*window);
        *window = nullptr;
    }
}

void CFdtStandInControl::SetLabel(const std::wstring& text) {
    SetWindowText(m_shape == Shape::Single ? m_value : m_label, text);
}

void CFdtStandInControl::SetUnit(const std::wstring& unit) {
    SetWindowText(m_unit, unit);
}

void CFdtStandInControl::SetPosition(int x, int y) {
    MoveItem({m_label, m_icon, m_value, m_unit}, GetPosition(), x, y);
}

void CFdtStandInControl::EnableValue(bool enabled) {
    // An edit window is made read-only and not disabled, so its text can still be selected, copied
    // and scrolled.
    if (m_valueClass == kEditClass)
        ::SendMessage(m_value, EM_SETREADONLY, enabled ? FALSE : TRUE, 0);
    else if (::IsWindow(m_value))
        ::EnableWindow(m_value, enabled ? TRUE : FALSE);
}

// Asks the window itself and not a stored flag; EM_SETREADONLY shows up as the ES_READONLY style.
bool CFdtStandInControl::ValueLocked() const {
    if (m_valueClass == kEditClass)
        return (Window(m_value).GetStyle() & ES_READONLY) != 0;
    return !Window(m_value).IsWindowEnabled();
}

void CFdtStandInControl::SetImage(const std::wstring& path, ULONG resourceId, SIZE size, ULONG actionId) {
    m_imagePath = path;
    m_resourceId = resourceId;
    m_imageSize = size;
    m_actionId = actionId;
    // The image's size becomes the control's size, which Create uses; a call after Create does not
    // resize the window.
    m_controlWidth = size.cx;
    m_controlHeight = size.cy;
}

void CFdtStandInControl::UpdateFromControlData(const XmlNode& controlData) {
    ++m_updates;
    // The single shape takes nothing but its label from the data, though the update is counted.
    if (m_shape == Shape::Single) {
        ReadLabel(controlData, m_value);
        return;
    }
    ReadModified(controlData);
    ReadAvailable(controlData);
    ReadRefreshing(controlData);
    ReadSemanticError(controlData);
    ReadTooltip(controlData, m_value);
    ReadLabel(controlData, m_label);
    ReadUnit(controlData, m_unit);
    // Data without a value leaves the shown text alone.
    if (const auto value = controlData.GetAttribute(L"value"))
        CKeptSelection::ShowText(m_value, *value);
    if (const auto enabled = controlData.GetAttribute(L"enabled")) {
        // The error is held here so that the validator, icon and edit state below are still
        // brought up to date.
        try {
            SetEnabled(CConversions::to_bool(*enabled));
        } catch (const std::exception&) {
            // A flag that is no boolean text leaves the permission as it was.
        }
    }
    // The validator comes with the data on every update: ranges follow the data.
    m_validator = CValidatorFactory::GetInstance().CreateValidator(controlData);
    // Follows the new value, flags and validator, since the icon is judged by them.
    UpdateStateIcon();
    UpdateEditState();
}

void CFdtStandInControl::UpdateStateIcon() {
    std::wstring refusal;
    // The check is passed as a function that reads the value when it runs. It refers to the local
    // refusal, so it must not be kept beyond this call.
    ShowValueState(
        m_icon, true, [&] { return Accepts(m_validator.get(), Value(), refusal); }, refusal);
}

void CFdtStandInControl::UpdateEditState() {
    // Buttons, captions and images keep the enabled state they have.
    if (m_shape == Shape::Single)
        return;
    EnableValue(!IsReadOnly() && IsEditable());
}
