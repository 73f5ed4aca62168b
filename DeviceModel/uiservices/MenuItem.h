/*
 * Keeps a menu tree in memory: a node owns its sub-menus and entries, while a child holds only a
 * raw pointer back to its parent. A tree grows from the top, with AddSubMenu and AddEntry
 * appending to a node, and readers then walk it by index or by entry id. Nodes only store level
 * bits, visibility and navigation flags; applying them is left to the code that reads the tree.
 * There is no lock here, so building must be finished before other threads read.
 */
#pragma once
// IMenuItem / CMenuItemBase: one menu of a generated menu tree: id, label
// (usually a "{key}"), navigation flag, user levels, and in call order its
// sub-menus and entries. MenuEntry: one line of a menu's view.
// Thread: built once at start-up, then only read. Owner: the parent menu
// (sub-menus, entries) or the menu tree (the root).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/commands/TransactionItem.h"

namespace UserLevel {
inline constexpr std::uint32_t kObserver = 0x01;
inline constexpr std::uint32_t kOperator = 0x02;
inline constexpr std::uint32_t kMaintenance = 0x04;
inline constexpr std::uint32_t kPlanningEngineer = 0x08;
inline constexpr std::uint32_t kOEMService = 0x10;
inline constexpr std::uint32_t kAdministrator = 0x20;
// The six bits above combined, so a new level must be added here too. Levels combine by OR:
// operator and administrator give 0x02 | 0x20 = 0x22.
inline constexpr std::uint32_t kAll = 0x3F;
} // namespace UserLevel

enum EMenuEntryKind : std::int32_t {
    kEntryParameter = 1,
    kEntryMethod = 2,
    kEntryCaption = 3,
    kEntryStaticText = 4,
    kEntryIndexedParameter = 5,
    kEntryImage = 6,
};

struct MenuEntry {
    bool readOnly = false;
    std::int32_t kind = 0;
    // Key for FindEntry. Entries that leave it at 0 cannot be told apart by id.
    std::int32_t id = 0;
    // Method name, caption, static text or image path.
    std::wstring text;
    bool visible = true;
    std::vector<IndexEntry> indexList;
};

class IMenuItem {
public:
    // Children are destroyed through pointers to this interface, so the destructor has to be
    // virtual.
    virtual ~IMenuItem() = default;
    virtual void AddSubMenu(std::unique_ptr<IMenuItem> subMenu) = 0;
    virtual void AddEntry(std::unique_ptr<MenuEntry> entry) = 0;
    // Returns the bits given.
    virtual std::uint32_t AddUserLevels(std::uint32_t levels) = 0;
    virtual std::uint32_t GetUserLevels() const = 0;
    virtual std::int32_t GetId() const = 0;
    virtual IMenuItem* GetParent() const = 0;
    virtual std::wstring GetLabel() const = 0;
    virtual void SetLabel(const std::wstring& label) = 0;
    virtual bool IsNavigationItem() const = 0;
    virtual void SetNavigationFlag(bool navigation) = 0;
    virtual std::int32_t GetSubMenuCount() const = 0;
    // Null outside 0 .. count - 1.
    virtual IMenuItem* GetSubMenu(std::int32_t index) const = 0;
    virtual std::int32_t GetEntryCount() const = 0;
    virtual const MenuEntry* GetEntry(std::int32_t index) const = 0;
    // The first entry with the id; null when none.
    virtual const MenuEntry* FindEntry(std::int32_t id) const = 0;
};

class CMenuItemBase : public IMenuItem {
public:
    static constexpr std::int32_t kRootId = 49999;

    // Only stores the parent; the new node joins the tree when it is passed to the parent's
    // AddSubMenu.
    CMenuItemBase(std::int32_t id, IMenuItem* parent, std::wstring label, bool navigation)
        : m_id(id), m_parent(parent), m_label(std::move(label)), m_navigation(navigation) {}
    ~CMenuItemBase() override { ClearChildren(); }
    CMenuItemBase(const CMenuItemBase&) = delete;
    CMenuItemBase& operator=(const CMenuItemBase&) = delete;

    void AddSubMenu(std::unique_ptr<IMenuItem> subMenu) override { m_subMenus.push_back(std::move(subMenu)); }
    void AddEntry(std::unique_ptr<MenuEntry> entry) override { m_entries.push_back(std::move(entry)); }
    // Bits are only ever added. A menu holding 0x02 that is given 0x20 then holds 0x22, but the
    // call returns 0x20.
    std::uint32_t AddUserLevels(std::uint32_t levels) override {
        m_userLevels |= levels;
        return levels;
    }
    std::uint32_t GetUserLevels() const override { return m_userLevels; }
    std::int32_t GetId() const override { return m_id; }
    IMenuItem* GetParent() const override { return m_parent; }
    std::wstring GetLabel() const override { return m_label; }
    void SetLabel(const std::wstring& label) override { m_label = label; }
    bool IsNavigationItem() const override { return m_navigation; }
    void SetNavigationFlag(bool navigation) override { m_navigation = navigation; }
    std::int32_t GetSubMenuCount() const override { return static_cast<std::int32_t>(m_subMenus.size()); }
    IMenuItem* GetSubMenu(std::int32_t index) const override {
        return index >= 0 && index < GetSubMenuCount() ? m_subMenus[static_cast<std::size_t>(index)].get()
                                                       : nullptr;
    }
    std::int32_t GetEntryCount() const override { return static_cast<std::int32_t>(m_entries.size()); }
    const MenuEntry* GetEntry(std::int32_t index) const override {
        return index >= 0 && index < GetEntryCount() ? m_entries[static_cast<std::size_t>(index)].get()
                                                     : nullptr;
    }
    // Linear search in insertion order that reads through each pointer, so a null entry must never
    // be added.
    const MenuEntry* FindEntry(std::int32_t id) const override {
        for (const auto& entry : m_entries)
            if (entry->id == id)
                return entry.get();
        return nullptr;
    }

private:
    // Destroys the whole subtree, which ends the life of pointers obtained from GetSubMenu,
    // GetEntry or FindEntry.
    void ClearChildren() {
        m_subMenus.clear();
        m_entries.clear();
    }

    std::int32_t m_id;
    IMenuItem* m_parent; // not owned
    std::wstring m_label;
    bool m_navigation;
    // Zero until AddUserLevels is called, so a new menu carries no level.
    std::uint32_t m_userLevels = 0;
    // Held by pointer, so a menu keeps its address when the vector grows and the children's parent
    // pointers stay valid.
    std::vector<std::unique_ptr<IMenuItem>> m_subMenus;
    std::vector<std::unique_ptr<MenuEntry>> m_entries;
};
