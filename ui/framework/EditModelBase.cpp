/*
 * Routes a control's UI events to the method proxy or to the handlers of the edit model, and
 * reaches the DTM through its service interfaces. An event entering HandleEventOfEditModel is
 * offered to the proxy first and otherwise dispatched back to one of the On handlers. Set events
 * are reduced to a tag and value for OnValueEntered, while commands start a method. Initialize
 * supplies the controller and services that the other calls use; after Stop the services are gone
 * and texts fall back to their marked keys.
 */
#include "ui/framework/EditModelBase.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/fdt/IDtm.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/xml/XmlDocument.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/IActionArea.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"
#include "ui/text/Conversions.h"

#include <exception>

namespace {
constexpr LONG kMethodRunning = 1;

template <class Interface> ComPtr<Interface> QueryOptional(IDtm* dtm) {
    ComPtr<Interface> result;
    if (!dtm)
        return result;
    const HRESULT hr = dtm->QueryInterface(Interface::kIid, reinterpret_cast<void**>(result.Put()));
    // A missing interface is an expected answer and leaves the result empty; any other failure is
    // raised.
    if (hr != E_NOINTERFACE)
        ThrowIfFailed(hr, L"The DTM refused an interface");
    return result;
}
} // namespace

CEditModelBase::CEditModelBase() = default;
CEditModelBase::~CEditModelBase() = default;

void CEditModelBase::Initialize(IUIController* controller, ITextResource* texts, IDtm* dtm,
                                const std::wstring& invokeId, const std::wstring& controlName) {
    // Both queries run before the controller, texts and names are stored, so a ComError leaves
    // those members unchanged.
    m_extendedServices = QueryOptional<IDTMBaseServicesEx>(dtm);
    m_services = QueryOptional<IDTMBaseServices>(dtm);
    m_invokeId = invokeId;
    m_controller = controller;
    m_texts = texts;
    m_controlName = controlName;
}

// Only the DTM interfaces are released; the controller, texts and names remain usable.
void CEditModelBase::Stop() {
    m_extendedServices = nullptr;
    m_services = nullptr;
}

bool CEditModelBase::HandleEvent(CUIEventBase* event) {
    return event ? event->Dispatch(this) : false;
}

bool CEditModelBase::HandleEventOfEditModel(CUIEventBase* event) {
    if (!event)
        return false;
    bool handled = false;
    try {
        // An event the proxy takes ends here, without OnEventHandled being called.
        if (m_methodProxy.HandleEvent(event))
            return true;
        // The qualified call bypasses a derived HandleEvent. An override that forwards to this
        // function would otherwise call itself without end.
        handled = CEditModelBase::HandleEvent(event);
        if (handled)
            OnEventHandled(*event);
    } catch (...) {
        // The control stays as it was.
    }
    return handled;
}

// The event counts as handled whatever the method call leads to.
bool CEditModelBase::OnCommand(CCommandEvent* event) {
    m_methodProxy.CallMethod(event->GetTag());
    return true;
}

// An event without a valid value still reaches OnValueEntered, as an empty optional. The last
// argument says whether the tag may carry a sign.
bool CEditModelBase::OnBitEnumSet(CBitEnumSetEvent* event) {
    return OnValueEntered(*event, CEditModelServices::EnteredValueOf(*event), false);
}

bool CEditModelBase::OnComboBoxSet(CComboBoxSetEvent* event) {
    return OnValueEntered(*event, CEditModelServices::EnteredValueOf(*event), false);
}

bool CEditModelBase::OnTextDataSet(CTextDataSetEvent* event) {
    return OnValueEntered(*event, CEditModelServices::EnteredValueOf(*event), true);
}

bool CEditModelBase::OnGenericSet(CGenericSetEvent* event) {
    return OnValueEntered(*event, CEditModelServices::EnteredValueOf(*event), false);
}

bool CEditModelBase::MethodRuns() const {
    return m_methodProxy.GetMethodState() == kMethodRunning;
}

void CEditModelBase::OnLayoutLoaded() {
    m_methodProxy.LayoutLoadedAgain();
}

void CEditModelBase::ShowOwnCommands() {
    if (IActionArea* actions = m_controller ? m_controller->GetActionArea() : nullptr)
        actions->EnableAllButtons(!MethodRuns());
}

// The user level is asked of the controller at each call, not taken from m_userLevel. Without a
// controller nothing can be edited.
bool CEditModelBase::IsEditable() {
    if (!m_controller)
        return false;
    return m_controller->GetUserLevel() != L"observer" && m_controller->IsDataSetLocked();
}

bool CEditModelBase::AcceptsInput(LONG viewId) {
    if (viewId == CMethodProxy::kMethodViewId)
        return m_methodProxy.AwaitsAnswer();
    return IsEditable();
}

ComPtr<IDTMBaseServices> CEditModelBase::GetDTMBaseServices() const {
    return m_services;
}

// The marked key is prepared first, so it is also the answer when the DTM's call fails:
// TOOLBAR_PRINT_UI becomes ##TOOLBAR_PRINT_UI.
std::wstring CEditModelBase::GetText(const std::wstring& key) const {
    std::wstring text = L"##" + key;
    if (!m_services)
        return text;
    Bstr answer;
    if (SUCCEEDED(m_services->GetText(Bstr(key).Get(), answer.Put())))
        text = answer.Str();
    return text;
}

ULONG CEditModelBase::GetFunctionId() const {
    try {
        std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(m_functionCall);
        // The query below uses the func prefix, which has to be bound to the schema's namespace
        // first.
        if (!document || !document->SetSelectionNamespaces(L"xmlns:func='x-schema:DTMFunctionsSchema.xml'"))
            return 0;
        const XmlNode id = document->SelectSingleNode(L"//@func:functionId");
        return id ? CConversions::to_ulong(id.Text().c_str(), 10) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}
