// Proxies of the interfaces a control hands to its frame (its embedding and
// error-information interfaces, besides the FDT ones), and of the frame's
// client site and the other interfaces a container hands the control.
// Registered when the runtime library loads. Of the published slots whose
// types are only declared, a pointer to data passes as it is and an
// interface handed back is refused.
#include "platform/com/ErrorInfo.h"
#include "platform/threading/Proxy.h"
#include "platform/windowing/OleInterfaces.h"

namespace {

class OleClientSiteProxy final : public Proxy<IOleClientSite> {
public:
    using Proxy::Proxy;
    ZELMAR_PROXY_METHOD(IOleClientSite, SaveObject, 0)
    ZELMAR_PROXY_METHOD(IOleClientSite, GetMoniker, 3)
    ZELMAR_PROXY_METHOD(IOleClientSite, GetContainer, 1)
    ZELMAR_PROXY_METHOD(IOleClientSite, ShowObject, 0)
    ZELMAR_PROXY_METHOD(IOleClientSite, OnShowWindow, 1)
    ZELMAR_PROXY_METHOD(IOleClientSite, RequestNewObjectLayout, 0)
};

class OleObjectProxy final : public Proxy<IOleObject> {
public:
    using Proxy::Proxy;
    ZELMAR_PROXY_METHOD(IOleObject, SetClientSite, 1)
    ZELMAR_PROXY_METHOD(IOleObject, GetClientSite, 1)
    ZELMAR_PROXY_METHOD(IOleObject, SetHostNames, 2)
    ZELMAR_PROXY_METHOD(IOleObject, Close, 1)
    ZELMAR_PROXY_METHOD(IOleObject, SetMoniker, 2)
    ZELMAR_PROXY_METHOD(IOleObject, GetMoniker, 3)
    ZELMAR_PROXY_METHOD(IOleObject, InitFromData, 3)
    ZELMAR_PROXY_METHOD(IOleObject, GetClipboardData, 2)
    ZELMAR_PROXY_METHOD(IOleObject, DoVerb, 6)
    ZELMAR_PROXY_METHOD(IOleObject, EnumVerbs, 1)
    ZELMAR_PROXY_METHOD(IOleObject, Update, 0)
    ZELMAR_PROXY_METHOD(IOleObject, IsUpToDate, 0)
    ZELMAR_PROXY_METHOD(IOleObject, GetUserClassID, 1)
    ZELMAR_PROXY_METHOD(IOleObject, GetUserType, 2)
    ZELMAR_PROXY_METHOD(IOleObject, SetExtent, 2)
    ZELMAR_PROXY_METHOD(IOleObject, GetExtent, 2)
    ZELMAR_PROXY_METHOD(IOleObject, Advise, 2)
    ZELMAR_PROXY_METHOD(IOleObject, Unadvise, 1)
    ZELMAR_PROXY_METHOD(IOleObject, EnumAdvise, 1)
    ZELMAR_PROXY_METHOD(IOleObject, GetMiscStatus, 2)
    ZELMAR_PROXY_METHOD(IOleObject, SetColorScheme, 1)
};

// The window slots that IOleInPlaceObject shares with IOleWindow.
template <class Interface> class OleWindowSlots : public Proxy<Interface> {
public:
    using Proxy<Interface>::Proxy;
    ZELMAR_PROXY_METHOD(IOleWindow, GetWindow, 1)
    ZELMAR_PROXY_METHOD(IOleWindow, ContextSensitiveHelp, 1)
};

class OleWindowProxy final : public OleWindowSlots<IOleWindow> {
public:
    using OleWindowSlots::OleWindowSlots;
};

class OleInPlaceObjectProxy final : public OleWindowSlots<IOleInPlaceObject> {
public:
    using OleWindowSlots::OleWindowSlots;
    ZELMAR_PROXY_METHOD(IOleInPlaceObject, InPlaceDeactivate, 0)
    ZELMAR_PROXY_METHOD(IOleInPlaceObject, UIDeactivate, 0)
    ZELMAR_PROXY_METHOD(IOleInPlaceObject, SetObjectRects, 2)
    ZELMAR_PROXY_METHOD(IOleInPlaceObject, ReactivateAndUndo, 0)
};

// What a container hands the object: only their IUnknown slots are declared,
// so a proxy has nothing more to carry.
class MonikerProxy final : public Proxy<IMoniker> {
public:
    using Proxy::Proxy;
};

class DataObjectProxy final : public Proxy<IDataObject> {
public:
    using Proxy::Proxy;
};

class AdviseSinkProxy final : public Proxy<IAdviseSink> {
public:
    using Proxy::Proxy;
};

class SupportErrorInfoProxy final : public Proxy<ISupportErrorInfo> {
public:
    using Proxy::Proxy;
    ZELMAR_PROXY_METHOD(ISupportErrorInfo, InterfaceSupportsErrorInfo, 1)
};

const bool kRegistered =
    RegisterProxies<OleClientSiteProxy, OleObjectProxy, OleWindowProxy, OleInPlaceObjectProxy, MonikerProxy,
                    DataObjectProxy, AdviseSinkProxy, SupportErrorInfoProxy>();

} // namespace
