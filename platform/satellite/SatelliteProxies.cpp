// Proxies of the satellite interfaces that cross apartments: a channel's
// configuration interface. Registered when the runtime library loads.
#include "platform/satellite/IChannelConfiguration.h"
#include "platform/threading/DispatchProxy.h"

namespace {

class ChannelConfigurationProxy final : public DispatchProxy<IChannelConfiguration> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT SetParameterXML(BSTR parameters) override {
        return Call(&IChannelConfiguration::SetParameterXML, parameters);
    }
    HRESULT GetParameterXML(BSTR* parameters) override {
        return Call(&IChannelConfiguration::GetParameterXML, parameters);
    }
    HRESULT IsChannelProtected(VARIANT_BOOL* isProtected) override {
        return Call(&IChannelConfiguration::IsChannelProtected, isProtected);
    }
    HRESULT GetChannelKind(LONG* kind) override { return Call(&IChannelConfiguration::GetChannelKind, kind); }
    HRESULT GetChannelId(BSTR* id) override { return Call(&IChannelConfiguration::GetChannelId, id); }
    HRESULT SetChannelId(BSTR id) override { return Call(&IChannelConfiguration::SetChannelId, id); }
    HRESULT GetChannelTag(BSTR* tag) override { return Call(&IChannelConfiguration::GetChannelTag, tag); }
    HRESULT SetChannelTag(BSTR tag) override { return Call(&IChannelConfiguration::SetChannelTag, tag); }
    HRESULT GetSupportedProtocolsXML(BSTR* protocols) override {
        return Call(&IChannelConfiguration::GetSupportedProtocolsXML, protocols);
    }
    HRESULT AddSupportedProtocol(BSTR busCategoryId, BSTR busCategoryName) override {
        return Call(&IChannelConfiguration::AddSupportedProtocol, busCategoryId, busCategoryName);
    }
    HRESULT ReservedA(BSTR first, BSTR second, BSTR third, LONG fourth, VARIANT_BOOL* fifth) override {
        return Call(&IChannelConfiguration::ReservedA, first, second, third, fourth, fifth);
    }
    HRESULT ReservedB(BSTR first, BSTR* second) override {
        return Call(&IChannelConfiguration::ReservedB, first, second);
    }
};

const bool kRegistered = [] {
    RegisterProxy<ChannelConfigurationProxy>();
    return true;
}();

} // namespace
