#pragma once
// The texts the FDT schemas write for enumerated attributes, and the codes
// kept for them: one table per enumeration and, per direction it is used in,
// a converter named as the business object calls it. Text to code sets the
// code through the reference, giving the enumeration's default for a text it
// does not recognise (exact comparison); code to text gives the default text
// for a code it does not list. A text that only a code gives is not
// recognised the other way. Message buttons number differently in the two
// directions: an answer's code is one higher than the default button's, with
// 0 for no button.
// Thread: any (stateless). Owner: none.
#include "ui/text/EnumerationWords.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Code to text: the word of the code's row, else the default.
struct EnumerationWriter {
    std::span<const EnumerationWord> words;
    std::wstring_view unknownCode;
    std::wstring operator()(std::int32_t code) const { return WordOfCode(words, code, unknownCode); }
};

// Text to code: always sets the code, the default for an unknown text.
struct EnumerationReader {
    std::span<const EnumerationWord> words;
    std::int32_t unknownText;
    void operator()(std::wstring_view text, std::int32_t& code) const {
        code = CodeOfWord(words, text, unknownText);
    }
};

// The rows a text to code conversion reads where a table's first or last
// row is written only: a text that only a code gives is not recognised.
constexpr std::span<const EnumerationWord> AllButFirst(std::span<const EnumerationWord> words) {
    return words.subspan(1);
}
constexpr std::span<const EnumerationWord> AllButLast(std::span<const EnumerationWord> words) {
    return words.first(words.size() - 1);
}

// Each table, then its reader (text to code) and its writer (code to text)
// where that direction is used.

inline constexpr EnumerationWord kOperationPhaseWords[] = {
    {0, L"notSupported"}, {1, L"engineering"}, {2, L"commissioning"}, {3, L"runtime"}, {4, L"service"},
};
inline constexpr EnumerationReader StringToOperationPhase{AllButFirst(kOperationPhaseWords), 0};
inline constexpr EnumerationWriter OperationPhaseToString{kOperationPhaseWords, L"notSupported"};

inline constexpr EnumerationWord kDataSetStateWords[] = {
    {0, L"default"},
    {1, L"validModified"},
    {2, L"invalidModified"},
    {3, L"allDataLoaded"},
};
inline constexpr EnumerationReader StringToDataSetState{kDataSetStateWords, 0};
inline constexpr EnumerationWriter DataSetStateToString{kDataSetStateWords, L"default"};

inline constexpr EnumerationWord kUserLevelWords[] = {
    {0, L"observer"},
    {1, L"operator"},
    {2, L"maintenance"},
    {3, L"planningEngineer"},
};
inline constexpr EnumerationReader StringToUserLevel{kUserLevelWords, 0};
inline constexpr EnumerationWriter UserLevelToString{kUserLevelWords, L"observer"};

inline constexpr EnumerationWord kCommunicationErrorWords[] = {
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
inline constexpr EnumerationReader StringToCommunicationError{kCommunicationErrorWords, 0};
inline constexpr EnumerationWriter CommunicationErrorToString{kCommunicationErrorWords, L""};

inline constexpr EnumerationWord kApplicationIdWords[] = {
    {1, L"fdtAdjustSetValue"}, {2, L"fdtAssetManagement"},
    {3, L"fdtAuditTrail"},     {4, L"fdtConfiguration"},
    {5, L"fdtDiagnosis"},      {6, L"fdtForce"},
    {7, L"fdtManagement"},     {8, L"fdtObserve"},
    {9, L"fdtOfflineCompare"}, {10, L"fdtOfflineParameterize"},
    {11, L"fdtOnlineCompare"}, {12, L"fdtOnlineParameterize"},
    {13, L"fdtIdentify"},      {14, L"fdtCalibration"},
    {15, L"fdtMainOperation"}, {16, L"fdtNetworkManagement"},
};
inline constexpr EnumerationReader StringToApplicationId{kApplicationIdWords, 0};
inline constexpr EnumerationWriter ApplicationIdToString{kApplicationIdWords, L""};

inline constexpr EnumerationWord kDataTypeWords[] = {
    {1, L"byte"},       {2, L"float"},        {3, L"double"},        {4, L"int"},
    {5, L"unsigned"},   {6, L"enumerator"},   {7, L"bitEnumerator"}, {8, L"index"},
    {9, L"ascii"},      {10, L"packedAscii"}, {11, L"password"},     {12, L"bitString"},
    {13, L"hexString"}, {14, L"date"},        {15, L"time"},         {16, L"dateAndTime"},
    {17, L"duration"},  {18, L"binary"},      {19, L"structured"},   {20, L"dtmSpecific"},
};
inline constexpr EnumerationReader StringToDataType{kDataTypeWords, 0};
inline constexpr EnumerationWriter DataTypeToString{kDataTypeWords, L""};

inline constexpr EnumerationWord kStatusWords[] = {
    {1, L"ok"},
    {2, L"warning"},
    {3, L"error"},
    {4, L"invalid"},
};
inline constexpr EnumerationReader StringToStatus{kStatusWords, 1};
inline constexpr EnumerationWriter StatusToString{kStatusWords, L""};

inline constexpr EnumerationWord kQualityWords[] = {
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
inline constexpr EnumerationReader StringToQuality{kQualityWords, 14};
inline constexpr EnumerationWriter QualityToString{kQualityWords, L""};

inline constexpr EnumerationWord kLimitWords[] = {
    {0, L"none"},
    {1, L"low"},
    {2, L"high"},
    {3, L"constant"},
};
inline constexpr EnumerationReader StringToLimit{AllButFirst(kLimitWords), 0};
inline constexpr EnumerationWriter LimitToString{kLimitWords, L"none"};

inline constexpr EnumerationWord kAccessErrorWords[] = {
    {0, L"dtmSpecific"}, {1, L"noLock"}, {2, L"notLongerValid"}, {3, L"outOfResources"}, {4, L"invalidValue"},
};
inline constexpr EnumerationReader StringToAccessError{AllButFirst(kAccessErrorWords), 0};
inline constexpr EnumerationWriter AccessErrorToString{kAccessErrorWords, L"dtmSpecific"};

inline constexpr EnumerationWord kCategoryWords[] = {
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
inline constexpr EnumerationReader StringToCategory{kCategoryWords, 26};
inline constexpr EnumerationWriter CategoryToString{kCategoryWords, L"others"};

inline constexpr EnumerationWord kDocumentCategoryWords[] = {
    {0, L"device"},
    {1, L"diagnosis"},
    {2, L"oem"},
};
inline constexpr EnumerationReader StringToDocumentCategory{kDocumentCategoryWords, 0};
inline constexpr EnumerationWriter DocumentCategoryToString{kDocumentCategoryWords, L""};

inline constexpr EnumerationWord kDocumentKindWords[] = {
    {0, L"help"},
    {1, L"technicalDocumentation"},
    {2, L"orderingInformation"},
    {3, L"miscellaneous"},
};
inline constexpr EnumerationReader StringToDocumentKind{kDocumentKindWords, 0};
inline constexpr EnumerationWriter DocumentKindToString{kDocumentKindWords, L""};

inline constexpr EnumerationWord kDocumentReferenceTypeWords[] = {
    {0, L"file"},
    {1, L"url"},
    {2, L"exe"},
};
inline constexpr EnumerationReader StringToDocumentReferenceType{kDocumentReferenceTypeWords, 0};
inline constexpr EnumerationWriter DocumentReferenceTypeToString{kDocumentReferenceTypeWords, L""};

inline constexpr EnumerationWord kAddressRequestWords[] = {
    {1, L"allAddresses"},
    {2, L"openGUI"},
};
inline constexpr EnumerationReader StringToAddressRequest{kAddressRequestWords, 0};
inline constexpr EnumerationWriter AddressRequestToString{kAddressRequestWords, L""};

inline constexpr EnumerationWord kCommunicationTypeWords[] = {
    {0, L"supported"},
    {1, L"required"},
};
inline constexpr EnumerationReader StringToCommunicationType{AllButLast(kCommunicationTypeWords), 1};
inline constexpr EnumerationWriter CommunicationTypeToString{kCommunicationTypeWords, L""};

inline constexpr EnumerationWord kCompletenessWords[] = {
    {0, L"full"},
    {1, L"partial"},
};
inline constexpr EnumerationReader StringToCompleteness{AllButLast(kCompletenessWords), 1};
inline constexpr EnumerationWriter CompletenessToString{kCompletenessWords, L""};

inline constexpr EnumerationWord kAddressingModeWords[] = {
    {0, L"openUserInterface"},
    {1, L"noUserInterface"},
    {2, L"setNextValidAddress"},
};
inline constexpr EnumerationReader StringToAddressingMode{kAddressingModeWords, 1};
inline constexpr EnumerationWriter AddressingModeToString{kAddressingModeWords, L""};

inline constexpr EnumerationWord kSpecificityWords[] = {
    {0, L"standard"},
    {1, L"specific"},
};
inline constexpr EnumerationReader StringToSpecificity{AllButLast(kSpecificityWords), 1};
inline constexpr EnumerationWriter SpecificityToString{kSpecificityWords, L""};

inline constexpr EnumerationWord kMessageButtonAnswerWords[] = {
    {0, L"nobutton"}, {1, L"buttonAbort"},  {2, L"buttonRetry"}, {3, L"buttonIgnore"},
    {4, L"buttonOk"}, {5, L"buttonCancel"}, {6, L"buttonYes"},   {7, L"buttonNo"},
};
inline constexpr EnumerationReader StringToMessageButton{kMessageButtonAnswerWords, 0};

inline constexpr EnumerationWord kResponseKindWords[] = {
    {0, L"notSupported"},
    {1, L"denied"},
    {2, L"systemResponse"},
    {3, L"ok"},
};
inline constexpr EnumerationReader StringToResponseKind{kResponseKindWords, 0};

inline constexpr EnumerationWord kLogLevelWords[] = {
    {5, L"LOG_LEVEL_LIBRARY_TRACE"}, {4, L"LOG_LEVEL_TRACE"}, {3, L"LOG_LEVEL_INFO"},
    {2, L"LOG_LEVEL_WARNING"},       {1, L"LOG_LEVEL_ERROR"},
};
inline constexpr EnumerationReader StringToLogLevel{kLogLevelWords, 1};

inline constexpr EnumerationWord kMessageButtonDefaultWords[] = {
    {0, L"buttonAbort"},  {1, L"buttonRetry"}, {2, L"buttonIgnore"}, {3, L"buttonOk"},
    {4, L"buttonCancel"}, {5, L"buttonYes"},   {6, L"buttonNo"},
};
inline constexpr EnumerationWriter MessageButtonToString{kMessageButtonDefaultWords, L""};

inline constexpr EnumerationWord kMessageTypeWords[] = {
    {0, L"messageExclamation"},
    {1, L"messageInformation"},
    {2, L"messageQuestion"},
    {3, L"messageStop"},
};
inline constexpr EnumerationWriter MessageTypeToString{kMessageTypeWords, L"messageInformation"};

inline constexpr EnumerationWord kMessageButtonsWords[] = {
    {0, L"buttonsAbortRetryIgnore"}, {1, L"buttonsOk"},    {2, L"buttonsOkCancel"},
    {3, L"buttonsRetryCancel"},      {4, L"buttonsYesNo"}, {5, L"buttonsYesNoCancel"},
};
inline constexpr EnumerationWriter MessageButtonsToString{kMessageButtonsWords, L"buttonsOk"};

inline constexpr EnumerationWord kFdtVersionWords[] = {
    {0, L"Fdt 1.2"},
    {1, L"Fdt 1.2.1"},
};
inline constexpr EnumerationWriter FdtVersionToString{kFdtVersionWords, L"Fdt 1.2"};

inline constexpr EnumerationWord kAddressSettingResultWords[] = {
    {0, L"ok"},        {1, L"failedToSet"},      {2, L"failedDuplicateAddress"},
    {3, L"cancelled"}, {4, L"dtmSpecificError"},
};
inline constexpr EnumerationWriter AddressSettingResultToString{kAddressSettingResultWords, L""};

// The names the business object uses for four of the tables.
inline constexpr EnumerationWriter DeviceGraphicStateToString = DocumentCategoryToString;
inline constexpr EnumerationWriter DocumentClassificationToString = DocumentKindToString;
inline constexpr EnumerationWriter LevelOfSupportToString = CompletenessToString;
inline constexpr EnumerationWriter StatusFlagToString = StatusToString;
