#pragma once
// CMenuBuilder: the UI service whose layouts come from the menu trees a
// menu initializer describes through IMenuBuilder, one tree per ProgID. The
// layout of a user interface is the navigation tree of the menus the user's
// levels may see; the layout of one menu is its view, one control per entry.
// Sub-menu ids run from 50001 across all trees; roots are 49999.
// Trees that were described once can be shared with the builders of other
// DTMs; a builder copies shared trees before it changes anything in them.
// Thread: trees are built during start-up and then only read (shared ones by
// builders on any thread); the data set
// and user-level mask of a request travel with the call, and the requests
// are serialised with the other builder requests (CUIServiceBase).
// Owner: the device model.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/uidescription/IMenuBuilder.h"
#include "DeviceModel/uiservices/MenuItem.h"
#include "DeviceModel/uiservices/UIServiceBase.h"

class CMenuBuilder : public CUIServiceBase, public IMenuBuilder {
public:
    static constexpr std::int32_t kFirstSubMenuId = 50001;
    static constexpr const wchar_t* kLayoutTemplate =
        L"<UILayoutDescription><NavigationArea/><ApplicationArea enableIconTooltip='1'>\t<GenericView "
        L"viewId='0' layoutManager='SingleColumnLayout'/></ApplicationArea></UILayoutDescription>";

    CMenuBuilder(IParameters* parameterSets, ICommunication* communication, ICommonServices* commonServices,
                 IDocumentationService* documentation, IDTMNotification* dtm, IOperations* operations);
    ~CMenuBuilder() override;

    // An unknown parameter-set id reaches the caller.
    std::wstring GetLayoutDescription(const CUserInfo* user, const std::wstring& progId,
                                      std::int32_t parameterSetId) override;
    std::wstring GetMenuLayoutDescription(const CUserInfo* user, const std::wstring& progId,
                                          std::int32_t parameterSetId, std::int32_t menuId) override;

    void BeginMenuTree(const std::wstring& progId, bool hide) override;
    void AddParameter(std::int32_t parameterId, bool visible, bool readOnly) override;
    void AddMethod(const std::wstring& methodName, bool visible) override;
    void AddCaption(const std::wstring& text, bool visible) override;
    void AddStaticText(const std::wstring& text, bool visible) override;
    void AddIndexedParameter(std::int32_t parameterId, const std::vector<IndexEntry>& indexList, bool visible,
                             bool readOnly) override;
    void AddUserLevels(std::uint32_t levels) override;
    void BeginSubMenu(const std::wstring& label, const std::wstring& name, bool navigation) override;
    IMenuItem* EndSubMenu() override;
    IMenuItem* FindMenu(std::uint32_t userLevels, const std::wstring& progId,
                        const std::wstring& menuName) override;
    std::unique_ptr<CUpdaterBase> CreateUpdater(std::int32_t parameterSetId) override;
    CPrimitiveParameter* GetPrimitiveParameter(std::int32_t parameterSetId,
                                               std::int32_t parameterId) override;
    void AddImage(const std::wstring& path) override;
    std::shared_ptr<IMenuTrees> ShareMenuTrees() override;
    bool AdoptMenuTrees(const std::shared_ptr<IMenuTrees>& trees) override;

    // The user's level bit, plus administrator and OEM-service bits.
    static std::uint32_t GetUserLevelMask(const CUserInfo* user);

private:
    struct MenuTree {
        std::wstring progId;
        bool hide = false;
        std::unique_ptr<CMenuItemBase> root;
    };
    // What a description leaves: the trees, the last sub-menu id given and
    // the names registered for the sub-menus.
    struct Trees : IMenuTrees {
        std::vector<MenuTree> trees;
        std::int32_t lastSubMenuId = kFirstSubMenuId - 1;
        std::vector<std::pair<std::int32_t, std::wstring>> names;
    };
    // What one layout request works on.
    struct Request {
        IVirtualMemory* dataSet;
        std::uint32_t mask;
    };

    const MenuTree* FindMenuTree(const std::wstring& progId) const;
    static IMenuItem* FindMenuById(std::uint32_t mask, IMenuItem* item, std::int32_t menuId);
    static bool IsVisible(const IMenuItem& item, std::uint32_t mask);
    void AddEntry(std::int32_t kind, std::int32_t id, const std::wstring& text, bool visible, bool readOnly,
                  std::vector<IndexEntry> indexList = {});
    static void AddNavigationEntry(const IMenuItem& item, const XmlNode& parent, std::uint32_t mask);
    static bool PruneNavigationEntries(const XmlNode& parent, const XmlNode& applicationArea);
    void AddMenuView(const Request& request, const IMenuItem& menu, const XmlNode& applicationArea) const;
    void AddEntryControl(const Request& request, const MenuEntry& entry, const XmlNode& view) const;
    static void AddParameterEntryControl(const Request& request, std::int32_t parameterId, bool readOnly,
                                         const XmlNode& view);
    void AddMethodButton(const MenuEntry& entry, const XmlNode& view) const;
    static void AddImageControl(const std::wstring& path, const XmlNode& view);
    static void PropagateUserLevels(IMenuItem& item, std::uint32_t levels);
    // The trees to change: a copy of shared ones, the current menu moved along.
    Trees& Writable();
    void RegisterName(std::int32_t id, const std::wstring& name) const;

    IMenuItem* m_currentMenu = nullptr; // not owned; inside m_trees
    std::shared_ptr<Trees> m_trees = std::make_shared<Trees>();
    // True once m_trees went to another builder: then it is only read.
    bool m_treesShared = false;
};
