#include "framework/foundation/MessageDecoupler.h"

bool CMessageDecoupler::Create(IDecoupledMessages* target) {
    m_window = WindowImpl::Create();
    m_target = target;
    const bool created = m_window != nullptr;
    // Only a window made holds it: this class refuses no creation, so no
    // final message comes for one that was not. Nothing of the window runs
    // on another thread before this returns.
    if (created)
        m_holders.fetch_add(1, std::memory_order_relaxed);
    if (!target)
        EndCreatorsHold(); // may delete this
    return created;
}

void CMessageDecoupler::PostCloseRequest() {
    // Held while this runs: the window's thread may end now, run the step and let go.
    m_holders.fetch_add(1, std::memory_order_relaxed);
    ::PostMessage(m_window, kCloseRequest, 0, 0);
    // Of the ask and the window's end, the second runs the step: a window
    // gone with its thread dispatches nothing any more.
    if (m_lastStep.exchange(LastStep::kAsked) == LastStep::kWindowGone)
        RunLastStep();
    LetGo();
}

bool CMessageDecoupler::PostDecoupledMessage(WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_window, kDecoupledMessage, wParam, lParam) != FALSE;
}

void CMessageDecoupler::Detach() {
    m_target = nullptr;
    if (m_window)
        ::PostMessage(m_window, kCloseRequest, 0, 0);
    EndCreatorsHold();
}

void CMessageDecoupler::EndCreatorsHold() {
    if (m_creatorsHold.exchange(CreatorsHold::kEnded, std::memory_order_acq_rel) == CreatorsHold::kHeld)
        LetGo();
}

void CMessageDecoupler::LetGo() {
    if (m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CMessageDecoupler::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam,
                                             LRESULT& result, bool& handled) {
    static constexpr MessageMapEntry<CMessageDecoupler> kMap[] = {
        {kCloseRequest, kCloseRequest, &CMessageDecoupler::OnCloseRequest},
        {kDecoupledMessage, kDecoupledMessage, &CMessageDecoupler::OnDecoupled},
    };
    RouteMessage(*this, kMap, message, wParam, lParam, result, handled);
}

LRESULT CMessageDecoupler::OnCloseRequest(UINT, WPARAM, LPARAM, bool&) {
    m_life = WindowLife::kClosing;
    // The default handling of WM_CLOSE destroys the window, and the final
    // message may delete this object: nothing of it may be touched afterwards.
    ::SendMessage(Hwnd(), WM_CLOSE, 0, 0);
    return 1;
}

LRESULT CMessageDecoupler::OnDecoupled(UINT message, WPARAM wParam, LPARAM lParam, bool&) {
    if (IDecoupledMessages* target = m_target.load())
        target->OnDecoupledMessage(message, wParam, lParam);
    return 1;
}

void CMessageDecoupler::OnFinalMessage(HWND) {
    // The close runs the target's last step, and so does a thread's end that
    // left an asked close undispatched; a window that went with its thread
    // unasked leaves the target its hold, and Detach lets go of it later.
    const LastStep asked = m_lastStep.exchange(LastStep::kWindowGone);
    if (m_life == WindowLife::kClosing || asked == LastStep::kAsked)
        RunLastStep();
    LetGo();
}

void CMessageDecoupler::RunLastStep() {
    // The target may destroy the DTM, and with it whoever created this
    // object: the creator's hold ends with the step, not through Detach.
    if (IDecoupledMessages* target = m_target.exchange(nullptr)) {
        target->AsynchronousReleaseDTM();
        EndCreatorsHold();
    }
}
