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

// GetXMLSchemaPath takes just its output pointer, hence 1; the other three pass a system tag and
// get a VARIANT_BOOL back.
class FdtContainerProxy final : public DispatchProxy<IFdtContainer> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtContainer, SaveRequest, 2)
    ZELMAR_PROXY_METHOD(IFdtContainer, GetXMLSchemaPath, 1)
    ZELMAR_PROXY_METHOD(IFdtContainer, LockDataSet, 2)
    ZELMAR_PROXY_METHOD(IFdtContainer, UnlockDataSet, 2)
};

// Opening names the DTM by system tag and adds a function call, hence 3, while closing names the
// user interface by invoke id alone, hence 2.
class FdtActiveXProxy final : public DispatchProxy<IFdtActiveX> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtActiveX, OpenActiveXControlRequest, 3)
    ZELMAR_PROXY_METHOD(IFdtActiveX, CloseActiveXControlRequest, 2)
};

class FdtDialogProxy final : public DispatchProxy<IFdtDialog> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtDialog, UserDialog, 3)
};

// All eight methods of the interface are listed, including those the DTM does not use.
// GetDtmForSystemTag hands back an interface pointer with a reference for the caller, whereas the
// other results are texts or flags.
class FdtTopologyProxy final : public DispatchProxy<IFdtTopology> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtTopology, GetParentNodes, 2)
    ZELMAR_PROXY_METHOD(IFdtTopology, GetChildNodes, 3)
    ZELMAR_PROXY_METHOD(IFdtTopology, CreateChild, 3)
    ZELMAR_PROXY_METHOD(IFdtTopology, DeleteChild, 3)
    ZELMAR_PROXY_METHOD(IFdtTopology, GetDtmForSystemTag, 2)
    ZELMAR_PROXY_METHOD(IFdtTopology, GetDtmInfoList, 1)
    ZELMAR_PROXY_METHOD(IFdtTopology, MoveChild, 3)
    ZELMAR_PROXY_METHOD(IFdtTopology, ReleaseDtmForSystemTag, 2)
};

// The counts are all 2 for different reasons: the transaction calls end in an accepted flag, but
// OnAuditTrailEvent passes two input texts and returns just its HRESULT.
class DtmAuditTrailEventsProxy final : public DispatchProxy<IDtmAuditTrailEvents> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmAuditTrailEvents, OnStartTransaction, 2)
    ZELMAR_PROXY_METHOD(IDtmAuditTrailEvents, OnAuditTrailEvent, 2)
    ZELMAR_PROXY_METHOD(IDtmAuditTrailEvents, OnEndTransaction, 2)
};

// IDtmEvents declares an OnScanResponse with the same parameters, but under another IID; this
// proxy serves IDtmScanEvents alone.
class DtmScanEventsProxy final : public DispatchProxy<IDtmScanEvents> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmScanEvents, OnScanResponse, 2)
};

// RequestB stands last because the lines follow the interface's declaration order, in which
// Reserved and RequestC come before it.
class FdtExplorerProxy final : public DispatchProxy<IFdtExplorer> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtExplorer, RequestA, 2)
    ZELMAR_PROXY_METHOD(IFdtExplorer, Reserved, 2)
    ZELMAR_PROXY_METHOD(IFdtExplorer, RequestC, 2)
    ZELMAR_PROXY_METHOD(IFdtExplorer, RequestB, 2)
};

// The unnamed namespace keeps this constant apart from the one of the same name in FdtProxies.cpp,
// so each file registers its own list.
const bool kRegistered = RegisterProxies<FdtContainerProxy, FdtActiveXProxy, FdtDialogProxy, FdtTopologyProxy,
                                         DtmAuditTrailEventsProxy, DtmScanEventsProxy, FdtExplorerProxy>();

} // namespace
