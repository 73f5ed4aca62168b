#pragma once
// IMenuBuilder: how a menu initializer describes, once at start-up, one menu
// tree per user-interface ProgID, and how the trees are queried. Calls nest
// like the tree: BeginMenuTree, then per menu BeginSubMenu, its entries and
// user levels, its sub-menus, EndSubMenu. Entry calls before the first tree
// do nothing.
// Thread: building during start-up; queries afterwards. Owner: the device model.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/commands/TransactionItem.h"

class CPrimitiveParameter;
class CUpdaterBase;
class IMenuItem;

// Menu trees a builder holds, handed to another builder of the same kind
// unchanged; only the builder reads what is inside.
class IMenuTrees {
public:
    virtual ~IMenuTrees() = default;
};

class IMenuBuilder {
public:
    virtual ~IMenuBuilder() = default;
    virtual void BeginMenuTree(const std::wstring& progId, bool hide) = 0;
    virtual void AddParameter(std::int32_t parameterId, bool visible, bool readOnly) = 0;
    virtual void AddMethod(const std::wstring& methodName, bool visible) = 0;
    // An empty text is a separator line.
    virtual void AddCaption(const std::wstring& text, bool visible) = 0;
    virtual void AddStaticText(const std::wstring& text, bool visible) = 0;
    virtual void AddIndexedParameter(std::int32_t parameterId, const std::vector<IndexEntry>& indexList,
                                     bool visible, bool readOnly) = 0;
    virtual void AddUserLevels(std::uint32_t levels) = 0;
    // An empty name registers the menu as "MenuItem" followed by its id.
    virtual void BeginSubMenu(const std::wstring& label, const std::wstring& name, bool navigation) = 0;
    // The parent, which becomes the current menu; null without a current menu.
    virtual IMenuItem* EndSubMenu() = 0;
    // Null when the tree, the name or a visible menu of that id is missing.
    virtual IMenuItem* FindMenu(std::uint32_t userLevels, const std::wstring& progId,
                                const std::wstring& menuName) = 0;
    virtual std::unique_ptr<CUpdaterBase> CreateUpdater(std::int32_t parameterSetId) = 0;
    // Null unless the parameter exists and is primitive.
    virtual CPrimitiveParameter* GetPrimitiveParameter(std::int32_t parameterSetId,
                                                       std::int32_t parameterId) = 0;
    virtual void AddImage(const std::wstring& path) = 0;

    // The trees described so far, read-only from now on for every builder
    // that holds them (a later change works on a copy); null when there are
    // none or the builder cannot share them.
    virtual std::shared_ptr<IMenuTrees> ShareMenuTrees() { return nullptr; }
    // Takes shared trees as if they had been described to it, names and all;
    // false, and nothing changed, unless it holds no tree yet and the trees
    // are of its kind.
    virtual bool AdoptMenuTrees(const std::shared_ptr<IMenuTrees>& /*trees*/) { return false; }
};
