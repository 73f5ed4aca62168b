/*
 * Makes selections through simulated clicks and key presses instead of setting them by message, so
 * the controls go through their own input handling. Each function asks the control where its
 * target is, or what it shows now, and then acts on the answer. If the target cannot be reached,
 * the function returns without reporting it.
 */
#include "platform/windowing/controls/SelectionInput.h"

#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/WindowApi.h"
#include "platform/windowing/controls/ComboBoxControl.h"
#include "platform/windowing/controls/DateTimePickerControl.h"
#include "platform/windowing/controls/TreeViewControl.h"

namespace input {

void SelectTreeItem(HWND tree, HTREEITEM item) {
    TreeViewControl control(tree);
    // An item that is scrolled out or under a collapsed parent has no place to click, so it is
    // brought into view before its rectangle is read.
    control.EnsureVisible(item);
    RECT label;
    if (!control.GetItemRect(item, &label, TRUE))
        return;
    Click(tree, {(label.left + label.right) / 2, (label.top + label.bottom) / 2});
}

void SelectComboItem(HWND combo, int index) {
    ComboBoxControl control(combo);
    if (index < 0 || index >= control.GetCount())
        return;
    RECT window;
    GetWindowRect(combo, &window);
    Click(combo, {Width(window) / 2, Height(window) / 2});
    if (!control.GetDroppedState())
        return;
    // In the open list the keys move the highlight; Enter takes it.
    const int from = control.GetCurSel();
    // One key press per row: from 1 to 3 takes two downs, from 4 to 1 three ups.
    for (int at = from; at < index; ++at)
        Press(VK_DOWN);
    for (int at = from < 0 ? 0 : from; at > index; --at)
        Press(VK_UP);
    if (from < 0 && index == 0)
        Press(VK_DOWN);
    Press(VK_RETURN);
}

void PickDate(HWND picker, const SYSTEMTIME& date) {
    RECT window;
    GetWindowRect(picker, &window);
    RECT client;
    GetClientRect(picker, &client);
    Click(picker, {client.right - 4, client.bottom / 2});
    // Year and month in one number, 202403 for March 2024, so a plain comparison tells which way
    // to page.
    const int wanted = date.wYear * 100 + date.wMonth;
    // The bound ends the loop if the clicks never bring up the wanted month.
    for (int guard = 0; guard < 1200; ++guard) {
        const auto shown = static_cast<int>(SendMessage(picker, DTM_GETSHOWNMONTH_OF_CALENDAR, 0, 0));
        if (shown == 0 || shown == wanted)
            break;
        RECT buttons[2];
        if (!SendMessage(picker, DTM_GETMONTHBUTTONS_OF_CALENDAR, reinterpret_cast<WPARAM>(buttons), 0))
            return;
        const RECT& button = buttons[shown > wanted ? 0 : 1];
        POINT center{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        // The calendar's rectangles are in screen coordinates, but Click takes the picker's client
        // coordinates.
        ScreenToClient(picker, &center);
        Click(picker, center);
    }
    RECT day;
    if (!SendMessage(picker, DTM_GETDAYRECT_OF_CALENDAR, reinterpret_cast<WPARAM>(&day),
                     reinterpret_cast<LPARAM>(&date)))
        return;
    POINT center{(day.left + day.right) / 2, (day.top + day.bottom) / 2};
    ScreenToClient(picker, &center);
    Click(picker, center);
}

} // namespace input
