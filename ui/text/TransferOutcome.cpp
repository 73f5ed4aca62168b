/*
 * Builds and parses failure texts as inverses: ReasonOf returns exactly the reason Failure was
 * given, empty included.
 */
#include "ui/text/TransferOutcome.h"

#include <string_view>

namespace {
constexpr std::wstring_view kReasonSeparator = L": ";
} // namespace

std::wstring CTransferOutcome::Failure(const std::wstring& reason) {
    std::wstring text = kError;
    if (!reason.empty())
        text.append(kReasonSeparator).append(reason);
    return text;
}

std::optional<std::wstring> CTransferOutcome::ReasonOf(const std::wstring& text) {
    const std::wstring_view error = kError;
    if (text == error)
        return std::wstring();
    // The prefix test runs first because compare throws when its start, 5, exceeds the text's
    // length; "Errors" fails the separator test.
    if (!text.starts_with(error) ||
        text.compare(error.size(), kReasonSeparator.size(), kReasonSeparator) != 0)
        return std::nullopt;
    return text.substr(error.size() + kReasonSeparator.size());
}
