/*
 * Hosts a view's controls in a scrollable dialog and connects them with the controller. Controls
 * are owned here and kept by id, but incoming data reaches them by tag. In the other direction
 * their states are reduced to the highest one, which goes to the controller when it changes. The
 * tooltip window is created at WM_INITDIALOG, so tooltip calls before that have no effect.
 * Activate and Deactivate register and unregister that window.
 */
#include "ui/framework/ApplicationViewBase.h"

#include "platform/system/Registry.h"
#include "platform/windowing/Gdi.h"
#include "platform/windowing/MessageMap.h"
#include "platform/windowing/controls/ToolTipControl.h"
#include "platform/xml/XmlDocument.h"
#include "ui/framework/FrameDialogs.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/IFdtControl.h"
#include "ui/framework/ILayoutItem.h"
#include "ui/framework/ILayoutManager.h"
#include "ui/framework/IStatusArea.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/ToolTipManager.h"
#include "ui/text/Conversions.h"
#include "ui/text/StringUtilities.h"

#include <algorithm>
#include <exception>

namespace {
constexpr int kMaxTipWidth = 300;
constexpr ULONG kFirstBalloonVersion = 5;
} // namespace

// A version of "5.50" is cut at the first dot and gives 5. A missing value or one that is no
// number gives 0, so the tooltip gets the plain style.
ULONG BrowserMajorVersion() {
    const std::wstring version = CGlobalUtilities::ReadRegistryString(
        HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", L"Version");
    if (version.empty())
        return 0;
    try {
        return CConversions::to_ulong(CStringUtilities::SubStringBefore(version, L".").c_str());
    } catch (const std::exception&) {
        return 0;
    }
}

CApplicationViewBase::CApplicationViewBase(const DialogTemplate& dialog) : m_dialog(dialog) {}

CApplicationViewBase::~CApplicationViewBase() {
    // The controls go first, while the dialog that hosts them still exists; the dialog window goes
    // last.
    DestroyControls();
    m_layoutManager.reset();
    if (IsWindow())
        DestroyWindow();
}

HWND CApplicationViewBase::Create(HWND parent, LPARAM initParam) {
    return DialogObject::Create(parent, &m_dialog, initParam);
}

void CApplicationViewBase::DestroyControls() {
    if (m_toolTip) {
        // The registration goes even when the tooltip died with its owner window.
        CToolTipManager::UnregisterToolTip(m_toolTip);
        if (::IsWindow(m_toolTip))
            ::DestroyWindow(m_toolTip);
    }
    // Together with the emptied map this lets DestroyControls run again without effect, as when it
    // was called before the destructor.
    m_toolTip = nullptr;
    while (!m_controls.empty()) {
        auto first = m_controls.begin();
        // The control leaves the map before Destroy runs, so calls back into the view no longer
        // find it. Starting from begin() each time also allows for changes to the map during
        // Destroy.
        std::unique_ptr<IFdtControl> control = std::move(first->second);
        m_controls.erase(first);
        control->Destroy();
    }
}

bool CApplicationViewBase::AddControl(std::unique_ptr<IFdtControl> control) {
    if (!control)
        return false;
    // The id is read before the pointer is moved into the map. Ownership passes to the view in
    // either case, so a caller cannot use a refused control again.
    const ULONG id = control->GetControlId();
    if (m_controls.contains(id)) {
        // A refused control must not leave its windows behind in the view.
        control->Destroy();
        return false;
    }
    IFdtControl* added = m_controls.emplace(id, std::move(control)).first->second.get();
    if (m_layoutManager) {
        try {
            // The cast gives null for a control that is no layout item. An exception here does not
            // undo the adding: the control is already owned and still gets its view id.
            m_layoutManager->AddItem(dynamic_cast<ILayoutItem*>(added));
        } catch (...) {
        }
    }
    added->SetViewId(static_cast<LONG>(m_viewId));
    return true;
}

void CApplicationViewBase::Activate() {
    if (m_active)
        return;
    // The flag makes repeated calls do nothing, so registering and unregistering stay paired.
    m_active = true;
    if (m_toolTip)
        CToolTipManager::RegisterToolTip(Hwnd(), m_toolTip);
}

void CApplicationViewBase::Deactivate() {
    if (!m_active)
        return;
    if (m_toolTip)
        CToolTipManager::UnregisterToolTip(m_toolTip);
    // Clears the status text, so that it does not remain after the view is left.
    if (m_controller)
        if (IStatusArea* status = m_controller->GetStatusArea())
            status->SetText(L"");
    m_active = false;
}

void CApplicationViewBase::UpdateControlData(const std::wstring& viewData) {
    // A text that cannot be loaded as XML is dropped and the controls keep their present data.
    if (const std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(viewData))
        UpdateControlData(*document);
}

void CApplicationViewBase::UpdateControlData(const XmlDocument& viewData) {
    // Tags are compared here, not inside a query, so that any tag text matches.
    const XmlNodeList elements = viewData.Node().SelectNodes(L"//ControlData");
    for (auto& [id, control] : m_controls) {
        const std::wstring tag = control->GetTag();
        // The first element with the tag wins, and two controls with the same tag both receive it.
        // A control without a match is left as it was.
        const auto match = std::find_if(elements.begin(), elements.end(), [&](const XmlNode& element) {
            return element.GetAttribute(L"tag") == tag;
        });
        if (match != elements.end())
            control->UpdateFromControlData(*match);
    }
}

void CApplicationViewBase::SetToolTip(HWND window, const std::wstring& text) {
    if (!::IsWindow(window) || !m_toolTip)
        return;
    ToolTipControl tip(m_toolTip);
    TOOLINFOW tool;
    tool.cbSize = std::min<UINT>(sizeof(TOOLINFOW), m_toolInfoSize);
    // With this flag uId is a window handle. The tool is identified by the parent and that handle
    // together, so RemoveToolTip has to fill both in the same way.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = ::GetParent(window);
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    // Removes an earlier entry for the window first, so a new text replaces the old one instead of
    // adding a second tool.
    tip.DelTool(&tool);
    // lpszText needs a writable pointer, hence the local copy, which has to live until AddTool
    // returns.
    std::wstring shown = text;
    tool.lpszText = shown.data();
    tip.AddTool(&tool);
    // Setting a maximum width also lets the tooltip break long texts into several lines.
    tip.SetMaxTipWidth(kMaxTipWidth);
}

void CApplicationViewBase::RemoveToolTip(HWND window) {
    if (!::IsWindow(window) || !m_toolTip)
        return;
    SetToolTip(window, L"");
    TOOLINFOW tool;
    tool.cbSize = std::min<UINT>(sizeof(TOOLINFOW), m_toolInfoSize);
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = ::GetParent(window);
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    ToolTipControl(m_toolTip).DelTool(&tool);
}

void CApplicationViewBase::UpdateViewState(LONG) {
    if (!m_controller)
        return;
    // The argument is not used; the state is computed anew from all controls. States 0, 2 and 1
    // give 2. Starting at 0 means a view without controls reports 0 and negative states do not
    // count.
    LONG highest = 0;
    for (auto& [id, control] : m_controls)
        highest = std::max<LONG>(highest, control->GetState());
    if (highest == m_viewState)
        return;
    // Stored before the controller is told, so a nested call during SetViewState finds no change
    // and stops.
    m_viewState = highest;
    m_controller->SetViewState(static_cast<LONG>(m_viewId), highest);
}

std::wstring CApplicationViewBase::GetControlList() {
    // The literal is well-formed XML, so the result is used without a test. A view with id 7 and
    // one control gives a ListOfControls element with id 7 and one Control child that carries the
    // tag.
    std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(L"<ListOfControls/>");
    const XmlNode root = document->DocumentElement();
    root.SetAttribute(L"id", CGlobalUtilities::ToString(m_viewId));
    for (auto& [id, control] : m_controls) {
        const XmlNode entry = root.AppendChild(document->CreateElement(L"Control"));
        entry.SetAttribute(L"tag", control->GetTag());
    }
    return root.Xml();
}

void CApplicationViewBase::RefreshControlStates() {
    for (auto& [id, control] : m_controls)
        control->UpdateEditState();
}

// Takes ownership and deletes the former manager. Controls already added are not passed on to the
// new one, so set it before calling AddControl.
void CApplicationViewBase::SetLayoutManager(ILayoutManager* manager) {
    m_layoutManager.reset(manager);
}

void CApplicationViewBase::SetScrollSize(int width, int height) {
    // Scrolls back to the origin before the size changes, so an old offset is not carried into the
    // new range.
    m_scroll.SetScrollOffset(Hwnd(), 0, 0, true);
    m_scroll.SetScrollSize(Hwnd(), width, height, true, true);
}

void CApplicationViewBase::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                                LRESULT& result, bool& handled) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        // FALSE tells the dialog manager not to set the focus itself.
        result = FALSE;
        handled = true;
        return;
    case WM_HELP:
        if (m_controller && lParam) {
            const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
            m_controller->ShowHelp(static_cast<LONG>(m_viewId), static_cast<LONG>(help->dwContextId));
        }
        // Handled even without a controller; otherwise the default processing would pass WM_HELP
        // on to the parent window.
        result = TRUE;
        handled = true;
        return;
    default:
        handled = m_scroll.Process(hwnd, message, wParam, lParam, result, [](HDC) {});
    }
}

void CApplicationViewBase::OnInitDialog() {
    m_toolInfoSize = kToolInfoSize;
    // The test keeps a repeated initialisation from creating a second tooltip window and losing
    // the first handle.
    if (!m_toolTip && IsWindow())
        CreateToolTip();
}

void CApplicationViewBase::CreateToolTip() {
    const DWORD style = BrowserMajorVersion() >= kFirstBalloonVersion ? TTS_BALLOON : 0;
    // The dialog owns this popup, so Windows destroys it along with the dialog; DestroyControls
    // therefore tests the handle before destroying it.
    m_toolTip = CreateWindowEx(0, kToolTipClass, L"", WS_POPUP | style, 0, 0, 0, 0, Hwnd(), nullptr, nullptr,
                               nullptr);
    if (m_toolTip)
        ToolTipControl(m_toolTip).Activate(TRUE);
}

CGenericApplicationView::CGenericApplicationView() : CApplicationViewBase(kApplicationViewDialog) {}

void CGenericApplicationView::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                                   LRESULT& result, bool& handled) {
    // The base class comes first, and only messages it leaves unhandled are reflected, so
    // scrolling, help and initialisation take precedence over notifications sent back to the child
    // controls.
    CApplicationViewBase::ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
    if (!handled)
        handled = ReflectNotifications(hwnd, message, wParam, lParam, result);
}
