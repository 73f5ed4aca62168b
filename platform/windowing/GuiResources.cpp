/*
 * Counts live resources in two process-wide counters and refuses an acquisition once a kind's
 * quota is reached. The getter and the quota setter work on the same atomics, without a lock.
 * Separately, it seeds registry quota values, which do not feed those counters, reports a fixed
 * system version and forwards the performance-counter calls to whichever counter object is
 * installed.
 */
#include "platform/windowing/GuiResources.h"

#include "platform/system/Registry.h"

#include <atomic>
#include <chrono>
#include <cwchar>
#include <mutex>

namespace {

struct Counter {
    std::atomic<DWORD> used{0};
    std::atomic<DWORD> quota{kDefaultHandleQuota};
};

Counter g_counters[2];

// The two kinds, 0 and 1, index the array directly. DWORD is unsigned, so the single upper check
// turns any other value into null.
Counter* CounterOf(DWORD kind) {
    return kind <= GR_USEROBJECTS ? &g_counters[kind] : nullptr;
}

class SteadyCounter final : public IPerformanceCounter {
public:
    bool Frequency(LONGLONG& perSecond) const override {
        perSecond = 1'000'000'000;
        return true;
    }
    bool Count(LONGLONG& count) const override {
        count = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
        return true;
    }
};

const SteadyCounter g_steadyCounter;
std::atomic<const IPerformanceCounter*> g_counter{&g_steadyCounter};

constexpr const wchar_t* kQuotaKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
constexpr const wchar_t* kQuotaValues[] = {L"GDIProcessHandleQuota", L"USERProcessHandleQuota"};

} // namespace

namespace windowing {

bool AcquireGuiResource(DWORD kind) {
    Counter* counter = CounterOf(kind);
    if (!counter)
        return false;
    DWORD used = counter->used.load();
    do {
        // A failed exchange reloads used, so the quota is tested again before each retry. With
        // 9999 used of 10000, one of two racing callers succeeds and the other then sees 10000 and
        // fails.
        if (used >= counter->quota.load())
            return false;
    } while (!counter->used.compare_exchange_weak(used, used + 1));
    return true;
}

// Must match one successful acquire: the count is unsigned and has no floor, so an extra release
// at 0 would wrap it and block later acquires.
void ReleaseGuiResource(DWORD kind) {
    if (Counter* counter = CounterOf(kind))
        counter->used.fetch_sub(1);
}

} // namespace windowing

DWORD GetGuiResources(HANDLE, DWORD kind) {
    const Counter* counter = CounterOf(kind);
    return counter ? counter->used.load() : 0;
}

// Lowering the quota below the current count removes nothing; acquires just fail until enough
// releases follow.
DWORD SetGuiResourceQuota(DWORD kind, DWORD quota) {
    Counter* counter = CounterOf(kind);
    return counter ? counter->quota.exchange(quota) : 0;
}

bool EnsureSystemRegistryDefaults() {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kQuotaKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool written = true;
    for (const wchar_t* name : kQuotaValues) {
        DWORD type = 0;
        DWORD size = 0;
        // Passing no data buffer tests only for existence, so a configured value is kept whatever
        // it holds.
        if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
            continue;
        const DWORD quota = kDefaultHandleQuota;
        // The write stands left of && so that it is still tried after an earlier value failed.
        written = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&quota),
                                sizeof(quota)) == ERROR_SUCCESS &&
                  written;
    }
    RegCloseKey(key);
    return written;
}

BOOL GetVersionEx(OSVERSIONINFO* info) {
    if (!info)
        return FALSE;
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = L'\0';
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    const IPerformanceCounter* counter = g_counter.load();
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 0;
    return counter && counter->Frequency(frequency->QuadPart) ? TRUE : FALSE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    const IPerformanceCounter* counter = g_counter.load();
    if (!count)
        return FALSE;
    count->QuadPart = 0;
    return counter && counter->Count(count->QuadPart) ? TRUE : FALSE;
}

ScopedPerformanceCounter::ScopedPerformanceCounter(const IPerformanceCounter* counter)
    : m_previous(g_counter.exchange(counter)) {}

// Scopes must end in reverse order of their start, or a stale pointer is put back.
ScopedPerformanceCounter::~ScopedPerformanceCounter() {
    g_counter.store(m_previous);
}
