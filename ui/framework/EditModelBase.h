#pragma once
// The common part of the edit models: keeps the DTM's service interfaces and
// the identity of the control, answers every UI event as not handled, never
// refuses to close, and lets the user edit only with the data-set lock and a
// user level other than "observer". For both edit models it keeps the method
// proxy, runs the methods the commands name, and hands what the user entered
// in a set event to OnValueEntered.
// Thread: the control's window thread. Owner: the control object (a member).
#include "platform/com/ComPtr.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "ui/framework/EditModelServices.h"
#include "ui/framework/IMethodWindow.h"
#include "ui/framework/IUIEditModel.h"
#include "ui/framework/IUIEventCallback.h"
#include "ui/framework/MethodProxy.h"

#include <optional>

class CEditModelBase : public IUIEditModel, public IUIEventCallback, public IMethodWindow {
public:
    // The toolbar's two buttons (CEditModelServices::AddToolbarButtons).
    static constexpr LONG kNavigationTreeCommand = 10;
    static constexpr LONG kPrintCommand = 11;

    CEditModelBase();
    ~CEditModelBase() override;
    CEditModelBase(const CEditModelBase&) = delete;
    CEditModelBase& operator=(const CEditModelBase&) = delete;

    void UpdateUI(LONG, const std::wstring&) override {}
    // A query refused with E_NOINTERFACE leaves the interface empty; other failures raise ComError.
    void Initialize(IUIController* controller, ITextResource* texts, IDtm* dtm, const std::wstring& invokeId,
                    const std::wstring& controlName) override;
    void Start() override {}
    void Stop() override;
    bool HandleEvent(CUIEventBase* event) override;
    void ShowHelp(ULONG, LONG) override {}
    void SetFunctionCall(const std::wstring& functionCall) override { m_functionCall = functionCall; }
    void SetUserLevel(const std::wstring& userLevel) override { m_userLevel = userLevel; }
    bool IsEditable() override;
    // A method's page follows its method alone: a method waits on its page,
    // which must be answerable while the edits are not (the window offline,
    // the lock elsewhere).
    bool AcceptsInput(LONG viewId) override;
    bool CanClose() override { return true; }
    void OnViewStateChanged(ULONG) override {}
    // Every layout load keeps a waiting method page shown and the frame
    // locked, whichever road loaded it.
    void OnLayoutLoaded() final;
    // Every action button, none while a method or edit action holds the frame.
    void ShowOwnCommands() override;

    bool OnAction(CActionEvent*) override { return false; }
    // Runs the method the command names through the method proxy.
    bool OnCommand(CCommandEvent* event) override;
    bool OnViewActivated(CViewActivatedEvent*) override { return false; }
    bool OnViewRequest(CViewRequestEvent*) override { return false; }
    // What the user entered, to OnValueEntered; a text field's tag may be signed.
    bool OnBitEnumSet(CBitEnumSetEvent* event) override;
    bool OnComboBoxSet(CComboBoxSetEvent* event) override;
    bool OnTextDataSet(CTextDataSetEvent* event) override;
    bool OnGenericSet(CGenericSetEvent* event) override;
    virtual bool OnValueEntered(CUIEventBase&, const std::optional<CEditModelServices::EnteredValue>&, bool) {
        return false;
    }
    bool OnOptionSet(COptionSetEvent*) override { return false; }

    IUIController* GetController() const { return m_controller; }
    ITextResource* GetTextResource() const { return m_texts; }
    const std::wstring& GetInvokeId() const { return m_invokeId; }
    const std::wstring& GetControlName() const { return m_controlName; }
    // What the window's methods are asked under: its invoke id, which reaches
    // this window alone among others of its kind; its name without one.
    const std::wstring& GetMethodCaller() const { return m_invokeId.empty() ? m_controlName : m_invokeId; }
    ComPtr<IDTMBaseServices> GetDTMBaseServices() const;
    // Another interface of the DTM's base services, asked for at the moment of use; empty when it has none.
    template <class Interface> ComPtr<Interface> QueryServices() const {
        ComPtr<Interface> result;
        if (m_services)
            m_services->QueryInterface(Interface::kIid, reinterpret_cast<void**>(result.Put()));
        return result;
    }
    // The level last given by SetUserLevel.
    const std::wstring& GetUserLevel() const { return m_userLevel; }
    std::wstring GetFunctionCall() const { return m_functionCall; }
    // "##" and the key without the DTM's base services.
    std::wstring GetText(const std::wstring& key) const;
    // The function call's functionId; 0 when it has none or no number.
    ULONG GetFunctionId() const;
    CMethodProxy& MethodProxy() { return m_methodProxy; }
    // An edit model's handling: the method page's events go to the method
    // proxy; any other handled event is followed by OnEventHandled. A failing
    // DTM call ends the event and the control stays as it was.
    bool HandleEventOfEditModel(CUIEventBase* event);
    virtual void OnEventHandled(CUIEventBase&) {}
    // While a method or an edit action's pages run.
    bool MethodRuns() const;

private:
    IUIController* m_controller = nullptr;
    ComPtr<IDTMBaseServicesEx> m_extendedServices;
    ComPtr<IDTMBaseServices> m_services;
    std::wstring m_invokeId;
    ITextResource* m_texts = nullptr;
    std::wstring m_functionCall;
    std::wstring m_userLevel;
    std::wstring m_controlName;
    CMethodProxy m_methodProxy{this};
};
