#pragma once
// The process-wide cache of the small icons every control shows (state
// markers, status panes, the navigation-tree button). They live in the
// resource bundle "Quillorb" beside the user-interface library; the first
// LoadIcons loads the bundle and its 37 icons, the last ReleaseIcons destroys
// them. No instance is ever made.
//
// Thread: any. Every control of the library in the process shares the count
// and the icons, also controls on different apartment threads, so one lock
// guards the count, the bundle and the map. A handle given out stays usable
// until the last release; after it the drawing layer refuses it.
#include "platform/windowing/WindowTypes.h"

#include <map>
#include <mutex>
#include <string>

class CSharedIcons {
public:
    static constexpr int kFirstIcon = 1;
    static constexpr int kLastIcon = 37;

    virtual ~CSharedIcons();

    // Takes one reference; the first loads the bundle found beside this library
    // (or on the search path) and every icon.
    static void LoadIcons();
    // The same, looking for the bundle in the given folder first.
    static void LoadIcons(const std::wstring& libraryFolder);
    // Gives one reference back; the last destroys the icons and frees the bundle.
    static void ReleaseIcons();
    // The cached icon of the id, or null (not loaded, or not one of 1-37). The
    // caller never destroys it.
    static HICON GetIcon(int id);

private:
    static void DestroyAll();

    static std::mutex s_lock; // guards the three below
    static int s_references;
    static HINSTANCE s_library;
    static std::map<int, HICON> s_icons;
};
