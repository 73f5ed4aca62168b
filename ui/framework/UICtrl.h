/*
 * Each COM method the container calls is answered here in a line or two or passed to the
 * CFdtActiveXImpl base, with exceptions stopped at the boundary and turned into a failing HRESULT.
 * The control starts without a window: DoVerb creates it from the dialog template on first
 * activation, and InPlaceDeactivate, Close or the destructor destroys it. From then on window
 * messages run from the nested window class through the shell, the library hook and the reflection
 * step until one handles them. The edit model, the window object and the container's site are
 * members of the control, so a library supplies only its traits struct and one use of the export
 * macro.
 */
#pragma once
// The control class of a user-interface library: the COM face over
// CFdtActiveXImpl, with the container's embedding interfaces, the FDT control
// interface and the DTM's notification interface. Its window is a dialog
// from the library's template 104, created when the container activates the
// control in place. `Library` gives the identity, the edit model and the
// library's own window messages:
//   struct Library {
//       static const ControlLibraryIdentity kIdentity;
//       static constexpr IID kUICtrlIid;
//       using EditModel = ...;      // derived from CEditModelBase
//       static void PrepareControl(CFdtActiveXImpl&); // once, before Init
//       static void ProcessLibraryMessage(EditModel&, UINT, LRESULT&, bool&);
//   };
// Thread: the container's apartment thread. Owner: reference-counted; the
// window is destroyed by Close or with the object.
#include "platform/com/ClassFactory.h"
#include "platform/com/ComObject.h"
#include "platform/com/DispatchImpl.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/InProcessServer.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/satellite/IUpdateUI.h"
#include "platform/windowing/Dialog.h"
#include "platform/windowing/MessageMap.h"
#include "platform/windowing/OleInterfaces.h"
#include "platform/windowing/Resources.h"
#include "ui/framework/ControlServer.h"
#include "ui/framework/FdtActiveXImpl.h"

// The library's own dual interface, without methods.
template <class Library> struct IUICtrl : IDispatch {
    // Taken from the library, so each library's instantiation answers to its own IID although the
    // template is shared.
    static constexpr IID kIid = Library::kUICtrlIid;

protected:
    // Protected and not virtual: nobody can delete the control through this interface pointer,
    // only Release ends its life.
    ~IUICtrl() = default;
};

// The control's dialog template: a child with the default GUI font, 443 x 320 dialog units, no items.
inline constexpr DialogTemplate kControlDialog{
    WS_CHILD | DS_SETFONT | DS_CONTROL, WS_EX_CONTROLPARENT, 0, 0, 443, 320, L"", L"MS Shell Dlg", 8, 0, {}};
inline constexpr UINT kControlDialogId = 104;

// Init, PrepareToRelease and UpdateUI come from both sides, as COM methods and as CFdtActiveXImpl
// methods. The overrides below must therefore name the base explicitly; an unqualified call would
// find the override itself and recurse without end.
template <class Library>
class CUICtrl final
    : public ComObject<CUICtrl<Library>, DispatchImpl<IUICtrl<Library>>, DispatchImpl<IUpdateUI>,
                       DispatchImpl<IDtmActiveXControl>, IOleObject, IOleInPlaceObject, ISupportErrorInfo>,
      public CFdtActiveXImpl {
    using Self = CUICtrl<Library>;

public:
    // Three bases derive from IDispatch, so a plain conversion would be ambiguous and the map has
    // to pick one. A caller asking for IDispatch gets the branch of IUpdateUI, not that of the
    // library's own interface. IOleWindow is likewise reached through IOleInPlaceObject, which
    // derives from it.
    static std::span<const InterfaceEntry<Self>> InterfaceMap() {
        static constexpr InterfaceEntry<Self> kMap[] = {
            InterfaceOf<Self, IUICtrl<Library>, DispatchImpl<IUICtrl<Library>>>(),
            InterfaceOf<Self, IDispatch, DispatchImpl<IUpdateUI>>(),
            InterfaceOf<Self, IOleInPlaceObject>(),
            InterfaceOf<Self, IOleWindow, IOleInPlaceObject>(),
            InterfaceOf<Self, IOleObject>(),
            InterfaceOf<Self, ISupportErrorInfo>(),
            InterfaceOf<Self, IUpdateUI, DispatchImpl<IUpdateUI>>(),
            InterfaceOf<Self, IDtmActiveXControl, DispatchImpl<IDtmActiveXControl>>(),
        };
        return kMap;
    }

    CUICtrl() : m_window(*this) {}

    // PrepareControl runs last, so the library finds the control already named and its edit model
    // attached. No window exists at this point.
    HRESULT FinalConstruct() override {
        EnableDeferredUpdates();
        SetControlName(Library::kIdentity.versionIndependentProgId);
        AttachEditModel(&m_editModel);
        Library::PrepareControl(*this);
        return S_OK;
    }

    // IDtmActiveXControl
    HRESULT Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result) override {
        // The HRESULT tells only whether the base call threw; the outcome proper travels in the
        // result argument.
        return Guarded([&] { CFdtActiveXImpl::Init(invokeId, functionCall, dtm, result); });
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override {
        return Guarded([&] { CFdtActiveXImpl::PrepareToRelease(result); });
    }

    // IUpdateUI
    HRESULT UpdateUI(LONG code, VARIANT data) override {
        // Unlike Init, the base returns an HRESULT of its own, which is passed on. The E_FAIL set
        // beforehand survives only when the call throws before assigning.
        HRESULT result = E_FAIL;
        Guarded([&] { result = CFdtActiveXImpl::UpdateUI(code, data); });
        return result;
    }

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
        // Only the library's own interface is reported; for IUpdateUI and IDtmActiveXControl the
        // answer is S_FALSE, although the control implements them.
        return iid == Library::kUICtrlIid ? S_OK : S_FALSE;
    }

    // IOleObject
    HRESULT SetClientSite(IOleClientSite* site) override {
        m_site = site;
        return S_OK;
    }
    // The temporary ComPtr takes a reference and Detach hands it to the caller, who must release
    // it. Without a site the caller gets null and still S_OK.
    HRESULT GetClientSite(IOleClientSite** site) override {
        if (!site)
            return E_POINTER;
        *site = ComPtr<IOleClientSite>(m_site).Detach();
        return S_OK;
    }
    HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Two separate guards, so that an exception in OnClose does not keep the window alive. The
    // site is dropped in either case, and the first failure is the one reported: if OnClose throws
    // and the window goes cleanly, the result is E_FAIL. The save option is ignored.
    HRESULT Close(DWORD) override {
        const HRESULT closed = Guarded([&] { OnClose(); });
        const HRESULT destroyed = Guarded([&] { m_window.DestroyWindow(); });
        m_site = nullptr;
        return FAILED(closed) ? closed : destroyed;
    }
    HRESULT SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** moniker) override { return Nothing(moniker); }
    HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT GetClipboardData(DWORD, IDataObject** data) override { return Nothing(data); }
    // The three accepted verbs do the same thing: create the window if there is none, place it and
    // show it. Any other verb, OLEIVERB_HIDE for example, gets E_NOTIMPL and changes nothing.
    HRESULT DoVerb(LONG verb, MSG*, IOleClientSite* site, LONG, HWND parent, const RECT* position) override {
        if (verb != OLEIVERB_PRIMARY && verb != OLEIVERB_SHOW && verb != OLEIVERB_INPLACEACTIVATE)
            return E_NOTIMPL;
        // A null site keeps the one given earlier through SetClientSite.
        if (site)
            m_site = site;
        // Needed because Guarded returns S_OK also when the body leaves early after a failed
        // Create.
        bool shown = false;
        const HRESULT guarded = Guarded([&] {
            // A repeated verb reuses the existing window; the parent passed then has no effect.
            if (!m_window.IsWindow() && !m_window.Create(parent, &kControlDialog))
                return;
            if (position)
                m_window.MoveWindow(*position);
            m_window.ShowWindow(SW_SHOW);
            shown = true;
        });
        // Three outcomes: an exception gives E_FAIL from the guard; a failed Create gives S_OK
        // from the guard but leaves shown false, hence E_FAIL; a full run gives S_OK.
        return FAILED(guarded) || shown ? guarded : E_FAIL;
    }
    HRESULT EnumVerbs(IEnumOLEVERB** verbs) override { return Nothing(verbs); }
    HRESULT Update() override { return S_OK; }
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetUserClassID(CLSID* clsid) override {
        if (!clsid)
            return E_POINTER;
        *clsid = Library::kIdentity.clsid;
        return S_OK;
    }
    HRESULT GetUserType(DWORD, LPOLESTR* userType) override { return Nothing(userType); }
    HRESULT SetExtent(DWORD, SIZE*) override { return E_NOTIMPL; }
    HRESULT GetExtent(DWORD, SIZE*) override { return E_NOTIMPL; }
    // Picks the DWORD overload of Nothing, so the caller reads connection 0 along with E_NOTIMPL.
    HRESULT Advise(IAdviseSink*, DWORD* connection) override { return Nothing(connection); }
    HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumAdvise(IEnumSTATDATA** advises) override { return Nothing(advises); }
    // The aspect asked for is ignored: the same status bits are given for each.
    HRESULT GetMiscStatus(DWORD, DWORD* status) override {
        if (!status)
            return E_POINTER;
        *status = kControlMiscStatus;
        return S_OK;
    }
    HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceObject
    HRESULT GetWindow(HWND* window) override {
        // Before activation and after deactivation the handle is null; it is written out as null
        // and the call fails.
        if (!window)
            return E_POINTER;
        *window = m_window.Hwnd();
        return *window ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Only the window goes; site and edit model stay, so a later DoVerb can create a window again.
    HRESULT InPlaceDeactivate() override {
        return Guarded([&] { m_window.DestroyWindow(); });
    }
    HRESULT UIDeactivate() override { return S_OK; }
    // The clipping rectangle is ignored. Without a window the position is not remembered, yet the
    // call succeeds; DoVerb brings its own position.
    HRESULT SetObjectRects(const RECT* position, const RECT*) override {
        if (!position)
            return E_POINTER;
        if (m_window.IsWindow())
            m_window.MoveWindow(*position);
        return S_OK;
    }
    HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }

    // CFdtActiveXImpl
    ComPtr<IUnknown> GetControlUnknown() override {
        // Asking QueryInterface avoids the ambiguous cast to IUnknown, which the class inherits
        // along several paths. The returned pointer holds a reference, so the control lives at
        // least as long as the caller keeps it.
        ComPtr<IUnknown> self;
        this->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(self.Put()));
        return self;
    }
    HWND GetControlWindow() override { return m_window.Hwnd(); }

    typename Library::EditModel& GetEditModel() { return m_editModel; }

private:
    // The window must go in the destructor's body, while the edit model and the window object
    // still exist: messages sent during its destruction still reach both. Being private, the
    // destructor also rules out controls on the stack.
    ~CUICtrl() override {
        // A control released before Close takes its window with it.
        m_window.DestroyWindow();
    }

    // The COM methods that reach the control's code (the DTM's, the edit
    // model's, the window's) pass here: nothing they throw leaves the method,
    // which fails instead, its out parameters as the body left them.
    template <class Body> static HRESULT Guarded(Body body) {
        try {
            body();
            return S_OK;
        } catch (...) {
            // The exception's type and text are lost here; the container sees E_FAIL whatever was
            // thrown.
            return E_FAIL;
        }
    }

    // Clears the out parameter before refusing, so a caller that overlooks E_NOTIMPL finds null
    // and not an uninitialised pointer. A null out is tolerated.
    template <class T> static HRESULT Nothing(T** out) {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    // For a DWORD pointer this overload wins over the template, whose nullptr assignment would not
    // compile for a number.
    static HRESULT Nothing(DWORD* out) {
        if (out)
            *out = 0;
        return E_NOTIMPL;
    }

    // The dialog window: the shell's messages first, then the library's own,
    // then the children's notifications reflected back to them.
    class CompositeWindow final : public DialogObject {
    public:
        // Runs while the control is still being constructed, so it may only store the reference.
        explicit CompositeWindow(CUICtrl& control) : m_control(control) {}
        HWND Create(HWND parent, const DialogTemplate* dialog) {
            // The template's address lies in the library this header is compiled into, so the
            // lookup yields that library's module and not the host program's.
            return DialogObject::Create(parent, dialog, 0, ModuleOfAddress(&kControlDialog));
        }
        void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                  bool& handled) override {
            // The order sets the precedence: a message the shell handles reaches neither the
            // library nor the reflection. The library hook gets the message number without wParam
            // and lParam, so its messages cannot carry data this way.
            m_control.ProcessShellMessage(hwnd, message, wParam, lParam, result, handled);
            if (!handled)
                Library::ProcessLibraryMessage(m_control.m_editModel, message, result, handled);
            if (!handled)
                handled = ReflectNotifications(hwnd, message, wParam, lParam, result);
        }

    private:
        // Cannot dangle, since the window object is itself a member of the control.
        CUICtrl& m_control;
    };

    // Declared before the window object and so destroyed after it; the message path above uses the
    // edit model.
    typename Library::EditModel m_editModel;
    CompositeWindow m_window;
    // Container and control may hold each other through this pointer; Close clears it, which
    // breaks the cycle.
    ComPtr<IOleClientSite> m_site;
};

// The four exports of a user-interface library around its one control class.
#define ZELMAR_CONTROL_SERVER(Library)                                                                       \
    namespace {                                                                                              \
    const char kZelmarControlAnchor = 0;                                                                     \
    HRESULT GetControlClassObject(REFIID iid, void** object) {                                               \
        return ClassFactory<CUICtrl<Library>>::GetClassObject(iid, object);                                  \
    }                                                                                                        \
    }                                                                                                        \
    ZELMAR_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {                     \
        if (!object)                                                                                         \
            return E_POINTER;                                                                                \
        *object = nullptr;                                                                                   \
        if (clsid != Library::kIdentity.clsid)                                                               \
            return CLASS_E_CLASSNOTAVAILABLE;                                                                \
        return GetControlClassObject(iid, object);                                                           \
    }                                                                                                        \
    ZELMAR_EXPORT HRESULT DllCanUnloadNow() {                                                                \
        return ThisModule().CanUnloadNow();                                                                  \
    }                                                                                                        \
    ZELMAR_EXPORT HRESULT DllRegisterServer() {                                                              \
        return RegisterControlLibrary(Library::kIdentity, &GetControlClassObject,                            \
                                      ModulePath(&kZelmarControlAnchor));                                    \
    }                                                                                                        \
    ZELMAR_EXPORT HRESULT DllUnregisterServer() {                                                            \
        return UnregisterControlLibrary(Library::kIdentity, &GetControlClassObject);                         \
    }
