// Proxy of the user interfaces' notification interface, called from the
// DTM's notification thread. Registered when the runtime library loads.
#include "platform/satellite/IUpdateUI.h"
#include "platform/threading/DispatchProxy.h"

namespace {

class UpdateUIProxy final : public DispatchProxy<IUpdateUI> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT UpdateUI(LONG kind, VARIANT payload) override {
        return Call(&IUpdateUI::UpdateUI, kind, payload);
    }
};

const bool kRegistered = [] {
    RegisterProxy<UpdateUIProxy>();
    return true;
}();

} // namespace
