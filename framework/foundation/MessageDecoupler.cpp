#include "framework/foundation/MessageDecoupler.h"

#include <utility>

bool CMessageDecoupler::Create(IDecoupledMessages* target) {
    const HWND hwnd = WindowImpl::Create();
    m_target = target;
    return hwnd != nullptr;
}

void CMessageDecoupler::PostCloseRequest() {
    PostMessage(kCloseRequest, 0, 0);
}

void CMessageDecoupler::Detach() {
    m_target = nullptr;
    // No window, or one whose thread has ended (its windows went with it,
    // sent nothing): nothing else will delete this object.
    if (!Hwnd() || !PostMessage(kCloseRequest, 0, 0))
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
    // The default handling of WM_CLOSE destroys the window, and the final
    // message deletes this object: nothing of it may be touched afterwards.
    ::SendMessage(Hwnd(), WM_CLOSE, 0, 0);
    return 1;
}

LRESULT CMessageDecoupler::OnDecoupled(UINT message, WPARAM wParam, LPARAM lParam, bool&) {
    if (m_target)
        m_target->OnDecoupledMessage(message, wParam, lParam);
    return 1;
}

void CMessageDecoupler::OnFinalMessage(HWND) {
    // The target may destroy the DTM, and with it whoever created this object.
    if (IDecoupledMessages* target = std::exchange(m_target, nullptr))
        target->AsynchronousReleaseDTM();
    delete this;
}
