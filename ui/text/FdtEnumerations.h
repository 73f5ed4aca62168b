#pragma once
// The texts the FDT schemas write for enumerated attributes, and the codes
// kept for them. Text to code sets the code through the reference, giving the
// enumeration's default for a text it does not recognise (exact comparison);
// code to text gives the default text for a code it does not list. A text
// that only a code gives is not recognised the other way. Message buttons
// number differently in the two directions: an answer's code is one higher
// than the default button's, with 0 for no button.
// Thread: any (stateless). Owner: none.
#include <cstdint>
#include <string>
#include <string_view>

// Unknown text: 0; unknown code: "notSupported".
void StringToOperationPhase(std::wstring_view text, std::int32_t& value);
std::wstring OperationPhaseToString(std::int32_t value);
// Unknown text: 0; unknown code: "default".
void StringToDataSetState(std::wstring_view text, std::int32_t& value);
std::wstring DataSetStateToString(std::int32_t value);
// Unknown text: 0; unknown code: "observer".
void StringToUserLevel(std::wstring_view text, std::int32_t& value);
std::wstring UserLevelToString(std::int32_t value);
// Unknown text: 0; unknown code: "".
void StringToCommunicationError(std::wstring_view text, std::int32_t& value);
std::wstring CommunicationErrorToString(std::int32_t value);
// Unknown text: 0; unknown code: "".
void StringToApplicationId(std::wstring_view text, std::int32_t& value);
std::wstring ApplicationIdToString(std::int32_t value);
// Unknown text: 0; unknown code: "".
void StringToDataType(std::wstring_view text, std::int32_t& value);
std::wstring DataTypeToString(std::int32_t value);
// Unknown text: 1; unknown code: "".
void StringToStatus(std::wstring_view text, std::int32_t& value);
std::wstring StatusToString(std::int32_t value);
// Unknown text: 14; unknown code: "".
void StringToQuality(std::wstring_view text, std::int32_t& value);
std::wstring QualityToString(std::int32_t value);
// Unknown text: 0; unknown code: "none".
void StringToLimit(std::wstring_view text, std::int32_t& value);
std::wstring LimitToString(std::int32_t value);
// Unknown text: 0; unknown code: "dtmSpecific".
void StringToAccessError(std::wstring_view text, std::int32_t& value);
std::wstring AccessErrorToString(std::int32_t value);
// Unknown text: 26; unknown code: "others".
void StringToCategory(std::wstring_view text, std::int32_t& value);
std::wstring CategoryToString(std::int32_t value);
// Unknown text: 0; unknown code: "".
void StringToDocumentCategory(std::wstring_view text, std::int32_t& value);
std::wstring DocumentCategoryToString(std::int32_t value);
// Unknown text: 0; unknown code: "".
void StringToDocumentKind(std::wstring_view text, std::int32_t& value);
std::wstring DocumentKindToString(std::int32_t value);
// Unknown text: 0; unknown code: "".
void StringToDocumentReferenceType(std::wstring_view text, std::int32_t& value);
std::wstring DocumentReferenceTypeToString(std::int32_t value);
// Unknown text: 0; unknown code: "".
void StringToAddressRequest(std::wstring_view text, std::int32_t& value);
std::wstring AddressRequestToString(std::int32_t value);
// Unknown text: 1; unknown code: "".
void StringToCommunicationType(std::wstring_view text, std::int32_t& value);
std::wstring CommunicationTypeToString(std::int32_t value);
// Unknown text: 1; unknown code: "".
void StringToCompleteness(std::wstring_view text, std::int32_t& value);
std::wstring CompletenessToString(std::int32_t value);
// Unknown text: 1; unknown code: "".
void StringToAddressingMode(std::wstring_view text, std::int32_t& value);
std::wstring AddressingModeToString(std::int32_t value);
// Unknown text: 1; unknown code: "".
void StringToSpecificity(std::wstring_view text, std::int32_t& value);
std::wstring SpecificityToString(std::int32_t value);

// Text to code only.
// Unknown text: 0.
void StringToMessageButton(std::wstring_view text, std::int32_t& value);
// Unknown text: 0.
void StringToResponseKind(std::wstring_view text, std::int32_t& value);
// Unknown text: 1.
void StringToLogLevel(std::wstring_view text, std::int32_t& value);

// Code to text only.
// Unknown code: "".
std::wstring MessageButtonToString(std::int32_t value);
// Unknown code: "messageInformation".
std::wstring MessageTypeToString(std::int32_t value);
// Unknown code: "buttonsOk".
std::wstring MessageButtonsToString(std::int32_t value);
// Unknown code: "Fdt 1.2".
std::wstring FdtVersionToString(std::int32_t value);
// Unknown code: "".
std::wstring AddressSettingResultToString(std::int32_t value);
