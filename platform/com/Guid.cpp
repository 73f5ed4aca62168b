#include "platform/com/Guid.h"

#include <pthread.h>
#include <sys/random.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {
// Bumped in a forked child: a batch drawn before the fork belongs to the parent.
std::atomic<unsigned> g_forkGeneration{0};
[[maybe_unused]] const bool g_forkWatched =
    pthread_atfork(nullptr, nullptr, [] { g_forkGeneration.fetch_add(1, std::memory_order_relaxed); }) == 0;

void FillFromKernel(std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t got = getrandom(bytes, count, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::system_error(errno, std::generic_category(), "getrandom");
        bytes += got;
        count -= static_cast<std::size_t>(got);
    }
}

// The random bytes of new GUIDs come from the kernel's generator: invoke ids
// of different threads and processes must neither collide nor be guessable,
// which a seeded generator of our own cannot promise. One system call fills
// the thread's next 16 GUIDs; drawing each alone (or through libuuid, six
// calls a GUID) was a large part of a HART transaction's system calls.
std::array<std::uint8_t, 16> NextRandomBytes() {
    struct Batch {
        std::array<std::uint8_t, 16 * 16> bytes{};
        std::size_t used = sizeof bytes;
        unsigned generation = 0;
    };
    thread_local Batch batch;
    const unsigned generation = g_forkGeneration.load(std::memory_order_relaxed);
    if (batch.used == batch.bytes.size() || batch.generation != generation) {
        FillFromKernel(batch.bytes.data(), batch.bytes.size());
        batch.used = 0;
        batch.generation = generation;
    }
    std::array<std::uint8_t, 16> next{};
    std::memcpy(next.data(), batch.bytes.data() + batch.used, next.size());
    // Handed-out bytes do not stay behind in memory.
    std::memset(batch.bytes.data() + batch.used, 0, next.size());
    batch.used += next.size();
    return next;
}

// Written digit by digit: a formatted print took a tenth of a HART transaction.
std::wstring Format(REFGUID g, bool braces, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::wstring text;
    text.reserve(38);
    if (braces)
        text += L'{';
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int shift = bytes * 8 - 4; shift >= 0; shift -= 4)
            text += static_cast<wchar_t>(digits[(value >> shift) & 0xF]);
    };
    put(g.Data1, 4);
    text += L'-';
    put(g.Data2, 2);
    text += L'-';
    put(g.Data3, 2);
    text += L'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            text += L'-';
        put(g.Data4[i], 1);
    }
    if (braces)
        text += L'}';
    return text;
}
} // namespace

std::optional<GUID> ParseGuid(std::wstring_view text) {
    return guid_detail::Parse(text);
}

std::wstring StringFromCLSID(REFCLSID clsid) {
    return Format(clsid, true, true);
}

std::wstring GuidToRpcString(REFGUID guid) {
    return Format(guid, false, false);
}

GUID NewGuid() {
    // Version 4 (random), variant of RFC 4122.
    auto bytes = NextRandomBytes();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    const auto field = [&bytes](int first, int count) {
        std::uint32_t value = 0;
        for (int i = first; i < first + count; ++i)
            value = value << 8 | bytes[i];
        return value;
    };
    GUID g;
    g.Data1 = field(0, 4);
    g.Data2 = static_cast<std::uint16_t>(field(4, 2));
    g.Data3 = static_cast<std::uint16_t>(field(6, 2));
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}
