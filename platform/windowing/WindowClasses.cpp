// The registry of window classes: one per process, names without regard to
// case. The standard control classes are registered on first use.
#include "platform/windowing/WindowClasses.h"

#include "platform/system/CaseFolding.h"
#include "platform/windowing/StandardControls.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <unordered_map>

namespace {

// Null is looked up as the empty name, so callers need no null check of their own.
std::wstring Folded(const wchar_t* name) {
    return FoldCase(name ? name : L"");
}

// Keys are the folded names, while a record keeps the spelling it was registered with. The lock
// guards the map and the counter; a record is const once it is in the map.
struct ClassTable {
    std::mutex lock;
    std::unordered_map<std::wstring, std::shared_ptr<const windowing::WindowClassRecord>> classes; // lock
    ATOM nextAtom = 0xC000;                                                                        // lock
};

ClassTable& Classes() {
    static ClassTable* table = new ClassTable; // threads may outlive static destruction
    return *table;
}

// Answers 0 for a missing or empty name and for a name already taken in whatever case; the class
// registered first stays. The record is filled before the lock is taken, so the lock covers just
// the insertion and the atom.
ATOM Register(const WNDCLASSEX& windowClass, bool standard) {
    if (!windowClass.lpszClassName || !*windowClass.lpszClassName)
        return 0;
    auto record = std::make_shared<windowing::WindowClassRecord>();
    record->name = windowClass.lpszClassName;
    record->style = windowClass.style;
    record->procedure = windowClass.lpfnWndProc;
    record->instance = windowClass.hInstance;
    record->background = windowClass.hbrBackground;
    record->icon = windowClass.hIcon;
    record->cursor = windowClass.hCursor;
    record->classExtra = windowClass.cbClsExtra;
    record->windowExtra = windowClass.cbWndExtra;
    record->standard = standard;
    auto& table = Classes();
    std::lock_guard lock(table.lock);
    if (!table.classes.emplace(Folded(windowClass.lpszClassName), std::move(record)).second)
        return 0;
    // Reached after a successful insertion, so a refused name uses up no atom: the first class
    // gets 0xC000, the next 0xC001.
    return table.nextAtom++;
}

// Calls Register directly because RegisterClassEx and FindClass come back here, and entering
// call_once again on the same flag from inside it would deadlock. Other threads wait until the
// whole set is registered.
void EnsureStandardClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        windowing::InstallWindowing();
        windowing::RegisterStandardControls(
            [](const WNDCLASSEX& windowClass) { Register(windowClass, true); });
    });
}

} // namespace

namespace windowing {

std::shared_ptr<const WindowClassRecord> FindClass(const wchar_t* name) {
    EnsureStandardClasses();
    auto& table = Classes();
    std::lock_guard lock(table.lock);
    const auto it = table.classes.find(Folded(name));
    return it == table.classes.end() ? nullptr : it->second;
}

} // namespace windowing

// The standard classes go in first, so a caller that picks one of their names gets 0 instead of
// replacing the class.
ATOM RegisterClassEx(const WNDCLASSEX* windowClass) {
    EnsureStandardClasses();
    return windowClass ? Register(*windowClass, false) : 0;
}

BOOL GetClassInfoEx(HINSTANCE, const wchar_t* className, WNDCLASSEX* windowClass) {
    if (!windowClass)
        return FALSE;
    const auto record = windowing::FindClass(className);
    if (!record)
        return FALSE;
    windowClass->style = record->style;
    windowClass->lpfnWndProc = record->procedure;
    windowClass->cbClsExtra = record->classExtra;
    windowClass->cbWndExtra = record->windowExtra;
    windowClass->hInstance = record->instance;
    windowClass->hIcon = record->icon;
    windowClass->hCursor = record->cursor;
    windowClass->hbrBackground = record->background;
    windowClass->lpszMenuName = nullptr;
    // This is the caller's own pointer, not the record's name, so it is valid no longer than the
    // caller's string.
    windowClass->lpszClassName = className;
    windowClass->hIconSm = nullptr;
    return TRUE;
}
