// Proxy of the user interfaces' notification interface, called from the
// DTM's notification thread. Registered when the runtime library loads.
#include "platform/satellite/IUpdateUI.h"
#include "platform/threading/DispatchProxy.h"

namespace {

class UpdateUIProxy final : public DispatchProxy<IUpdateUI> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IUpdateUI, UpdateUI, 2)
};

const bool kRegistered = RegisterProxies<UpdateUIProxy>();

} // namespace
