/*
 * Menus are described once by a sequence of calls and written out as layout XML on request.
 * BeginMenuTree opens a tree, BeginSubMenu and EndSubMenu move m_currentMenu down and up, and the
 * describing calls between them add to the menu it points at. The layout requests take
 * m_requestLock, turn the user into a bit mask and write only what this mask reaches: the
 * navigation in GetLayoutDescription, the controls of one menu in GetMenuLayoutDescription. Trees
 * can be shared between builders, so the describing calls go through Writable, which copies a
 * shared set before it is changed.
 */
#include "DeviceModel/uiservices/MenuBuilder.h"

#include "DeviceModel/methods/IMethod.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/uidescription/LayoutDescriptionWriter.h"
#include "DeviceModel/uiservices/BrandingManager.h"
#include "DeviceModel/uiservices/UpdaterBase.h"
#include "framework/dtmdata/UserInfo.h"
#include "framework/foundation/Translator.h"
#include "ui/text/Conversions.h"

namespace {

// Indexed by the number GetUserLevel returns, so the order matters. A further level also needs the
// bound of 4 in GetUserLevelMask raised.
constexpr std::uint32_t kLevelBits[] = {UserLevel::kObserver, UserLevel::kOperator, UserLevel::kMaintenance,
                                        UserLevel::kPlanningEngineer};

// The control element of each value type that has one; bit enumerations are
// chosen by their display kind.
struct ControlOfType {
    std::int32_t first;
    std::int32_t last;
    const wchar_t* element;
};

// Both ends of a range are included and the first matching row wins, so the table relies on the
// numeric order of the value types. A type in no row gets nullptr from ControlFor, and its
// parameter then gets no control at all.
constexpr ControlOfType kControls[] = {
    {EUInt8, EUInt32, L"FdtNumericControl"},  {EInt8, EInt32, L"FdtNumericControl"},
    {EFloat, EDouble, L"FdtNumericControl"},  {EIndex8, EIndex32, L"FdtComboBoxControl"},
    {EEnum8, EEnum32, L"FdtComboBoxControl"}, {EPackedAscii, EPackedAscii, L"FdtPackedAsciiControl"},
    {EAscii, EBitString, L"FdtTextControl"},  {ETime, ETime, L"FdtTextControl"},
    {EDate, EDate, L"FdtDatePickerControl"},  {EFFOctet, EFFDuration, L"FdtTextControl"},
};

const wchar_t* ControlFor(std::int32_t valueType) {
    for (const ControlOfType& control : kControls)
        if (valueType >= control.first && valueType <= control.last)
            return control.element;
    return nullptr;
}

bool IsBitEnumeration(std::int32_t valueType) {
    return valueType >= EBitEnum8 && valueType <= EBitEnum32;
}

std::wstring Decimal(std::int32_t id) {
    // The cast makes a negative id print as its unsigned value: -1 becomes "4294967295". Tags and
    // view ids are all written through here, so the texts compared with each other have the same
    // form.
    return std::to_wstring(static_cast<std::uint32_t>(id));
}

XmlNode AppendElement(const XmlNode& parent, const wchar_t* name) {
    return parent.AppendChild(parent.OwnerDocument().CreateElement(name));
}

// A deep copy below parent; the copy of current is handed back in currentCopy.
std::unique_ptr<CMenuItemBase> CopyMenu(const IMenuItem& item, IMenuItem* parent, const IMenuItem* current,
                                        IMenuItem*& currentCopy) {
    // The parent passed in is already a copy, so the parent pointers of the new tree never lead
    // back into the old one.
    auto copy =
        std::make_unique<CMenuItemBase>(item.GetId(), parent, item.GetLabel(), item.IsNavigationItem());
    copy->AddUserLevels(item.GetUserLevels());
    for (std::int32_t i = 0; i < item.GetEntryCount(); ++i)
        copy->AddEntry(std::make_unique<MenuEntry>(*item.GetEntry(i)));
    for (std::int32_t i = 0; i < item.GetSubMenuCount(); ++i)
        copy->AddSubMenu(CopyMenu(*item.GetSubMenu(i), copy.get(), current, currentCopy));
    // Compared by address, not by id. When current lies in another tree, currentCopy keeps what it
    // had, which lets Writable pass one variable through the copies of all trees.
    if (&item == current)
        currentCopy = copy.get();
    return copy;
}

} // namespace

CMenuBuilder::CMenuBuilder(IParameters* parameterSets, ICommunication* communication,
                           ICommonServices* commonServices, IDocumentationService* documentation,
                           IDTMNotification* dtm, IOperations* operations)
    : CUIServiceBase(parameterSets, communication, commonServices, documentation, dtm, operations) {}

CMenuBuilder::~CMenuBuilder() = default;

// A missing user counts as an observer. Otherwise the level gives one bit and the two roles add
// theirs: level 2 with administrator rights gives kMaintenance | kAdministrator. A level outside 0
// to 3 gives no level bit, so such a user sees only what a role opens.
std::uint32_t CMenuBuilder::GetUserLevelMask(const CUserInfo* user) {
    if (!user)
        return UserLevel::kObserver;
    const std::int32_t level = user->GetUserLevel();
    std::uint32_t mask = level >= 0 && level < 4 ? kLevelBits[level] : 0;
    try {
        if (user->IsAdministrator())
            mask |= UserLevel::kAdministrator;
    } catch (...) {
        // When the administrator question fails, the OEM service question is not asked; the user
        // keeps the level bit alone.
        return mask;
    }
    try {
        if (user->IsOEMService())
            mask |= UserLevel::kOEMService;
    } catch (...) {
    }
    return mask;
}

bool CMenuBuilder::IsVisible(const IMenuItem& item, std::uint32_t mask) {
    // One common bit is enough. A menu with no levels at all matches no mask, which is why
    // PropagateUserLevels fills in empty ones.
    return item.IsNavigationItem() && (item.GetUserLevels() & mask) != 0;
}

// The first tree with the ProgID wins. The pointer leads into m_trees and is stale once Writable
// has copied the set or another tree has been added.
const CMenuBuilder::MenuTree* CMenuBuilder::FindMenuTree(const std::wstring& progId) const {
    for (const MenuTree& tree : m_trees->trees)
        if (tree.progId == progId)
            return &tree;
    return nullptr;
}

std::wstring CMenuBuilder::GetLayoutDescription(const CUserInfo* user, const std::wstring& progId,
                                                std::int32_t parameterSetId) {
    CriticalSectionGuard lock(m_requestLock);
    const Request request{DataSetOf(parameterSetId), GetUserLevelMask(user)};
    XmlDocument document;
    document.LoadXml(kLayoutTemplate);
    const XmlNode root = document.SelectSingleNode(L"/UILayoutDescription");
    const XmlNode navigation = document.SelectSingleNode(L"//NavigationArea");
    const XmlNode application = document.SelectSingleNode(L"//ApplicationArea");
    // A ProgID without a tree is no error: the template itself is then pruned, translated and
    // returned.
    if (const MenuTree* tree = FindMenuTree(progId)) {
        try {
            root.SetAttribute(L"progId", tree->progId);
            navigation.SetAttribute(L"hide", tree->hide ? L"1" : L"0");
            for (std::int32_t i = 0; i < tree->root->GetSubMenuCount(); ++i) {
                const IMenuItem& menu = *tree->root->GetSubMenu(i);
                if (IsVisible(menu, request.mask))
                    AddNavigationEntry(menu, navigation, request.mask);
            }
        } catch (...) {
            // The document keeps what was added.
        }
    }
    // Runs after a failure above too, so a partly filled navigation is treated like a complete
    // one. Translation comes last so that it also reaches the labels just added.
    PruneNavigationEntries(navigation, application);
    CTranslator().TranslateAttributeValues(root);
    return root.Xml();
}

void CMenuBuilder::AddNavigationEntry(const IMenuItem& item, const XmlNode& parent, std::uint32_t mask) {
    const XmlNode root = parent.OwnerDocument().DocumentElement();
    // Created in the root's namespace, as an element without one would not belong to the same
    // vocabulary as the template's elements.
    const XmlNode entry =
        parent.AppendChild(parent.OwnerDocument().CreateElementNs(L"Entry", root.NamespaceUri()));
    entry.SetAttribute(L"label", item.GetLabel());
    entry.SetAttribute(L"assignedApplicationViewId", Decimal(item.GetId()));
    // Only the direct children of the tree's root get this tag; the root itself never becomes an
    // entry.
    if (item.GetParent() && item.GetParent()->GetId() == CMenuItemBase::kRootId)
        entry.SetAttribute(L"tag", L"RootItem");
    for (std::int32_t i = 0; i < item.GetSubMenuCount(); ++i) {
        const IMenuItem& subMenu = *item.GetSubMenu(i);
        // An invisible sub-menu ends the descent, so its own sub-menus are left out even when
        // their levels would fit the user.
        if (IsVisible(subMenu, mask))
            AddNavigationEntry(subMenu, entry, mask);
    }
}

// True when the parent lost every entry it had.
bool CMenuBuilder::PruneNavigationEntries(const XmlNode& parent, const XmlNode& applicationArea) {
    // Starts as true so that an entry without children counts as having lost them all; otherwise
    // no leaf could ever be removed.
    bool allRemoved = true;
    for (const XmlNode& entry : parent.SelectNodes(L"./Entry")) {
        const bool childrenRemoved = PruneNavigationEntries(entry, applicationArea);
        const std::wstring viewId = entry.GetAttribute(L"assignedApplicationViewId").value_or(L"");
        XmlNode emptyView;
        for (const XmlNode& view : applicationArea.SelectNodes(L"./GenericView"))
            if (view.GetAttribute(L"viewId") == viewId && !view.HasChildNodes())
                emptyView = view;
        // Children are handled first, so removal climbs upwards. If entry 5 holds entry 6 and both
        // have empty views, 6 goes, the call for 5 returns true, and 5 goes as well. If 6 has no
        // view in the application area, emptyView stays null, 6 is kept and therefore 5 too.
        if (childrenRemoved && emptyView)
            parent.RemoveChild(entry);
        else
            allRemoved = false;
    }
    return allRemoved;
}

IMenuItem* CMenuBuilder::FindMenuById(std::uint32_t mask, IMenuItem* item, std::int32_t menuId) {
    // The root passes for any non-zero mask because BeginMenuTree gives it kUserLevel bits for all
    // levels; a mask of 0 finds nothing.
    if (!item || (item->GetUserLevels() & mask) == 0)
        return nullptr;
    if (item->GetId() == menuId)
        return item;
    // A menu the user may not see hides its sub-menus too.
    for (std::int32_t i = 0; i < item->GetSubMenuCount(); ++i)
        if (IMenuItem* found = FindMenuById(mask, item->GetSubMenu(i), menuId))
            return found;
    return nullptr;
}

// Every way to fail ends in the bare template: an unknown ProgID, a menu that does not exist, one
// hidden from the user, or an exception. The caller cannot tell these apart. The template is
// returned untranslated then, and without the progId attribute.
std::wstring CMenuBuilder::GetMenuLayoutDescription(const CUserInfo* user, const std::wstring& progId,
                                                    std::int32_t parameterSetId, std::int32_t menuId) {
    CriticalSectionGuard lock(m_requestLock);
    const Request request{DataSetOf(parameterSetId), GetUserLevelMask(user)};
    const MenuTree* tree = FindMenuTree(progId);
    if (!tree)
        return kLayoutTemplate;
    try {
        XmlDocument document;
        document.LoadXml(kLayoutTemplate);
        const XmlNode root = document.DocumentElement();
        root.SetAttribute(L"progId", tree->progId);
        document.SelectSingleNode(L"//NavigationArea").SetAttribute(L"hide", L"0");
        const IMenuItem* menu = FindMenuById(request.mask, tree->root.get(), menuId);
        if (!menu)
            return kLayoutTemplate;
        AddMenuView(request, *menu, document.SelectSingleNode(L"//ApplicationArea"));
        CTranslator().TranslateAttributeValues(root);
        return root.Xml();
    } catch (...) {
        return kLayoutTemplate;
    }
}

void CMenuBuilder::AddMenuView(const Request& request, const IMenuItem& menu,
                               const XmlNode& applicationArea) const {
    if (!applicationArea || !request.dataSet)
        return;
    const std::wstring viewId = Decimal(menu.GetId());
    XmlNode view;
    // Takes the first view with this id, and later ones are ignored. A view the template already
    // has is extended, not replaced, so its own content comes before the menu's caption and
    // controls.
    for (const XmlNode& candidate : applicationArea.SelectNodes(L"./GenericView"))
        if (!view && candidate.GetAttribute(L"viewId") == viewId)
            view = candidate;
    if (!view) {
        view = AppendElement(applicationArea, L"GenericView");
        view.SetAttribute(L"viewId", viewId);
        view.SetAttribute(L"layoutManager", L"SingleColumnLayout");
    }
    AppendElement(view, L"FdtCaptionControl").SetAttribute(L"label", menu.GetLabel());
    for (std::int32_t i = 0; i < menu.GetEntryCount(); ++i) {
        const MenuEntry& entry = *menu.GetEntry(i);
        if (entry.visible)
            AddEntryControl(request, entry, view);
    }
    // Counts hidden entries as well: a menu whose entries are all invisible shows only its
    // caption, while one described without entries shows the device picture if there is a branding
    // manager.
    if (menu.GetEntryCount() == 0 && GetBrandingManager())
        AddImageControl(GetBrandingManager()->GetLargeDevicePicturePath(L""), view);
}

void CMenuBuilder::AddEntryControl(const Request& request, const MenuEntry& entry,
                                   const XmlNode& view) const {
    switch (entry.kind) {
    case kEntryParameter:
        AddParameterEntryControl(request, entry.id, entry.readOnly, view);
        break;
    case kEntryMethod:
        AddMethodButton(entry, view);
        break;
    case kEntryCaption:
        AppendElement(view, L"FdtCaptionControl").SetAttribute(L"label", entry.text);
        break;
    case kEntryStaticText:
        AppendElement(view, L"FdtStaticTextControl").SetAttribute(L"label", entry.text);
        break;
    // The index list is resolved against the request's data set each time a view is built, so the
    // same entry can lead to different elements as the data changes. When it resolves to none, the
    // entry gives no control.
    case kEntryIndexedParameter:
        // The element's own read-only flag is not applied.
        if (CParameterBase* element = ResolveIndexedParameter(entry.id, *request.dataSet, entry.indexList))
            AddParameterEntryControl(request, element->GetId(), false, view);
        break;
    case kEntryImage:
        AddImageControl(entry.text, view);
        break;
    default:
        break;
    }
}

void CMenuBuilder::AddParameterEntryControl(const Request& request, std::int32_t parameterId, bool readOnly,
                                            const XmlNode& view) {
    IVirtualMemory& dataSet = *request.dataSet;
    CParameterBase* parameter =
        dataSet.HasParameter(parameterId) ? dataSet.GetParameter(parameterId) : nullptr;
    CPrimitiveParameter* primitive = parameter ? parameter->AsPrimitive() : nullptr;
    // Unknown ids, parameters that are not primitive and invisible ones are skipped without a
    // trace in the view. This is the parameter's own visibility; the entry's flag was checked in
    // AddMenuView.
    if (!primitive || !primitive->IsVisible())
        return;
    const std::int32_t valueType = primitive->GetValueType();
    if (IsBitEnumeration(valueType)) {
        auto* bits = dynamic_cast<CBitEnumParameter*>(primitive);
        if (!bits)
            return;
        const XmlNode control = AppendElement(view, bits->GetControlKind() == CBitEnumParameter::kLedControl
                                                        ? L"FdtLEDControl"
                                                        : L"FdtBitEnumeratedControl");
        control.SetAttribute(L"tag", Decimal(parameterId));
        // Label and help are written as "{key}", to be replaced by the translation
        // GetMenuLayoutDescription runs over the finished document.
        for (const auto& bit : bits->GetBits())
            CLayoutDescriptionWriter::AppendBitEnumerator(control, L"{" + bit->GetLabelKey() + L"}",
                                                          bit->GetValue(), L"{" + bit->GetHelpKey() + L"}",
                                                          L"ok");
        return;
    }
    const wchar_t* element = ControlFor(valueType);
    if (!element)
        return;
    const XmlNode control = AppendElement(view, element);
    control.SetAttribute(L"tag", Decimal(parameterId));
    if (readOnly)
        control.SetAttribute(L"enabled", L"0");
    // Asked of the object's class, not of its value type. Without an edit format the attribute is
    // left out, not written empty.
    if (auto* numeric = dynamic_cast<CNumericParameter*>(primitive)) {
        const std::wstring& editFormat = numeric->GetOptions().GetEditFormat();
        if (!editFormat.empty())
            control.SetAttribute(L"editFormat", editFormat);
    }
}

void CMenuBuilder::AddMethodButton(const MenuEntry& entry, const XmlNode& view) const {
    IMethod* method = nullptr;
    try {
        method = GetOperations() ? GetOperations()->GetMethodByName(entry.text) : nullptr;
    } catch (...) {
        // A method the operations do not know gives no button.
        return;
    }
    // A method without an option gets no button either. The tag is the method's name, as method
    // entries carry the id 0.
    if (method && method->GetOption())
        AppendElement(view, L"FdtButtonControl").SetAttribute(L"tag", entry.text);
}

void CMenuBuilder::AddImageControl(const std::wstring& path, const XmlNode& view) {
    AppendElement(view, L"FdtImageControl").SetAttribute(L"imagePath", path);
}

void CMenuBuilder::BeginMenuTree(const std::wstring& progId, bool hide) {
    try {
        MenuTree tree{progId, hide,
                      std::make_unique<CMenuItemBase>(CMenuItemBase::kRootId, nullptr, L"", true)};
        tree.root->AddUserLevels(UserLevel::kAll);
        // Must come before m_currentMenu is set: a copy made here points m_currentMenu into the
        // copied trees and would overwrite the new root.
        Trees& trees = Writable();
        m_currentMenu = tree.root.get();
        // Moving the tree moves only the owning pointer; the root stays at its address, so
        // m_currentMenu remains valid.
        trees.trees.push_back(std::move(tree));
    } catch (...) {
        // No tree is added.
    }
}

void CMenuBuilder::AddEntry(std::int32_t kind, std::int32_t id, const std::wstring& text, bool visible,
                            bool readOnly, std::vector<IndexEntry> indexList) {
    if (!m_currentMenu)
        return;
    // Called for its side effect: if the trees are shared, m_currentMenu points into the private
    // copy afterwards. Without it the entry would also appear in every other builder that holds
    // these trees.
    Writable();
    auto entry = std::make_unique<MenuEntry>();
    entry->kind = kind;
    entry->id = id;
    entry->text = text;
    entry->visible = visible;
    entry->readOnly = readOnly;
    entry->indexList = std::move(indexList);
    m_currentMenu->AddEntry(std::move(entry));
}

void CMenuBuilder::AddParameter(std::int32_t parameterId, bool visible, bool readOnly) {
    AddEntry(kEntryParameter, parameterId, L"", visible, readOnly);
}

void CMenuBuilder::AddMethod(const std::wstring& methodName, bool visible) {
    AddEntry(kEntryMethod, 0, methodName, visible, false);
}

void CMenuBuilder::AddCaption(const std::wstring& text, bool visible) {
    AddEntry(kEntryCaption, 0, text, visible, false);
}

void CMenuBuilder::AddStaticText(const std::wstring& text, bool visible) {
    AddEntry(kEntryStaticText, 0, text, visible, false);
}

void CMenuBuilder::AddIndexedParameter(std::int32_t parameterId, const std::vector<IndexEntry>& indexList,
                                       bool visible, bool readOnly) {
    AddEntry(kEntryIndexedParameter, parameterId, L"", visible, readOnly, indexList);
}

void CMenuBuilder::AddImage(const std::wstring& path) {
    // Images have no visibility argument and are always shown.
    AddEntry(kEntryImage, 0, path, true, false);
}

void CMenuBuilder::AddUserLevels(std::uint32_t levels) {
    if (!m_currentMenu)
        return;
    Writable();
    m_currentMenu->AddUserLevels(levels);
}

void CMenuBuilder::BeginSubMenu(const std::wstring& label, const std::wstring& name, bool navigation) {
    if (!m_currentMenu)
        return;
    Trees& trees = Writable();
    // The counter belongs to the whole set, not to one tree, so sub-menu ids do not repeat across
    // ProgIDs. With lastSubMenuId at 11 the new menu gets id 12 and, if it has no name, is
    // registered as "MenuItem12".
    const std::int32_t id = trees.lastSubMenuId + 1;
    auto subMenu = std::make_unique<CMenuItemBase>(id, m_currentMenu, label, navigation);
    IMenuItem* added = subMenu.get();
    m_currentMenu->AddSubMenu(std::move(subMenu));
    // Stored only after the menu is in the tree, so a failure before this point uses up no id.
    trees.lastSubMenuId = id;
    m_currentMenu = added;
    trees.names.emplace_back(id, name.empty() ? L"MenuItem" + CConversions::to_string(id) : name);
    RegisterName(id, trees.names.back().second);
}

void CMenuBuilder::RegisterName(std::int32_t id, const std::wstring& name) const {
    ICommonServices* common = GetCommonServices();
    if (INameLookup* lookup = common ? common->GetLookupService() : nullptr)
        lookup->AddName(id, name);
}

// Copy on write. While the set is unshared it is changed in place. Once shared, the first change
// builds a private copy and the other holders keep the old set untouched. Pointers to trees or
// menus fetched before the call may belong to the old set and must be fetched again; only
// m_currentMenu is carried over.
CMenuBuilder::Trees& CMenuBuilder::Writable() {
    if (!m_treesShared)
        return *m_trees;
    auto copy = std::make_shared<Trees>();
    // Carried over so that menus added to the copy continue the numbering and do not reuse an id.
    copy->lastSubMenuId = m_trees->lastSubMenuId;
    copy->names = m_trees->names;
    IMenuItem* current = nullptr;
    for (const MenuTree& tree : m_trees->trees)
        copy->trees.push_back(
            {tree.progId, tree.hide, CopyMenu(*tree.root, nullptr, m_currentMenu, current)});
    m_trees = std::move(copy);
    m_treesShared = false;
    // The menu at the same place in the copy, so a description can go on where it stood. It stays
    // null if there was no current menu.
    m_currentMenu = current;
    return *m_trees;
}

std::shared_ptr<IMenuTrees> CMenuBuilder::ShareMenuTrees() {
    if (m_trees->trees.empty())
        return nullptr;
    // Set for the giving builder too: from now on its own changes also go to a copy, and the set
    // handed out stays as it is.
    m_treesShared = true;
    return m_trees;
}

// Accepts only a non-empty set of this builder's own kind, and only while this builder has no
// trees. On false nothing has changed, and the caller still has to describe the menus itself.
bool CMenuBuilder::AdoptMenuTrees(const std::shared_ptr<IMenuTrees>& trees) {
    std::shared_ptr<Trees> adopted = std::dynamic_pointer_cast<Trees>(trees);
    if (!adopted || adopted->trees.empty() || !m_trees->trees.empty())
        return false;
    // The set's names were registered with the lookup of the builder that described it. FindMenu
    // turns a name into an id through this builder's lookup, so they are registered here again.
    for (const auto& [id, name] : adopted->names)
        RegisterName(id, name);
    m_trees = std::move(adopted);
    m_treesShared = true;
    // Where a description of the trees ends.
    m_currentMenu = m_trees->trees.back().root.get();
    return true;
}

// Returns the menu that is current afterwards. At the root there is nothing to close: the root
// stays current and is returned, so a surplus call does no harm.
IMenuItem* CMenuBuilder::EndSubMenu() {
    if (!m_currentMenu)
        return nullptr;
    Writable();
    IMenuItem* parent = m_currentMenu->GetParent();
    if (!parent)
        return m_currentMenu;
    // Done only when a menu directly below the root closes, because its whole branch has been
    // described by then and levels added late are included. A single pass then covers every depth.
    if (parent->GetId() == CMenuItemBase::kRootId)
        PropagateUserLevels(*m_currentMenu, parent->GetUserLevels());
    m_currentMenu = parent;
    return m_currentMenu;
}

// A menu without levels takes its parent's, so a restricted menu's
// sub-menus stay restricted.
void CMenuBuilder::PropagateUserLevels(IMenuItem& item, std::uint32_t levels) {
    if (item.GetUserLevels() == 0)
        item.AddUserLevels(levels);
    // Passes on the item's levels after they were filled in, so they sink through several empty
    // menus. With kMaintenance on a menu and none on its child and grandchild, both end up with
    // kMaintenance; a child with levels of its own keeps them and hands those down.
    for (std::int32_t i = 0; i < item.GetSubMenuCount(); ++i)
        PropagateUserLevels(*item.GetSubMenu(i), item.GetUserLevels());
}

IMenuItem* CMenuBuilder::FindMenu(std::uint32_t userLevels, const std::wstring& progId,
                                  const std::wstring& menuName) {
    // Serialised with the layout requests: a copy of shared trees replaces them.
    CriticalSectionGuard lock(m_requestLock);
    const MenuTree* tree = FindMenuTree(progId);
    ICommonServices* common = GetCommonServices();
    INameLookup* lookup = common ? common->GetLookupService() : nullptr;
    if (!tree || !lookup)
        return nullptr;
    try {
        // The caller may change the menu it gets: never a shared one.
        if (m_treesShared) {
            Writable();
            // The tree found before belongs to the shared set, so it is looked up again in the
            // copy.
            tree = FindMenuTree(progId);
        }
        // The result stays owned by this builder's trees. It is null when the given levels do not
        // reach the menu or one of the menus above it.
        return FindMenuById(userLevels, tree->root.get(), lookup->GetIDForName(menuName));
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<CUpdaterBase> CMenuBuilder::CreateUpdater(std::int32_t parameterSetId) {
    return std::make_unique<CMenuUpdater>(DataSetOf(parameterSetId), this);
}

CPrimitiveParameter* CMenuBuilder::GetPrimitiveParameter(std::int32_t parameterSetId,
                                                         std::int32_t parameterId) {
    IVirtualMemory* dataSet = DataSetOf(parameterSetId);
    CParameterBase* parameter =
        dataSet->HasParameter(parameterId) ? dataSet->GetParameter(parameterId) : nullptr;
    // Null when the data set lacks the id or the parameter is not a primitive one.
    return parameter ? parameter->AsPrimitive() : nullptr;
}
