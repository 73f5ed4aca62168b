/*
 * Counts loads and releases under one lock and keeps the icons in a map between the first load and
 * the last release. LoadIcons fills the map from the bundle, GetIcon looks an id up in it, and
 * ReleaseIcons empties it and frees the bundle when the count reaches 0.
 */
#include "ui/framework/SharedIcons.h"

#include "platform/system/Paths.h"
#include "platform/windowing/Gdi.h"
#include "platform/windowing/Resources.h"

namespace {
constexpr const wchar_t* kBundleName = L"Quillorb.dll";
constexpr int kIconSize = 16;
} // namespace

std::mutex CSharedIcons::s_lock;
int CSharedIcons::s_references = 0;
HINSTANCE CSharedIcons::s_library = nullptr;
std::map<int, HICON> CSharedIcons::s_icons;

CSharedIcons::~CSharedIcons() {
    const std::lock_guard lock(s_lock);
    DestroyAll();
}

void CSharedIcons::LoadIcons() {
    // No lock is taken here: the overload takes it, and std::mutex is not recursive.
    LoadIcons(ModuleFolder(reinterpret_cast<const void*>(&CSharedIcons::GetIcon)));
}

void CSharedIcons::LoadIcons(const std::wstring& libraryFolder) {
    const std::lock_guard lock(s_lock);
    if (++s_references > 1)
        return;
    if (!s_library) {
        s_library =
            LoadLibraryEx(JoinPath(libraryFolder, kBundleName).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!s_library)
            s_library = LoadLibraryEx(kBundleName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!s_library)
            return; // the reference stays counted; every lookup answers null
    }
    for (int id = kFirstIcon; id <= kLastIcon; ++id) {
        // An icon that fails to load is stored as null, so GetIcon answers as it does for an
        // unknown id.
        s_icons[id] = static_cast<HICON>(LoadImage(s_library, MakeIntResource(static_cast<UINT>(id)),
                                                   IMAGE_ICON, kIconSize, kIconSize, LR_DEFAULTCOLOR));
    }
}

void CSharedIcons::ReleaseIcons() {
    const std::lock_guard lock(s_lock);
    // After two loads the first release leaves 1 and keeps the icons; the second reaches 0 and
    // goes on.
    if (--s_references > 0)
        return;
    // A release without a load must not leave the count below zero, or the
    // next control's load would not be the first.
    s_references = 0;
    DestroyAll();
}

HICON CSharedIcons::GetIcon(int id) {
    const std::lock_guard lock(s_lock);
    const auto it = s_icons.find(id);
    return it == s_icons.end() ? nullptr : it->second;
}

// Lock held.
void CSharedIcons::DestroyAll() {
    for (const auto& [id, icon] : s_icons) {
        if (icon)
            DestroyIcon(icon);
    }
    s_icons.clear();
    if (s_library) {
        FreeLibrary(s_library);
        s_library = nullptr;
    }
}
