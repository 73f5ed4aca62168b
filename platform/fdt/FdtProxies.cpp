// Proxies of the FDT interfaces that cross apartments: the frame's
// communication interface and the communication events sinks. Registered when
// the runtime library loads.
#include "platform/fdt/IFdtCommunication.h"
#include "platform/threading/DispatchProxy.h"

namespace {

class FdtCommunicationProxy final : public DispatchProxy<IFdtCommunication> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT Abort(BSTR abortRequest) override { return Call(&IFdtCommunication::Abort, abortRequest); }
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override {
        return Call(&IFdtCommunication::ConnectRequest, callback, invokeId, protocolId, request, accepted);
    }
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override {
        return Call(&IFdtCommunication::DisconnectRequest, invokeId, request, accepted);
    }
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override {
        return Call(&IFdtCommunication::TransactionRequest, invokeId, request, accepted);
    }
    HRESULT GetSupportedProtocols(BSTR* protocols) override {
        return Call(&IFdtCommunication::GetSupportedProtocols, protocols);
    }
    HRESULT SequenceBegin(BSTR sequence, VARIANT_BOOL* accepted) override {
        return Call(&IFdtCommunication::SequenceBegin, sequence, accepted);
    }
    HRESULT SequenceStart(BSTR sequence, VARIANT_BOOL* accepted) override {
        return Call(&IFdtCommunication::SequenceStart, sequence, accepted);
    }
    HRESULT SequenceEnd(BSTR sequence, VARIANT_BOOL* accepted) override {
        return Call(&IFdtCommunication::SequenceEnd, sequence, accepted);
    }
};

class FdtCommunicationEventsProxy final : public DispatchProxy<IFdtCommunicationEvents> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT OnAbort(BSTR communicationReference) override {
        return Call(&IFdtCommunicationEvents::OnAbort, communicationReference);
    }
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override {
        return Call(&IFdtCommunicationEvents::OnConnectResponse, invokeId, response);
    }
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override {
        return Call(&IFdtCommunicationEvents::OnDisconnectResponse, invokeId, response);
    }
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override {
        return Call(&IFdtCommunicationEvents::OnTransactionResponse, invokeId, response);
    }
};

class FdtCommunicationEvents2Proxy final : public DispatchProxy<IFdtCommunicationEvents2> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT OnConnectResponse2(BSTR invokeId, BSTR connectAnswer, BSTR response) override {
        return Call(&IFdtCommunicationEvents2::OnConnectResponse2, invokeId, connectAnswer, response);
    }
};

const bool kRegistered = [] {
    RegisterProxy<FdtCommunicationProxy>();
    RegisterProxy<FdtCommunicationEventsProxy>();
    RegisterProxy<FdtCommunicationEvents2Proxy>();
    return true;
}();

} // namespace
