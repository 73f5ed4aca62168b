#include "ui/framework/MethodProxy.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/windowing/WindowApi.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/IActionArea.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IMethodWindow.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"
#include "ui/text/Conversions.h"

#include <exception>

namespace {
constexpr LONG kMethodPage = 5000;
constexpr LONG kMethodFinished = 5001;
constexpr LONG kValueWritten = 120;
constexpr LONG kEditActionPage = 1600;
constexpr LONG kEditActionDone = 1601;
constexpr wchar_t kPageUserLevel[] = L"PlanningEngineer";
constexpr wchar_t kAnswerUserLevel[] = L"observer";
} // namespace

CMethodProxy::CMethodProxy(IMethodWindow* window) : m_window(window) {}
CMethodProxy::~CMethodProxy() = default;

void CMethodProxy::Initialize(IUIController* controller, IDTMBaseServices* services) {
    m_controller = controller;
    m_methods = nullptr;
    if (services) {
        const HRESULT hr =
            services->QueryInterface(IMethodInteraction::kIid, reinterpret_cast<void**>(m_methods.Put()));
        if (hr != E_NOINTERFACE)
            ThrowIfFailed(hr, L"The DTM refused its method interaction");
    }
    m_methodState = 0;
    m_pageState = PageState::None;
}

void CMethodProxy::CallMethod(const std::wstring& methodName) {
    if (m_methodState != 0 || !m_methods || !m_controller)
        return;
    VARIANT_BOOL queued = VARIANT_FALSE;
    if (FAILED(m_methods->CallMethod(Bstr(m_caller).Get(), Bstr(methodName).Get(), &queued)) ||
        queued != VARIANT_TRUE)
        return;
    Start();
    m_controller->ShowView(0);
}

void CMethodProxy::ExpectEditActionPage() {
    if (m_methodState != 0 || m_editAction != 0 || !m_controller)
        return;
    Start();
    m_editAction = 1;
}

void CMethodProxy::Start() {
    m_methodState = 1;
    m_savedViewId = m_controller->GetCurrentViewId();
    m_savedNavigationHidden = m_controller->IsNavigationAreaHidden();
    m_savedUserLevel = m_controller->GetUserLevel();
    // A page the frame's method brings covers the view the user types in; a
    // user's own event (the method's button) has ended the typing already.
    // The method holds the frame by now: the entry asks no edit action.
    if (!m_controller->IsHandlingEvent())
        m_controller->EndTyping();
    LockFrame(true);
}

void CMethodProxy::LockFrame(bool lock) {
    m_controller->HideNavigationArea(lock ? true : m_savedNavigationHidden);
    if (lock || !m_window) {
        if (IActionArea* actions = m_controller->GetActionArea())
            actions->EnableAllButtons(!lock);
    } else {
        m_window->ShowOwnCommands();
    }
    m_controller->HideToolbar(lock);
}

bool CMethodProxy::UpdateUI(LONG code, const std::wstring& text) {
    switch (code) {
    case kMethodPage:
        // A method asked under this window's address that the window did not
        // ask for itself (the frame's call) is the window's all the same: it
        // waits on this page, which only this window can answer.
        if (m_methodState == 0 && m_methods && m_controller)
            Start();
        if (m_methodState == 1)
            ShowMethodPage(text);
        return true;
    case kMethodFinished:
        if (m_editAction != 1 && m_methodState == 1) {
            m_methodState = 0;
            Restore();
        }
        return true;
    case kValueWritten:
        return m_methodState == 1;
    case kEditActionPage:
        if (m_editAction == 1)
            ShowMethodPage(text);
        return true;
    case kEditActionDone:
        if (m_methodState == 1 && m_editAction == 1) {
            Restore();
            m_methodState = 0;
            m_editAction = 0;
        }
        return true;
    default:
        return false;
    }
}

void CMethodProxy::Restore() {
    // First: the window's rules give its buttons back only once no method holds the frame.
    m_methodState = 0;
    m_editAction = 0;
    m_pageState = PageState::None;
    if (!m_controller)
        return;
    m_controller->SetUserLevel(m_savedUserLevel);
    m_controller->RefreshAllViews();
    m_controller->ShowView(m_savedViewId);
    LockFrame(false);
    FocusView(m_savedViewId);
}

void CMethodProxy::ShowMethodPage(const std::wstring& page) {
    m_page = CGlobalUtilities::LoadXMLDocument(page);
    if (!m_page || m_methodState != 1 || !m_controller)
        return;
    m_pageState = PageState::AwaitsAnswer;
    CGlobalUtilities::SetNodeValue(m_page->Node(), L"//@viewId", CConversions::to_string(kMethodViewId));
    const std::wstring shown = m_page->Xml();
    m_controller->LoadLayout(shown);
    // The page's controls are there: only now may the user edit them.
    m_controller->SetUserLevel(kPageUserLevel);
    m_controller->RefreshAllViews();
    m_controller->UpdateView(kMethodViewId, shown);
    m_controller->ShowView(kMethodViewId);
    FocusView(kMethodViewId);
}

bool CMethodProxy::HandleEvent(CUIEventBase* event) {
    if (!event || !m_controller || m_controller->GetCurrentViewId() != kMethodViewId)
        return false;
    bool handled = false;
    try {
        switch (event->GetType()) {
        case eComboBoxSet: {
            auto* set = static_cast<CComboBoxSetEvent*>(event);
            const CChoice choice = set->GetChoice();
            if (!choice.IsEmpty()) {
                handled = true;
                SetResponseValue(set->GetTag(), choice.GetTag());
            }
            break;
        }
        case eCommand:
            handled = true;
            Respond(static_cast<CCommandEvent*>(event)->GetTag());
            break;
        case eTextDataSet: {
            // The DTM judges every entry, a refused one too: the page must
            // never go back with the value it was shown instead.
            auto* set = static_cast<CTextDataSetEvent*>(event);
            handled = true;
            SetResponseValue(set->GetTag(), set->GetNewText());
            break;
        }
        case eGenericSet: {
            // A date picker on a page answers into the page, never into a data set.
            auto* set = static_cast<CGenericSetEvent*>(event);
            handled = true;
            if (set->IsValid())
                SetResponseValue(set->GetTag(), set->GetValue());
            break;
        }
        case eBitEnumSet: {
            auto* set = static_cast<CBitEnumSetEvent*>(event);
            handled = true;
            SetResponseValue(set->GetTag(),
                             CConversions::to_string(static_cast<std::uint32_t>(set->GetValue())));
            break;
        }
        default:
            break;
        }
    } catch (const std::exception&) {
    }
    return handled;
}

void CMethodProxy::Respond(const std::wstring& clicked) {
    m_pageState = PageState::Answered;
    m_controller->SetUserLevel(kAnswerUserLevel);
    m_controller->RefreshAllViews();
    if (!m_page || !m_methods)
        return;
    CGlobalUtilities::SetNodeValue(m_page->Node(), L"//@clicked", clicked);
    VARIANT_BOOL taken = VARIANT_FALSE;
    m_methods->RespondToMethod(Bstr(m_page->Xml()).Get(), &taken);
}

void CMethodProxy::SetResponseValue(const std::wstring& tag, const std::wstring& value) {
    if (!m_page)
        return;
    // Tags are compared here, not inside a query, so that any tag text matches.
    for (const XmlNode& element : m_page->Node().SelectNodes(L"//Value")) {
        if (element.GetAttribute(L"tag") == tag) {
            element.SetAttribute(L"value", value);
            return;
        }
    }
}

void CMethodProxy::FocusView(LONG viewId) {
    if (IApplicationView* view = m_controller->GetView(viewId))
        m_controller->TakeFocus(view->GetWindow());
}

void CMethodProxy::CancelMethod() {
    if (m_methods) {
        VARIANT_BOOL cancelled = VARIANT_FALSE;
        // Named, so that only this window's method ends.
        m_methods->CancelMethod(Bstr(m_caller).Get(), &cancelled);
    }
    // The window stops: a page of the method still on its way is not shown.
    m_methods = nullptr;
    m_methodState = 0;
    m_pageState = PageState::None;
}

void CMethodProxy::LayoutLoadedAgain() {
    if (m_methodState != 1 || !m_controller)
        return;
    LockFrame(true);
    if (m_pageState == PageState::None)
        return;
    // A view built anew is not yet shown, whatever view id the controller still names.
    const bool built = !m_controller->GetView(kMethodViewId) && BuildPageView();
    if (!built && m_controller->GetCurrentViewId() == kMethodViewId)
        return;
    m_controller->ShowView(kMethodViewId);
    FocusView(kMethodViewId);
}

bool CMethodProxy::BuildPageView() {
    if (!m_page)
        return false;
    const std::wstring shown = m_page->Xml();
    m_controller->LoadLayout(shown);
    m_controller->UpdateView(kMethodViewId, shown);
    // Its controls take input as the page's state says (AwaitsAnswer).
    m_controller->RefreshAllViews();
    return true;
}

bool CMethodProxy::HasButtons() const {
    return m_page && m_page->Node().SelectSingleNode(L"//FdtButtonControl");
}
