#pragma once
#include "framework/foundation/IDecoupledMessages.h"
#include "platform/threading/WindowImpl.h"

#include <atomic>

// CMessageDecoupler: a hidden window on the thread that creates it. Work
// posted to it runs later on that thread: WM_APP+100 is handed to the
// target's OnDecoupledMessage, WM_APP+99 closes the window, and when the
// window has processed its last message the target's AsynchronousReleaseDTM
// runs. A last step asked for runs once, whatever the window's thread does:
// at the close, at that thread's end when it ends first, or at once on the
// asking thread when the window is gone already.
// Thread: the creating thread handles every message; any thread may post.
// Owner: itself. Its window holds it until the window's final message (also
// when the window goes with its thread, unmessaged), and its creator holds it
// until Detach or the target's last step; the last to let go deletes it,
// whichever thread that is. Created without a target, the window alone holds
// it. The target is not owned and must outlive the window.
class CMessageDecoupler : public WindowImpl {
public:
    static constexpr UINT kCloseRequest = WM_APP + 99;
    static constexpr UINT kDecoupledMessage = WM_APP + 100;

    CMessageDecoupler() = default;

    // Creates the window on the calling thread, then binds the target; false
    // when the window could not be created. Without a target nobody may
    // detach it: only its window holds it (when it has none it is gone).
    bool Create(IDecoupledMessages* target);
    // Asks for the close and with it the target's last step: it runs when
    // the window's thread next dispatches, at that thread's end if it ends
    // first, or here when the window went with its thread already.
    void PostCloseRequest();
    // Queues work for the target, from any thread; false when the window is gone.
    bool PostDecoupledMessage(WPARAM wParam, LPARAM lParam);
    // The target goes away: nothing reaches it any more, and the creator's
    // hold ends (the window closes when its thread next dispatches, or goes
    // with that thread). Call on the window's thread, or on another while none
    // of the window's messages runs (the target torn down on a thread of its
    // own); the pointer is dead afterwards.
    void Detach();

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

protected:
    ~CMessageDecoupler() override = default;
    void OnFinalMessage(HWND hwnd) override;

private:
    // Where the window is in its life; only the window's thread moves it.
    enum class WindowLife { kOpen, kClosing };
    // The creator's hold, ended once by whichever road comes first.
    enum class CreatorsHold { kHeld, kEnded };
    // The creator's ask for the last step and the window's end, in the
    // order they came: the second runs the step.
    enum class LastStep { kNotAsked, kAsked, kWindowGone };

    LRESULT OnCloseRequest(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnDecoupled(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    void EndCreatorsHold();
    // Runs the target's last step unless another road ran it or Detach came.
    void RunLastStep();
    // One holder lets go; the last deletes this.
    void LetGo();

    std::atomic<IDecoupledMessages*> m_target{nullptr}; // not owned
    HWND m_window = nullptr;                            // set once by Create
    WindowLife m_life = WindowLife::kOpen;              // window's thread only
    std::atomic<CreatorsHold> m_creatorsHold{CreatorsHold::kHeld};
    std::atomic<LastStep> m_lastStep{LastStep::kNotAsked};
    std::atomic<int> m_holders{1}; // the creator, the window once made, an asking call while it runs
};
