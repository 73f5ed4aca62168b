/*
 * Carries text both ways between the model and a one-line edit. Data comes in through
 * ApplyControlData; typed text goes out through Commit and RaiseSetEvent. The edit's modify flag
 * tells the two apart: it is set by typing and cleared when data is shown or a commit is sent.
 * Where the two overlap, m_committing, m_valueDuringCommit and m_keepsRefusedText decide which
 * text stays.
 */
#include "ui/controls/FdtTextControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/BlockEvents.h"
#include "ui/controls/DefaultLabelWidth.h"
#include "ui/controls/KeptSelection.h"
#include "ui/controls/ValidatorFactory.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"
#include "ui/text/Conversions.h"

#include <exception>

namespace {

constexpr wchar_t kEnter = 13;

// The standard edit commands the edit window carries out, and the message each becomes.
struct EditCommand {
    WORD id;
    UINT message;
};
// EM_SETSEL only marks the command that ends with the selection; OnControlMessage sends that
// message itself, with its own arguments.
constexpr EditCommand kEditCommands[] = {
    {0xE120, WM_CLEAR}, {0xE121, WM_CLEAR},  {0xE122, WM_COPY}, {0xE123, WM_CUT},
    {0xE125, WM_PASTE}, {0xE12A, EM_SETSEL}, {0xE12B, WM_UNDO},
};

} // namespace

CFdtTextControl::CFdtTextControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                                 bool iconTooltips)
    : CFdtControlBase(controlId, view, controller, iconTooltips) {
    SetGeometry({CDefaultLabelWidth::Get(), 32, 0, 10, 150, 24, 10, 70, 24});
}

CFdtTextControl::~CFdtTextControl() {
    Destroy();
}

// Null before Create and once the window is gone. Messages sent to a null handle simply fail,
// which is why callers send without checking.
HWND CFdtTextControl::EditWindow() const {
    return m_edit ? m_edit->Hwnd() : nullptr;
}

DWORD CFdtTextControl::EditStyle() const {
    return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | ES_AUTOHSCROLL;
}

void CFdtTextControl::Create() {
    if (IsAttached() || m_edit)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    const int editX = CreateLabelAndIcon(parent, m_label, m_icon);
    m_edit = CControlWindow::Make(L"ZelmarFdtEdit", kEditClass, this, parent,
                                  {editX, 0, editX + m_controlWidth, m_controlHeight}, EditStyle(),
                                  WS_EX_CLIENTEDGE);
    if (m_edit) {
        UseGuiFont(m_edit->Hwnd());
        // A limit may be set before the window exists, so it is applied here; -1 means none was
        // set.
        if (m_stringLimit >= 0)
            ::SendMessage(m_edit->Hwnd(), EM_LIMITTEXT, static_cast<WPARAM>(m_stringLimit), 0);
    }
    const int unitX = editX + m_controlWidth + m_valueUnitGap;
    m_unit = MakeStatic(parent, WS_CLIPCHILDREN, {unitX, 0, unitX + m_unitWidth, m_unitHeight});
}

void CFdtTextControl::Destroy() {
    if (IsAttached())
        return;
    DestroyIfWindow(m_label);
    DestroyIfWindow(m_unit);
    DestroyIfWindow(m_icon);
    // m_edit is emptied before the release, so that code running during it finds no edit window.
    if (CControlWindow* edit = std::exchange(m_edit, nullptr))
        edit->Release();
}

void CFdtTextControl::SetLabel(const std::wstring& text) {
    SetWindowText(m_label, text);
}

void CFdtTextControl::SetUnit(const std::wstring& unit) {
    SetWindowText(m_unit, unit);
}

void CFdtTextControl::SetPosition(int x, int y) {
    MoveItem({m_label, m_icon, EditWindow(), m_unit}, GetPosition(), x, y);
}

// Read-only rather than disabled, so the user can still select and copy the text.
void CFdtTextControl::EnableValue(bool enabled) {
    ::SendMessage(EditWindow(), EM_SETREADONLY, enabled ? FALSE : TRUE, 0);
}

void CFdtTextControl::SetStringLength(LONG length) {
    if (length < 0)
        return;
    m_stringLimit = length;
    ::SendMessage(EditWindow(), EM_LIMITTEXT, static_cast<WPARAM>(length), 0);
    // EM_LIMITTEXT restricts only what is typed later; text already in the edit has to be cut
    // separately.
    TruncateToLimit();
}

void CFdtTextControl::TruncateToLimit() {
    const HWND edit = EditWindow();
    const std::wstring text = GetWindowText(edit);
    // With a limit of 4, "ABCDE" becomes "ABCD", while "ABCD" is left untouched.
    if (m_stringLimit < 0 || text.size() <= static_cast<std::size_t>(m_stringLimit))
        return;
    // What the user was typing stays theirs to commit, cut to the limit; in a
    // focused field the caret stays where the user put it.
    const LRESULT typing = ::SendMessage(edit, EM_GETMODIFY, 0, 0);
    const bool focused = ::GetFocus() == edit;
    CKeptSelection::ShowText(edit, text.substr(0, static_cast<std::size_t>(m_stringLimit)));
    ::SendMessage(edit, EM_SETMODIFY, static_cast<WPARAM>(typing), 0);
    if (focused)
        return;
    ::SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(m_stringLimit), m_stringLimit);
    ::SendMessage(edit, EM_SCROLLCARET, 0, 0);
}

void CFdtTextControl::ShowControl(bool show) {
    ShowWindows({EditWindow(), m_label, m_unit, m_icon}, show);
}

void CFdtTextControl::UpdateFromControlData(const XmlNode& controlData) {
    // While events are blocked, text written by the update neither refreshes the icon through
    // EN_CHANGE nor can be sent back as a commit.
    CBlockEvents block(m_eventsBlocked);
    try {
        ApplyControlData(controlData);
    } catch (const std::exception&) {
        // A flag or number that is no such text ends the update; what came before stays.
    }
}

void CFdtTextControl::ApplyControlData(const XmlNode& controlData) {
    m_validator = CValidatorFactory::GetInstance().CreateValidator(controlData);
    ReadAvailable(controlData);
    const HWND edit = EditWindow();
    // The model refused what was committed after all (the device did not take
    // it): the data brings that text back, which then stays with the reason
    // until data marked "0" brings what the device holds.
    const auto refusedMark = controlData.GetAttribute(L"refused");
    const bool refused = refusedMark == L"1";
    // Either mark first lifts the hold, so the value and error in this same data get through; "1"
    // sets it again below. After refused="1" with value "12", an unmarked "15" is therefore passed
    // over.
    if (refusedMark)
        m_keepsRefusedText = false;
    if (const auto value = controlData.GetAttribute(L"value"); value && m_committing) {
        // RaiseSetEvent decides about this value once the model has answered.
        m_valueDuringCommit = value;
    } else if (value && !m_keepsRefusedText) {
        const bool typing = ::SendMessage(edit, EM_GETMODIFY, 0, 0) == 1;
        // If the model's "12" was shown and the user has typed "13", another "12" leaves the
        // typing alone, but a "14" replaces it.
        if (!typing || m_shownValue != *value)
            ShowValue(edit, *value);
    }
    if (!m_keepsRefusedText)
        ReadSemanticError(controlData);
    // Set only after value and error were read, otherwise the refused data would block itself.
    m_keepsRefusedText = m_keepsRefusedText || refused;
    ReadUnit(controlData, m_unit);
    ReadLabel(controlData, m_label);
    ReadTooltip(controlData, edit);
    ReadRefreshing(controlData);
    ReadEnabled(controlData);
    UpdateEditState();
    ReadModified(controlData);
    // Comes after the value, so that a new limit also cuts the text just shown.
    if (const auto length = controlData.GetAttribute(L"stringLength"))
        SetStringLength(CConversions::to_long(length->c_str(), 10));
    ShowControl(ReadVisible(controlData));
    // Last, because the icon judges the final text and the EN_CHANGE updates were blocked until
    // now.
    UpdateStateIcon();
}

// The modify flag is cleared even if the edit already held this text, so a typed text equal to the
// model's value stops counting as typing.
void CFdtTextControl::ShowValue(HWND edit, const std::wstring& value) {
    CKeptSelection::ShowText(edit, value);
    ::SendMessage(edit, EM_SETMODIFY, FALSE, 0);
    m_shownValue = value;
}

void CFdtTextControl::UpdateEditState() {
    if (!IsReadOnly())
        EnableValue(IsEditable());
}

bool CFdtTextControl::IsValid() {
    const std::wstring text = Text();
    // CheckText runs only on a text the validator accepts, so the message comes from the first
    // check that fails.
    return Accepts(m_validator.get(), text, m_validationMessage) && CheckText(text, m_validationMessage);
}

void CFdtTextControl::UpdateStateIcon() {
    ShowValueState(
        m_icon, true, [this] { return IsValid(); }, m_validationMessage);
}

// Does nothing unless the user has changed the text since it was last shown or sent. An invalid
// text is sent too, with its verdict in the event.
void CFdtTextControl::RaiseSetEvent() {
    const HWND edit = EditWindow();
    if (!Controller() || m_eventsBlocked || ::SendMessage(edit, EM_GETMODIFY, 0, 0) != 1)
        return;
    // Text is read and the flag cleared before sending, so Enter followed by the loss of focus
    // commits once.
    const std::wstring text = Text();
    ::SendMessage(edit, EM_SETMODIFY, FALSE, 0);
    const bool valid = IsValid();
    CTextDataSetEventImpl event(GetViewId(), static_cast<LONG>(GetControlId()), GetTag(), text, valid);
    // The model may refresh the view while it handles the event, before its
    // answer is known: a value that comes meanwhile waits for the answer.
    m_committing = true;
    m_valueDuringCommit.reset();
    // When SendEvent returns false, no member is touched again.
    if (!SendEvent(event))
        return;
    m_committing = false;
    m_keepsRefusedText = !valid || event.HasError();
    // A taken text is what the field shows of the model until a refresh brings another.
    if (!m_keepsRefusedText)
        m_shownValue = text;
    // The waiting value is taken out in either case: if the commit was accepted it replaces the
    // typed text, for example "5.0" for "5"; if it was refused it is dropped.
    if (const auto value = std::exchange(m_valueDuringCommit, std::nullopt); value && !m_keepsRefusedText) {
        CBlockEvents block(m_eventsBlocked);
        ShowValue(edit, *value);
    }
    if (event.HasError())
        UpdateStateIcon();
}

void CFdtTextControl::Commit() {
    // Handling the event may destroy this control, so the token is taken beforehand and checked
    // before the icon is touched.
    const std::weak_ptr<const int> life = LifeToken();
    RaiseSetEvent();
    if (!life.expired())
        UpdateStateIcon();
}

// Returning true ends the message here with the given result; false lets the edit go on with it.
bool CFdtTextControl::OnControlMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (message) {
    case WM_CHAR:
        if (OnChar(static_cast<wchar_t>(wParam)))
            return false;
        result = 0;
        return true;
    case WM_KEYUP:
        if (wParam == kEnter)
            Commit();
        return false;
    case WM_KILLFOCUS:
        Commit();
        // The edit still needs this message for its own loss of focus.
        return false;
    case OCM_COMMAND:
        if (HIWORD(wParam) != EN_CHANGE)
            return false;
        if (!m_eventsBlocked)
            UpdateStateIcon();
        result = 0;
        return true;
    case WM_COMMAND:
        for (const EditCommand& command : kEditCommands) {
            if (command.id != LOWORD(wParam))
                continue;
            const HWND edit = EditWindow();
            // 0xE121 selects the whole text first, so the following WM_CLEAR empties the field;
            // 0xE120 clears only the current selection.
            if (command.id == 0xE121 || command.id == 0xE12A)
                ::SendMessage(edit, EM_SETSEL, 0, -1);
            if (command.message != EM_SETSEL)
                ::SendMessage(edit, command.message, 0, 0);
            result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

DWORD CFdtPackedAsciiControl::EditStyle() const {
    // The edit itself converts what is typed, so "ab1" appears as "AB1".
    return CFdtTextControl::EditStyle() | ES_UPPERCASE;
}
