// Proxy of a DTM user interface's control interface, through which the DTM
// reaches controls from its own threads. Registered when the runtime library loads.
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/threading/DispatchProxy.h"

namespace {

class DtmActiveXControlProxy final : public DispatchProxy<IDtmActiveXControl> {
public:
    using DispatchProxy::DispatchProxy;
    ZELMAR_PROXY_METHOD(IDtmActiveXControl, Init, 4)
    ZELMAR_PROXY_METHOD(IDtmActiveXControl, PrepareToRelease, 1)
};

const bool kRegistered = RegisterProxies<DtmActiveXControlProxy>();

} // namespace
