#pragma once
// The DTM object's parameter interface for its user interfaces: layout
// descriptions, view data and parameter descriptions as XML text, writes of
// engineering values and edit-session requests. Parameter set 1 is the
// offline data set, 2 the online one. Dual interface.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct IParameterAccess : IDispatch {
    static constexpr IID kIid = MakeGuid("DA3367B7-D428-4EC1-B193-ADE5705DCC33");
    virtual HRESULT GetLayoutDescription(BSTR controlProgId, LONG parameterSet, BSTR* layout) = 0;
    virtual HRESULT GetMenuViewData(BSTR controlProgId, LONG parameterSet, LONG menuId, BSTR* viewData) = 0;
    virtual HRESULT GetViewData(LONG parameterSet, BSTR controlList, BSTR* viewData) = 0;
    virtual HRESULT GetParameterDescription(LONG parameterSet, LONG parameterId, LONG* descriptorKind,
                                            BSTR* description) = 0;
    // An empty answer: the value was accepted; else the text to show.
    virtual HRESULT SetEngineeringValue(LONG parameterSet, LONG parameterId, BSTR value, BSTR* answer) = 0;
    virtual HRESULT RequestParameterRead(LONG parameterSet, BSTR viewId, LONG parameterId, LONG unused1,
                                         LONG unused2) = 0;
    // Queues the online write of the parameter for the view (S_FALSE: not
    // queued); E_NOTIMPL for other parameter sets.
    virtual HRESULT RequestParameterWrite(LONG parameterSet, BSTR viewId, LONG parameterId, LONG unused1,
                                          LONG unused2) = 0;
    virtual HRESULT CancelParameterReads(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done) = 0;
    virtual HRESULT CancelParameterWrites(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done) = 0;
    virtual HRESULT ManageEditSession(LONG parameterSet, LONG editAction, BSTR data,
                                      VARIANT_BOOL* result) = 0;
    virtual HRESULT GetParameterSetId(BSTR functionCall, LONG* parameterSet) = 0;
    virtual HRESULT GetMenuLayoutDescription(BSTR controlProgId, LONG parameterSet, LONG menuId,
                                             BSTR* layout) = 0;

protected:
    ~IParameterAccess() = default;
};
