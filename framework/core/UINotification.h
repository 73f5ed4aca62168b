#pragma once
// The UI notifications that the DTM sends its open user interfaces: the kinds
// and the one-attribute DTMInfo status texts that kind 1 carries.
// Thread: any; values and pure functions.
#include "framework/foundation/DTMStateTypes.h"

#include <cstdint>
#include <string>

enum class UINotificationCode : std::int32_t {
    DTMStatus = 1,             // a DTMInfo snippet below
    ExplorerRequest = 3,       // to the explorer view only
    ParameterRead = 100,       // parameter id, a value received from the device
    ParameterWritten = 120,    // parameter id
    ConsistencyProgress = 140, // "0" to "100"
    ConsistencyStarted = 141,
    ConsistencyFinished = 142, // "success", "canceled", "error"
    IdentityCheckStarted = 150,
    IdentityCheckFinished = 151, // "1" confirmed, "2" otherwise
    DownloadStarted = 500,
    UploadStarted = 501,
    DownloadFinished = 502, // "Success", "Canceled", "Error"
    UploadFinished = 503,   // "Success", "Canceled", "Error"
    CommunicationError = 550,
    ResponseCode = 551, // a ResponseCodeInfo element
    EditActionPage = 1600,
    EditActionDone = 1601,
    MethodPage = 5000,
    MethodFinished = 5001,
};

constexpr std::int32_t ToCode(UINotificationCode code) {
    return static_cast<std::int32_t>(code);
}

namespace DTMInfo {
// `stateName`: "default", "validModified", "invalidModified" or "allDataLoaded".
std::wstring DataSetState(const std::wstring& stateName);
std::wstring IsCommunicating(bool communicating);
std::wstring IsPrivateDialogEnabled(bool enabled);
std::wstring ModifiedInDevice(bool modified);
std::wstring State(EDTMState state);
// In place of the state when a connection was aborted.
std::wstring AbortedState();
std::wstring LanguageChanged();
} // namespace DTMInfo
