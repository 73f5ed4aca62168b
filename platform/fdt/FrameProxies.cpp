// Proxies of the frame application's container and of the interfaces the DTM
// asks of it, which the DTM calls from any of its threads. Registered when the
// runtime library loads.
#include "platform/fdt/IDtmAuditTrailEvents.h"
#include "platform/fdt/IDtmScanEvents.h"
#include "platform/fdt/IFdtActiveX.h"
#include "platform/fdt/IFdtContainer.h"
#include "platform/fdt/IFdtDialog.h"
#include "platform/fdt/IFdtExplorer.h"
#include "platform/fdt/IFdtTopology.h"
#include "platform/threading/DispatchProxy.h"

namespace {

class FdtContainerProxy final : public DispatchProxy<IFdtContainer> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT SaveRequest(BSTR systemTag, VARIANT_BOOL* accepted) override {
        return Call(&IFdtContainer::SaveRequest, systemTag, accepted);
    }
    HRESULT GetXMLSchemaPath(BSTR* path) override { return Call(&IFdtContainer::GetXMLSchemaPath, path); }
    HRESULT LockDataSet(BSTR systemTag, VARIANT_BOOL* locked) override {
        return Call(&IFdtContainer::LockDataSet, systemTag, locked);
    }
    HRESULT UnlockDataSet(BSTR systemTag, VARIANT_BOOL* unlocked) override {
        return Call(&IFdtContainer::UnlockDataSet, systemTag, unlocked);
    }
};

class FdtActiveXProxy final : public DispatchProxy<IFdtActiveX> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT OpenActiveXControlRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* accepted) override {
        return Call(&IFdtActiveX::OpenActiveXControlRequest, systemTag, functionCall, accepted);
    }
    HRESULT CloseActiveXControlRequest(BSTR invokeId, VARIANT_BOOL* accepted) override {
        return Call(&IFdtActiveX::CloseActiveXControlRequest, invokeId, accepted);
    }
};

class FdtDialogProxy final : public DispatchProxy<IFdtDialog> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT UserDialog(BSTR systemTag, BSTR userMessage, BSTR* answer) override {
        return Call(&IFdtDialog::UserDialog, systemTag, userMessage, answer);
    }
};

class FdtTopologyProxy final : public DispatchProxy<IFdtTopology> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT GetParentNodes(BSTR systemTag, BSTR* parents) override {
        return Call(&IFdtTopology::GetParentNodes, systemTag, parents);
    }
    HRESULT GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* children) override {
        return Call(&IFdtTopology::GetChildNodes, systemTag, channelPath, children);
    }
    HRESULT CreateChild(BSTR childDescription, BSTR channelPath, BSTR* answer) override {
        return Call(&IFdtTopology::CreateChild, childDescription, channelPath, answer);
    }
    HRESULT DeleteChild(BSTR childSystemTag, BSTR channelPath, VARIANT_BOOL* deleted) override {
        return Call(&IFdtTopology::DeleteChild, childSystemTag, channelPath, deleted);
    }
    HRESULT GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm) override {
        return Call(&IFdtTopology::GetDtmForSystemTag, systemTag, dtm);
    }
    HRESULT GetDtmInfoList(BSTR* infoList) override { return Call(&IFdtTopology::GetDtmInfoList, infoList); }
    HRESULT MoveChild(BSTR childSystemTag, BSTR channelPath, VARIANT_BOOL* moved) override {
        return Call(&IFdtTopology::MoveChild, childSystemTag, channelPath, moved);
    }
    HRESULT ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* released) override {
        return Call(&IFdtTopology::ReleaseDtmForSystemTag, systemTag, released);
    }
};

class DtmAuditTrailEventsProxy final : public DispatchProxy<IDtmAuditTrailEvents> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT OnStartTransaction(BSTR systemTag, VARIANT_BOOL* accepted) override {
        return Call(&IDtmAuditTrailEvents::OnStartTransaction, systemTag, accepted);
    }
    HRESULT OnAuditTrailEvent(BSTR systemTag, BSTR event) override {
        return Call(&IDtmAuditTrailEvents::OnAuditTrailEvent, systemTag, event);
    }
    HRESULT OnEndTransaction(BSTR systemTag, VARIANT_BOOL* accepted) override {
        return Call(&IDtmAuditTrailEvents::OnEndTransaction, systemTag, accepted);
    }
};

class DtmScanEventsProxy final : public DispatchProxy<IDtmScanEvents> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT OnScanResponse(BSTR invokeId, BSTR response) override {
        return Call(&IDtmScanEvents::OnScanResponse, invokeId, response);
    }
};

class FdtExplorerProxy final : public DispatchProxy<IFdtExplorer> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT RequestA(BSTR first, BSTR second) override {
        return Call(&IFdtExplorer::RequestA, first, second);
    }
    HRESULT Reserved(BSTR first, BSTR second) override {
        return Call(&IFdtExplorer::Reserved, first, second);
    }
    HRESULT RequestC(BSTR first, BSTR second) override {
        return Call(&IFdtExplorer::RequestC, first, second);
    }
    HRESULT RequestB(BSTR first, BSTR second) override {
        return Call(&IFdtExplorer::RequestB, first, second);
    }
};

const bool kRegistered = [] {
    RegisterProxy<FdtContainerProxy>();
    RegisterProxy<FdtActiveXProxy>();
    RegisterProxy<FdtDialogProxy>();
    RegisterProxy<FdtTopologyProxy>();
    RegisterProxy<DtmAuditTrailEventsProxy>();
    RegisterProxy<DtmScanEventsProxy>();
    RegisterProxy<FdtExplorerProxy>();
    return true;
}();

} // namespace
