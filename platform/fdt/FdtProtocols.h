#pragma once
// FDT protocol identifiers, GUID texts without braces as documents carry them.
inline constexpr const wchar_t* kFdtHartProtocolId = L"036D1498-387B-11D4-86E1-00E0987270B9";
inline constexpr const wchar_t* kFdtProfibusProtocolId = L"036D1499-387B-11D4-86E1-00E0987270B9";
