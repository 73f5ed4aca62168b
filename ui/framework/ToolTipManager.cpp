/*
 * Passes mouse messages taken from a thread's queue to the tooltip control that serves the window
 * they are meant for. Users of the hook are counted in a per-thread table that also maps each
 * tooltip to its owner; HookProc reads that map for each mouse message. Tooltips can be registered
 * without a hook, but nothing is relayed until one is installed.
 */
#include "ui/framework/ToolTipManager.h"

#include "platform/threading/Thread.h"
#include "platform/windowing/MessageHooks.h"
#include "platform/windowing/WindowApi.h"
#include "platform/windowing/controls/ToolTipControl.h"

#include <map>
#include <utility>
#include <vector>

namespace {

struct ToolTipTable {
    HHOOK hook = nullptr;
    int users = 0;
    std::map<HWND, HWND> owners; // tooltip control -> the window whose children it serves
};

ToolTipTable& Table() {
    thread_local ToolTipTable table;
    return table;
}

bool IsLive(HWND window) {
    return window && IsWindow(window);
}

} // namespace

// A failed install counts no user, so a caller that got false has no reference to give back.
bool CToolTipManager::InstallHook() {
    ToolTipTable& table = Table();
    if (!table.hook)
        table.hook =
            SetWindowsHookEx(WH_GETMESSAGE, &CToolTipManager::HookProc, nullptr, GetCurrentThreadId());
    if (table.hook)
        ++table.users;
    return table.hook != nullptr;
}

void CToolTipManager::RemoveHook() {
    ToolTipTable& table = Table();
    if (table.users > 0)
        --table.users;
    if (table.users > 0)
        return;
    if (table.hook)
        UnhookWindowsHookEx(table.hook);
    table.hook = nullptr;
    table.owners.clear();
}

// A second registration of the same tooltip keeps the first owner.
bool CToolTipManager::RegisterToolTip(HWND owner, HWND toolTip) {
    return Table().owners.emplace(toolTip, owner).second;
}

bool CToolTipManager::UnregisterToolTip(HWND toolTip) {
    return Table().owners.erase(toolTip) > 0;
}

bool CToolTipManager::IsHookInstalled() {
    return Table().hook != nullptr;
}

int CToolTipManager::RegisteredToolTipCount() {
    return static_cast<int>(Table().owners.size());
}

LRESULT CToolTipManager::HookProc(int code, WPARAM wParam, LPARAM lParam) {
    ToolTipTable& table = Table();
    // Read before relaying, because the tooltip's handling may change the table.
    const HHOOK hook = table.hook;
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // PM_REMOVE leaves out messages that are only peeked at, which would otherwise be relayed
    // twice.
    if (code >= 0 && wParam == PM_REMOVE && msg && msg->message >= WM_MOUSEMOVE &&
        msg->message <= WM_XBUTTONDBLCLK) {
        // The tooltip's handling may change the map: walk a copy, and skip
        // entries whose windows died while the message was in flight.
        const std::vector<std::pair<HWND, HWND>> entries(table.owners.begin(), table.owners.end());
        for (const auto& [toolTip, owner] : entries) {
            // IsChild accepts deeper descendants but not the owner itself.
            if (IsLive(owner) && IsLive(toolTip) && IsLive(msg->hwnd) && IsChild(owner, msg->hwnd)) {
                ToolTipControl(toolTip).RelayEvent(msg);
                break;
            }
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}
