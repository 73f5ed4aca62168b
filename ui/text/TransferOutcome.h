#pragma once
// CTransferOutcome: the text of the closing notification of an upload or a
// download (502, 503). It is "Success", "Canceled" or "Error"; a failure
// carries the one message the frame was told after "Error: ", so that the
// controls show the engineer the same cause.
// Thread: any (stateless). Owner: none, static operations only.
#include <optional>
#include <string>

class CTransferOutcome {
public:
    static constexpr const wchar_t* kSuccess = L"Success";
    static constexpr const wchar_t* kCanceled = L"Canceled";
    static constexpr const wchar_t* kError = L"Error";

    // "Error", followed by the reason when there is one.
    static std::wstring Failure(const std::wstring& reason);
    // The reason a failure gives (empty when it gives none); nullopt when the
    // text tells no failure.
    static std::optional<std::wstring> ReasonOf(const std::wstring& text);
};
