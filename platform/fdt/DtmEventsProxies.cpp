// Proxies of the frame's event interfaces, which the DTM calls from any of its
// threads. Registered when the runtime library loads.
#include "platform/fdt/IDtmEvents.h"
#include "platform/threading/DispatchProxy.h"

namespace {

// Both classes derive from DispatchProxy, as these are dispatch interfaces, and inherit its
// constructors unchanged.
class DtmEventsProxy final : public DispatchProxy<IDtmEvents> {
public:
    using DispatchProxy::DispatchProxy;
    // Each entry names the interface, the method and a number that has to change together with the
    // method's signature.
    ZELMAR_PROXY_METHOD(IDtmEvents, OnParameterChanged, 2)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnErrorMessage, 2)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnProgress, 4)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnUploadFinished, 2)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnDownloadFinished, 2)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnApplicationClosed, 1)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnFunctionChanged, 1)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnChannelFunctionChanged, 2)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnPrint, 2)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnNavigation, 2)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnOnlineStateChanged, 2)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnPreparedToRelease, 1)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnPreparedToReleaseCommunication, 1)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnInvokedFunctionFinished, 2)
    ZELMAR_PROXY_METHOD(IDtmEvents, OnScanResponse, 2)
};

// IDtmEvents2 is an interface of its own and has a separate proxy; the methods of IDtmEvents are
// not repeated here.
class DtmEvents2Proxy final : public DispatchProxy<IDtmEvents2> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmEvents2, OnStateChanged, 2)
};

// The initialiser is there for its call; nothing here reads the value. A new proxy class must join
// this list to be registered.
const bool kRegistered = RegisterProxies<DtmEventsProxy, DtmEvents2Proxy>();

} // namespace
