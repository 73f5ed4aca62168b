#pragma once
// The status of one HART reply: the field-device status byte, and either the
// communication-error flags (kind 0) or the command's response code (kind 1).
// A plain value.
#include <cstdint>

struct HARTResponseStatus {
    static constexpr std::int32_t kCommunicationStatus = 0;
    static constexpr std::int32_t kCommandResponse = 1;

    std::uint8_t deviceStatus = 0;
    std::int32_t kind = kCommandResponse;
    std::uint8_t value = 0;

    friend bool operator==(const HARTResponseStatus&, const HARTResponseStatus&) = default;
};
