/*
 * Receives the frame's communication events as a COM object and passes them to the provider as
 * wide strings. The provider's pointers sit in a shared target, not in the proxy, so they can be
 * changed while the frame still holds a reference. Events go through AtHome to the apartment the
 * proxy was created in, except transaction responses, which go to the target directly.
 */
#include "framework/communication/CommunicationEventsProxy.h"

#include "platform/com/BstrText.h"

void CommunicationEventsTarget::Attach(_IFdtCommunicationEvents* events, _IFdtCommunicationEvents2* events2) {
    // Both pointers change under one lock, so whoever reads them under m_lock gets a matching
    // pair.
    MutexLock lock(m_lock);
    m_events = events;
    m_events2 = events2;
}

// The home apartment is that of the constructing thread, so the proxy must be created where the
// events are to arrive.
CCommunicationEventsProxy::CCommunicationEventsProxy(std::shared_ptr<CommunicationEventsTarget> target,
                                                     HANDLE released)
    : m_home(CurrentApartment()), m_target(std::move(target)), m_released(released) {}

CCommunicationEventsProxy::~CCommunicationEventsProxy() {
    // Tells the waiting side that the last reference is gone; the handle must stay valid until
    // then.
    SetEvent(m_released);
}

std::span<const InterfaceEntry<CCommunicationEventsProxy>> CCommunicationEventsProxy::InterfaceMap() {
    using Self = CCommunicationEventsProxy;
    // IDispatch leads to the first events interface, so late-bound callers reach those methods.
    // IAgileObject lets any apartment call directly, which is why AtHome has to do the switch
    // itself.
    static constexpr InterfaceEntry<Self> kMap[] = {
        InterfaceOf<Self, IFdtCommunicationEvents, DispatchImpl<IFdtCommunicationEvents>>(),
        InterfaceOf<Self, IDispatch, DispatchImpl<IFdtCommunicationEvents>>(),
        InterfaceOf<Self, IFdtCommunicationEvents2, DispatchImpl<IFdtCommunicationEvents2>>(),
        InterfaceOf<Self, IAgileObject>(),
    };
    return kMap;
}

// The lambdas capture by reference, including the caller's BSTRs, so Invoke must not return before
// the call has run. Without a home the call runs on the calling thread.
template <class Forward> HRESULT CCommunicationEventsProxy::AtHome(Forward forward) {
    const auto call = [&] {
        m_target->With(forward);
        return S_OK;
    };
    return m_home ? m_home->Invoke(call) : call();
}

HRESULT CCommunicationEventsProxy::OnAbort(BSTR communicationReference) {
    return AtHome([&](_IFdtCommunicationEvents& events, _IFdtCommunicationEvents2&) {
        events.NotifyAbort(BstrText(communicationReference));
    });
}

HRESULT CCommunicationEventsProxy::OnConnectResponse(BSTR invokeId, BSTR response) {
    return AtHome([&](_IFdtCommunicationEvents& events, _IFdtCommunicationEvents2&) {
        events.NotifyConnectResponse(BstrText(invokeId), BstrText(response));
    });
}

HRESULT CCommunicationEventsProxy::OnDisconnectResponse(BSTR invokeId, BSTR response) {
    return AtHome([&](_IFdtCommunicationEvents& events, _IFdtCommunicationEvents2&) {
        events.NotifyDisconnectResponse(BstrText(invokeId), BstrText(response));
    });
}

// Runs on the calling thread, without a switch to the home apartment, so the receiver must cope
// with that thread.
HRESULT CCommunicationEventsProxy::OnTransactionResponse(BSTR invokeId, BSTR response) {
    m_target->With([&](_IFdtCommunicationEvents& events, _IFdtCommunicationEvents2&) {
        events.NotifyTransactionResponse(BstrText(invokeId), BstrText(response));
    });
    return S_OK;
}

HRESULT CCommunicationEventsProxy::OnConnectResponse2(BSTR invokeId, BSTR connectAnswer, BSTR response) {
    return AtHome([&](_IFdtCommunicationEvents&, _IFdtCommunicationEvents2& events2) {
        events2.NotifyConnectResponse2(BstrText(invokeId), BstrText(connectAnswer), BstrText(response));
    });
}
