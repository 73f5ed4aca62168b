/*
 * Builds the navigation tree and the generic views from one XML layout description.
 * ServeController installs a loader on the shell's controller, and each load sets up a new parser
 * with Initialize, then runs Parse. Parse refills the tree, hands the views one by one to the
 * controller and last restores the tree selection. Initialize must come first, since the other
 * methods read the parent window, controller, navigation area and texts from members.
 */
#include "ui/controls/LayoutDescriptionParser.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/controls/TreeViewControl.h"
#include "platform/xml/XmlDocument.h"
#include "ui/controls/DefaultLabelWidth.h"
#include "ui/controls/FdtControlFactory.h"
#include "ui/controls/ValidatorFactory.h"
#include "ui/framework/ApplicationViewBase.h"
#include "ui/framework/FdtActiveXImpl.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/LayoutManagers.h"
#include "ui/framework/NavigationArea.h"
#include "ui/text/Conversions.h"

#include <algorithm>
#include <exception>
#include <optional>

void CLayoutDescriptionParser::ServeController(CFdtActiveXImpl& shell) {
    // The validators use the shell's texts while the shell's controller keeps this loader.
    auto texts = std::make_shared<CValidatorFactory::TextRegistration>(
        CValidatorFactory::GetInstance().SetTextResource(&shell.Texts()));
    // The registration handle can be moved but not copied, so a shared pointer carries it and the
    // lambda stays copyable. The shell is held by reference and must outlive the loader.
    shell.Controller().SetLayoutLoader([&shell, texts](const std::wstring& layout) {
        CLayoutDescriptionParser parser;
        parser.Initialize(shell.Controller().GetApplicationAreaWindow(), &shell.Controller(),
                          &shell.NavigationArea(), &shell.Texts());
        parser.Parse(layout);
    });
}

void CLayoutDescriptionParser::Initialize(HWND viewParent, IUIController* controller,
                                          CNavigationArea* navigationArea, ITextResource* texts) {
    m_viewParent = viewParent;
    m_controller = controller;
    m_navigationArea = navigationArea;
    m_texts = texts;
}

void CLayoutDescriptionParser::Parse(const std::wstring& layout) {
    const std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(layout);
    if (!document)
        return;
    TreeViewControl tree(m_navigationArea ? m_navigationArea->Hwnd() : nullptr);
    // Read before ParseNavigationArea, which may remove the items and the view id with them.
    std::optional<LONG> selectedViewId;
    if (m_navigationArea)
        if (const NavigationItem* selected = m_navigationArea->GetItemData(tree.GetSelectedItem()))
            selectedViewId = selected->viewId;

    const bool foundEntries = ParseNavigationArea(*document);
    ParseApplicationArea(*document);

    if (!m_navigationArea || !foundEntries)
        return;
    // Items are new after a refill, so the old selection is found again by its view id: if view 7
    // was selected, the new item of view 7 is taken. With no earlier selection it is the root
    // item.
    const HTREEITEM item = selectedViewId ? m_navigationArea->GetItem(*selectedViewId) : tree.GetRootItem();
    if (!item)
        return;
    tree.SelectItem(item);
    if (m_controller)
        m_controller->TakeFocus(tree.Hwnd());
}

bool CLayoutDescriptionParser::ParseNavigationArea(const XmlDocument& document) {
    const XmlNodeList entries = document.Node().SelectNodes(L"//NavigationArea/Entry");
    // Old entries go only when new ones replace them; a layout without entries leaves the tree as
    // it was, and Parse then leaves its selection too.
    const bool found = entries.Length() > 0 && m_navigationArea;
    if (found) {
        m_navigationArea->RemoveAllItems();
        for (const XmlNode& entry : entries)
            ParseEntry(TVI_ROOT, entry);
    }
    const std::wstring hide =
        CGlobalUtilities::GetNodeValue(document.Node(), L"//NavigationArea/@hide", L"0");
    // Only the exact text 1 acts, with or without entries; any other value leaves the area as it
    // is.
    if (m_controller && hide == L"1")
        m_controller->HideNavigationArea(true);
    return found;
}

// An entry is inserted before its children, which need its tree item as their parent. If the
// insert yields nothing, the whole subtree is left out.
void CLayoutDescriptionParser::ParseEntry(HTREEITEM parent, const XmlNode& entry) {
    const std::wstring label = CGlobalUtilities::GetNodeValue(entry, L"./@label", L"");
    const ULONG viewId = CGlobalUtilities::ToULong(
        CGlobalUtilities::GetNodeValue(entry, L"./@assignedApplicationViewId", L"0"));
    const std::wstring tag = CGlobalUtilities::GetNodeValue(entry, L"./@tag", L"");
    NavigationItem* item = m_navigationArea->InsertItem(static_cast<LONG>(viewId), label, parent, TVI_LAST);
    if (!item)
        return;
    item->tag = tag;
    const HTREEITEM inserted = item->item;
    for (const XmlNode& child : entry.SelectNodes(L"./Entry"))
        ParseEntry(inserted, child);
}

void CLayoutDescriptionParser::ParseApplicationArea(const XmlDocument& document) {
    const XmlNode area = document.Node().SelectSingleNode(L"//ApplicationArea");
    if (!area)
        return;
    for (XmlNode child = area.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() != XmlNodeType::Element || child.Name() != L"GenericView")
            continue;
        std::unique_ptr<IApplicationView> view = CreateGenericView(child, m_viewParent);
        if (!view || !m_controller)
            continue;
        const auto id = static_cast<LONG>(view->GetViewId());
        // Any view held under this id is removed first, so that the new one takes its place.
        // Ownership passes only when AddView accepts the view; otherwise the unique pointer
        // destroys it.
        m_controller->RemoveView(id);
        if (m_controller->AddView(id, view.get()))
            view.release();
    }
}

std::unique_ptr<IApplicationView> CLayoutDescriptionParser::CreateGenericView(const XmlNode& element,
                                                                              HWND viewParent) {
    // The default width comes back on every way out, and a failing view is destroyed with its controls.
    CDefaultLabelWidth::Scope labelWidth;
    const ULONG viewId =
        CGlobalUtilities::ToULong(CGlobalUtilities::GetNodeValue(element, L"./@viewId", L"0"));
    const bool autoSize =
        CConversions::to_bool(CGlobalUtilities::GetNodeValue(element, L"./@autoSizeLables", L"0"));
    const std::wstring managerName =
        CGlobalUtilities::GetNodeValue(element, L"./@layoutManager", L"DummyLayout");
    ULONG helpContextId = 0;
    // A help id that does not convert falls back to 0 and the view is still built, whereas an
    // error converting viewId leaves the method.
    try {
        helpContextId =
            CGlobalUtilities::ToULong(CGlobalUtilities::GetNodeValue(element, L"./@helpContextId", L"0"));
    } catch (const std::exception&) {
        helpContextId = 0;
    }

    auto view = std::make_unique<CGenericApplicationView>();
    std::unique_ptr<ILayoutManager> manager =
        CLayoutManagerFactory::GetInstance().Create(managerName, view.get());
    // The window has to exist before the help id, the font and the label measurement below use its
    // handle.
    view->Create(viewParent, 0);
    view->SetLayoutManager(manager.release());
    view->SetViewId(viewId);
    view->SetController(m_controller);
    ::SetWindowContextHelpId(view->Hwnd(), helpContextId);
    view->SetTextResource(m_texts);
    view->SetFont(reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    // Set before the loop below, so that the width applies while the controls are made.
    if (autoSize)
        labelWidth.Set(MeasureLabelWidth(element, *view));

    CFdtControlFactory& factory = CFdtControlFactory::GetInstance();
    for (XmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
        std::unique_ptr<IFdtControl> control = factory.CreateControl(child, view.get(), m_controller);
        if (!control)
            continue;
        control->SetViewId(static_cast<LONG>(viewId));
        view->AddControl(std::move(control));
    }
    // Runs once, after the last control was added.
    if (ILayoutManager* arranged = view->GetLayoutManager())
        arranged->Arrange();
    return view;
}

int CLayoutDescriptionParser::MeasureLabelWidth(const XmlNode& element, IApplicationView& view) {
    int widest = 0;
    const HWND window = view.GetWindow();
    // Only labels of direct children count: widths of 40, 95 and 60 give 95, and no labels give 0.
    for (const XmlNode& label : element.SelectNodes(L"./*/@label")) {
        const std::wstring text = label.Text();
        const HDC dc = ::GetDC(window);
        if (!dc)
            continue;
        SIZE size{0, 0};
        ::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        ::ReleaseDC(window, dc);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    return widest;
}
