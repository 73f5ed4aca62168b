#pragma once
// The services a DTM object offers its own user interfaces: registration of
// a control (optionally with a counted data-set lock), language texts, the
// status document and named items, and a request to be closed. Dual interface.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct IDTMBaseServices : IDispatch {
    static constexpr IID kIid = MakeGuid("70EBB744-50D3-41DE-A132-2E4A967D6B4A");
    virtual HRESULT CloseRequest(BSTR invokeId) = 0;
    // A key without text answers "##" followed by the key.
    virtual HRESULT GetText(BSTR key, BSTR* text) = 0;
    virtual HRESULT LockDataSet(VARIANT_BOOL* locked) = 0;
    virtual HRESULT UnlockDataSet(VARIANT_BOOL* unlocked) = 0;
    virtual HRESULT GetVersionInfo(BSTR* version) = 0;
    virtual HRESULT GetDTMInfo(BSTR* document) = 0;
    virtual HRESULT GetItem(BSTR name, VARIANT* value) = 0;
    virtual HRESULT SetItem(BSTR name, VARIANT value, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT RegisterActiveXControl(BSTR controlName, BSTR invokeId, IUnknown* control,
                                           VARIANT_BOOL lock, VARIANT_BOOL* result) = 0;
    virtual HRESULT UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlock, VARIANT_BOOL* result) = 0;

protected:
    ~IDTMBaseServices() = default;
};

// Offered by some DTM objects in place of the registration pair of
// IDTMBaseServices, with the same arguments. Only the methods the user
// interfaces call are declared.
struct IDTMControlRegistration : IDispatch {
    static constexpr IID kIid = MakeGuid("EB452898-962E-4299-BFC4-98F4C258DF3D");
    virtual HRESULT RegisterActiveXControl(BSTR controlName, BSTR invokeId, IUnknown* control,
                                           VARIANT_BOOL lock, VARIANT_BOOL* result) = 0;
    virtual HRESULT UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlock, VARIANT_BOOL* result) = 0;

protected:
    ~IDTMControlRegistration() = default;
};

// Offered by some DTM objects beside IDTMBaseServices. Only the text lookup
// (fourth method) and the status document (eighth) are used; the slots
// before them keep their places unnamed.
struct IDTMBaseServicesEx : IDispatch {
    static constexpr IID kIid = MakeGuid("6563A3BC-9DCE-4D6C-8435-B9C4932192A7");
    virtual HRESULT Reserved1() = 0;
    virtual HRESULT Reserved2() = 0;
    virtual HRESULT Reserved3() = 0;
    virtual HRESULT GetText(BSTR key, BSTR* text) = 0;
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT Reserved6() = 0;
    virtual HRESULT Reserved7() = 0;
    virtual HRESULT GetDTMInfo(BSTR* document) = 0;

protected:
    ~IDTMBaseServicesEx() = default;
};
