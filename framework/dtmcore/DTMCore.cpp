/*
 * Puts a COM face on the core object. Interface methods wrap the core's method of the same name,
 * with a leading underscore, in a small lambda and run it through Call, which keeps the object
 * alive, refuses work once the end has begun and turns exceptions into a failure code.
 * FinalConstruct has to initialize the core before such calls make sense, and FinalRelease
 * terminates it. The methods here hold no state of their own: what lasts between calls lives in
 * m_core.
 */
#include "framework/dtmcore/DTMCore.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "platform/com/ComError.h"

DTMCore::DTMCore(const void* module, const DTMCoreParts& parts) : m_module(module), m_core(parts) {}

// Pairs each interface id with the base class whose pointer answers it. The path has to be spelled
// out because many bases bring their own IDispatch, so a plain cast to IDispatch would be
// ambiguous. A new interface needs both a base class in the header and an entry here, or clients
// cannot query for it.
std::span<const InterfaceEntry<DTMCore>> DTMCore::InterfaceMap() {
    // IDispatch is the dispatch part of IDtm.
    static constexpr InterfaceEntry<DTMCore> kMap[] = {
        InterfaceOf<DTMCore, IDTMCore, DispatchImpl<IDTMCore>>(),
        InterfaceOf<DTMCore, IDispatch, DispatchImpl<IDtm>>(),
        InterfaceOf<DTMCore, IDtm, DispatchImpl<IDtm>>(),
        InterfaceOf<DTMCore, IDtm2, DispatchImpl<IDtm2>>(),
        InterfaceOf<DTMCore, IDtmActiveXInformation, DispatchImpl<IDtmActiveXInformation>>(),
        InterfaceOf<DTMCore, IDTMBaseServices, DispatchImpl<IDTMBaseServices>>(),
        InterfaceOf<DTMCore, IDtmInformation, DispatchImpl<IDtmInformation>>(),
        InterfaceOf<DTMCore, IDtmParameter, DispatchImpl<IDtmParameter>>(),
        InterfaceOf<DTMCore, IFdtEvents, DispatchImpl<IFdtEvents>>(),
        InterfaceOf<DTMCore, IPersistStreamInit>(),
        InterfaceOf<DTMCore, IDtmChannel, DispatchImpl<IDtmChannel>>(),
        InterfaceOf<DTMCore, IDtmOnlineParameter, DispatchImpl<IDtmOnlineParameter>>(),
        InterfaceOf<DTMCore, IDtmDocumentation, DispatchImpl<IDtmDocumentation>>(),
        InterfaceOf<DTMCore, IFdtCommunicationEvents, DispatchImpl<IFdtCommunicationEvents>>(),
        InterfaceOf<DTMCore, IParameterAccess, DispatchImpl<IParameterAccess>>(),
        InterfaceOf<DTMCore, IUserInteraction, DispatchImpl<IUserInteraction>>(),
        InterfaceOf<DTMCore, IMethodInteraction, DispatchImpl<IMethodInteraction>>(),
        InterfaceOf<DTMCore, IDtmInformation2, DispatchImpl<IDtmInformation2>>(),
    };
    // The span points into a static array, so it stays valid after the return.
    return kMap;
}

// Links the core to the object's own IDtm pointer and starts it. A false from Initialize becomes
// E_FAIL, which makes the creation fail.
HRESULT DTMCore::FinalConstruct() {
    ComPtr<IDtm> self;
    const HRESULT found = QueryInterface(IDtm::kIid, self.PutVoid());
    // E_NOINTERFACE is let through, and the core is then initialized with the null pointer that
    // COM prescribes for that answer. Any other failure is thrown with its code kept.
    if (FAILED(found) && found != E_NOINTERFACE)
        throw ComError(found);
    // The core notes the object without a reference of its own: the frame's
    // last release frees it in every state, and a failed creation deletes it.
    return m_core.Initialize(m_module, self.Get()) ? S_OK : E_FAIL;
}

void DTMCore::FinalRelease() {
    // IUnknown::Release is a COM method too.
    try {
        // Ends the core while m_core is still whole; its destructor runs only afterwards, with the
        // rest of the object.
        m_core.Terminate();
    }
    // The macro supplies the handlers for the try above. The function returns nothing, so a failed
    // Terminate leaves only a log entry.
    ZELMAR_CATCH_AND_LOG(L"DTMCore::FinalRelease", L"")
}

// Offers the core a callback that runs TearDown and passes the core's answer on unchanged. The
// callback captures the bare this pointer, without a reference, so the object must not be freed
// before the callback has run.
bool DTMCore::HandsOverTeardown() {
    return m_core.HandsOverEnd([this] { TearDown(); });
}

// Runs body at once on the calling thread, which is why the callers' lambdas may capture their
// parameters by reference. The outs are named apart from the body only so that they can be cleared
// when the body does not run.
template <class Body, class... Out> HRESULT DTMCore::Call(Body body, Out*... outs) {
    // A frame that drops its last reference from inside a pumped wait of
    // this call must not free the object under it.
    const ComPtr<DTMCore> alive(this);
    // Declared after alive and so destroyed before it: the scope refers to m_core, which may be
    // freed with the object when alive lets go. Swapping the two would let the scope end on a
    // freed core.
    const CDTMBase::CallScope scope(m_core);
    // The fold below visits each out pointer, skips a null one and sets the rest to their type's
    // empty value: 0 for a LONG, VARIANT_FALSE for a VARIANT_BOOL, null for a BSTR. Without outs
    // it does nothing.
    if (!scope.Entered()) {
        // The DTM's end has begun: its body would read what the end frees.
        ((outs ? void(*outs = Out{}) : void()), ...);
        return RPC_E_DISCONNECTED;
    }
    // Whatever a body lets out (a call that finds the DTM ending under it)
    // would end the caller's process: it fails the call instead.
    try {
        // The body's code goes out as it is, so success codes other than S_OK reach the caller
        // too.
        return body();
    }
    // After the handlers have logged, control falls through to E_FAIL. The outs are not cleared on
    // this path: they hold whatever the body had written before it threw.
    ZELMAR_CATCH_AND_LOG(L"DTMCore::Call", L"")
    return E_FAIL;
}

// IDtm
HRESULT DTMCore::Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) {
    // The caller gets two answers: the HRESULT tells whether the call ran, and result holds what
    // the core decided. result is passed twice because the body fills it and Call clears it on a
    // refusal.
    return Call([&] { return m_core._Environment(systemTag, container, result); }, result);
}
HRESULT DTMCore::InitNew(BSTR deviceType, VARIANT_BOOL* result) {
    // This overload is IDtm's and takes a device type; the one without parameters further down
    // belongs to IPersistStreamInit. They reach different overloads in the core.
    return Call([&] { return m_core._InitNew(deviceType, result); }, result);
}
HRESULT DTMCore::Config(BSTR userInformation, VARIANT_BOOL* result) {
    return Call([&] { return m_core._Config(userInformation, result); }, result);
}
HRESULT DTMCore::SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) {
    return Call([&] { return m_core._SetCommunication(communication, result); }, result);
}
HRESULT DTMCore::PrepareToRelease(VARIANT_BOOL* result) {
    return Call([&] { return m_core._PrepareToRelease(result); }, result);
}
HRESULT DTMCore::PrepareToReleaseCommunication(VARIANT_BOOL* result) {
    return Call([&] { return m_core._PrepareToReleaseCommunication(result); }, result);
}
HRESULT DTMCore::ReleaseCommunication(VARIANT_BOOL* result) {
    return Call([&] { return m_core._ReleaseCommunication(result); }, result);
}
HRESULT DTMCore::PrepareToDelete(VARIANT_BOOL* result) {
    return Call([&] { return m_core._PrepareToDelete(result); }, result);
}
HRESULT DTMCore::SetLanguage(LONG languageId, VARIANT_BOOL* result) {
    return Call([&] { return m_core._SetLanguage(languageId, result); }, result);
}
HRESULT DTMCore::GetFunctions(BSTR operationPhase, BSTR* functions) {
    // A refused call leaves a null BSTR, which COM treats as an empty string and which the caller
    // may free like any other.
    return Call([&] { return m_core._GetFunctions(operationPhase, functions); }, functions);
}
HRESULT DTMCore::InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) {
    return Call([&] { return m_core._InvokeFunctionRequest(invokeId, functionCall, result); }, result);
}
HRESULT DTMCore::PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) {
    return Call([&] { return m_core._PrivateDialogEnabled(enabled, result); }, result);
}

// IDtm2
HRESULT DTMCore::Environment2(BSTR systemTag, IFdtContainer* container, BSTR fdtVersion,
                              VARIANT_BOOL* result) {
    return Call([&] { return m_core._Environment2(systemTag, container, fdtVersion, result); }, result);
}
HRESULT DTMCore::SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result) {
    return Call([&] { return m_core._SetSystemGuiLabel(label, result); }, result);
}

// IDtmActiveXInformation
HRESULT DTMCore::GetActiveXGuid(BSTR functionCall, BSTR* classId) {
    return Call([&] { return m_core._GetActiveXGuid(functionCall, classId); }, classId);
}
HRESULT DTMCore::GetActiveXProgId(BSTR functionCall, BSTR* progId) {
    return Call([&] { return m_core._GetActiveXProgId(functionCall, progId); }, progId);
}

// IDTMBaseServices
HRESULT DTMCore::CloseRequest(BSTR invokeId) {
    // There is no out parameter to clear, so a refusal shows only in the HRESULT.
    return Call([&] { return m_core._CloseRequest(invokeId); });
}
HRESULT DTMCore::GetText(BSTR key, BSTR* text) {
    return Call([&] { return m_core._GetText(key, text); }, text);
}
HRESULT DTMCore::LockDataSet(VARIANT_BOOL* locked) {
    return Call([&] { return m_core._LockDataSet(locked); }, locked);
}
HRESULT DTMCore::UnlockDataSet(VARIANT_BOOL* unlocked) {
    return Call([&] { return m_core._UnlockDataSet(unlocked); }, unlocked);
}
HRESULT DTMCore::GetVersionInfo(BSTR* version) {
    return Call([&] { return m_core._GetVersionInfo(version); }, version);
}
HRESULT DTMCore::GetDTMInfo(BSTR* document) {
    return Call([&] { return m_core._GetDTMInfo(document); }, document);
}
HRESULT DTMCore::GetItem(BSTR name, VARIANT* value) {
    // On a refusal the VARIANT is zeroed, which is VT_EMPTY, so the caller can clear it without
    // harm.
    return Call([&] { return m_core._GetItem(name, value); }, value);
}
HRESULT DTMCore::SetItem(BSTR name, VARIANT value, VARIANT_BOOL* accepted) {
    // value is a shallow copy of the caller's VARIANT; under COM's rules what it points to stays
    // the caller's to free. Only accepted is an out parameter.
    return Call([&] { return m_core._SetItem(name, value, accepted); }, accepted);
}
HRESULT DTMCore::RegisterActiveXControl(BSTR controlName, BSTR invokeId, IUnknown* control, VARIANT_BOOL lock,
                                        VARIANT_BOOL* result) {
    // control is an input and is not listed as an out: Call would otherwise overwrite what it
    // points to.
    return Call([&] { return m_core._RegisterActiveXControl(controlName, invokeId, control, lock, result); },
                result);
}
HRESULT DTMCore::UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlock, VARIANT_BOOL* result) {
    return Call([&] { return m_core._UnregisterActiveXControl(invokeId, unlock, result); }, result);
}

// IDtmInformation, IDtmInformation2
HRESULT DTMCore::GetInformation(BSTR* information) {
    return Call([&] { return m_core._GetInformation(information); }, information);
}
HRESULT DTMCore::GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId, BSTR* identification) {
    return Call(
        [&] { return m_core._GetDeviceIdentificationInformation(deviceType, protocolId, identification); },
        identification);
}

// IDtmParameter
HRESULT DTMCore::GetParameters(BSTR path, BSTR* parameters) {
    return Call([&] { return m_core._GetParameters(path, parameters); }, parameters);
}
HRESULT DTMCore::SetParameters(BSTR path, BSTR parameters, VARIANT_BOOL* result) {
    return Call([&] { return m_core._SetParameters(path, parameters, result); }, result);
}

// IFdtEvents
HRESULT DTMCore::OnChildParameterChanged(BSTR systemTag) {
    return Call([&] { return m_core._OnChildParameterChanged(systemTag); });
}
HRESULT DTMCore::OnParameterChanged(BSTR systemTag, BSTR parameterPath) {
    return Call([&] { return m_core._OnParameterChanged(systemTag, parameterPath); });
}
HRESULT DTMCore::OnLockDataSet(BSTR systemTag, BSTR lockedBy) {
    return Call([&] { return m_core._OnLockDataSet(systemTag, lockedBy); });
}
HRESULT DTMCore::OnUnlockDataSet(BSTR systemTag, BSTR lockedBy, VARIANT_BOOL* result) {
    // Unlike OnLockDataSet, this event has an answer, so result has to be handed to Call as well.
    return Call([&] { return m_core._OnUnlockDataSet(systemTag, lockedBy, result); }, result);
}

// IDtmChannel
HRESULT DTMCore::GetChannels(IUnknown** channels) {
    // A refusal leaves a null interface pointer, so the caller has nothing to release.
    return Call([&] { return m_core._GetChannels(channels); }, channels);
}

// IDtmDocumentation
HRESULT DTMCore::GetDocumentation(BSTR functionCall, BSTR* documentation) {
    return Call([&] { return m_core._GetDocumentation(functionCall, documentation); }, documentation);
}

// IDtmOnlineParameter
HRESULT DTMCore::CancelAction(BSTR invokeId, VARIANT_BOOL* result) {
    return Call([&] { return m_core._CancelAction(invokeId, result); }, result);
}
// The parameter path is unnamed and not passed on: two requests that differ only in their path
// look the same to the core.
HRESULT DTMCore::DownloadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result) {
    return Call([&] { return m_core._DownloadRequest(invokeId, result); }, result);
}
// The path is dropped here just as in DownloadRequest.
HRESULT DTMCore::UploadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result) {
    return Call([&] { return m_core._UploadRequest(invokeId, result); }, result);
}

// IPersistStreamInit
HRESULT DTMCore::GetClassID(CLSID* clsid) {
    // After a refusal the caller finds the all-zero class id, not stale memory.
    return Call([&] { return m_core._GetClassID(clsid); }, clsid);
}
HRESULT DTMCore::IsDirty() {
    // The HRESULT itself is the answer: by the interface's contract S_OK means changed and S_FALSE
    // unchanged. Call can also return RPC_E_DISCONNECTED or E_FAIL, so a caller that only compares
    // with S_OK takes a failure for "unchanged".
    return Call([&] { return m_core._IsDirty(); });
}
HRESULT DTMCore::Load(IStream* stream) {
    return Call([&] { return m_core._Load(stream); });
}
HRESULT DTMCore::Save(IStream* stream, BOOL clearDirty) {
    // clearDirty is left to the core, which alone knows whether the save worked.
    return Call([&] { return m_core._Save(stream, clearDirty); });
}
HRESULT DTMCore::GetSizeMax(ULARGE_INTEGER* size) {
    return Call([&] { return m_core._GetSizeMax(size); }, size);
}
HRESULT DTMCore::InitNew() {
    return Call([&] { return m_core._InitNew(); });
}

// IUserInteraction
HRESULT DTMCore::ShowMessage(LONG messageType, BSTR title, BSTR text) {
    return Call([&] { return m_core._ShowMessage(messageType, title, text); });
}
HRESULT DTMCore::ShowDialog(LONG messageType, BSTR title, BSTR text, LONG buttonSet, LONG defaultButton,
                            LONG* pressed) {
    // pressed is 0 if the call is refused, so check the HRESULT before reading it as a button.
    return Call(
        [&] { return m_core._ShowDialog(messageType, title, text, buttonSet, defaultButton, pressed); },
        pressed);
}

// IParameterAccess
HRESULT DTMCore::GetLayoutDescription(BSTR controlProgId, LONG parameterSet, BSTR* layout) {
    return Call([&] { return m_core._GetLayoutDescription(controlProgId, parameterSet, layout); }, layout);
}
HRESULT DTMCore::GetMenuViewData(BSTR controlProgId, LONG parameterSet, LONG menuId, BSTR* viewData) {
    return Call([&] { return m_core._GetMenuViewData(controlProgId, parameterSet, menuId, viewData); },
                viewData);
}
HRESULT DTMCore::GetViewData(LONG parameterSet, BSTR controlList, BSTR* viewData) {
    return Call([&] { return m_core._GetViewData(parameterSet, controlList, viewData); }, viewData);
}
HRESULT DTMCore::GetParameterDescription(LONG parameterSet, LONG parameterId, LONG* descriptorKind,
                                         BSTR* description) {
    // The one method here with two outs. On a refusal the fold in Call sets descriptorKind to 0
    // and then description to null, each only if its pointer is not null.
    return Call(
        [&] {
            return m_core._GetParameterDescription(parameterSet, parameterId, descriptorKind, description);
        },
        descriptorKind, description);
}
HRESULT DTMCore::SetEngineeringValue(LONG parameterSet, LONG parameterId, BSTR value, BSTR* answer) {
    return Call([&] { return m_core._SetEngineeringValue(parameterSet, parameterId, value, answer); },
                answer);
}
// The last two numbers are unnamed and ignored, whatever the caller sends. With no out parameter,
// the HRESULT is all that comes back from the request.
HRESULT DTMCore::RequestParameterRead(LONG parameterSet, BSTR viewId, LONG parameterId, LONG, LONG) {
    return Call([&] { return m_core._RequestParameterRead(parameterSet, viewId, parameterId); });
}
// Drops the last two numbers, as RequestParameterRead does.
HRESULT DTMCore::RequestParameterWrite(LONG parameterSet, BSTR viewId, LONG parameterId, LONG, LONG) {
    return Call([&] { return m_core._RequestParameterWrite(parameterSet, viewId, parameterId); });
}
HRESULT DTMCore::CancelParameterReads(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done) {
    // viewId and allViews are both passed on as they came; this layer does not check them against
    // each other.
    return Call([&] { return m_core._CancelParameterReads(viewId, allViews, done); }, done);
}
HRESULT DTMCore::CancelParameterWrites(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done) {
    return Call([&] { return m_core._CancelParameterWrites(viewId, allViews, done); }, done);
}
HRESULT DTMCore::ManageEditSession(LONG parameterSet, LONG editAction, BSTR data, VARIANT_BOOL* result) {
    return Call([&] { return m_core._ManageEditSession(parameterSet, editAction, data, result); }, result);
}
HRESULT DTMCore::GetParameterSetId(BSTR functionCall, LONG* parameterSet) {
    return Call([&] { return m_core._GetParameterSetId(functionCall, parameterSet); }, parameterSet);
}
HRESULT DTMCore::GetMenuLayoutDescription(BSTR controlProgId, LONG parameterSet, LONG menuId, BSTR* layout) {
    return Call([&] { return m_core._GetMenuLayoutDescription(controlProgId, parameterSet, menuId, layout); },
                layout);
}

// IMethodInteraction
HRESULT DTMCore::CallMethod(BSTR controlProgId, BSTR methodName, VARIANT_BOOL* result) {
    // A failure code means that the core refused or threw; a result of VARIANT_FALSE with a
    // success code is the core's own answer. Callers need to check both.
    return Call([&] { return m_core._CallMethod(controlProgId, methodName, result); }, result);
}
HRESULT DTMCore::CancelMethod(BSTR caller, VARIANT_BOOL* result) {
    return Call([&] { return m_core._CancelMethod(caller, result); }, result);
}
HRESULT DTMCore::RespondToMethod(BSTR page, VARIANT_BOOL* result) {
    // page is an input string and stays the caller's to free, so it must not be added to the outs.
    return Call([&] { return m_core._RespondToMethod(page, result); }, result);
}
