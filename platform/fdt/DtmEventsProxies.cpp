// Proxies of the frame's event interfaces, which the DTM calls from any of its
// threads. Registered when the runtime library loads.
#include "platform/fdt/IDtmEvents.h"
#include "platform/threading/DispatchProxy.h"

namespace {

class DtmEventsProxy final : public DispatchProxy<IDtmEvents> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT OnParameterChanged(BSTR systemTag, BSTR parameters) override {
        return Call(&IDtmEvents::OnParameterChanged, systemTag, parameters);
    }
    HRESULT OnErrorMessage(BSTR systemTag, BSTR message) override {
        return Call(&IDtmEvents::OnErrorMessage, systemTag, message);
    }
    HRESULT OnProgress(BSTR systemTag, BSTR title, SHORT percentage, VARIANT_BOOL show) override {
        return Call(&IDtmEvents::OnProgress, systemTag, title, percentage, show);
    }
    HRESULT OnUploadFinished(BSTR invokeId, VARIANT_BOOL success) override {
        return Call(&IDtmEvents::OnUploadFinished, invokeId, success);
    }
    HRESULT OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) override {
        return Call(&IDtmEvents::OnDownloadFinished, invokeId, success);
    }
    HRESULT OnApplicationClosed(BSTR invokeId) override {
        return Call(&IDtmEvents::OnApplicationClosed, invokeId);
    }
    HRESULT OnFunctionChanged(BSTR systemTag) override {
        return Call(&IDtmEvents::OnFunctionChanged, systemTag);
    }
    HRESULT OnChannelFunctionChanged(BSTR systemTag, BSTR channelPath) override {
        return Call(&IDtmEvents::OnChannelFunctionChanged, systemTag, channelPath);
    }
    HRESULT OnPrint(BSTR systemTag, BSTR functionCall) override {
        return Call(&IDtmEvents::OnPrint, systemTag, functionCall);
    }
    HRESULT OnNavigation(BSTR systemTag, BSTR navigation) override {
        return Call(&IDtmEvents::OnNavigation, systemTag, navigation);
    }
    HRESULT OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) override {
        return Call(&IDtmEvents::OnOnlineStateChanged, systemTag, online);
    }
    HRESULT OnPreparedToRelease(BSTR systemTag) override {
        return Call(&IDtmEvents::OnPreparedToRelease, systemTag);
    }
    HRESULT OnPreparedToReleaseCommunication(BSTR systemTag) override {
        return Call(&IDtmEvents::OnPreparedToReleaseCommunication, systemTag);
    }
    HRESULT OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success) override {
        return Call(&IDtmEvents::OnInvokedFunctionFinished, invokeId, success);
    }
    HRESULT OnScanResponse(BSTR invokeId, BSTR response) override {
        return Call(&IDtmEvents::OnScanResponse, invokeId, response);
    }
};

class DtmEvents2Proxy final : public DispatchProxy<IDtmEvents2> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT OnStateChanged(BSTR systemTag, BSTR stateTransition) override {
        return Call(&IDtmEvents2::OnStateChanged, systemTag, stateTransition);
    }
};

const bool kRegistered = [] {
    RegisterProxy<DtmEventsProxy>();
    RegisterProxy<DtmEvents2Proxy>();
    return true;
}();

} // namespace
