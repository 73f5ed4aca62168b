/*
 * Converts between the integer codes kept for enumerated attributes and the words written for
 * them. Each converter hands a constant table to CodeOfWord or WordOfCode together with a
 * fallback, so an unknown input yields that fallback and is not reported. Text to code sets the
 * value through the reference in every case, overwriting what the caller had there. Some words
 * occur in more than one table with different codes, so one table cannot stand in for another.
 * Some tables serve a single direction, and message buttons use a separate table for each.
 */
#include "ui/text/FdtEnumerations.h"

#include "ui/text/EnumerationWords.h"

#include <iterator>
#include <span>

namespace {

// The first row of operation phase, limit and access error, and the last of
// communication type, completeness and specificity, are written only: a text
// to code conversion does not recognise them.

constexpr EnumerationWord kOperationPhase[] = {
    {0, L"notSupported"}, {1, L"engineering"}, {2, L"commissioning"}, {3, L"runtime"}, {4, L"service"},
};
constexpr EnumerationWord kDataSetState[] = {
    {0, L"default"},
    {1, L"validModified"},
    {2, L"invalidModified"},
    {3, L"allDataLoaded"},
};
constexpr EnumerationWord kUserLevel[] = {
    {0, L"observer"},
    {1, L"operator"},
    {2, L"maintenance"},
    {3, L"planningEngineer"},
};
// Codes start at 1, which leaves 0 to mean that no listed word was read. The word dtmSpecific is 9
// here, 20 in kDataType and 0 in kAccessError, so its code means nothing without its table.
constexpr EnumerationWord kCommunicationError[] = {
    {1, L"abort"},
    {2, L"noConnection"},
    {3, L"invalidCommunicationReference"},
    {4, L"notSupportedFeature"},
    {5, L"busy"},
    {6, L"noParallelServices"},
    {7, L"timeout"},
    {8, L"noPendingRequest"},
    {9, L"dtmSpecific"},
    {10, L"unknownError"},
    {11, L"sequenceTimeExpired"},
};
constexpr EnumerationWord kApplicationId[] = {
    {1, L"fdtAdjustSetValue"}, {2, L"fdtAssetManagement"},
    {3, L"fdtAuditTrail"},     {4, L"fdtConfiguration"},
    {5, L"fdtDiagnosis"},      {6, L"fdtForce"},
    {7, L"fdtManagement"},     {8, L"fdtObserve"},
    {9, L"fdtOfflineCompare"}, {10, L"fdtOfflineParameterize"},
    {11, L"fdtOnlineCompare"}, {12, L"fdtOnlineParameterize"},
    {13, L"fdtIdentify"},      {14, L"fdtCalibration"},
    {15, L"fdtMainOperation"}, {16, L"fdtNetworkManagement"},
};
constexpr EnumerationWord kDataType[] = {
    {1, L"byte"},       {2, L"float"},        {3, L"double"},        {4, L"int"},
    {5, L"unsigned"},   {6, L"enumerator"},   {7, L"bitEnumerator"}, {8, L"index"},
    {9, L"ascii"},      {10, L"packedAscii"}, {11, L"password"},     {12, L"bitString"},
    {13, L"hexString"}, {14, L"date"},        {15, L"time"},         {16, L"dateAndTime"},
    {17, L"duration"},  {18, L"binary"},      {19, L"structured"},   {20, L"dtmSpecific"},
};
// The word ok is 1 here, 3 in kResponseKind and 0 in kAddressSettingResult.
constexpr EnumerationWord kStatus[] = {
    {1, L"ok"},
    {2, L"warning"},
    {3, L"error"},
    {4, L"invalid"},
};
// The codes form three runs: 0 to 8 are the bad words, 9 to 13 the uncertain ones, 14 and 15 the
// good ones.
constexpr EnumerationWord kQuality[] = {
    {0, L"bad"},
    {1, L"badConfigurationError"},
    {2, L"badNotConnected"},
    {3, L"badDeviceFailure"},
    {4, L"badSensorFailure"},
    {5, L"badLastKnownValue"},
    {6, L"badCommFailure"},
    {7, L"badOutOfService"},
    {8, L"badWaitingForInitialData"},
    {9, L"uncertain"},
    {10, L"uncertainLastUsableValue"},
    {11, L"uncertainSensorNotAccurate"},
    {12, L"uncertainEUExceeded"},
    {13, L"uncertainSubNormal"},
    {14, L"good"},
    {15, L"goodLocalOverride"},
};
constexpr EnumerationWord kLimit[] = {
    {0, L"none"},
    {1, L"low"},
    {2, L"high"},
    {3, L"constant"},
};
constexpr EnumerationWord kAccessError[] = {
    {0, L"dtmSpecific"}, {1, L"noLock"}, {2, L"notLongerValid"}, {3, L"outOfResources"}, {4, L"invalidValue"},
};
// The rows end at 25. Code 26 and the word others live as the fallbacks of the two category
// converters, so a row added here with code 26 would replace others when that code is written.
constexpr EnumerationWord kCategory[] = {
    {0, L"alarm"},
    {1, L"analogInput"},
    {2, L"analogOutput"},
    {3, L"computation"},
    {4, L"contained"},
    {5, L"correction"},
    {6, L"device"},
    {7, L"diagnostic"},
    {8, L"digitalInput"},
    {9, L"digitalOutput"},
    {10, L"discrete"},
    {11, L"discreteInput"},
    {12, L"discreteOutput"},
    {13, L"dynamic"},
    {14, L"frequency"},
    {15, L"frequencyInput"},
    {16, L"frequencyOutput"},
    {17, L"hart"},
    {18, L"input"},
    {19, L"local"},
    {20, L"localDisplay"},
    {21, L"operate"},
    {22, L"output"},
    {23, L"sensorCorrection"},
    {24, L"service"},
    {25, L"tune"},
};
constexpr EnumerationWord kDocumentCategory[] = {
    {0, L"device"},
    {1, L"diagnosis"},
    {2, L"oem"},
};
constexpr EnumerationWord kDocumentKind[] = {
    {0, L"help"},
    {1, L"technicalDocumentation"},
    {2, L"orderingInformation"},
    {3, L"miscellaneous"},
};
constexpr EnumerationWord kDocumentReferenceType[] = {
    {0, L"file"},
    {1, L"url"},
    {2, L"exe"},
};
constexpr EnumerationWord kAddressRequest[] = {
    {1, L"allAddresses"},
    {2, L"openGUI"},
};
// The reader leaves out the last row by its position. A row appended here would be the one left
// out, and required would start to match.
constexpr EnumerationWord kCommunicationType[] = {
    {0, L"supported"},
    {1, L"required"},
};
constexpr EnumerationWord kCompleteness[] = {
    {0, L"full"},
    {1, L"partial"},
};
constexpr EnumerationWord kAddressingMode[] = {
    {0, L"openUserInterface"},
    {1, L"noUserInterface"},
    {2, L"setNextValidAddress"},
};
constexpr EnumerationWord kSpecificity[] = {
    {0, L"standard"},
    {1, L"specific"},
};
constexpr EnumerationWord kMessageButtonAnswer[] = {
    {0, L"nobutton"}, {1, L"buttonAbort"},  {2, L"buttonRetry"}, {3, L"buttonIgnore"},
    {4, L"buttonOk"}, {5, L"buttonCancel"}, {6, L"buttonYes"},   {7, L"buttonNo"},
};
constexpr EnumerationWord kResponseKind[] = {
    {0, L"notSupported"},
    {1, L"denied"},
    {2, L"systemResponse"},
    {3, L"ok"},
};
// The rows run downwards by code, which has no effect: the lookup goes by content, and no code or
// word occurs twice.
constexpr EnumerationWord kLogLevel[] = {
    {5, L"LOG_LEVEL_LIBRARY_TRACE"}, {4, L"LOG_LEVEL_TRACE"}, {3, L"LOG_LEVEL_INFO"},
    {2, L"LOG_LEVEL_WARNING"},       {1, L"LOG_LEVEL_ERROR"},
};
constexpr EnumerationWord kMessageButtonDefault[] = {
    {0, L"buttonAbort"},  {1, L"buttonRetry"}, {2, L"buttonIgnore"}, {3, L"buttonOk"},
    {4, L"buttonCancel"}, {5, L"buttonYes"},   {6, L"buttonNo"},
};
constexpr EnumerationWord kMessageType[] = {
    {0, L"messageExclamation"},
    {1, L"messageInformation"},
    {2, L"messageQuestion"},
    {3, L"messageStop"},
};
constexpr EnumerationWord kMessageButtons[] = {
    {0, L"buttonsAbortRetryIgnore"}, {1, L"buttonsOk"},    {2, L"buttonsOkCancel"},
    {3, L"buttonsRetryCancel"},      {4, L"buttonsYesNo"}, {5, L"buttonsYesNoCancel"},
};
constexpr EnumerationWord kFdtVersion[] = {
    {0, L"Fdt 1.2"},
    {1, L"Fdt 1.2.1"},
};
constexpr EnumerationWord kAddressSettingResult[] = {
    {0, L"ok"},        {1, L"failedToSet"},      {2, L"failedDuplicateAddress"},
    {3, L"cancelled"}, {4, L"dtmSpecificError"},
};

} // namespace

// The first row is cut off by position, so notSupported matches nothing and gets its 0 from the
// fallback, the same code its row holds. A row put in front of it would be cut off in its place.
void StringToOperationPhase(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(std::span(kOperationPhase).subspan(1), text, 0);
}

// Code 0 and an unlisted code such as 7 both come out as notSupported, so the text does not tell
// them apart.
std::wstring OperationPhaseToString(std::int32_t value) {
    return WordOfCode(kOperationPhase, value, L"notSupported");
}

// Because the comparison is exact, validmodified with a small m is unknown and gives 0, the code
// of default, while validModified gives 1.
void StringToDataSetState(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kDataSetState, text, 0);
}

std::wstring DataSetStateToString(std::int32_t value) {
    return WordOfCode(kDataSetState, value, L"default");
}

// Both directions fall back to observer: an unknown text gives its code 0, and an unlisted code
// gives its word.
void StringToUserLevel(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kUserLevel, text, 0);
}

std::wstring UserLevelToString(std::int32_t value) {
    return WordOfCode(kUserLevel, value, L"observer");
}

// A result of 0 means the text was not recognised, since no row holds that code.
void StringToCommunicationError(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kCommunicationError, text, 0);
}

std::wstring CommunicationErrorToString(std::int32_t value) {
    return WordOfCode(kCommunicationError, value, L"");
}

// The listed codes are 1 to 16, so a caller can test for 0 to notice an unknown word. Written
// back, that 0 becomes empty text.
void StringToApplicationId(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kApplicationId, text, 0);
}

std::wstring ApplicationIdToString(std::int32_t value) {
    return WordOfCode(kApplicationId, value, L"");
}

// Unknown text gives 0, which is outside the listed 1 to 20 and so cannot be mistaken for a data
// type.
void StringToDataType(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kDataType, text, 0);
}

std::wstring DataTypeToString(std::int32_t value) {
    return WordOfCode(kDataType, value, L"");
}

// The fallback 1 is the code of ok. An empty or misspelt text therefore reads as ok, and the
// caller cannot tell it from a real one.
void StringToStatus(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kStatus, text, 1);
}

// The fallbacks of the two directions differ: code 0 is written as empty text, and reading that
// text back gives 1.
std::wstring StatusToString(std::int32_t value) {
    return WordOfCode(kStatus, value, L"");
}

// The fallback 14 is the code of good, a listed row, so an unknown word reads as good and not as
// the first row, bad.
void StringToQuality(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kQuality, text, 14);
}

std::wstring QualityToString(std::int32_t value) {
    return WordOfCode(kQuality, value, L"");
}

// low, high and constant match their rows. none is cut off with the first row and still ends as 0
// through the fallback.
void StringToLimit(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(std::span(kLimit).subspan(1), text, 0);
}

std::wstring LimitToString(std::int32_t value) {
    return WordOfCode(kLimit, value, L"none");
}

// dtmSpecific is not looked up, yet it gives 0 like any unknown text, which is also the code of
// its row.
void StringToAccessError(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(std::span(kAccessError).subspan(1), text, 0);
}

std::wstring AccessErrorToString(std::int32_t value) {
    return WordOfCode(kAccessError, value, L"dtmSpecific");
}

// others has no row, so it reaches 26 through the fallback, as does an unknown word.
void StringToCategory(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kCategory, text, 26);
}

// A code outside 0 to 25 is written as others. The code itself is lost: -1 becomes others, which
// reads back as 26.
std::wstring CategoryToString(std::int32_t value) {
    return WordOfCode(kCategory, value, L"others");
}

// Both device and an unknown text give 0 here. In kCategory the word device is 6.
void StringToDocumentCategory(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kDocumentCategory, text, 0);
}

std::wstring DocumentCategoryToString(std::int32_t value) {
    return WordOfCode(kDocumentCategory, value, L"");
}

void StringToDocumentKind(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kDocumentKind, text, 0);
}

std::wstring DocumentKindToString(std::int32_t value) {
    return WordOfCode(kDocumentKind, value, L"");
}

void StringToDocumentReferenceType(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kDocumentReferenceType, text, 0);
}

std::wstring DocumentReferenceTypeToString(std::int32_t value) {
    return WordOfCode(kDocumentReferenceType, value, L"");
}

// The rows hold 1 and 2, so 0 marks a text that was not recognised.
void StringToAddressRequest(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kAddressRequest, text, 0);
}

std::wstring AddressRequestToString(std::int32_t value) {
    return WordOfCode(kAddressRequest, value, L"");
}

// Only supported is looked up and gives 0. Anything else, required and empty text included, gives
// 1.
void StringToCommunicationType(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(std::span(kCommunicationType).first(std::size(kCommunicationType) - 1), text, 1);
}

std::wstring CommunicationTypeToString(std::int32_t value) {
    return WordOfCode(kCommunicationType, value, L"");
}

// full gives 0 and everything else 1, so a text such as Full with a capital counts as partial.
void StringToCompleteness(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(std::span(kCompleteness).first(std::size(kCompleteness) - 1), text, 1);
}

std::wstring CompletenessToString(std::int32_t value) {
    return WordOfCode(kCompleteness, value, L"");
}

// The fallback 1 is noUserInterface, the middle row, so an unknown text does not select
// openUserInterface.
void StringToAddressingMode(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kAddressingMode, text, 1);
}

std::wstring AddressingModeToString(std::int32_t value) {
    return WordOfCode(kAddressingMode, value, L"");
}

// standard gives 0; specific and any unknown text give 1.
void StringToSpecificity(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(std::span(kSpecificity).first(std::size(kSpecificity) - 1), text, 1);
}

std::wstring SpecificityToString(std::int32_t value) {
    return WordOfCode(kSpecificity, value, L"");
}

// Reads with the answer table, where 0 stands for nobutton and also for an unknown text.
void StringToMessageButton(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kMessageButtonAnswer, text, 0);
}

void StringToResponseKind(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kResponseKind, text, 0);
}

// The whole word is needed: LOG_LEVEL_INFO gives 3, while INFO alone falls back to 1, the code of
// LOG_LEVEL_ERROR.
void StringToLogLevel(std::wstring_view text, std::int32_t& value) {
    value = CodeOfWord(kLogLevel, text, 1);
}

// Takes a code of the default button table, not one from StringToMessageButton. That call reads
// buttonOk as 4, and 4 here is buttonCancel; buttonOk is 3.
std::wstring MessageButtonToString(std::int32_t value) {
    return WordOfCode(kMessageButtonDefault, value, L"");
}

// An unlisted code is shown as messageInformation, which is row 1 and not the first row.
std::wstring MessageTypeToString(std::int32_t value) {
    return WordOfCode(kMessageType, value, L"messageInformation");
}

// An unlisted code falls back to buttonsOk, the word of code 1, while code 0 offers three buttons.
std::wstring MessageButtonsToString(std::int32_t value) {
    return WordOfCode(kMessageButtons, value, L"buttonsOk");
}

std::wstring FdtVersionToString(std::int32_t value) {
    return WordOfCode(kFdtVersion, value, L"Fdt 1.2");
}

// The listed codes are 0 to 4; another code gives empty text and not ok, so it does not pass for a
// success.
std::wstring AddressSettingResultToString(std::int32_t value) {
    return WordOfCode(kAddressSettingResult, value, L"");
}
