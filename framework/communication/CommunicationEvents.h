#pragma once
// The provider's side of the frame's communication events: the events proxy
// forwards each FDT notification unchanged to the slot of the same position.
// Thread: called on the provider's communication thread. Owner: the provider
// implements them; the proxy keeps non-owning pointers.
#include <string>

class _IFdtCommunicationEvents {
public:
    virtual ~_IFdtCommunicationEvents() = default;
    virtual void NotifyAbort(const std::wstring& communicationReference) = 0;
    virtual void NotifyConnectResponse(const std::wstring& invokeId, const std::wstring& response) = 0;
    virtual void NotifyDisconnectResponse(const std::wstring& invokeId, const std::wstring& response) = 0;
    virtual void NotifyTransactionResponse(const std::wstring& invokeId, const std::wstring& response) = 0;
};

class _IFdtCommunicationEvents2 {
public:
    virtual ~_IFdtCommunicationEvents2() = default;
    virtual void NotifyConnectResponse2(const std::wstring& invokeId, const std::wstring& connectAnswer,
                                        const std::wstring& response) = 0;
};
