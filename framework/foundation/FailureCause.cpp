#include "framework/foundation/FailureCause.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"

#include <algorithm>
#include <iterator>

namespace {

// The error codes that carry a cause of their own; any other carries the one set on it.
// clang-format off
constexpr struct {
    WORD code;
    FailureCause cause;
} kCodes[] = {
    {ErrorCode::kNoConnection,          FailureCause::ConnectionLost},
    {ErrorCode::kDeviceNotChecked,      FailureCause::DeviceNotChecked},
    {ErrorCode::kFrameCallFailed,       FailureCause::FrameRefused},
    {ErrorCode::kNoResponse,            FailureCause::NoAnswer},
    {ErrorCode::kFdtCommunicationError, FailureCause::AnswerLost},
    {ErrorCode::kIncompleteReply,       FailureCause::IncompleteReply},
    {ErrorCode::kUnexpectedResponse,    FailureCause::Refused},
};
// clang-format on

std::wstring Text(const wchar_t* key) {
    return GetLanguageText(key);
}

} // namespace

const FailureCauseRow& TraitsOf(FailureCause cause) {
    return RowOf(cause);
}

FailureCause CauseOf(const CBaseException& failure) {
    if (!failure.HasError())
        return FailureCause::None;
    if (failure.GetCause() != FailureCause::None)
        return failure.GetCause();
    const auto found =
        std::ranges::find_if(kCodes, [&](const auto& row) { return row.code == failure.GetCode(); });
    return found != std::end(kCodes) ? found->cause : FailureCause::Failed;
}

Failure FailureOf(const CBaseException& failure) {
    const FailureCause cause = CauseOf(failure);
    const ReasonPlace place = TraitsOf(cause).reason;
    const std::wstring& named = failure.GetCauseReason();
    // The reason named with the cause where it was decided; for a cause whose
    // code carries it, the details it was thrown with (the frame's result,
    // the device's refusal). A sentence of its own is only ever named.
    if (place == ReasonPlace::None ||
        ((place == ReasonPlace::AfterWords || place == ReasonPlace::ReplacesWords) && named.empty()))
        return Failure{cause, {}};
    return Failure{cause, named.empty() ? failure.GetDetails() : named};
}

Failure NotSentAfter(FailureCause cause, const Failure& needed) {
    const FailureCauseRow& row = TraitsOf(needed.cause);
    if (!row.endsTheWork)
        return Failure{cause, WordsOf(needed)};
    if (row.fate == RequestFate::NotSent)
        return needed;
    // It went out, and then the connection ended or the release cut the
    // work: nothing more goes out, and the words say why the connection ended.
    if (row.connectionLost)
        return Failure{FailureCause::ConnectionLost, WordsOf(needed)};
    return Failure{FailureCause::Released, {}};
}

std::wstring TextOf(FailureCause cause, const std::wstring& reason) {
    return CauseWords(cause, reason, Text);
}

std::wstring WordsOf(const Failure& failure) {
    return CauseWords(failure.cause, failure.reason, Text);
}

std::wstring WordsOn(FailureRoad road, const Failure& failure) {
    return FailureWords(road, failure.cause, failure.reason, Text);
}

std::wstring ReasonOf(const Failure& failure) {
    if (!failure.reason.empty() && TraitsOf(failure.cause).reason == ReasonPlace::AfterWords)
        return failure.reason;
    return WordsOf(failure);
}
