// Proxies of the satellite interfaces that cross apartments: a channel's
// configuration interface, the channel collection a DTM hands its frame, and
// the services a DTM offers its user interfaces. Registered when the runtime
// library loads.
#include "platform/satellite/IChannelConfiguration.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/satellite/IMethodInteraction.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/satellite/IUserInteraction.h"
#include "platform/threading/DispatchProxy.h"

namespace {

// Gives eight dispatch interfaces one proxy class each, built on the DispatchProxy template. The
// classes hold no code or state of their own: they inherit the base constructors and name, for
// each interface method, the forwarder to generate and its argument count. The initializer at the
// end hands all eight classes to RegisterProxies in one call. A change to an interface's method
// list or parameters therefore has to be repeated in its class here, and a new class also has to
// be added to that list.
class ChannelConfigurationProxy final : public DispatchProxy<IChannelConfiguration> {
public:
    using DispatchProxy::DispatchProxy;
    // The number is the method's parameter count with result pointers included:
    // AddSupportedProtocol takes two strings and gives 2, ReservedA takes four inputs and one
    // result pointer and gives 5. The two reserved slots are listed as well because they are pure
    // virtual, and the class would stay abstract without them.
    ZELMAR_PROXY_METHOD(IChannelConfiguration, SetParameterXML, 1)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, GetParameterXML, 1)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, IsChannelProtected, 1)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, GetChannelKind, 1)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, GetChannelId, 1)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, SetChannelId, 1)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, GetChannelTag, 1)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, SetChannelTag, 1)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, GetSupportedProtocolsXML, 1)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, AddSupportedProtocol, 2)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, ReservedA, 5)
    ZELMAR_PROXY_METHOD(IChannelConfiguration, ReservedB, 2)
};

// Its items cross as proxies too.
class ChannelDictionaryProxy final : public DispatchProxy<IChannelDictionary> {
public:
    using DispatchProxy::DispatchProxy;
    // Counts the key, passed as a whole VARIANT, and the result pointer. Filling and emptying the
    // dictionary belongs to IChannelDictionaryAdministration, which this proxy does not carry.
    ZELMAR_PROXY_METHOD(IChannelDictionary, GetItem, 2)
    ZELMAR_PROXY_METHOD(IChannelDictionary, GetCount, 1)
};

class DTMBaseServicesProxy final : public DispatchProxy<IDTMBaseServices> {
public:
    using DispatchProxy::DispatchProxy;
    // An override takes the slot its interface declares, so the order of these lines does not set
    // the slot order; they follow the interface to make comparison easy.
    ZELMAR_PROXY_METHOD(IDTMBaseServices, CloseRequest, 1)
    ZELMAR_PROXY_METHOD(IDTMBaseServices, GetText, 2)
    ZELMAR_PROXY_METHOD(IDTMBaseServices, LockDataSet, 1)
    ZELMAR_PROXY_METHOD(IDTMBaseServices, UnlockDataSet, 1)
    ZELMAR_PROXY_METHOD(IDTMBaseServices, GetVersionInfo, 1)
    ZELMAR_PROXY_METHOD(IDTMBaseServices, GetDTMInfo, 1)
    ZELMAR_PROXY_METHOD(IDTMBaseServices, GetItem, 2)
    ZELMAR_PROXY_METHOD(IDTMBaseServices, SetItem, 3)
    ZELMAR_PROXY_METHOD(IDTMBaseServices, RegisterActiveXControl, 5)
    ZELMAR_PROXY_METHOD(IDTMBaseServices, UnregisterActiveXControl, 3)
};

class DTMControlRegistrationProxy final : public DispatchProxy<IDTMControlRegistration> {
public:
    using DispatchProxy::DispatchProxy;
    // Same names and counts as the pair in IDTMBaseServices, but a separate interface with its own
    // kIid, so it needs its own class. A changed signature has to be kept equal in both.
    ZELMAR_PROXY_METHOD(IDTMControlRegistration, RegisterActiveXControl, 5)
    ZELMAR_PROXY_METHOD(IDTMControlRegistration, UnregisterActiveXControl, 3)
};

class DTMBaseServicesExProxy final : public DispatchProxy<IDTMBaseServicesEx> {
public:
    using DispatchProxy::DispatchProxy;
    // The reserved slots take no arguments, hence 0. GetText stays fourth and GetDTMInfo eighth
    // through the interface's declaration.
    ZELMAR_PROXY_METHOD(IDTMBaseServicesEx, Reserved1, 0)
    ZELMAR_PROXY_METHOD(IDTMBaseServicesEx, Reserved2, 0)
    ZELMAR_PROXY_METHOD(IDTMBaseServicesEx, Reserved3, 0)
    ZELMAR_PROXY_METHOD(IDTMBaseServicesEx, GetText, 2)
    ZELMAR_PROXY_METHOD(IDTMBaseServicesEx, Reserved5, 0)
    ZELMAR_PROXY_METHOD(IDTMBaseServicesEx, Reserved6, 0)
    ZELMAR_PROXY_METHOD(IDTMBaseServicesEx, Reserved7, 0)
    ZELMAR_PROXY_METHOD(IDTMBaseServicesEx, GetDTMInfo, 1)
};

class ParameterAccessProxy final : public DispatchProxy<IParameterAccess> {
public:
    using DispatchProxy::DispatchProxy;
    // Placeholder parameters count too: RequestParameterRead has a set, a view, a parameter id and
    // two unused numbers, which makes 5.
    ZELMAR_PROXY_METHOD(IParameterAccess, GetLayoutDescription, 3)
    ZELMAR_PROXY_METHOD(IParameterAccess, GetMenuViewData, 4)
    ZELMAR_PROXY_METHOD(IParameterAccess, GetViewData, 3)
    ZELMAR_PROXY_METHOD(IParameterAccess, GetParameterDescription, 4)
    ZELMAR_PROXY_METHOD(IParameterAccess, SetEngineeringValue, 4)
    ZELMAR_PROXY_METHOD(IParameterAccess, RequestParameterRead, 5)
    ZELMAR_PROXY_METHOD(IParameterAccess, RequestParameterWrite, 5)
    ZELMAR_PROXY_METHOD(IParameterAccess, CancelParameterReads, 3)
    ZELMAR_PROXY_METHOD(IParameterAccess, CancelParameterWrites, 3)
    ZELMAR_PROXY_METHOD(IParameterAccess, ManageEditSession, 4)
    ZELMAR_PROXY_METHOD(IParameterAccess, GetParameterSetId, 2)
    ZELMAR_PROXY_METHOD(IParameterAccess, GetMenuLayoutDescription, 4)
};

class UserInteractionProxy final : public DispatchProxy<IUserInteraction> {
public:
    using DispatchProxy::DispatchProxy;
    // ShowDialog adds button set, default button and the pressed result to the three arguments of
    // ShowMessage: 3 + 3 = 6.
    ZELMAR_PROXY_METHOD(IUserInteraction, ShowMessage, 3)
    ZELMAR_PROXY_METHOD(IUserInteraction, ShowDialog, 6)
};

class MethodInteractionProxy final : public DispatchProxy<IMethodInteraction> {
public:
    using DispatchProxy::DispatchProxy;
    // Carries only the calls towards the DTM object. The method's pages come back through
    // IUpdateUI, which has its own proxy.
    ZELMAR_PROXY_METHOD(IMethodInteraction, CallMethod, 3)
    ZELMAR_PROXY_METHOD(IMethodInteraction, CancelMethod, 2)
    ZELMAR_PROXY_METHOD(IMethodInteraction, RespondToMethod, 2)
};

// Exists for the side effect of its initializer, which runs during static initialization. The
// unnamed namespace keeps the name apart from the kRegistered in UpdateUIProxy.cpp; the order in
// which the two run is not fixed, so neither may rely on the other.
const bool kRegistered =
    RegisterProxies<ChannelConfigurationProxy, ChannelDictionaryProxy, DTMBaseServicesProxy,
                    DTMControlRegistrationProxy, DTMBaseServicesExProxy, ParameterAccessProxy,
                    UserInteractionProxy, MethodInteractionProxy>();

} // namespace
