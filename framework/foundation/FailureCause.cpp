#include "framework/foundation/FailureCause.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const wchar_t* kCommunicationLost = L"COMMUNICATION_SERVICE_ERROR_COMM_SYNC";

// clang-format off
constexpr FailureCauseTraits kTraits[] = {
    // cause                         code                               name                 notSent unknown outOfReach text                      inText
    {FailureCause::None,             0,                                 L"",                 false, false, false, L"",                           false},
    {FailureCause::Cancelled,        0,                                 L"cancelled",        true,  false, false, L"FAILURE_CANCELLED",          false},
    {FailureCause::Released,         0,                                 L"released",         true,  false, false, L"FAILURE_RELEASED",           false},
    {FailureCause::ConnectionLost,   ErrorCode::kNoConnection,          L"connectionLost",   true,  false, true,  kCommunicationLost,            false},
    {FailureCause::NoCommunication,  0,                                 L"noCommunication",  true,  false, false, L"FAILURE_NO_COMMUNICATION",   false},
    {FailureCause::DeviceNotChecked, ErrorCode::kDeviceNotChecked,      L"deviceNotChecked", true,  false, false, L"FAILURE_DEVICE_NOT_CHECKED", false},
    {FailureCause::FrameRefused,     ErrorCode::kFrameCallFailed,       L"frameRefused",     true,  false, false, L"FAILURE_FRAME_REFUSED",      true},
    {FailureCause::ValuesNotRead,    0,                                 L"valuesNotRead",    true,  false, false, L"FAILURE_VALUES_NOT_READ",    false},
    {FailureCause::NoAnswer,         ErrorCode::kNoResponse,            L"noAnswer",         false, true,  true,  kCommunicationLost,            false},
    {FailureCause::ConnectionAborted, 0,                               L"connectionAborted", false, true, true,  kCommunicationLost,            false},
    {FailureCause::AnswerLost,       ErrorCode::kFdtCommunicationError, L"answerLost",       false, true,  false, L"FAILURE_ANSWER_LOST",        false},
    {FailureCause::IncompleteReply,  ErrorCode::kIncompleteReply,       L"incomplete",       false, true,  false, L"FAILURE_REPLY_INCOMPLETE",   false},
    {FailureCause::Refused,          ErrorCode::kUnexpectedResponse,    L"refused",          false, false, false, L"",                           true},
    {FailureCause::RefusedByListedCode, 0,                              L"refused",          false, false, false, L"",                           true},
    {FailureCause::Failed,           0,                                 L"failed",           false, false, false, L"FAILURE_EXCHANGE_FAILED",    false},
};
// clang-format on

// A frame refuses a transaction on a connection it no longer holds, also one
// it ended before the DTM heard of the end.
constexpr struct {
    WORD code;
    FailureCause cause;
} kOtherCodes[] = {
    {ErrorCode::kRequestDenied, FailureCause::ConnectionLost},
};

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
    for (const auto& other : kOtherCodes)
        if (other.code == code)
            return other.cause;
    return FailureCause::Failed;
}

Failure FailureOf(const CBaseException& failure) {
    const FailureCause cause = CauseOf(failure);
    // Only a cause whose text is its thrower's reason takes the reason along.
    return Failure{cause, TraitsOf(cause).reasonInText ? failure.GetDetails() : std::wstring()};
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
