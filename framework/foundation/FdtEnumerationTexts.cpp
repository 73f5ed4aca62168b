#include "framework/foundation/FdtEnumerationTexts.h"

#include "framework/foundation/EnumerationWords.h"

namespace {
constexpr EnumerationWord kMessageTypes[] = {
    {0, L"messageExclamation"},
    {1, L"messageInformation"},
    {2, L"messageQuestion"},
    {3, L"messageStop"},
};

constexpr EnumerationWord kMessageButtonSets[] = {
    {0, L"buttonsAbortRetryIgnore"}, {1, L"buttonsOk"},    {2, L"buttonsOkCancel"},
    {3, L"buttonsRetryCancel"},      {4, L"buttonsYesNo"}, {5, L"buttonsYesNoCancel"},
};

constexpr EnumerationWord kDefaultButtons[] = {
    {0, L"buttonAbort"},  {1, L"buttonRetry"}, {2, L"buttonIgnore"}, {3, L"buttonOk"},
    {4, L"buttonCancel"}, {5, L"buttonYes"},   {6, L"buttonNo"},
};

constexpr EnumerationWord kAnswerButtons[] = {
    {0, L"nobutton"}, {1, L"buttonAbort"},  {2, L"buttonRetry"}, {3, L"buttonIgnore"},
    {4, L"buttonOk"}, {5, L"buttonCancel"}, {6, L"buttonYes"},   {7, L"buttonNo"},
};

// The word of code 0 is never compared: an unknown word gives 0 all the same.
constexpr EnumerationWord kOperationPhases[] = {
    {1, L"engineering"},
    {2, L"commissioning"},
    {3, L"runtime"},
    {4, L"service"},
};

constexpr EnumerationWord kUserLevels[] = {
    {0, L"observer"},
    {1, L"operator"},
    {2, L"maintenance"},
    {3, L"planningEngineer"},
};

constexpr EnumerationWord kDataSetStates[] = {
    {0, L"default"},
    {1, L"validModified"},
    {2, L"invalidModified"},
    {3, L"allDataLoaded"},
};

constexpr EnumerationWord kFdtVersions[] = {
    {1, L"Fdt 1.2.1"},
};

constexpr EnumerationWord kDeviceGraphicStates[] = {
    {0, L"device"},
    {1, L"diagnosis"},
    {2, L"oem"},
};

constexpr EnumerationWord kDocumentClassifications[] = {
    {0, L"help"},
    {1, L"technicalDocumentation"},
    {2, L"orderingInformation"},
    {3, L"miscellaneous"},
};

constexpr EnumerationWord kCommunicationTypes[] = {
    {0, L"supported"},
    {1, L"required"},
};

constexpr EnumerationWord kLevelsOfSupport[] = {
    {0, L"full"},
    {1, L"partial"},
};

constexpr EnumerationWord kApplicationIds[] = {
    {1, L"fdtAdjustSetValue"}, {2, L"fdtAssetManagement"},
    {3, L"fdtAuditTrail"},     {4, L"fdtConfiguration"},
    {5, L"fdtDiagnosis"},      {6, L"fdtForce"},
    {7, L"fdtManagement"},     {8, L"fdtObserve"},
    {9, L"fdtOfflineCompare"}, {10, L"fdtOfflineParameterize"},
    {11, L"fdtOnlineCompare"}, {12, L"fdtOnlineParameterize"},
    {13, L"fdtIdentify"},      {14, L"fdtCalibration"},
    {15, L"fdtMainOperation"}, {16, L"fdtNetworkManagement"},
};

constexpr EnumerationWord kDataTypes[] = {
    {1, L"byte"},       {2, L"float"},        {3, L"double"},        {4, L"int"},
    {5, L"unsigned"},   {6, L"enumerator"},   {7, L"bitEnumerator"}, {8, L"index"},
    {9, L"ascii"},      {10, L"packedAscii"}, {11, L"password"},     {12, L"bitString"},
    {13, L"hexString"}, {14, L"date"},        {15, L"time"},         {16, L"dateAndTime"},
    {17, L"duration"},  {18, L"binary"},      {19, L"structured"},   {20, L"dtmSpecific"},
};

constexpr EnumerationWord kStatusFlags[] = {
    {1, L"ok"},
    {2, L"warning"},
    {3, L"error"},
    {4, L"invalid"},
};
} // namespace

std::wstring MessageTypeToString(std::int32_t type) {
    return WordOfCode(kMessageTypes, type, L"messageInformation");
}

std::wstring MessageButtonsToString(std::int32_t buttons) {
    return WordOfCode(kMessageButtonSets, buttons, L"buttonsOk");
}

std::wstring MessageButtonToString(std::int32_t button) {
    return WordOfCode(kDefaultButtons, button, L"");
}

void StringToMessageButton(std::wstring_view text, std::int32_t& button) {
    button = CodeOfWord(kAnswerButtons, text, 0);
}

std::wstring OperationPhaseToString(std::int32_t phase) {
    return WordOfCode(kOperationPhases, phase, L"notSupported");
}

void StringToOperationPhase(std::wstring_view text, std::int32_t& phase) {
    phase = CodeOfWord(kOperationPhases, text, 0);
}

std::wstring UserLevelToString(std::int32_t level) {
    return WordOfCode(kUserLevels, level, L"observer");
}

void StringToUserLevel(std::wstring_view text, std::int32_t& level) {
    level = CodeOfWord(kUserLevels, text, 0);
}

std::wstring DataSetStateToString(std::int32_t state) {
    return WordOfCode(kDataSetStates, state, L"default");
}

void StringToDataSetState(std::wstring_view text, std::int32_t& state) {
    state = CodeOfWord(kDataSetStates, text, 0);
}

std::wstring FdtVersionToString(std::int32_t version) {
    return WordOfCode(kFdtVersions, version, L"Fdt 1.2");
}

std::wstring DeviceGraphicStateToString(std::int32_t state) {
    return WordOfCode(kDeviceGraphicStates, state, L"");
}

std::wstring DocumentClassificationToString(std::int32_t classification) {
    return WordOfCode(kDocumentClassifications, classification, L"");
}

std::wstring CommunicationTypeToString(std::int32_t type) {
    return WordOfCode(kCommunicationTypes, type, L"");
}

std::wstring LevelOfSupportToString(std::int32_t level) {
    return WordOfCode(kLevelsOfSupport, level, L"");
}

std::wstring ApplicationIdToString(std::int32_t id) {
    return WordOfCode(kApplicationIds, id, L"");
}

std::wstring DataTypeToString(std::int32_t type) {
    return WordOfCode(kDataTypes, type, L"");
}

std::wstring StatusFlagToString(std::int32_t flag) {
    return WordOfCode(kStatusFlags, flag, L"");
}
