#pragma once
// User selections in the standard controls: the clicks and keys a user gives
// to pick an entry, sent as InputSimulation.h sends them.
//
// Thread: the windows' thread.
#include "platform/windowing/WindowTypes.h"

struct SYSTEMTIME;

namespace input {

void SelectTreeItem(HWND tree, HTREEITEM item);
void SelectComboItem(HWND combo, int index);
void PickDate(HWND picker, const SYSTEMTIME& date);

} // namespace input
