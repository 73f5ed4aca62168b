#pragma once
// CParameterAccess: IParameterAccess of the user interfaces but the edit
// session: the descriptions of the device model's UI service (layouts, view
// data, parameter descriptions), the engineering value a user typed, reads
// from the device queued for a view, the removal of queued reads and writes,
// and the parameter set a function call addresses.
// Thread: the frame's apartment thread; device reads run later on the
// worker. Owner: the DTM core, by value.
#include "platform/com/Bstr.h"

#include <cstdint>
#include <string>

class CDTMCoreImpl;
class IUIService;

class CParameterAccess {
public:
    explicit CParameterAccess(CDTMCoreImpl& core) : m_core(core) {}

    // The describing calls: S_OK with the text, E_FAIL (logged) otherwise.
    HRESULT GetLayoutDescription(BSTR controlProgId, LONG parameterSet, BSTR* layout);
    HRESULT GetMenuLayoutDescription(BSTR controlProgId, LONG parameterSet, LONG menuId, BSTR* layout);
    HRESULT GetMenuViewData(BSTR controlProgId, LONG parameterSet, LONG menuId, BSTR* viewData);
    HRESULT GetViewData(LONG parameterSet, BSTR controlList, BSTR* viewData);
    HRESULT GetParameterDescription(LONG parameterSet, LONG parameterId, LONG* descriptorKind,
                                    BSTR* description);
    HRESULT SetEngineeringValue(LONG parameterSet, LONG parameterId, BSTR value, BSTR* answer);
    // Always S_OK: the caller learns nothing of the queue.
    HRESULT RequestParameterRead(LONG parameterSet, BSTR viewId, LONG parameterId);
    HRESULT CancelParameterReads(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done);
    HRESULT CancelParameterWrites(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done);
    HRESULT GetParameterSetId(BSTR functionCall, LONG* parameterSet);

private:
    // The UI service; CBaseException 528 when the model has none.
    IUIService& UIService();
    bool IsWrittenToDevice(LONG parameterId);
    // Runs `describe` in the handler chain and hands its text out.
    template <class Body> HRESULT Describe(const wchar_t* method, BSTR* target, Body describe);
    HRESULT CancelQueued(std::int32_t editAction, BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done);

    CDTMCoreImpl& m_core;
};
