#pragma once
// A stable text dump of a window subtree, for tests: one line per window
// (class, id, rectangle in the parent's client coordinates, flags, text and
// what the control shows: items, selection, check state, panes, buttons,
// icons, tooltip texts), children indented below their parent in z-order.
// Handles and addresses never appear.
//
// Thread: the windows' thread.
#include "platform/windowing/WindowTypes.h"

#include <string>
#include <string_view>
#include <vector>

// What a control adds to its line and below it.
class DumpWriter {
public:
    void Field(std::wstring_view name, std::wstring_view value);
    void Field(std::wstring_view name, long long value);
    void Text(std::wstring_view name, std::wstring_view text);
    void Flag(std::wstring_view name);
    // A line below the window's line (an item of a list or tree), indented by depth.
    void Item(int depth, std::wstring_view line);

    const std::wstring& Fields() const { return m_fields; }
    const std::vector<std::pair<int, std::wstring>>& Items() const { return m_items; }

private:
    std::wstring m_fields;
    std::vector<std::pair<int, std::wstring>> m_items;
};

// Text between double quotes, with backslash, quote and control characters escaped.
std::wstring Quoted(std::wstring_view text);

std::wstring DumpWindow(HWND hwnd);
