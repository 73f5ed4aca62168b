#pragma once
// DTMCore: the DTM object that the frame application creates. It holds one
// DTM core object and passes every interface call on: the FDT interfaces and
// IDTMBaseServices to the framework half, the device-specific ones to the
// core. The object lives while the frame holds it and, after a successful
// IDtm::PrepareToRelease, until the framework's decoupled last step; each
// call keeps it alive until it returns. Methods whose bodies
// the framework or the core does not have yet answer E_NOTIMPL.
// Thread: the frame application's apartment thread. Owner: reference-counted;
// made only by its class factory (never aggregated), as the server's class
// that hands the product's parts and the library's own address.
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/dtmcore/IDTMCore.h"
#include "platform/com/ComObject.h"
#include "platform/com/DispatchImpl.h"
#include "platform/com/PersistStreamInit.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtm2.h"
#include "platform/fdt/IDtmActiveXInformation.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/fdt/IDtmInformation.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFdtCommunicationEvents.h"
#include "platform/fdt/IFdtEvents.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/satellite/IMethodInteraction.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/satellite/IUserInteraction.h"

#include <span>

class DTMCore
    : public ComObject<DTMCore, DispatchImpl<IDTMCore>, DispatchImpl<IDtm>,
                       DispatchImpl<IDtmActiveXInformation>, DispatchImpl<IDTMBaseServices>,
                       DispatchImpl<IDtmInformation>, DispatchImpl<IDtmParameter>, DispatchImpl<IFdtEvents>,
                       DispatchImpl<IDtmChannel>, DispatchImpl<IFdtCommunicationEvents>,
                       DispatchImpl<IDtmDocumentation>, DispatchImpl<IDtm2>, DispatchImpl<IDtmInformation2>,
                       DispatchImpl<IDtmOnlineParameter>, IPersistStreamInit, DispatchImpl<IUserInteraction>,
                       DispatchImpl<IParameterAccess>, DispatchImpl<IMethodInteraction>> {
public:
    static constexpr CLSID kClsid = CDTMCoreImpl::kClassId;

    // The module is an address inside the library that holds the class; the
    // parts make the core's device model and branding data.
    DTMCore(const void* module, const DTMCoreParts& parts);

    static std::span<const InterfaceEntry<DTMCore>> InterfaceMap();

    HRESULT FinalConstruct() override;
    CDTMCoreImpl& Core() { return m_core; }

    // IDTMCore
    HRESULT NoOperation(LONG, LONG, LONG) override { return S_OK; }

    // IDtm
    HRESULT Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override;
    HRESULT InitNew(BSTR deviceType, VARIANT_BOOL* result) override;
    HRESULT Config(BSTR userInformation, VARIANT_BOOL* result) override;
    HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override;
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override;
    HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override;
    HRESULT ReleaseCommunication(VARIANT_BOOL* result) override;
    HRESULT PrepareToDelete(VARIANT_BOOL* result) override;
    HRESULT SetLanguage(LONG languageId, VARIANT_BOOL* result) override;
    HRESULT GetFunctions(BSTR operationPhase, BSTR* functions) override;
    HRESULT InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) override;
    HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override;

    // IDtm2
    HRESULT Environment2(BSTR systemTag, IFdtContainer* container, BSTR fdtVersion,
                         VARIANT_BOOL* result) override;
    HRESULT SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result) override;

    // IDtmActiveXInformation
    HRESULT GetActiveXGuid(BSTR functionCall, BSTR* guid) override;
    HRESULT GetActiveXProgId(BSTR functionCall, BSTR* progId) override;

    // IDTMBaseServices
    HRESULT CloseRequest(BSTR invokeId) override;
    HRESULT GetText(BSTR key, BSTR* text) override;
    HRESULT LockDataSet(VARIANT_BOOL* locked) override;
    HRESULT UnlockDataSet(VARIANT_BOOL* unlocked) override;
    HRESULT GetVersionInfo(BSTR* version) override;
    HRESULT GetDTMInfo(BSTR* document) override;
    HRESULT GetItem(BSTR name, VARIANT* value) override;
    HRESULT SetItem(BSTR name, VARIANT value, VARIANT_BOOL* accepted) override;
    HRESULT RegisterActiveXControl(BSTR controlName, BSTR invokeId, IUnknown* control, VARIANT_BOOL lock,
                                   VARIANT_BOOL* result) override;
    HRESULT UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlock, VARIANT_BOOL* result) override;

    // IDtmInformation, IDtmInformation2
    HRESULT GetInformation(BSTR* information) override;
    HRESULT GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId,
                                               BSTR* identification) override;

    // IDtmParameter
    HRESULT GetParameters(BSTR parameterPath, BSTR* parameters) override;
    HRESULT SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* accepted) override;

    // IFdtEvents
    HRESULT OnChildParameterChanged(BSTR systemTag) override;
    HRESULT OnParameterChanged(BSTR systemTag, BSTR parameterPath) override;
    HRESULT OnLockDataSet(BSTR systemTag, BSTR lockedBy) override;
    HRESULT OnUnlockDataSet(BSTR systemTag, BSTR lockedBy, VARIANT_BOOL* result) override;

    // IDtmChannel
    HRESULT GetChannels(IUnknown** channels) override;

    // IFdtCommunicationEvents: the frame's answers reach the communication
    // provider's own sink, not this object.
    HRESULT OnAbort(BSTR) override { return S_OK; }
    HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnTransactionResponse(BSTR, BSTR) override { return S_OK; }

    // IDtmDocumentation
    HRESULT GetDocumentation(BSTR functionCall, BSTR* documentation) override;

    // IDtmOnlineParameter
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result) override;
    HRESULT DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) override;
    HRESULT UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) override;

    // IPersistStreamInit
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT InitNew() override;

    // IUserInteraction
    HRESULT ShowMessage(LONG messageType, BSTR title, BSTR text) override;
    HRESULT ShowDialog(LONG messageType, BSTR title, BSTR text, LONG buttonSet, LONG defaultButton,
                       LONG* pressed) override;

    // IParameterAccess
    HRESULT GetLayoutDescription(BSTR controlProgId, LONG parameterSet, BSTR* layout) override;
    HRESULT GetMenuViewData(BSTR controlProgId, LONG parameterSet, LONG menuId, BSTR* viewData) override;
    HRESULT GetViewData(LONG parameterSet, BSTR controlList, BSTR* viewData) override;
    HRESULT GetParameterDescription(LONG parameterSet, LONG parameterId, LONG* descriptorKind,
                                    BSTR* description) override;
    HRESULT SetEngineeringValue(LONG parameterSet, LONG parameterId, BSTR value, BSTR* answer) override;
    HRESULT RequestParameterRead(LONG parameterSet, BSTR viewId, LONG parameterId, LONG unused1,
                                 LONG unused2) override;
    HRESULT RequestParameterWrite(LONG parameterSet, BSTR viewId, LONG parameterId, LONG unused1,
                                  LONG unused2) override;
    HRESULT CancelParameterReads(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done) override;
    HRESULT CancelParameterWrites(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done) override;
    HRESULT ManageEditSession(LONG parameterSet, LONG editAction, BSTR data, VARIANT_BOOL* result) override;
    HRESULT GetParameterSetId(BSTR functionCall, LONG* parameterSet) override;
    HRESULT GetMenuLayoutDescription(BSTR controlProgId, LONG parameterSet, LONG menuId,
                                     BSTR* layout) override;

    // IMethodInteraction
    HRESULT CallMethod(BSTR controlProgId, BSTR methodName, VARIANT_BOOL* result) override;
    HRESULT CancelMethod(BSTR text, VARIANT_BOOL* result) override;
    HRESULT RespondToMethod(BSTR page, VARIANT_BOOL* result) override;

protected:
    ~DTMCore() override = default;

private:
    void FinalRelease() override;
    // The last release on a thread the DTM's end may not run on goes to a thread of its own.
    bool HandsOverTeardown() override;
    // Runs one call passed on to the core, with the object kept alive and
    // the call counted as under way: every COM method of the object passes
    // here, and nothing it throws leaves it (E_FAIL, logged). Once the DTM's
    // end has begun the body does not run: the call answers
    // RPC_E_DISCONNECTED with its `outs` (the method's out parameters) empty.
    template <class Body, class... Out> HRESULT Call(Body body, Out*... outs);

    const void* const m_module;
    CDTMCoreImpl m_core;
};
