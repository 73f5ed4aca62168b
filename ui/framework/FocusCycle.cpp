#include "ui/framework/FocusCycle.h"

namespace {
bool IsSlot(int slot) {
    return slot >= 0 && slot < CFocusCycle::kSlots;
}
} // namespace

bool CFocusCycle::RegisterWindow(int slot, HWND window) {
    if (!IsSlot(slot))
        return false;
    m_windows[static_cast<std::size_t>(slot)] = window;
    return true;
}

void CFocusCycle::UnregisterWindow(int slot) {
    if (IsSlot(slot))
        m_windows[static_cast<std::size_t>(slot)] = nullptr;
}

HWND CFocusCycle::GetWindow(int slot) const {
    return IsSlot(slot) ? m_windows[static_cast<std::size_t>(slot)] : nullptr;
}
