/*
 * Shows a list of choices as a column of radio buttons. The selection lives in m_choices, and
 * UpdateChecks brings the buttons in line with it by comparing tags. It changes in two ways:
 * control data selects by tag with events blocked, and a click runs from the button to
 * OnOptionSelected, which reports it to the controller. SetChoices has to come before Create,
 * which makes its buttons from the list it finds.
 */
#include "ui/controls/FdtOptionControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/ButtonControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/BlockEvents.h"
#include "ui/controls/DefaultLabelWidth.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"

#include <utility>

// One radio button: the tag of its choice and the owner it tells about clicks.
struct CFdtOptionControl::Button final : CControlBox {
    void OnClicked(bool ticked) override {
        // A button that reports itself unticked is ignored, so a change of choice is handled once,
        // for the new button.
        if (owner && ticked)
            owner->OnOptionSelected(tag);
    }

    std::wstring tag;
    CFdtOptionControl* owner = nullptr;
};

CFdtOptionControl::CFdtOptionControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                                     bool iconTooltips)
    : CFdtControlBase(controlId, view, controller, iconTooltips) {
    SetGeometry({CDefaultLabelWidth::Get(), 32, 0, 10, 160, 16, 0, 0, 0});
}

CFdtOptionControl::~CFdtOptionControl() {
    Destroy();
}

void CFdtOptionControl::SelectFirst() {
    if (m_choices.GetCount() > 0)
        m_choices.SelectByTag(m_choices.GetAt(0).GetTag());
}

void CFdtOptionControl::SetChoices(const CChoiceCollection& choices) {
    m_choices.Copy(choices);
    // A list that comes without a selection gets its first choice selected; an empty list stays
    // without one.
    if (m_choices.GetSelectedIndex() < 0)
        SelectFirst();
}

// An index past the end gives null, as there may be fewer buttons than the caller expects, or none
// before Create.
HWND CFdtOptionControl::ButtonWindow(std::size_t index) const {
    return index < m_buttons.size() ? m_buttons[index]->Hwnd() : nullptr;
}

void CFdtOptionControl::Create() {
    if (IsAttached() || m_label)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    // The returned x is the left edge of the button column, to the right of label and icon.
    const int x = CreateLabelAndIcon(parent, m_label, m_icon);
    int y = 0;
    for (LONG i = 0; i < m_choices.GetCount(); ++i) {
        auto button = std::make_unique<Button>();
        button->tag = m_choices.GetAt(i).GetTag();
        button->owner = this;
        // WS_GROUP on the first button alone joins the following ones into one group, in which
        // Windows unticks the others and the arrow keys move.
        const DWORD first = i == 0 ? WS_GROUP | WS_TABSTOP : 0;
        button->window =
            CControlWindow::Make(L"ZelmarOptionButton", kButtonClass, button.get(), parent,
                                 {x, y, x + m_controlWidth, y + m_controlHeight},
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | BS_AUTORADIOBUTTON | first);
        if (button->window) {
            SetWindowText(button->window->Hwnd(), m_choices.GetAt(i).GetCaption());
            UseGuiFont(button->window->Hwnd());
        }
        // Kept even if its window could not be made, so that button and choice keep the same
        // index.
        m_buttons.push_back(std::move(button));
        // With a control height of 16 the buttons start at 0, 26 and 52.
        y += m_controlHeight + kButtonSpacing;
    }
    UpdateChecks();
}

void CFdtOptionControl::Destroy() {
    if (IsAttached())
        return;
    DestroyIfWindow(m_label);
    DestroyIfWindow(m_icon);
    m_buttons.clear();
}

SIZE CFdtOptionControl::GetSize() {
    // The last button is the lowest of the column and stands for all of them.
    return ItemSize({m_label, m_icon, m_buttons.empty() ? nullptr : ButtonWindow(m_buttons.size() - 1)});
}

POINT CFdtOptionControl::GetPosition() {
    return ItemPosition({m_label, m_icon, m_buttons.empty() ? nullptr : ButtonWindow(m_buttons.size() - 1)});
}

void CFdtOptionControl::SetPosition(int x, int y) {
    // Read once before anything moves, since moving the label would change what GetPosition
    // returns and shift the buttons wrongly.
    const POINT current = GetPosition();
    MoveItem({m_label, m_icon}, current, x, y);
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        MoveItem({ButtonWindow(i)}, current, x, y);
}

void CFdtOptionControl::UpdateChecks() {
    const std::wstring selected =
        m_choices.GetSelectedIndex() < 0 ? std::wstring() : m_choices.GetSelected().GetTag();
    // Needed beside the tag: without a selection the compared tag is empty, and a button with an
    // empty tag would be ticked.
    const bool any = m_choices.GetSelectedIndex() >= 0;
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        ::SendMessage(ButtonWindow(i), BM_SETCHECK, any && m_buttons[i]->tag == selected ? BST_CHECKED : 0,
                      0);
}

void CFdtOptionControl::EnableButtons(bool enabled) {
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (const HWND button = ButtonWindow(i))
            ::EnableWindow(button, enabled ? TRUE : FALSE);
}

void CFdtOptionControl::UpdateEditState() {
    if (!IsReadOnly())
        EnableButtons(IsEditable());
}

void CFdtOptionControl::UpdateFromControlData(const XmlNode& controlData) {
    // Applying data is no user action, so OnOptionSelected must send no event meanwhile. The
    // guard's scope also covers the error that a bad "enabled" text raises.
    CBlockEvents block(m_eventsBlocked);
    ApplyControlData(controlData);
}

void CFdtOptionControl::ApplyControlData(const XmlNode& controlData) {
    ReadTooltip(controlData, m_label);
    ReadLabel(controlData, m_label);
    ReadAvailable(controlData);
    ReadSemanticError(controlData);
    ReadModified(controlData);
    ReadRefreshing(controlData);
    if (const auto value = controlData.GetAttribute(L"value"))
        m_choices.SelectByTag(*value);
    else
        SelectFirst();
    // Comes before ReadEnabled, which can raise an error and skip the steps after it; the buttons
    // then show the new value already.
    UpdateChecks();
    ReadEnabled(controlData);
    UpdateEditState();
    UpdateStateIcon();
}

void CFdtOptionControl::UpdateStateIcon() {
    // An option group has no refreshing state.
    ShowValueState(m_icon, false);
}

void CFdtOptionControl::OnOptionSelected(const std::wstring& tag) {
    // A click on the choice already selected raises no event.
    if (m_choices.GetSelectedIndex() >= 0 && m_choices.GetSelected().GetTag() == tag)
        return;
    // Selected before the event is built, because the event carries the selected choice.
    m_choices.SelectByTag(tag);
    if (Controller() && !m_eventsBlocked) {
        COptionSetEventImpl event(GetViewId(), static_cast<LONG>(GetControlId()), GetTag(),
                                  m_choices.GetSelected());
        if (!SendEvent(event))
            return;
    }
    UpdateStateIcon();
}
