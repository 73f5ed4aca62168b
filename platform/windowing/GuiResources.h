#pragma once
// Counts of the process's live windows and drawing objects, with the quota
// beyond which creating more fails (10000 of each unless a test sets less),
// the registry values that the user-interface code reads about them, and the
// high-resolution counter.
//
// Thread: any; the counts and quotas are atomic.
#include "platform/com/Stream.h"
#include "platform/windowing/WindowTypes.h"

inline constexpr DWORD GR_GDIOBJECTS = 0;  // brushes, pens, fonts, bitmaps, device contexts, image lists
inline constexpr DWORD GR_USEROBJECTS = 1; // windows, icons, hooks
inline constexpr DWORD kDefaultHandleQuota = 10000;

// The process argument is accepted and ignored: there is one process.
DWORD GetGuiResources(HANDLE process, DWORD kind);
// Sets the quota of a kind and answers the previous one.
DWORD SetGuiResourceQuota(DWORD kind, DWORD quota);

// Sets a quota for one scope and restores the previous one.
class ScopedGuiResourceQuota {
public:
    ScopedGuiResourceQuota(DWORD kind, DWORD quota)
        : m_kind(kind), m_previous(SetGuiResourceQuota(kind, quota)) {}
    ~ScopedGuiResourceQuota() { SetGuiResourceQuota(m_kind, m_previous); }
    ScopedGuiResourceQuota(const ScopedGuiResourceQuota&) = delete;
    ScopedGuiResourceQuota& operator=(const ScopedGuiResourceQuota&) = delete;

private:
    DWORD m_kind;
    DWORD m_previous;
};

// Writes the values the user-interface code reads from the registry when they
// are missing: the two handle quotas (10000) under HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows". The browser version
// stays unset, so tooltips are plain unless someone configures it. False
// when the registry cannot be written.
bool EnsureSystemRegistryDefaults();

// The operating-system version the layer reports: the NT platform, 6.1.
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    wchar_t szCSDVersion[128] = {};
};
BOOL GetVersionEx(OSVERSIONINFO* info);

// The high-resolution counter. The default counts nanoseconds of the steady
// clock; tests install one of their own, or none to see the counter missing.
class IPerformanceCounter {
public:
    virtual ~IPerformanceCounter() = default;
    virtual bool Frequency(LONGLONG& perSecond) const = 0;
    virtual bool Count(LONGLONG& count) const = 0;
};
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);

// Installs a counter for one scope (null: no counter) and restores the
// previous one afterwards. The caller keeps the counter alive meanwhile.
class ScopedPerformanceCounter {
public:
    explicit ScopedPerformanceCounter(const IPerformanceCounter* counter);
    ~ScopedPerformanceCounter();
    ScopedPerformanceCounter(const ScopedPerformanceCounter&) = delete;
    ScopedPerformanceCounter& operator=(const ScopedPerformanceCounter&) = delete;

private:
    const IPerformanceCounter* m_previous;
};

namespace windowing {
// Counts an object in or out; Acquire answers false (and counts nothing) when
// the kind's quota is used up.
bool AcquireGuiResource(DWORD kind);
void ReleaseGuiResource(DWORD kind);
} // namespace windowing
