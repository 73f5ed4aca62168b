#pragma once
// The UI notifications that the DTM sends its open user interfaces: the kinds
// and the one-attribute DTMInfo status texts that kind 1 carries.
// Thread: any; values and pure functions.
#include "framework/foundation/DTMStateTypes.h"
#include "platform/satellite/UserInterfaceCodes.h"

#include <cstdint>
#include <string>

namespace DTMInfo {
// The notification kind that carries these texts.
inline constexpr std::int32_t kNotificationKind = static_cast<std::int32_t>(UINotificationCode::DTMStatus);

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
