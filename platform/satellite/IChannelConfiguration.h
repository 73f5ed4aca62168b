#pragma once
// How a DTM's own code configures one of its FDT channels. Dual interface.
// Every method with a result answers E_POINTER for a null result pointer.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IChannelConfiguration : IDispatch {
    static constexpr IID kIid = MakeGuid("1FDCA682-BC31-4637-8A27-A7A143D008E4");
    virtual HRESULT SetParameterXML(BSTR parameters) = 0;
    virtual HRESULT GetParameterXML(BSTR* parameters) = 0;
    virtual HRESULT IsChannelProtected(VARIANT_BOOL* isProtected) = 0;
    virtual HRESULT GetChannelKind(LONG* kind) = 0;
    virtual HRESULT GetChannelId(BSTR* id) = 0;
    virtual HRESULT SetChannelId(BSTR id) = 0;
    virtual HRESULT GetChannelTag(BSTR* tag) = 0;
    virtual HRESULT SetChannelTag(BSTR tag) = 0;
    virtual HRESULT GetSupportedProtocolsXML(BSTR* protocols) = 0;
    virtual HRESULT AddSupportedProtocol(BSTR busCategoryId, BSTR busCategoryName) = 0;
    // Two slots without behaviour in this system; they keep the slot order.
    virtual HRESULT ReservedA(BSTR first, BSTR second, BSTR third, LONG fourth, VARIANT_BOOL* fifth) = 0;
    virtual HRESULT ReservedB(BSTR first, BSTR* second) = 0;

protected:
    ~IChannelConfiguration() = default;
};
