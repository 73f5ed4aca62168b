#include "ui/text/FdtEnumerations.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

struct TextToCode {
    const char* function;
    void (*convert)(std::wstring_view, std::int32_t&);
    std::wstring text;
    std::int32_t code;
};

TEST(FdtEnumerations, TextToCode) {
    const TextToCode cases[] = {
        // A capital letter is another text: the default, which is also observer's code.
        {"StringToUserLevel", StringToUserLevel, L"Observer", 0},
        {"StringToUserLevel", StringToUserLevel, L"planningEngineer", 3},
        {"StringToStatus", StringToStatus, L"nothing", 1},
        {"StringToStatus", StringToStatus, L"invalid", 4},
        // Written only: the opposite direction does not know it.
        {"StringToCommunicationType", StringToCommunicationType, L"required", 1},
        {"StringToCommunicationType", StringToCommunicationType, L"supported", 0},
        {"StringToOperationPhase", StringToOperationPhase, L"notSupported", 0},
        {"StringToOperationPhase", StringToOperationPhase, L"service", 4},
        {"StringToLimit", StringToLimit, L"constant", 3},
        {"StringToAccessError", StringToAccessError, L"invalidValue", 4},
        {"StringToAccessError", StringToAccessError, L"dtmSpecific", 0},
        {"StringToCategory", StringToCategory, L"others", 26},
        {"StringToCategory", StringToCategory, L"tune", 25},
        {"StringToQuality", StringToQuality, L"", 14},
        {"StringToQuality", StringToQuality, L"bad", 0},
        {"StringToCompleteness", StringToCompleteness, L"full", 0},
        {"StringToCompleteness", StringToCompleteness, L"partial", 1},
        {"StringToAddressingMode", StringToAddressingMode, L"x", 1},
        {"StringToAddressingMode", StringToAddressingMode, L"setNextValidAddress", 2},
        {"StringToSpecificity", StringToSpecificity, L"specific", 1},
        {"StringToSpecificity", StringToSpecificity, L"standard", 0},
        {"StringToMessageButton", StringToMessageButton, L"buttonAbort", 1},
        {"StringToMessageButton", StringToMessageButton, L"nobutton", 0},
        {"StringToResponseKind", StringToResponseKind, L"ok", 3},
        {"StringToLogLevel", StringToLogLevel, L"LOG_LEVEL_LIBRARY_TRACE", 5},
        {"StringToLogLevel", StringToLogLevel, L"LOG_LEVEL_INFO ", 1},
        {"StringToCommunicationError", StringToCommunicationError, L"sequenceTimeExpired", 11},
        {"StringToApplicationId", StringToApplicationId, L"fdtNetworkManagement", 16},
        {"StringToDataType", StringToDataType, L"dtmSpecific", 20},
        {"StringToDocumentReferenceType", StringToDocumentReferenceType, L"exe", 2},
        {"StringToAddressRequest", StringToAddressRequest, L"openGUI", 2},
        {"StringToDataSetState", StringToDataSetState, L"allDataLoaded", 3},
        {"StringToDocumentKind", StringToDocumentKind, L"miscellaneous", 3},
        {"StringToDocumentCategory", StringToDocumentCategory, L"oem", 2},
    };
    for (const TextToCode& c : cases) {
        std::int32_t code = -99;
        c.convert(c.text, code);
        EXPECT_EQ(code, c.code) << c.function;
    }
}

struct CodeToText {
    const char* function;
    std::wstring (*convert)(std::int32_t);
    std::int32_t code;
    std::wstring text;
};

TEST(FdtEnumerations, CodeToText) {
    const CodeToText cases[] = {
        {"CategoryToString", CategoryToString, 26, L"others"},
        {"CategoryToString", CategoryToString, -1, L"others"},
        {"CategoryToString", CategoryToString, 0, L"alarm"},
        {"MessageButtonToString", MessageButtonToString, 0, L"buttonAbort"},
        {"MessageButtonToString", MessageButtonToString, 7, L""},
        {"MessageTypeToString", MessageTypeToString, INT_MIN, L"messageInformation"},
        {"MessageButtonsToString", MessageButtonsToString, 6, L"buttonsOk"},
        {"FdtVersionToString", FdtVersionToString, 1, L"Fdt 1.2.1"},
        {"FdtVersionToString", FdtVersionToString, 2, L"Fdt 1.2"},
        {"AddressSettingResultToString", AddressSettingResultToString, 4, L"dtmSpecificError"},
        {"OperationPhaseToString", OperationPhaseToString, 0, L"notSupported"},
        {"LimitToString", LimitToString, 9, L"none"},
        {"AccessErrorToString", AccessErrorToString, 0, L"dtmSpecific"},
        {"CommunicationTypeToString", CommunicationTypeToString, 1, L"required"},
        {"CompletenessToString", CompletenessToString, 1, L"partial"},
        {"SpecificityToString", SpecificityToString, 1, L"specific"},
        {"QualityToString", QualityToString, 15, L"goodLocalOverride"},
        {"QualityToString", QualityToString, 16, L""},
        {"StatusToString", StatusToString, 0, L""},
        {"UserLevelToString", UserLevelToString, 4, L"observer"},
        {"DataSetStateToString", DataSetStateToString, -1, L"default"},
        {"CommunicationErrorToString", CommunicationErrorToString, 0, L""},
        {"AddressingModeToString", AddressingModeToString, 2, L"setNextValidAddress"},
    };
    for (const CodeToText& c : cases)
        EXPECT_EQ(c.convert(c.code), c.text) << c.function << " " << c.code;
}

} // namespace
