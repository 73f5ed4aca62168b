#pragma once
// The words that the FDT schemas write for enumerations, and the codes the
// business object keeps for them. A code or word that a table does not list
// gives that function's default; none of them fails on its input. The two
// directions of the message buttons number differently: the answer's code is
// one higher than the default button's, with 0 for no button.
// CommunicationErrorToString (CommunicationError.h) and StringToLogLevel
// (LogLevel.h) belong to the same family.
// Thread: any (stateless). Owner: none.
#include <cstdint>
#include <string>
#include <string_view>

// Default "messageInformation".
std::wstring MessageTypeToString(std::int32_t type);
// Default "buttonsOk".
std::wstring MessageButtonsToString(std::int32_t buttons);
// The default button: 0 "buttonAbort" ... 6 "buttonNo"; default "".
std::wstring MessageButtonToString(std::int32_t button);
// The answer: "nobutton" 0, "buttonAbort" 1 ... "buttonNo" 7; default 0.
void StringToMessageButton(std::wstring_view text, std::int32_t& button);
// Default "notSupported" (code 0).
std::wstring OperationPhaseToString(std::int32_t phase);
void StringToOperationPhase(std::wstring_view text, std::int32_t& phase);
// Default "observer" (code 0).
std::wstring UserLevelToString(std::int32_t level);
void StringToUserLevel(std::wstring_view text, std::int32_t& level);
// Default "default" (code 0).
std::wstring DataSetStateToString(std::int32_t state);
void StringToDataSetState(std::wstring_view text, std::int32_t& state);
// The frame's FDT version index: 1 "Fdt 1.2.1", anything else "Fdt 1.2".
std::wstring FdtVersionToString(std::int32_t version);
// The remaining ones default to the empty text.
std::wstring DeviceGraphicStateToString(std::int32_t state);
std::wstring DocumentClassificationToString(std::int32_t classification);
std::wstring CommunicationTypeToString(std::int32_t type);
std::wstring LevelOfSupportToString(std::int32_t level);
std::wstring ApplicationIdToString(std::int32_t id);
std::wstring DataTypeToString(std::int32_t type);
std::wstring StatusFlagToString(std::int32_t flag);
