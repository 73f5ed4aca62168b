/*
 * Lays out a label, state icon, drop-down list and unit as one row and keeps the list's items in
 * the order of a choice collection, so that a list index is also a collection index. The windows
 * are made in Create from sizes that must be set before it. Later ControlData refills the list if
 * the choices differ, selects the value, stores the state flags and derives the icon from them at
 * the end. A pick travels the other way, from the window's notification to the controller, whose
 * handler may destroy the control.
 */
#include "ui/controls/FdtComboBoxControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/ComboBoxControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/BlockEvents.h"
#include "ui/controls/DefaultLabelWidth.h"
#include "ui/controls/FdtControlFactory.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"

#include <utility>

CFdtComboBoxControl::CFdtComboBoxControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                                         bool iconTooltips)
    : CFdtControlBase(controlId, view, controller, iconTooltips) {
    // With a label width of 100, the icon takes x 100 to 116, the list 126 to 276 and the unit 286
    // to 336.
    SetGeometry({CDefaultLabelWidth::Get(), 32, 0, 10, 150, 24, 10, 50, 24});
}

CFdtComboBoxControl::~CFdtComboBoxControl() {
    // The base destructor destroys no windows, so the row has to be taken down here.
    Destroy();
}

void CFdtComboBoxControl::Create() {
    // A second call is ignored while the list exists.
    if (IsAttached() || m_list)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    const int listX = CreateLabelAndIcon(parent, m_label, m_icon);
    m_list = CControlWindow::Make(L"ZelmarFdtComboBox", kComboBoxClass, this, parent,
                                  {listX, 0, listX + m_controlWidth, m_controlHeight},
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | WS_VSCROLL |
                                      CBS_DROPDOWNLIST,
                                  WS_EX_CLIENTEDGE);
    if (m_list)
        UseGuiFont(m_list->Hwnd());
    const int unitX = listX + m_controlWidth + m_valueUnitGap;
    m_unit = MakeStatic(parent, WS_CLIPCHILDREN, {unitX, 0, unitX + m_unitWidth, m_unitHeight});
    ::SendMessage(ListWindow(), WM_CLEAR, 0, 0);
}

void CFdtComboBoxControl::Destroy() {
    // The windows of an attached control are left alone and the handles keep their values.
    if (IsAttached())
        return;
    DestroyIfWindow(m_label);
    DestroyIfWindow(m_icon);
    DestroyIfWindow(m_unit);
    // The member is emptied before the release, so ListWindow() already gives null to whatever
    // runs during it.
    if (CControlWindow* list = std::exchange(m_list, nullptr))
        list->Release();
}

void CFdtComboBoxControl::SetPosition(int x, int y) {
    MoveItem({m_label, m_icon, ListWindow(), m_unit}, GetPosition(), x, y);
}

void CFdtComboBoxControl::SetChoices(const CChoiceCollection& choices) {
    m_choices.Copy(choices);
    FillList();
}

void CFdtComboBoxControl::FillList() {
    // The list style has no CBS_SORT, so each caption is appended at the end and item i stays
    // choice i; SelectByTag and GetAt depend on that. The reset also drops the selection, which
    // the caller has to restore.
    const HWND list = ListWindow();
    ::SendMessage(list, CB_RESETCONTENT, 0, 0);
    for (LONG i = 0; i < m_choices.GetCount(); ++i) {
        const std::wstring caption = m_choices.GetAt(i).GetCaption();
        ::SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption.c_str()));
    }
}

void CFdtComboBoxControl::ShowControl(bool show) {
    ShowWindows({ListWindow(), m_label, m_unit, m_icon}, show);
}

void CFdtComboBoxControl::EnableValue(bool enabled) {
    if (const HWND list = ListWindow())
        ::EnableWindow(list, enabled ? TRUE : FALSE);
}

void CFdtComboBoxControl::UpdateEditState() {
    // A read-only control keeps the enabled state its window was given when it was built.
    if (!IsReadOnly())
        EnableValue(IsEditable());
}

void CFdtComboBoxControl::UpdateFromControlData(const XmlNode& controlData) {
    CBlockEvents block(m_eventsBlocked);
    ApplyControlData(controlData);
}

void CFdtComboBoxControl::ApplyControlData(const XmlNode& controlData) {
    const HWND list = ListWindow();
    // Without a ChoiceCollection element the present choices stay. New ones must be in place
    // before the value is looked up, because the index comes from m_choices.
    if (const XmlNode collection = controlData.SelectSingleNode(L".//ChoiceCollection")) {
        const CChoiceCollection choices = CFdtControlFactory::GetChoices(controlData);
        if (!(choices == m_choices))
            SetChoices(choices);
    }
    SetAvailable(controlData.GetAttribute(L"available") != L"0");
    if (!IsAvailable())
        ::SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    if (const auto value = controlData.GetAttribute(L"value"))
        ::SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(m_choices.SelectByTag(*value)), 0);
    else
        ::SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ReadSemanticError(controlData);
    ReadTooltip(controlData, list);
    ReadUnit(controlData, m_unit);
    ReadLabel(controlData, m_label);
    ReadRefreshing(controlData);
    ReadEnabled(controlData);
    // Needs the flag that ReadEnabled has just stored, since IsEditable() tests it.
    UpdateEditState();
    ShowControl(ReadVisible(controlData));
    ReadModified(controlData);
    // Comes last because the icon depends on the available, refreshing, error and modified flags
    // read above.
    UpdateStateIcon();
}

void CFdtComboBoxControl::UpdateStateIcon() {
    ShowValueState(m_icon, true);
}

void CFdtComboBoxControl::OnSelChange() {
    if (m_eventsBlocked)
        return;
    if (Controller()) {
        const auto index = static_cast<LONG>(::SendMessage(ListWindow(), CB_GETCURSEL, 0, 0));
        CComboBoxSetEventImpl event(GetViewId(), static_cast<LONG>(GetControlId()), GetTag(),
                                    m_choices.GetAt(index), index);
        // False means that this object is gone, so even the icon update is skipped.
        if (!SendEvent(event))
            return;
    }
    UpdateStateIcon();
}

void CFdtComboBoxControl::OnDropDown() {
    const HWND list = ListWindow();
    // The index -1 asks for the height of the closed selection field, not of a list item.
    const auto field = static_cast<int>(::SendMessage(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    // The height set on a drop-down list covers its opened part: a field of 18 gives 7 * 18 = 126
    // pixels. The width is passed back unchanged.
    const RECT rect = Window(list).WindowRect();
    ::SetWindowPos(list, nullptr, 0, 0, rect.right - rect.left, kDropDownItems * field,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CFdtComboBoxControl::OnControlMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message != OCM_COMMAND)
        return false;
    if (HIWORD(wParam) == CBN_SELCHANGE)
        OnSelChange(); // may destroy the control: nothing after it
    else if (HIWORD(wParam) == CBN_DROPDOWN)
        OnDropDown();
    return false;
}
