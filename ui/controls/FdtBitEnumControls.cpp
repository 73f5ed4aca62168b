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
#include "ui/framework/SharedIcons.h"
#include "ui/framework/UIEvents.h"
#include "ui/text/Conversions.h"

#include <exception>
#include <utility>

namespace {


} // namespace

// One check box: its bits, and the owner it tells about clicks.
struct CFdtBitEnumeratedControl::Entry final : IControlMessages {
    ~Entry() override {
        if (CControlWindow* box = std::exchange(window, nullptr))
            box->Release();
    }
    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) override {
        if (message == OCM_COMMAND && HIWORD(wParam) == BN_CLICKED && owner && clickable && window)
            owner->OnBitChanged(mask, ::SendMessage(window->Hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED);
        return false; // the owner may be gone now: nothing after it
    }
    void OnControlWindowGone() override { window = nullptr; }

    std::wstring label;
    std::wstring tooltip;
    ULONG mask = 0xFFFFFFFF;
    bool clickable = true;
    CFdtBitEnumeratedControl* owner = nullptr;
    CControlWindow* window = nullptr; // belongs to its window
};

CFdtBitEnumeratedControl::CFdtBitEnumeratedControl(ULONG controlId, IApplicationView* view,
                                                   IUIController* controller, bool iconTooltips)
    : CFdtControlBase(controlId, view, controller, iconTooltips) {
    SetGeometry({CDefaultLabelWidth::Get(), 32, 0, 10, 160, 16, 0, 0, 0});
}

CFdtBitEnumeratedControl::~CFdtBitEnumeratedControl() {
    Destroy();
}

void CFdtBitEnumeratedControl::Destroy() {
    if (IsAttached())
        return;
    for (HWND* window : {&m_label, &m_icon}) {
        if (::IsWindow(*window))
            ::DestroyWindow(*window);
        *window = nullptr;
    }
    for (const std::unique_ptr<Entry>& entry : m_entries)
        if (CControlWindow* box = std::exchange(entry->window, nullptr))
            box->Release();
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
    for (const Bit& bit : bits)
        entries.push_back(MakeEntry(bit.label, L"", MaskOf(bit.number), bit.number >= 0));
    SetEntries(std::move(entries));
}

HWND CFdtBitEnumeratedControl::BoxWindow(std::size_t index) const {
    return index < m_entries.size() && m_entries[index]->window ? m_entries[index]->window->Hwnd() : nullptr;
}

void CFdtBitEnumeratedControl::Create() {
    if (IsAttached() || m_label)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    const int boxX = CreateLabelAndIcon(parent, m_label, m_icon);
    int y = 0;
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        entry->owner = this;
        entry->window = CControlWindow::Make(
            L"ZelmarBitCheckBox", kButtonClass, entry.get(), parent, {boxX, y, boxX + m_controlWidth, y + m_controlHeight},
            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | BS_AUTOCHECKBOX);
        if (const HWND box = BoxWindow(static_cast<std::size_t>(&entry - m_entries.data()))) {
            SetWindowText(box, entry->label);
            Window(box).SetFont(reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        }
        y += m_controlHeight + kBoxSpacing;
    }
}

std::vector<HWND> CFdtBitEnumeratedControl::Windows() const {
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
    if (!IsReadOnly())
        EnableBoxes(IsEditable());
}

bool CFdtBitEnumeratedControl::IsValid() {
    if (!m_validator)
        return true;
    // As the unsigned number it is: bit 31 set is no negative value.
    if (m_validator->Validate(std::to_wstring(m_value))) {
        m_validationMessage.clear();
        return true;
    }
    m_validationMessage = m_validator->GetErrorMessage();
    return false;
}

void CFdtBitEnumeratedControl::SetChecks() {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const ULONG mask = m_entries[i]->mask;
        ::SendMessage(BoxWindow(i), BM_SETCHECK, (m_value & mask) == mask ? BST_CHECKED : 0, 0);
    }
}

void CFdtBitEnumeratedControl::UpdateFromControlData(const XmlNode& controlData) {
    CBlockEvents block(m_eventsBlocked);
    ApplyControlData(controlData);
}

void CFdtBitEnumeratedControl::ApplyControlData(const XmlNode& controlData) {
    m_validator = CValidatorFactory::GetInstance().CreateValidator(controlData);
    ReadTooltip(controlData, m_label);
    ReadLabel(controlData, m_label);
    if (ReadsRefreshing())
        ReadRefreshing(controlData);
    SetAvailable(controlData.GetAttribute(L"available") != L"0");
    if (!IsAvailable()) {
        m_value = 0;
        SetChecks();
    } else if (const auto value = controlData.GetAttribute(L"value")) {
        m_value = CConversions::to_ulong(value->c_str(), 10);
        SetChecks();
    }
    if (const auto inconsistent = controlData.GetAttribute(L"inconsistentFlag"))
        SetSemanticError(*inconsistent);
    else
        ClearSemanticError();
    const auto enabled = controlData.GetAttribute(L"enabled");
    SetEnabled(!enabled || CConversions::to_bool(*enabled));
    UpdateEditState();
    SetModified(controlData.GetAttribute(L"modified") == L"1");
    UpdateStateIcon();
}

void CFdtBitEnumeratedControl::UpdateStateIcon() {
    EControlState state = eNormal;
    std::wstring message;
    if (!IsAvailable()) {
        state = eNotAvailable;
    } else if (ReadsRefreshing() && IsRefreshing()) {
        state = eRefreshing;
    } else if (!IsValid()) {
        state = eInvalid;
        message = m_validationMessage;
    } else if (HasSemanticError()) {
        state = eInvalid;
        message = GetSemanticError();
    } else if (IsModified()) {
        state = eModified;
    }
    ShowState(m_icon, state, message);
}

void CFdtBitEnumeratedControl::OnBitChanged(ULONG mask, bool ticked) {
    const ULONG value = ticked ? (m_value | mask) : (m_value & ~mask);
    if (value != m_value) {
        m_value = value;
        if (Controller() && !m_eventsBlocked) {
            CBitEnumSetEventImpl event(GetViewId(), static_cast<LONG>(GetControlId()), GetTag(), value, IsValid());
            const std::weak_ptr<int> life = m_life;
            Controller()->HandleEvent(&event);
            if (life.expired())
                return;
            if (event.HasError())
                SetSemanticError(event.GetErrorMessage());
        }
    }
    UpdateStateIcon();
}
