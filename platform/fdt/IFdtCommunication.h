#pragma once
// The communication interface of a frame application or of a communication
// channel. Requests only start the work: the answer arrives later on the
// requester's IFdtCommunicationEvents sink. `accepted` is VARIANT_TRUE when
// the request was taken on.
#include "platform/fdt/IFdtCommunicationEvents.h"

struct IFdtCommunication : IDispatch {
    static constexpr IID kIid = MakeGuid("039ECFC4-9CA8-44E6-944D-B37F288A34D8");
    virtual HRESULT Abort(BSTR abortRequest) = 0;
    virtual HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId,
                                   BSTR request, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT GetSupportedProtocols(BSTR* protocols) = 0;
    virtual HRESULT SequenceBegin(BSTR sequence, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT SequenceStart(BSTR sequence, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT SequenceEnd(BSTR sequence, VARIANT_BOOL* accepted) = 0;

protected:
    ~IFdtCommunication() = default;
};
