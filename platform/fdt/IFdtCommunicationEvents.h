#pragma once
// The frame application answers communication requests asynchronously through
// these sinks, which the requester implements. Dual interfaces: IDispatch's
// four slots come first.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtCommunicationEvents : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1485-387B-11D4-86E1-00E0987270B9");
    // The frame ended the connection with this reference.
    virtual HRESULT OnAbort(BSTR communicationReference) = 0;
    virtual HRESULT OnConnectResponse(BSTR invokeId, BSTR response) = 0;
    virtual HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) = 0;
    virtual HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) = 0;

protected:
    ~IFdtCommunicationEvents() = default;
};

// The connect response of frames that also report their own FDT version.
struct IFdtCommunicationEvents2 : IDispatch {
    static constexpr IID kIid = MakeGuid("7A0AEF6A-A9E7-4673-8F45-01B8AC28F55D");
    virtual HRESULT OnConnectResponse2(BSTR invokeId, BSTR connectAnswer, BSTR response) = 0;

protected:
    ~IFdtCommunicationEvents2() = default;
};
