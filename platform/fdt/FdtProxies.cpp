// Proxies of the FDT interfaces that cross apartments: the frame's and the
// channels' communication interface, the communication events sinks, the
// channel interfaces and a DTM's parameter interface. Registered when the
// runtime library loads.
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/fdt/IFdtChannelScan.h"
#include "platform/fdt/IFdtChannelSubTopology.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFdtFunctionBlockData.h"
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

class FdtChannelProxy final : public DispatchProxy<IFdtChannel> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT GetChannelPath(BSTR* path) override { return Call(&IFdtChannel::GetChannelPath, path); }
    HRESULT GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* parameters) override {
        return Call(&IFdtChannel::GetChannelParameters, parameterPath, protocolId, parameters);
    }
    HRESULT SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR parameters,
                                 VARIANT_BOOL* accepted) override {
        return Call(&IFdtChannel::SetChannelParameters, parameterPath, protocolId, parameters, accepted);
    }
};

class FdtChannelScanProxy final : public DispatchProxy<IFdtChannelScan> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* accepted) override {
        return Call(&IFdtChannelScan::ScanRequest, invokeId, scanRequest, accepted);
    }
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* accepted) override {
        return Call(&IFdtChannelScan::CancelAction, invokeId, accepted);
    }
};

class FdtChannelSubTopologyProxy final : public DispatchProxy<IFdtChannelSubTopology> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT ScanRequest(BSTR scanRequest, VARIANT_BOOL* accepted) override {
        return Call(&IFdtChannelSubTopology::ScanRequest, scanRequest, accepted);
    }
    HRESULT ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* allowed) override {
        return Call(&IFdtChannelSubTopology::ValidateAddChild, childSystemTag, allowed);
    }
    HRESULT ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* allowed) override {
        return Call(&IFdtChannelSubTopology::ValidateRemoveChild, childSystemTag, allowed);
    }
    HRESULT OnAddChild(BSTR childSystemTag) override {
        return Call(&IFdtChannelSubTopology::OnAddChild, childSystemTag);
    }
    HRESULT OnRemoveChild(BSTR childSystemTag) override {
        return Call(&IFdtChannelSubTopology::OnRemoveChild, childSystemTag);
    }
};

class FdtChannelSubTopology2Proxy final : public DispatchProxy<IFdtChannelSubTopology2> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT SetChildrenAddresses(BSTR deviceList, BSTR* result) override {
        return Call(&IFdtChannelSubTopology2::SetChildrenAddresses, deviceList, result);
    }
};

class FdtFunctionBlockDataProxy final : public DispatchProxy<IFdtFunctionBlockData> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT SetFailSafeData(BSTR failSafeData, VARIANT_BOOL* accepted) override {
        return Call(&IFdtFunctionBlockData::SetFailSafeData, failSafeData, accepted);
    }
    HRESULT GetFailSafeData(BSTR request, BSTR* failSafeData) override {
        return Call(&IFdtFunctionBlockData::GetFailSafeData, request, failSafeData);
    }
};

class DtmParameterProxy final : public DispatchProxy<IDtmParameter> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT GetParameters(BSTR parameterPath, BSTR* parameters) override {
        return Call(&IDtmParameter::GetParameters, parameterPath, parameters);
    }
    HRESULT SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* accepted) override {
        return Call(&IDtmParameter::SetParameters, parameterPath, parameters, accepted);
    }
};

const bool kRegistered = [] {
    RegisterProxy<FdtCommunicationProxy>();
    RegisterProxy<FdtCommunicationEventsProxy>();
    RegisterProxy<FdtCommunicationEvents2Proxy>();
    RegisterProxy<FdtChannelProxy>();
    RegisterProxy<FdtChannelScanProxy>();
    RegisterProxy<FdtChannelSubTopologyProxy>();
    RegisterProxy<FdtChannelSubTopology2Proxy>();
    RegisterProxy<FdtFunctionBlockDataProxy>();
    RegisterProxy<DtmParameterProxy>();
    return true;
}();

} // namespace
