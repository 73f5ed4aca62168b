#pragma once
// CCommunicationEventsProxy: the COM sink the frame application answers
// communication requests on. It forwards each notification unchanged to the
// provider's slot of the same position and answers S_OK in every case, also
// once detached.
//
// The provider and the proxy share a CommunicationEventsTarget: the provider
// detaches it (under its lock) before it goes, so a notification that is
// being forwarded finishes first and a later one reaches nothing.
// Thread: made on the provider's communication thread (single-threaded
// apartment), but agile: the frame calls it on its own thread. A transaction
// answer is forwarded there, since it only hands the answer to the waiting
// caller (a trip through the communication thread would cost two hand-offs
// per transaction); every other notification changes the connection and runs
// on the communication thread, the caller waiting as for a proxy. The
// target's m_lock guards its two pointers.
// Owner: reference-counted; the global interface table and the frame hold it.
#include "framework/communication/CommunicationEvents.h"
#include "platform/com/ComObject.h"
#include "platform/com/DispatchImpl.h"
#include "platform/fdt/IFdtCommunicationEvents.h"
#include "platform/system/Mutex.h"
#include "platform/threading/Proxy.h"
#include "platform/threading/Synchronization.h"

#include <memory>

class CommunicationEventsTarget {
public:
    void Attach(_IFdtCommunicationEvents* events, _IFdtCommunicationEvents2* events2);
    void Detach() { Attach(nullptr, nullptr); }

    // Runs `forward` with the attached pointers, under the lock; nothing when detached.
    template <class Forward> void With(Forward forward) {
        MutexLock lock(m_lock);
        if (m_events)
            forward(*m_events, *m_events2);
    }

private:
    Mutex m_lock;
    _IFdtCommunicationEvents* m_events ZELMAR_GUARDED_BY(m_lock) = nullptr;   // not owned
    _IFdtCommunicationEvents2* m_events2 ZELMAR_GUARDED_BY(m_lock) = nullptr; // not owned
};

class CCommunicationEventsProxy final
    : public ComObject<CCommunicationEventsProxy, DispatchImpl<IFdtCommunicationEvents>,
                       DispatchImpl<IFdtCommunicationEvents2>, IAgileObject> {
public:
    // The event `released` is set when the last reference goes; the maker
    // keeps it open until then. Made on the thread the connection
    // notifications run on.
    CCommunicationEventsProxy(std::shared_ptr<CommunicationEventsTarget> target, HANDLE released);

    static std::span<const InterfaceEntry<CCommunicationEventsProxy>> InterfaceMap();

    HRESULT OnAbort(BSTR communicationReference) override;
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnConnectResponse2(BSTR invokeId, BSTR connectAnswer, BSTR response) override;

private:
    ~CCommunicationEventsProxy() override;

    // Runs `forward` on the home thread and answers as a proxy would.
    template <class Forward> HRESULT AtHome(Forward forward);

    const ApartmentRef m_home; // the communication thread's apartment
    const std::shared_ptr<CommunicationEventsTarget> m_target;
    const HANDLE m_released; // not owned
};
