#pragma once
#include "framework/foundation/IDecoupledMessages.h"
#include "platform/threading/WindowImpl.h"

// CMessageDecoupler: a hidden window on the thread that creates it. Work
// posted to it runs later on that thread: WM_APP+100 is handed to the
// target's OnDecoupledMessage, WM_APP+99 closes the window, and when the
// window has processed its last message the target's AsynchronousReleaseDTM
// runs and the decoupler deletes itself.
// Thread: the creating thread handles every message; any thread may post.
// Owner: itself (heap-allocated with new, deleted at its final message); the
// target is not owned and must outlive the window.
class CMessageDecoupler : public WindowImpl {
public:
    static constexpr UINT kCloseRequest = WM_APP + 99;
    static constexpr UINT kDecoupledMessage = WM_APP + 100;

    CMessageDecoupler() = default;

    // Creates the window on the calling thread, then binds the target; false
    // when the window could not be created.
    bool Create(IDecoupledMessages* target);
    // Queues the close; it runs when the window's thread next dispatches.
    void PostCloseRequest();
    // The target goes away: nothing reaches it any more, and the decoupler
    // deletes itself (at once when it has no window or the window's thread
    // has ended, else at its final message). Call on the window's thread, or
    // on another while none of the window's messages runs (the target torn
    // down on a thread of its own); the pointer is dead afterwards.
    void Detach();

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

protected:
    ~CMessageDecoupler() override = default;
    void OnFinalMessage(HWND hwnd) override;

private:
    LRESULT OnCloseRequest(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnDecoupled(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

    IDecoupledMessages* m_target = nullptr; // not owned
};
