/*
 * Keeps one process-wide table of libraries and hands out the address of a table entry as the
 * HINSTANCE. ModuleOfAddress and LoadLibraryEx create an entry the first time its path is seen;
 * the other calls go from handle back to entry through Resolve, under the same lock. Entries are
 * not erased, so a handle stays valid after FreeLibrary. Strings are answered from the registered
 * tables, pictures by probing the bundle folder on disk.
 */
#include "platform/windowing/Resources.h"

#include "platform/system/Paths.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct Module {
    std::wstring bundle; // the bundle folder
    std::map<UINT, const wchar_t*> strings;
    int dataFileUses = 0; // LoadLibraryEx calls not yet freed
};

struct ModuleTable {
    std::mutex lock;
    std::map<std::wstring, std::unique_ptr<Module>> byLibrary; // lock; key: the library's path
};

ModuleTable& Modules() {
    static ModuleTable* table = new ModuleTable; // threads may outlive static destruction
    return *table;
}

// "lib" is dropped only from a name that also ends in ".so", so "library.dll" keeps it. The name
// is then cut at its first dot: "/app/View.1.dll" gives "/app/View.resources". A path without a
// slash is looked up in the current folder.
std::wstring BundleOf(const std::wstring& library) {
    const std::size_t slash = library.find_last_of(L'/');
    const std::wstring folder = slash == std::wstring::npos ? L"." : library.substr(0, slash);
    std::wstring name = slash == std::wstring::npos ? library : library.substr(slash + 1);
    if (name.ends_with(L".so") && name.starts_with(L"lib"))
        name = name.substr(3);
    const std::size_t dot = name.find(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    return JoinPath(folder, name + L".resources");
}

// Table lock held.
Module* ModuleFor(const std::wstring& library) {
    // operator[] inserts an empty slot for a new path, which is filled just below. The same path
    // therefore finds the same Module, and its heap address can serve as the handle.
    auto& slot = Modules().byLibrary[library];
    if (!slot) {
        slot = std::make_unique<Module>();
        slot->bundle = BundleOf(library);
    }
    return slot.get();
}

// Needs the table lock. The handle is compared with known addresses and not dereferenced, so a
// null or foreign one answers null.
Module* Resolve(HINSTANCE module) {
    auto& table = Modules();
    for (auto& [library, entry] : table.byLibrary) {
        if (reinterpret_cast<HINSTANCE>(entry.get()) == module)
            return entry.get();
    }
    return nullptr;
}

} // namespace

HINSTANCE ModuleOfAddress(const void* address) {
    const std::wstring library = ModulePath(address);
    if (library.empty())
        return nullptr;
    std::lock_guard lock(Modules().lock);
    return reinterpret_cast<HINSTANCE>(ModuleFor(library));
}

HINSTANCE LoadLibraryEx(const wchar_t* path, HANDLE, DWORD flags) {
    if (!path || !(flags & LOAD_LIBRARY_AS_DATAFILE))
        return nullptr;
    const std::wstring library = ToLinuxPath(path);
    // Checked before the table is touched, so a failed load leaves no entry behind.
    if (!IsFolder(BundleOf(library)))
        return nullptr;
    std::lock_guard lock(Modules().lock);
    Module* module = ModuleFor(library);
    ++module->dataFileUses;
    return reinterpret_cast<HINSTANCE>(module);
}

BOOL FreeLibrary(HINSTANCE handle) {
    std::lock_guard lock(Modules().lock);
    Module* module = Resolve(handle);
    // A handle from ModuleOfAddress alone has no use to give back and answers FALSE.
    if (!module || module->dataFileUses == 0)
        return FALSE;
    --module->dataFileUses;
    return TRUE;
}

void RegisterStringTable(HINSTANCE handle, std::span<const StringResource> strings) {
    std::lock_guard lock(Modules().lock);
    if (Module* module = Resolve(handle)) {
        for (const auto& entry : strings)
            module->strings[entry.id] = entry.text;
    }
}

int LoadString(HINSTANCE handle, UINT id, wchar_t* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    // Every later failure then leaves an empty string in the buffer.
    buffer[0] = L'\0';
    std::lock_guard lock(Modules().lock);
    Module* module = Resolve(handle);
    if (!module)
        return 0;
    const auto it = module->strings.find(id);
    if (it == module->strings.end() || !it->second)
        return 0;
    // One place is kept for the terminator: "Settings" into a buffer of 5 copies "Sett" and
    // answers 4.
    const std::size_t count =
        std::min<std::size_t>(std::wcslen(it->second), static_cast<std::size_t>(size - 1));
    std::wmemcpy(buffer, it->second, count);
    buffer[count] = L'\0';
    return static_cast<int>(count);
}

std::wstring ResourceFolder(HINSTANCE handle) {
    std::lock_guard lock(Modules().lock);
    Module* module = Resolve(handle);
    return module ? module->bundle : std::wstring();
}

std::wstring PictureResourcePath(HINSTANCE handle, UINT id, bool icon) {
    // ResourceFolder takes the lock itself and returns a copy, so the file checks below run
    // without it. Calling this with the lock held would deadlock.
    const std::wstring folder = ResourceFolder(handle);
    if (folder.empty())
        return {};
    const std::wstring stem = JoinPath(folder, (icon ? L"icon-" : L"bitmap-") + std::to_wstring(id));
    for (const wchar_t* extension : {L".png", L".bmp"}) {
        if (IsFile(stem + extension))
            return stem + extension;
    }
    return {};
}
