#pragma once
// The frame application's event interfaces, through which a DTM reports what
// happened to it. Dual interfaces: IDispatch's four slots come first. The
// frame answers QueryInterface for them on its container.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IDtmEvents : IDispatch {
    static constexpr IID kIid = MakeGuid("F15BA42E-BBF1-42ED-8009-7F664A002CFB");
    virtual HRESULT OnParameterChanged(BSTR systemTag, BSTR parameters) = 0;
    virtual HRESULT OnErrorMessage(BSTR systemTag, BSTR message) = 0;
    virtual HRESULT OnProgress(BSTR systemTag, BSTR title, SHORT percentage, VARIANT_BOOL show) = 0;
    virtual HRESULT OnUploadFinished(BSTR invokeId, VARIANT_BOOL success) = 0;
    virtual HRESULT OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) = 0;
    virtual HRESULT OnApplicationClosed(BSTR invokeId) = 0;
    virtual HRESULT OnFunctionChanged(BSTR systemTag) = 0;
    virtual HRESULT OnChannelFunctionChanged(BSTR systemTag, BSTR channelPath) = 0;
    virtual HRESULT OnPrint(BSTR systemTag, BSTR functionCall) = 0;
    virtual HRESULT OnNavigation(BSTR systemTag, BSTR navigation) = 0;
    virtual HRESULT OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) = 0;
    virtual HRESULT OnPreparedToRelease(BSTR systemTag) = 0;
    virtual HRESULT OnPreparedToReleaseCommunication(BSTR systemTag) = 0;
    virtual HRESULT OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success) = 0;
    virtual HRESULT OnScanResponse(BSTR invokeId, BSTR response) = 0;

protected:
    ~IDtmEvents() = default;
};

// Frames of FDT 1.2.1 learn each change of the DTM's state as a
// state-transition document.
struct IDtmEvents2 : IDispatch {
    static constexpr IID kIid = MakeGuid("494FFD2B-6E58-4E42-80DB-85EBDF6E2CF5");
    virtual HRESULT OnStateChanged(BSTR systemTag, BSTR stateTransition) = 0;

protected:
    ~IDtmEvents2() = default;
};
