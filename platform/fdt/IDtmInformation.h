#pragma once
// What a DTM tells about itself: its information document, and the
// identification document of one of its device types for a protocol.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IDtmInformation : IDispatch {
    static constexpr IID kIid = MakeGuid("036D147F-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT GetInformation(BSTR* information) = 0;

protected:
    ~IDtmInformation() = default;
};

struct IDtmInformation2 : IDispatch {
    static constexpr IID kIid = MakeGuid("C2934CC6-B72D-4611-890F-1C6531D1F8EB");
    virtual HRESULT GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId,
                                                       BSTR* identification) = 0;

protected:
    ~IDtmInformation2() = default;
};
