/*
 * Hands out running 32-bit ids from one atomic counter shared by the whole process, and GUID texts
 * that do not touch that counter.
 */
#include "framework/foundation/IdGenerator.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "platform/com/Guid.h"

#include <atomic>
#include <limits>

namespace {
// Holds the last id handed out.
std::atomic<std::uint32_t> g_lastId{1};
} // namespace

std::uint32_t CIdGenerator::GetId() {
    std::uint32_t last = g_lastId.load();
    std::uint32_t next = 0;
    bool overflow = false;
    // A failed exchange loads the counter's current value into last, so overflow and next must be
    // worked out again inside the loop; otherwise two threads could return the same id.
    do {
        overflow = last == std::numeric_limits<std::uint32_t>::max();
        next = overflow ? 1 : last + 1;
    } while (!g_lastId.compare_exchange_weak(last, next));
    if (overflow)
        GetLogger().Log(LogLevel::Warning, L"", ZELMAR_LOCATION(LocationText::kCIdGenerator_GetId),
                        L"Id overflow -> 0", L"");
    return next;
}

std::wstring CIdGenerator::GetGuidString() {
    return GuidToRpcString(NewGuid());
}

void CIdGenerator::SetCounterForTesting(std::uint32_t value) {
    g_lastId.store(value);
}
