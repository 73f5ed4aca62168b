#pragma once
// CHARTBuiltInMasks: the abort and retry masks of a HART method's send
// built-ins, kept from one run of the method to the next. Each mask byte is
// tested with a bitwise AND against one byte of the reply. The byte numbers
// are those of the method descriptions (4 to 26); only Reset and the clear
// operations change them, and Reset leaves the retry limit alone.
// Thread: the DTM core's worker thread. Owner: the method (CHARTMethodBase).
#include <array>
#include <cstdint>

#include "DeviceModel/methods/IBuiltInMasks.h"
#include "platform/system/Types.h"

class CHARTBuiltInMasks : public IBuiltInMasks {
public:
    enum EMask : std::size_t {
        kResponseCodeAbort = 4,
        kResponseCodeRetry = 5,
        kDeviceStatusAbort = 8,
        kDeviceStatusRetry = 9,
        kMoreStatusAbort = 10,
        kMoreStatusRetry = 11,
        kCommunicationStatusRetry = 13,
        kCommunicationStatusAbort = 18,
        kRetryLimit = 26,
    };
    static constexpr std::size_t kFirstByte = 4;
    static constexpr std::size_t kByteCount = 27;

    CHARTBuiltInMasks();

    void Reset() override;
    void ClearResponseCodeMasks() { Clear(4, 5); }
    void ClearDeviceStatusMasks() { Clear(8, 9); }
    void ClearMasks10And15() { Clear(10, 15); }
    void ClearMasks6And7() { Clear(6, 7); }

    BYTE Get(std::size_t byte) const { return m_bytes.at(byte); }
    // Masks other than the defaults, for a description that needs them (the
    // generated bodies only reset and clear); throws past the last byte.
    void Set(std::size_t byte, BYTE value) { m_bytes.at(byte) = value; }

private:
    void Clear(std::size_t first, std::size_t second) {
        m_bytes[first] = 0;
        m_bytes[second] = 0;
    }

    std::array<BYTE, kByteCount> m_bytes{};
};
