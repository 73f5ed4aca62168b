#pragma once
// The menu trees of the transmitter's two user interfaces: per tree its
// ProgID and its menus, each with its label key, whether it is restricted
// and its entries in order. A menu's row id is the id the menu builder gives
// it when the trees are described in table order, depth first.
// Thread: any (constant data).
#include <cstdint>
#include <span>

namespace dtm {

inline constexpr std::int32_t kRootMenuId = 49999;
inline constexpr std::int32_t kPvChartMenuId = 50003;
inline constexpr std::int32_t kCurrentChartMenuId = 50005;

enum class MenuEntryKind { Parameter, Method, Caption, SubMenu };

struct MenuEntryRow {
    MenuEntryKind kind;
    std::int32_t id;      // parameter id or menu id
    const wchar_t* text;  // parameter name, method name or caption text
    bool readOnly;
};

struct MenuRow {
    std::int32_t id;
    const wchar_t* label;
    // Restricted menus are shown to maintenance users, planning engineers
    // and OEM-service and administrator rights only.
    bool restricted;
    std::span<const MenuEntryRow> entries;
};

struct MenuTreeRow {
    const wchar_t* progId;
    // The root first; its entries are the top-level menus.
    std::span<const MenuRow> menus;
};

// Online first, then offline.
std::span<const MenuTreeRow> MenuTrees();

} // namespace dtm
