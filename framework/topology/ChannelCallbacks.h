#pragma once
// The two optional callbacks of a channel: the protocol work behind its
// communication interfaces, and the answers about channel parameters and
// child DTMs. Plain interfaces, called synchronously on the channel's thread;
// the channel keeps them by plain pointer and never releases them.
#include "platform/com/Bstr.h"

#include <string>

struct IFdtCommunicationEvents;
class CDTMProxy;
class CDtmDeviceList;

class IChannelCommunicationCallback {
public:
    virtual ~IChannelCommunicationCallback() = default;
    // Each writes `accepted` where it has one; the return values are not examined.
    virtual void ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId,
                                BSTR request, VARIANT_BOOL* accepted, LONG context) = 0;
    virtual void DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted, LONG context) = 0;
    virtual void TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted, LONG context) = 0;
    virtual void SubTopologyScanRequest(BSTR scanRequest, VARIANT_BOOL* accepted, LONG context) = 0;
    virtual void ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* accepted, LONG context) = 0;
    virtual void CancelAction(BSTR invokeId, VARIANT_BOOL* accepted, LONG context) = 0;
    virtual void Abort(BSTR abortRequest, LONG context) = 0;
};

class IChannelCallback {
public:
    virtual ~IChannelCallback() = default;
    // Empty or "UNSUPPORTED" (any case) hands the request back to the channel.
    virtual std::wstring GetChannelParameters(const std::wstring& channelId,
                                              const std::wstring& protocolId) = 0;
    virtual bool SetChannelParameters(const std::wstring& channelId, const std::wstring& protocolId,
                                      const std::wstring& document) = 0;
    virtual void OnChildChanged(const std::wstring& channelId, CDTMProxy& child, bool added) = 0;
    virtual bool ValidateChild(const std::wstring& channelId, CDTMProxy& child, bool adding) = 0;
    // Changes the devices' addresses in place.
    virtual void SetChildrenAddresses(const std::wstring& channelId, CDtmDeviceList& devices) = 0;
};
