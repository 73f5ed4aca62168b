#pragma once
// What the device model's services learn about this transmitter: the upload
// and download lists, the identity its command-0 reply must carry and the
// parameters offered as HART process channels, each in its order.
#include <array>
#include <cstdint>

namespace dtm {

inline constexpr std::array<std::int32_t, 21> kUploadList = {
    91,  18,  74,  97,  28,            // working limits, transducer, trim points, start point, settings
    123, 120, 117, 114, 111, 108, 105, // x0, x3 ... x18: the seven transactions of the point table
    4,   37,  38,  2,   96,  30,  1,
    102, 58, // identity, device information, texts, address, preambles, seal data
};

inline constexpr std::array<std::int32_t, 18> kDownloadList = {
    21,  33,  97,  35,  14,  28, // damping, transfer function, start point, range before units, settings
    123, 120, 117, 114, 111, 108, 105, // the point table, transaction by transaction
    2,   96,  30,  1,   102,           // tag block, long tag, message, address, preambles
};

struct ExpectedIdentity {
    std::uint8_t manufacturer;
    std::uint8_t deviceType;
    std::uint8_t deviceRevision;
};
inline constexpr ExpectedIdentity kExpectedIdentity{188, 127, 1};

// lowerRange_value, upperRange_value, pressureUnits, pressureDampingValue, percentRange, pressureValue.
inline constexpr std::array<std::int32_t, 6> kProcessChannelParameters = {35, 34, 14, 21, 17, 15};

} // namespace dtm
