#include "framework/foundation/FailureCause.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const wchar_t* kCommunicationLost = L"COMMUNICATION_SERVICE_ERROR_COMM_SYNC";

// clang-format off
constexpr FailureCauseTraits kTraits[] = {
    // cause                            code                               notSent unknown outOfReach gone  text                          inText
    {FailureCause::None,                0,                                 false, false, false, false, L"",                           false},
    {FailureCause::Cancelled,           0,                                 true,  false, false, false, L"FAILURE_CANCELLED",          false},
    {FailureCause::Released,            0,                                 true,  false, false, false, L"FAILURE_RELEASED",           false},
    {FailureCause::ConnectionLost,      ErrorCode::kNoConnection,          true,  false, true,  true,  kCommunicationLost,            false},
    {FailureCause::NoCommunication,     0,                                 true,  false, false, false, L"FAILURE_NO_COMMUNICATION",   false},
    {FailureCause::DeviceNotChecked,    ErrorCode::kDeviceNotChecked,      true,  false, false, true,  L"FAILURE_DEVICE_NOT_CHECKED", false},
    {FailureCause::FrameRefused,        ErrorCode::kFrameCallFailed,       true,  false, false, false, L"FAILURE_FRAME_REFUSED",      true},
    {FailureCause::ValuesNotRead,       0,                                 true,  false, false, false, L"FAILURE_VALUES_NOT_READ",    true},
    {FailureCause::NoAnswer,            ErrorCode::kNoResponse,            false, true,  true,  false, kCommunicationLost,            false},
    {FailureCause::ConnectionAborted,   0,                                 false, true,  true,  true,  kCommunicationLost,            false},
    {FailureCause::ReleasedOnItsWay,    0,                                 false, true,  false, false, L"FAILURE_RELEASED_ON_ITS_WAY", false},
    {FailureCause::AnswerLost,          ErrorCode::kFdtCommunicationError, false, true,  false, false, L"FAILURE_ANSWER_LOST",        false},
    {FailureCause::IncompleteReply,     ErrorCode::kIncompleteReply,       false, true,  false, false, L"FAILURE_REPLY_INCOMPLETE",   false},
    {FailureCause::ReplyCut,            0,                                 false, false, false, false, L"FAILURE_REPLY_CUT",          false},
    {FailureCause::Refused,             ErrorCode::kUnexpectedResponse,    false, false, false, false, L"",                           true},
    {FailureCause::RefusedByListedCode, 0,                                 false, false, false, false, L"",                           true},
    {FailureCause::Failed,              0,                                 false, false, false, false, L"FAILURE_EXCHANGE_FAILED",    false},
};
// clang-format on
static_assert(std::size(kTraits) == std::size(kFailureCauseNames),
              "one row for every cause of the shared list");

} // namespace

const FailureCauseTraits& TraitsOf(FailureCause cause) {
    const auto found = std::ranges::find(kTraits, cause, &FailureCauseTraits::cause);
    return found != std::end(kTraits) ? *found : kTraits[std::size(kTraits) - 1];
}

FailureCause CauseOf(const CBaseException& failure) {
    if (!failure.HasError())
        return FailureCause::None;
    if (failure.GetCause() != FailureCause::None)
        return failure.GetCause();
    const WORD code = failure.GetCode();
    for (const FailureCauseTraits& traits : kTraits)
        if (traits.code != 0 && traits.code == code)
            return traits.cause;
    return FailureCause::Failed;
}

Failure FailureOf(const CBaseException& failure) {
    const FailureCause cause = CauseOf(failure);
    // Only a cause whose text is its thrower's reason takes the reason along.
    return Failure{cause, TraitsOf(cause).reasonInText ? failure.GetDetails() : std::wstring()};
}

Failure NotSentAfter(FailureCause cause, const Failure& needed) {
    const FailureCauseTraits& traits = TraitsOf(needed.cause);
    if (traits.notSent)
        return needed;
    if (traits.deviceOutOfReach)
        return Failure{FailureCause::ConnectionLost, {}};
    return Failure{cause, ReasonOf(needed)};
}

std::wstring TextOf(FailureCause cause, const std::wstring& reason) {
    const wchar_t* key = TraitsOf(cause).textKey;
    if (*key == L'\0')
        return reason;
    return FormatLanguageText(key, reason);
}

std::wstring ReasonOf(const Failure& failure) {
    if (failure.reason.empty() || TraitsOf(failure.cause).reasonInText)
        return TextOf(failure.cause, failure.reason);
    return failure.reason;
}
