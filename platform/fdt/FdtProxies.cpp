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

// The number in each macro line equals the parameter count that the interface declares, with the
// output pointer included. ConnectRequest takes callback, invokeId, protocolId, request and
// accepted, hence 5; a changed signature needs its number changed here too.
class FdtCommunicationProxy final : public DispatchProxy<IFdtCommunication> {
public:
    using DispatchProxy::DispatchProxy;
    // Abort has no output pointer, so its HRESULT is the caller's only result.
    ZELMAR_PROXY_METHOD(IFdtCommunication, Abort, 1)
    ZELMAR_PROXY_METHOD(IFdtCommunication, ConnectRequest, 5)
    ZELMAR_PROXY_METHOD(IFdtCommunication, DisconnectRequest, 3)
    ZELMAR_PROXY_METHOD(IFdtCommunication, TransactionRequest, 3)
    ZELMAR_PROXY_METHOD(IFdtCommunication, GetSupportedProtocols, 1)
    ZELMAR_PROXY_METHOD(IFdtCommunication, SequenceBegin, 2)
    ZELMAR_PROXY_METHOD(IFdtCommunication, SequenceStart, 2)
    ZELMAR_PROXY_METHOD(IFdtCommunication, SequenceEnd, 2)
};

// These calls run the other way, from the side that does the work back to the requester's sink.
// The three responses carry the invoke id of a request, while OnAbort has just the communication
// reference, hence 1.
class FdtCommunicationEventsProxy final : public DispatchProxy<IFdtCommunicationEvents> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtCommunicationEvents, OnAbort, 1)
    ZELMAR_PROXY_METHOD(IFdtCommunicationEvents, OnConnectResponse, 2)
    ZELMAR_PROXY_METHOD(IFdtCommunicationEvents, OnDisconnectResponse, 2)
    ZELMAR_PROXY_METHOD(IFdtCommunicationEvents, OnTransactionResponse, 2)
};

// IFdtCommunicationEvents2 derives from IDispatch, not from IFdtCommunicationEvents, and has its
// own IID. A sink that offers both is therefore reached through two proxy classes.
class FdtCommunicationEvents2Proxy final : public DispatchProxy<IFdtCommunicationEvents2> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtCommunicationEvents2, OnConnectResponse2, 3)
};

class FdtChannelProxy final : public DispatchProxy<IFdtChannel> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtChannel, GetChannelPath, 1)
    ZELMAR_PROXY_METHOD(IFdtChannel, GetChannelParameters, 3)
    ZELMAR_PROXY_METHOD(IFdtChannel, SetChannelParameters, 4)
};

// ScanRequest takes an invoke id here, which makes it 3 with the document and accepted;
// CancelAction takes the same kind of id.
class FdtChannelScanProxy final : public DispatchProxy<IFdtChannelScan> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtChannelScan, ScanRequest, 3)
    ZELMAR_PROXY_METHOD(IFdtChannelScan, CancelAction, 2)
};

// This ScanRequest has no invoke id, so its count is 2, unlike the method of the same name in
// IFdtChannelScan.
class FdtChannelSubTopologyProxy final : public DispatchProxy<IFdtChannelSubTopology> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtChannelSubTopology, ScanRequest, 2)
    ZELMAR_PROXY_METHOD(IFdtChannelSubTopology, ValidateAddChild, 2)
    ZELMAR_PROXY_METHOD(IFdtChannelSubTopology, ValidateRemoveChild, 2)
    ZELMAR_PROXY_METHOD(IFdtChannelSubTopology, OnAddChild, 1)
    ZELMAR_PROXY_METHOD(IFdtChannelSubTopology, OnRemoveChild, 1)
};

class FdtChannelSubTopology2Proxy final : public DispatchProxy<IFdtChannelSubTopology2> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtChannelSubTopology2, SetChildrenAddresses, 2)
};

// Both counts are 2, but SetFailSafeData ends in a VARIANT_BOOL and GetFailSafeData in a BSTR that
// carries the data back.
class FdtFunctionBlockDataProxy final : public DispatchProxy<IFdtFunctionBlockData> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtFunctionBlockData, SetFailSafeData, 2)
    ZELMAR_PROXY_METHOD(IFdtFunctionBlockData, GetFailSafeData, 2)
};

class DtmParameterProxy final : public DispatchProxy<IDtmParameter> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmParameter, GetParameters, 2)
    ZELMAR_PROXY_METHOD(IDtmParameter, SetParameters, 3)
};

// The initialiser is run for its effect, the registration, and nothing here reads the value. A new
// proxy class must also join this list, as defining it alone registers nothing.
const bool kRegistered =
    RegisterProxies<FdtCommunicationProxy, FdtCommunicationEventsProxy, FdtCommunicationEvents2Proxy,
                    FdtChannelProxy, FdtChannelScanProxy, FdtChannelSubTopologyProxy,
                    FdtChannelSubTopology2Proxy, FdtFunctionBlockDataProxy, DtmParameterProxy>();

} // namespace
