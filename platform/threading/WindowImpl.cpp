/*
 * Ties window objects to handles in the kernel's window table and carries messages to them. Create
 * registers the object under a fresh handle and sends WM_CREATE through CallWindowProcedure, which
 * offers a message to the object's map first and to DefWindowProc second. The table is read and
 * changed under KernelLock, while handlers run outside it. A depth count and a pending flag on the
 * object hold OnFinalMessage back until no handler of the window is on the stack.
 */
#include "platform/threading/WindowImpl.h"

#include "platform/threading/Kernel.h"

#include <algorithm>
#include <utility>

using namespace kernel;

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowImpl* object = nullptr;
    {
        // Held for the lookup only: a handler may call Create, which takes the lock itself, and
        // other threads must not wait for a handler.
        const KernelLock lock;
        const auto& windows = TheKernel().windows;
        const auto it = windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
        if (it == windows.end())
            return 0;
        object = it->second->object;
    }
    // Nested messages add up: a WM_NCDESTROY that arrives inside another handler runs at depth 2,
    // drops to 1 and leaves the final message to the outer call, which reaches 0.
    if (object)
        ++object->m_messageDepth;
    LRESULT result = 0;
    bool handled = false;
    if (object)
        object->ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
    if (!handled)
        result = DefWindowProc(hwnd, message, wParam, lParam);
    // The record goes only after the handlers have run, so they still find the window in the table
    // during WM_NCDESTROY.
    if (message == WM_NCDESTROY) {
        {
            const KernelLock lock;
            TheKernel().windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
        }
        if (object) {
            object->m_hwnd = nullptr;
            object->m_finalMessagePending = true;
        }
    }
    // A handler that destroyed its window may still use its object until it
    // returns, so the final message (which may delete the object) waits for
    // the outermost message of the window.
    if (object && --object->m_messageDepth == 0 && std::exchange(object->m_finalMessagePending, false))
        object->OnFinalMessage(hwnd);
    // The object may be deleted by now; only locals are used from here.
    return result;
}

// Ends a window without WM_DESTROY or WM_NCDESTROY. If a handler is running, CallWindowProcedure
// sees the pending flag when the depth returns to 0 and makes the call.
void EndWindowWithItsThread(WindowImpl& object, HWND hwnd) {
    object.m_hwnd = nullptr;
    // Inside one of its own messages the object is still in use up the stack.
    if (object.m_messageDepth > 0)
        object.m_finalMessagePending = true;
    else
        object.OnFinalMessage(hwnd);
}

WindowImpl::~WindowImpl() {
    if (!m_hwnd)
        return;
    const KernelLock lock;
    auto& k = TheKernel();
    const auto it = k.windows.find(reinterpret_cast<std::uintptr_t>(m_hwnd));
    // The record must still name this object, or another object's window would be removed.
    if (it == k.windows.end() || it->second->object != this)
        return;
    const auto threadIt = k.threads.find(it->second->threadId);
    if (threadIt != k.threads.end()) {
        ThreadState& owner = *threadIt->second;
        // Timers and posted messages that carry the handle leave with the window, so the owner
        // thread does not keep work for a handle that is gone.
        std::erase_if(owner.timers, [&](const Timer& t) { return t.hwnd == m_hwnd; });
        std::erase_if(owner.posted, [&](const MSG& m) { return m.hwnd == m_hwnd; });
    }
    k.windows.erase(it);
}

HWND WindowImpl::Create(HWND parent) {
    if (m_hwnd)
        return nullptr;
    ThreadState& self = CurrentThread();
    {
        const KernelLock lock;
        auto& k = TheKernel();
        if (parent && !k.windows.contains(reinterpret_cast<std::uintptr_t>(parent)))
            return nullptr;
        auto record = std::make_shared<WindowRecord>();
        record->threadId = self.id;
        record->object = this;
        record->parent = parent;
        const std::uintptr_t value = k.nextWindow;
        k.nextWindow += 2;
        k.windows.emplace(value, std::move(record));
        // Set before WM_CREATE is sent, so that the handler can already use its own window.
        m_hwnd = reinterpret_cast<HWND>(value);
    }
    // A local copy, because a handler that destroys the window sets m_hwnd to null.
    const HWND hwnd = m_hwnd;
    // A class refuses its creation by answering -1 to WM_CREATE.
    if (CallWindowProcedure(hwnd, WM_CREATE, 0, 0) == -1) {
        ::DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

BOOL WindowImpl::DestroyWindow() {
    // The :: selects the global function; the bare name would find this member.
    return m_hwnd ? ::DestroyWindow(m_hwnd) : FALSE;
}
BOOL WindowImpl::IsWindow() const {
    return m_hwnd ? ::IsWindow(m_hwnd) : FALSE;
}
BOOL WindowImpl::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_hwnd ? ::PostMessage(m_hwnd, message, wParam, lParam) : FALSE;
}
LRESULT WindowImpl::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_hwnd ? ::SendMessage(m_hwnd, message, wParam, lParam) : 0;
}
