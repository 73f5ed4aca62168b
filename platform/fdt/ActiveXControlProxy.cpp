// Proxy of a DTM user interface's control interface, through which the DTM
// reaches controls from its own threads. Registered when the runtime library loads.
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/threading/DispatchProxy.h"

namespace {

class DtmActiveXControlProxy final : public DispatchProxy<IDtmActiveXControl> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result) override {
        return Call(&IDtmActiveXControl::Init, invokeId, functionCall, dtm, result);
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override {
        return Call(&IDtmActiveXControl::PrepareToRelease, result);
    }
};

const bool kRegistered = [] {
    RegisterProxy<DtmActiveXControlProxy>();
    return true;
}();

} // namespace
