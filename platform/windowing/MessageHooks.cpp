#include "platform/windowing/MessageHooks.h"

#include "platform/threading/Thread.h"
#include "platform/windowing/GuiResources.h"
#include "platform/windowing/WindowState.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Hook {
    HHOOK handle = nullptr;
    HOOKPROC procedure = nullptr;
    bool removed = false; // hook table lock
};

// Lock order: this lock is never held while a hook runs.
struct HookTable {
    std::mutex lock;
    std::unordered_map<DWORD, std::vector<std::shared_ptr<Hook>>> chains; // lock; newest first
    std::uintptr_t nextHandle = 0x7000;                                   // lock
};

HookTable& Hooks() {
    static HookTable* table = new HookTable; // threads may outlive static destruction
    return *table;
}

// How deep the calling thread is inside its hook chain: removed hooks are
// erased only when no chain runs any more, so that passing on still works.
thread_local int t_chainDepth = 0;

void EraseRemoved(DWORD threadId) {
    auto& table = Hooks();
    std::lock_guard lock(table.lock);
    const auto it = table.chains.find(threadId);
    if (it == table.chains.end())
        return;
    std::erase_if(it->second, [](const auto& hook) { return hook->removed; });
    if (it->second.empty())
        table.chains.erase(it);
}

// The first live hook after `after` (from the start when null) on the chain.
std::shared_ptr<Hook> NextLive(DWORD threadId, HHOOK after) {
    auto& table = Hooks();
    std::lock_guard lock(table.lock);
    const auto it = table.chains.find(threadId);
    if (it == table.chains.end())
        return nullptr;
    auto& chain = it->second;
    auto position = chain.begin();
    if (after) {
        position =
            std::find_if(chain.begin(), chain.end(), [&](const auto& hook) { return hook->handle == after; });
        if (position == chain.end())
            return nullptr;
        ++position;
    }
    const auto live = std::find_if(position, chain.end(), [](const auto& hook) { return !hook->removed; });
    return live == chain.end() ? nullptr : *live;
}

LRESULT RunFrom(HHOOK after, int code, WPARAM wParam, LPARAM lParam) {
    const DWORD self = GetCurrentThreadId();
    const auto hook = NextLive(self, after);
    if (!hook)
        return 0;
    ++t_chainDepth;
    const LRESULT result = hook->procedure(code, wParam, lParam);
    if (--t_chainDepth == 0)
        EraseRemoved(self);
    return result;
}

} // namespace

namespace windowing {

void RunGetMessageHooks(MSG& msg) {
    RunFrom(nullptr, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
}

} // namespace windowing

HHOOK SetWindowsHookEx(int kind, HOOKPROC procedure, HINSTANCE, DWORD threadId) {
    if (kind != WH_GETMESSAGE || !procedure || threadId == 0)
        return nullptr;
    if (!windowing::AcquireGuiResource(GR_USEROBJECTS))
        return nullptr;
    windowing::InstallWindowing();
    auto hook = std::make_shared<Hook>();
    hook->procedure = procedure;
    auto& table = Hooks();
    std::lock_guard lock(table.lock);
    hook->handle = reinterpret_cast<HHOOK>(table.nextHandle);
    table.nextHandle += 4;
    auto& chain = table.chains[threadId];
    chain.insert(chain.begin(), hook);
    return hook->handle;
}

BOOL UnhookWindowsHookEx(HHOOK handle) {
    DWORD owner = 0;
    {
        auto& table = Hooks();
        std::lock_guard lock(table.lock);
        bool found = false;
        for (auto& [threadId, chain] : table.chains) {
            for (auto& hook : chain) {
                if (hook->handle == handle && !hook->removed) {
                    hook->removed = true;
                    owner = threadId;
                    found = true;
                }
            }
        }
        if (!found)
            return FALSE;
    }
    windowing::ReleaseGuiResource(GR_USEROBJECTS);
    // A chain running on another thread erases the record when it ends.
    if (owner == GetCurrentThreadId() && t_chainDepth == 0)
        EraseRemoved(owner);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    return hook ? RunFrom(hook, code, wParam, lParam) : 0;
}
