#include "ui/framework/FocusCycle.h"

#include "platform/threading/Thread.h"
#include "platform/windowing/Dialog.h"
#include "platform/windowing/MessageHooks.h"
#include "platform/windowing/WindowApi.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace {

using Slots = std::array<HWND, CFocusCycle::kSlots>;

struct FocusTable {
    std::map<const CFocusCycle*, Slots> registrars; // ordered by registrar address
    HHOOK hook = nullptr;
};

FocusTable& Table() {
    thread_local FocusTable table;
    return table;
}

bool IsLive(HWND window) {
    return window && IsWindow(window);
}

bool ValidSlot(int slot) {
    return slot >= 0 && slot < CFocusCycle::kSlots;
}

// An area the focus may enter: shown and enabled, with a tab stop inside, or
// a control of its own (the tree). A hidden tree or a dialog without tab
// stops would take keys the user cannot see go anywhere.
bool CanTakeFocus(HWND area) {
    if (!IsLive(area) || !IsWindowVisible(area) || !IsWindowEnabled(area))
        return false;
    return GetNextDlgTabItem(area, nullptr, FALSE) != nullptr || !::GetWindow(area, GW_CHILD);
}

// The next (or previous) slot after `slot` whose window can take the focus,
// counting cyclically; -1 when there is none.
int NeighbourSlot(const Slots& slots, int slot, bool previous) {
    for (int step = 1; step < CFocusCycle::kSlots; ++step) {
        const int candidate = (slot + (previous ? -step : step) + CFocusCycle::kSlots) % CFocusCycle::kSlots;
        if (CanTakeFocus(slots[static_cast<std::size_t>(candidate)]))
            return candidate;
    }
    return -1;
}

// An area without tab stops of its own (the tree) is its own first and last stop.
HWND FirstTabStop(HWND area) {
    const HWND first = GetNextDlgTabItem(area, nullptr, FALSE);
    return first ? first : area;
}

HWND LastTabStop(HWND area) {
    const HWND first = GetNextDlgTabItem(area, nullptr, FALSE);
    if (!first)
        return area;
    const HWND last = GetNextDlgTabItem(area, first, TRUE);
    return last ? last : first;
}

void Clear(MSG& msg) {
    msg.hwnd = nullptr;
    msg.message = 0;
    msg.wParam = 0;
    msg.lParam = 0;
}

void MoveFocus(HWND area, HWND stop) {
    SetFocus(area);
    if (stop != area && IsLive(stop))
        SetFocus(stop);
}

// Tab handling for a message inside a slot window; true when the focus moved.
bool CycleFocus(const Slots& slots, int slot, MSG& msg) {
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    if (control)
        return false;
    const HWND area = slots[static_cast<std::size_t>(slot)];
    const HWND edge = shift ? FirstTabStop(area) : LastTabStop(area);
    if (msg.hwnd != edge)
        return false;
    const int neighbour = NeighbourSlot(slots, slot, shift);
    if (neighbour < 0)
        return false;
    const HWND target = slots[static_cast<std::size_t>(neighbour)];
    MoveFocus(target, shift ? LastTabStop(target) : FirstTabStop(target));
    return true;
}

// Offers one message to one registrar's slots; true when it was consumed.
bool OfferToSlots(const Slots& slots, MSG& msg) {
    for (int slot = 0; slot < CFocusCycle::kSlots; ++slot) {
        const HWND area = slots[static_cast<std::size_t>(slot)];
        // A window that died while the message was in flight is skipped.
        if (!IsLive(area) || !IsLive(msg.hwnd) || (msg.hwnd != area && !IsChild(area, msg.hwnd)))
            continue;
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && CycleFocus(slots, slot, msg)) {
            Clear(msg);
            return true;
        }
        if (IsDialogMessage(area, &msg)) {
            Clear(msg);
            return true;
        }
    }
    return false;
}

void RemoveHookIfUnused(FocusTable& table) {
    if (table.registrars.empty() && table.hook) {
        UnhookWindowsHookEx(table.hook);
        table.hook = nullptr;
    }
}

} // namespace

CFocusCycle::~CFocusCycle() {
    // A control that dies without unregistering must not leave its address behind.
    FocusTable& table = Table();
    table.registrars.erase(this);
    RemoveHookIfUnused(table);
}

bool CFocusCycle::RegisterWindow(int slot, HWND window) {
    if (!ValidSlot(slot))
        return false;
    FocusTable& table = Table();
    if (!table.hook) {
        table.hook = SetWindowsHookEx(WH_GETMESSAGE, &CFocusCycle::HookProc, nullptr, GetCurrentThreadId());
        if (!table.hook)
            return false;
    }
    table.registrars[this][static_cast<std::size_t>(slot)] = window;
    return true;
}

void CFocusCycle::UnregisterWindow(int slot) {
    FocusTable& table = Table();
    const auto it = table.registrars.find(this);
    if (!ValidSlot(slot) || it == table.registrars.end())
        return;
    it->second[static_cast<std::size_t>(slot)] = nullptr;
    bool anyLive = false;
    for (HWND window : it->second)
        anyLive = anyLive || IsLive(window);
    if (!anyLive)
        table.registrars.erase(it);
    RemoveHookIfUnused(table);
}

HWND CFocusCycle::GetWindow(int slot) const {
    const FocusTable& table = Table();
    const auto it = table.registrars.find(this);
    return ValidSlot(slot) && it != table.registrars.end() ? it->second[static_cast<std::size_t>(slot)]
                                                           : nullptr;
}

bool CFocusCycle::IsHookInstalled() {
    return Table().hook != nullptr;
}

LRESULT CFocusCycle::HookProc(int code, WPARAM wParam, LPARAM lParam) {
    FocusTable& table = Table();
    const HHOOK hook = table.hook;
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code >= 0 && wParam == PM_REMOVE && msg && msg->message >= WM_KEYDOWN && msg->message <= WM_KEYLAST) {
        // Moving the focus runs handlers that may change the table: walk a copy.
        std::vector<Slots> snapshot;
        for (const auto& [registrar, slots] : table.registrars)
            snapshot.push_back(slots);
        for (const Slots& slots : snapshot)
            OfferToSlots(slots, *msg);
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}
