#include "DeviceModel/methods/HARTBuiltInMasks.h"

namespace {

// Defaults by byte number; byte 21 is never set or read.
constexpr std::array<BYTE, CHARTBuiltInMasks::kByteCount> kDefaults = {
    0,    0,    0,    0,    // bytes 0 to 3 belong to no mask
    0x50, 0x00, 0x50, 0x00, // 4 to 7
    0x80, 0x00, 0x80, 0x00, // 8 to 11
    0x00, 0xFF, 0x00, 0xFF, // 12 to 15
    0xFF, 0x00, 0xFF, 0x00, // 16 to 19
    0xFF, 0x00, 0xFF, 0x00, // 20 to 23
    0x00, 0x00, 3,          // 24 to 26 (26: retry limit)
};

} // namespace

CHARTBuiltInMasks::CHARTBuiltInMasks() : m_bytes(kDefaults) {}

void CHARTBuiltInMasks::Reset() {
    const BYTE retryLimit = m_bytes[kRetryLimit];
    m_bytes = kDefaults;
    m_bytes[kRetryLimit] = retryLimit;
}
