// Proxies of the interfaces a DTM hands to its frame, so that a frame thread
// other than the DTM's own reaches the DTM only on the DTM's thread, and of
// the stream such a thread hands to the DTM.
// Registered when the runtime library loads.
#include "platform/com/PersistStreamInit.h"
#include "platform/com/Stream.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtm2.h"
#include "platform/fdt/IDtmActiveXInformation.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/fdt/IDtmInformation.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/fdt/IFdtEvents.h"
#include "platform/threading/DispatchProxy.h"

namespace {

// A dual interface asked for as IDispatch.
class DispatchOnlyProxy final : public DispatchProxy<IDispatch> {
public:
    using DispatchProxy::DispatchProxy;
};

// Carries calls towards the DTM. The answering events, such as OnPreparedToRelease after
// PrepareToRelease, travel the other way through the proxy of IDtmEvents.
class DtmProxy final : public DispatchProxy<IDtm> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtm, Environment, 3)
    ZELMAR_PROXY_METHOD(IDtm, InitNew, 2)
    ZELMAR_PROXY_METHOD(IDtm, Config, 2)
    ZELMAR_PROXY_METHOD(IDtm, SetCommunication, 2)
    ZELMAR_PROXY_METHOD(IDtm, PrepareToRelease, 1)
    ZELMAR_PROXY_METHOD(IDtm, PrepareToReleaseCommunication, 1)
    ZELMAR_PROXY_METHOD(IDtm, ReleaseCommunication, 1)
    ZELMAR_PROXY_METHOD(IDtm, PrepareToDelete, 1)
    ZELMAR_PROXY_METHOD(IDtm, SetLanguage, 2)
    ZELMAR_PROXY_METHOD(IDtm, GetFunctions, 2)
    ZELMAR_PROXY_METHOD(IDtm, InvokeFunctionRequest, 3)
    ZELMAR_PROXY_METHOD(IDtm, PrivateDialogEnabled, 2)
};

// Covers the methods of IDtm2 only; calls on IDtm go through DtmProxy. Environment2 is declared
// with 4 where Environment has 3, so the two entries are not interchangeable.
class Dtm2Proxy final : public DispatchProxy<IDtm2> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtm2, Environment2, 4)
    ZELMAR_PROXY_METHOD(IDtm2, SetSystemGuiLabel, 2)
};

// These calls start or cancel a transfer. Its end is reported separately, through
// OnDownloadFinished and OnUploadFinished of IDtmEvents.
class DtmOnlineParameterProxy final : public DispatchProxy<IDtmOnlineParameter> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmOnlineParameter, CancelAction, 2)
    ZELMAR_PROXY_METHOD(IDtmOnlineParameter, DownloadRequest, 3)
    ZELMAR_PROXY_METHOD(IDtmOnlineParameter, UploadRequest, 3)
};

// Derives from Proxy and not DispatchProxy, because IPersistStreamInit descends from IUnknown and
// has no IDispatch methods to forward.
class PersistStreamInitProxy final : public Proxy<IPersistStreamInit> {
public:
    using Proxy::Proxy;
    // GetClassID is listed under IPersist, the base interface that declares it. In this class the
    // last argument equals the method's parameter count: Save takes a stream and a flag, hence 2,
    // and IsDirty takes nothing, hence 0.
    ZELMAR_PROXY_METHOD(IPersist, GetClassID, 1)
    ZELMAR_PROXY_METHOD(IPersistStreamInit, IsDirty, 0)
    ZELMAR_PROXY_METHOD(IPersistStreamInit, Load, 1)
    ZELMAR_PROXY_METHOD(IPersistStreamInit, Save, 2)
    ZELMAR_PROXY_METHOD(IPersistStreamInit, GetSizeMax, 1)
    ZELMAR_PROXY_METHOD(IPersistStreamInit, InitNew, 0)
};

// The stream a frame thread of another apartment hands to Load or Save.
class StreamProxy final : public Proxy<IStream> {
public:
    using Proxy::Proxy;
    // Read and Write are declared by ISequentialStream, the base of IStream, and are listed under
    // that name. As in the class above, the numbers are parameter counts: Seek has 3, Revert has
    // 0.
    ZELMAR_PROXY_METHOD(ISequentialStream, Read, 3)
    ZELMAR_PROXY_METHOD(ISequentialStream, Write, 3)
    ZELMAR_PROXY_METHOD(IStream, Seek, 3)
    ZELMAR_PROXY_METHOD(IStream, SetSize, 1)
    ZELMAR_PROXY_METHOD(IStream, CopyTo, 4)
    ZELMAR_PROXY_METHOD(IStream, Commit, 1)
    ZELMAR_PROXY_METHOD(IStream, Revert, 0)
    ZELMAR_PROXY_METHOD(IStream, LockRegion, 3)
    ZELMAR_PROXY_METHOD(IStream, UnlockRegion, 3)
    ZELMAR_PROXY_METHOD(IStream, Stat, 2)
    ZELMAR_PROXY_METHOD(IStream, Clone, 1)
};

// IDtmInformation and IDtmInformation2 each get a proxy, since an object is asked for them
// separately by interface identifier.
class DtmInformationProxy final : public DispatchProxy<IDtmInformation> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmInformation, GetInformation, 1)
};

class DtmInformation2Proxy final : public DispatchProxy<IDtmInformation2> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmInformation2, GetDeviceIdentificationInformation, 3)
};

// Documentation is a separate interface as well, so its single method is not part of DtmProxy.
class DtmDocumentationProxy final : public DispatchProxy<IDtmDocumentation> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmDocumentation, GetDocumentation, 2)
};

// The channel collection it hands back crosses as a proxy too.
class DtmChannelProxy final : public DispatchProxy<IDtmChannel> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmChannel, GetChannels, 1)
};

// Both ways of naming a control, by GUID and by ProgID, are forwarded with the same count. The
// control's own interface is not covered by this class.
class DtmActiveXInformationProxy final : public DispatchProxy<IDtmActiveXInformation> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmActiveXInformation, GetActiveXGuid, 2)
    ZELMAR_PROXY_METHOD(IDtmActiveXInformation, GetActiveXProgId, 2)
};

// OnParameterChanged also exists in IDtmEvents, but this entry belongs to IFdtEvents; the
// interface argument keeps the two apart.
class FdtEventsProxy final : public DispatchProxy<IFdtEvents> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IFdtEvents, OnChildParameterChanged, 1)
    ZELMAR_PROXY_METHOD(IFdtEvents, OnParameterChanged, 2)
    ZELMAR_PROXY_METHOD(IFdtEvents, OnLockDataSet, 2)
    ZELMAR_PROXY_METHOD(IFdtEvents, OnUnlockDataSet, 3)
};

// The list has to name each proxy class of this namespace, DispatchOnlyProxy included, as a class
// left out would compile but stay unregistered. The constant exists for the call in its
// initialiser, and the unnamed namespace lets other source files use the same name.
const bool kRegistered =
    RegisterProxies<DispatchOnlyProxy, DtmProxy, Dtm2Proxy, DtmOnlineParameterProxy, PersistStreamInitProxy,
                    StreamProxy, DtmInformationProxy, DtmInformation2Proxy, DtmDocumentationProxy,
                    DtmChannelProxy, DtmActiveXInformationProxy, FdtEventsProxy>();

} // namespace
