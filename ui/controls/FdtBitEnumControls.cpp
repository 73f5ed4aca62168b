/*
 * Shows one 32-bit value as a column of check boxes and turns clicks back into changes of that
 * value. The entries must be set before Create, which makes one window for each of them. Data
 * comes in through UpdateFromControlData, which stores the value and ticks the boxes; a click
 * travels from Entry to OnBitChanged, which stores the new value and raises the event. Both ways
 * finish with the state icon. The bit-number form shares all this and differs in how its masks are
 * made and in not reading the refreshing state.
 */
#include "ui/controls/FdtBitEnumControls.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/ButtonControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/BlockEvents.h"
#include "ui/controls/DefaultLabelWidth.h"
#include "ui/controls/ValidatorFactory.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"
#include "ui/text/Conversions.h"

#include <exception>
#include <utility>

// One check box: its bits, and the owner it tells about clicks.
struct CFdtBitEnumeratedControl::Entry final : CControlBox {
    // The owner is null until Create sets it. A click on an entry that is not clickable never
    // reaches the value.
    void OnClicked(bool ticked) override {
        if (owner && clickable)
            owner->OnBitChanged(mask, ticked);
    }

    std::wstring label;
    std::wstring tooltip;
    ULONG mask = 0xFFFFFFFF;
    bool clickable = true;
    CFdtBitEnumeratedControl* owner = nullptr;
};

CFdtBitEnumeratedControl::CFdtBitEnumeratedControl(ULONG controlId, IApplicationView* view,
                                                   IUIController* controller, bool iconTooltips)
    : CFdtControlBase(controlId, view, controller, iconTooltips) {
    // The default label width is read once, at construction, so a later change of it does not
    // affect this control.
    SetGeometry({CDefaultLabelWidth::Get(), 32, 0, 10, 160, 16, 0, 0, 0});
}

CFdtBitEnumeratedControl::~CFdtBitEnumeratedControl() {
    Destroy();
}

void CFdtBitEnumeratedControl::Destroy() {
    if (IsAttached())
        return;
    DestroyIfWindow(m_label);
    DestroyIfWindow(m_icon);
    // Only the box windows are released here; the entries with their labels and masks stay in the
    // list.
    for (const std::unique_ptr<Entry>& entry : m_entries)
        entry->Release();
}

std::unique_ptr<CFdtBitEnumeratedControl::Entry>
CFdtBitEnumeratedControl::MakeEntry(const std::wstring& label, const std::wstring& tooltip, ULONG mask,
                                    bool clickable) {
    auto entry = std::make_unique<Entry>();
    entry->label = label;
    entry->tooltip = tooltip;
    entry->mask = mask;
    entry->clickable = clickable;
    return entry;
}

void CFdtBitEnumeratedControl::SetEntries(std::vector<std::unique_ptr<Entry>> entries) {
    // The whole list is replaced, and the new entries have no windows until Create runs.
    m_entries = std::move(entries);
}

void CFdtBitEnumeratedControl::SetBitEnumerators(const std::vector<CBitEnumerator>& enumerators) {
    std::vector<std::unique_ptr<Entry>> entries;
    for (const CBitEnumerator& enumerator : enumerators)
        entries.push_back(MakeEntry(enumerator.label, enumerator.tooltip, enumerator.mask, true));
    SetEntries(std::move(entries));
}

void CFdtBitEnumControl::SetBits(const std::vector<Bit>& bits) {
    std::vector<std::unique_ptr<Entry>> entries;
    // Bit 3 gets the mask 8, and bit 33 wraps to bit 1 with the mask 2. A number of -1 wraps to
    // bit 31, so its box shows that bit, but clicks on it do not change the value.
    for (const Bit& bit : bits)
        entries.push_back(MakeEntry(bit.label, L"", MaskOf(bit.number), bit.number >= 0));
    SetEntries(std::move(entries));
}

HWND CFdtBitEnumeratedControl::BoxWindow(std::size_t index) const {
    return index < m_entries.size() ? m_entries[index]->Hwnd() : nullptr;
}

void CFdtBitEnumeratedControl::Create() {
    // An existing label window is the sign that Create has already run.
    if (IsAttached() || m_label)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    const int boxX = CreateLabelAndIcon(parent, m_label, m_icon);
    int y = 0;
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        entry->owner = this;
        // The window is given the entry's address. Each entry lives in its own heap object, so
        // that address stays valid even if the vector moves its elements.
        entry->window =
            CControlWindow::Make(L"ZelmarBitCheckBox", kButtonClass, entry.get(), parent,
                                 {boxX, y, boxX + m_controlWidth, y + m_controlHeight},
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | BS_AUTOCHECKBOX);
        // The index is worked out from the element's place in the vector, which works because the
        // loop variable is a reference into m_entries and not a copy.
        if (const HWND box = BoxWindow(static_cast<std::size_t>(&entry - m_entries.data()))) {
            SetWindowText(box, entry->label);
            UseGuiFont(box);
        }
        // With a height of 16 and a spacing of 10 the boxes start at y 0, 26, 52 and so on.
        y += m_controlHeight + kBoxSpacing;
    }
}

std::vector<HWND> CFdtBitEnumeratedControl::Windows() const {
    // Label, icon and the last box are enough to measure the control, because the boxes share one
    // left edge and width and the last is the lowest. Without entries there are just two windows,
    // hence the size checks in the callers.
    std::vector<HWND> windows{m_label, m_icon};
    if (!m_entries.empty())
        windows.push_back(BoxWindow(m_entries.size() - 1));
    return windows;
}

SIZE CFdtBitEnumeratedControl::GetSize() {
    const std::vector<HWND> windows = Windows();
    return ItemSize({windows[0], windows[1], windows.size() > 2 ? windows[2] : nullptr});
}

POINT CFdtBitEnumeratedControl::GetPosition() {
    const std::vector<HWND> windows = Windows();
    return ItemPosition({windows[0], windows[1], windows.size() > 2 ? windows[2] : nullptr});
}

void CFdtBitEnumeratedControl::SetPosition(int x, int y) {
    // The old position is taken once, before anything moves. Asking again after the label has
    // moved would give the new position, and the boxes would no longer shift by the same distance
    // as the label.
    const POINT current = GetPosition();
    MoveItem({m_label, m_icon}, current, x, y);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        MoveItem({BoxWindow(i)}, current, x, y);
}

void CFdtBitEnumeratedControl::EnableBoxes(bool enabled) {
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (const HWND box = BoxWindow(i))
            ::EnableWindow(box, enabled ? TRUE : FALSE);
}

void CFdtBitEnumeratedControl::UpdateEditState() {
    // For a read-only control the boxes keep whatever enabled state they have.
    if (!IsReadOnly())
        EnableBoxes(IsEditable());
}

bool CFdtBitEnumeratedControl::IsValid() {
    // As the unsigned number it is: bit 31 set is no negative value.
    return Accepts(m_validator.get(), std::to_wstring(m_value), m_validationMessage);
}

void CFdtBitEnumeratedControl::SetChecks() {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // Every bit of the mask must be set. With the value 5 a mask of 4 is ticked, but a mask of
        // 6 is not, since only one of its two bits is there.
        const ULONG mask = m_entries[i]->mask;
        ::SendMessage(BoxWindow(i), BM_SETCHECK, (m_value & mask) == mask ? BST_CHECKED : 0, 0);
    }
}

void CFdtBitEnumeratedControl::UpdateFromControlData(const XmlNode& controlData) {
    // While this guard is held, OnBitChanged sends no event, so an update from data is not
    // reported as an edit by the user.
    CBlockEvents block(m_eventsBlocked);
    ApplyControlData(controlData);
}

void CFdtBitEnumeratedControl::ApplyControlData(const XmlNode& controlData) {
    // The validator is replaced before the value is read, so the check behind the state icon at
    // the end applies the new rules to the new value.
    m_validator = CValidatorFactory::GetInstance().CreateValidator(controlData);
    ReadTooltip(controlData, m_label);
    ReadLabel(controlData, m_label);
    if (ReadsRefreshing())
        ReadRefreshing(controlData);
    ReadAvailable(controlData);
    // An unavailable parameter shows 0 with no ticks, and its value attribute is ignored. An
    // available one without a value attribute keeps its previous value and ticks.
    if (!IsAvailable()) {
        m_value = 0;
        SetChecks();
    } else if (const auto value = controlData.GetAttribute(L"value")) {
        // A conversion error leaves from here with the old value and ticks in place, although the
        // label, tooltip and validator are already the new ones.
        m_value = CConversions::to_ulong(value->c_str(), 10);
        SetChecks();
    }
    if (const auto inconsistent = controlData.GetAttribute(L"inconsistentFlag"))
        SetSemanticError(*inconsistent);
    else
        ClearSemanticError();
    ReadEnabled(controlData);
    UpdateEditState();
    ReadModified(controlData);
    // Comes last because the icon reflects the value, error and modified state read above.
    UpdateStateIcon();
}

void CFdtBitEnumeratedControl::UpdateStateIcon() {
    ShowValueState(
        m_icon, ReadsRefreshing(), [this] { return IsValid(); }, m_validationMessage);
}

void CFdtBitEnumeratedControl::OnBitChanged(ULONG mask, bool ticked) {
    // Ticking mask 2 on the value 5 gives 7; unticking mask 4 on 7 gives 3.
    const ULONG value = ticked ? (m_value | mask) : (m_value & ~mask);
    if (value != m_value) {
        // Stored before the event is built, because IsValid checks m_value and must judge the new
        // number.
        m_value = value;
        if (Controller() && !m_eventsBlocked) {
            CBitEnumSetEventImpl event(GetViewId(), static_cast<LONG>(GetControlId()), GetTag(), value,
                                       IsValid());
            // On a false answer the method leaves at once and touches no member any more; code
            // that uses this object after the event belongs below this check.
            if (!SendEvent(event))
                return;
        }
    }
    UpdateStateIcon();
}
