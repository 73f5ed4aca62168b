#include "framework/foundation/CommunicationError.h"

#include <array>

namespace {
constexpr std::array<const wchar_t*, 11> kCommunicationErrorNames = {
    L"abort",
    L"noConnection",
    L"invalidCommunicationReference",
    L"notSupportedFeature",
    L"busy",
    L"noParallelServices",
    L"timeout",
    L"noPendingRequest",
    L"dtmSpecific",
    L"unknownError",
    L"sequenceTimeExpired",
};
} // namespace

std::wstring CommunicationErrorToString(std::int32_t error) {
    if (error < 1 || error > static_cast<std::int32_t>(kCommunicationErrorNames.size()))
        return {};
    return kCommunicationErrorNames[static_cast<std::size_t>(error - 1)];
}
