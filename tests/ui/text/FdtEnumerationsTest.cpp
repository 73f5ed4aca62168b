/*
 * Checks the functions that translate between words and number codes, in both directions. A reader
 * takes a word and writes its code through a reference; a writer takes a code and returns the
 * word. Neither reports an unknown input: it gives the default of that function, so the tests
 * expect defaults as ordinary results. Two tests go through picked rows of many functions, and two
 * others take complete tables and also try inputs just beside them. The two directions do not
 * always mirror each other, and the picked rows and the last test record where they differ.
 */
#include "ui/text/FdtEnumerations.h"

#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <utility>
#include <vector>

namespace {

// One row for a reader. The name is carried as text because a failure message could not show it
// from the function pointer.
struct TextToCode {
    const char* function;
    EnumerationReader convert;
    std::wstring text;
    std::int32_t code;
};

TEST(FdtEnumerations, TextToCode) {
    // Matching is exact, and the default depends on the function. An unknown user level gives 0,
    // while x as an addressing mode gives 1. A caller can therefore not tell an unknown word from
    // the word that owns the default code: Observer with a capital gives the same 0 as the correct
    // spelling.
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
        // No row expects -99, so a function that leaves its output untouched fails the comparison.
        std::int32_t code = -99;
        c.convert(c.text, code);
        EXPECT_EQ(code, c.code) << c.function;
    }
}

// One row for a writer, the opposite direction of the rows above.
struct CodeToText {
    const char* function;
    EnumerationWriter convert;
    std::int32_t code;
    std::wstring text;
};

TEST(FdtEnumerations, CodeToText) {
    // Many rows use codes outside the known range, and the answers fall into two groups. Some
    // functions fall back to a real word: category -1 gives others, message type INT_MIN gives
    // messageInformation, and user level 4 gives observer. Others return an empty text, as for
    // message button 7 or quality 16. The last valid code is tried next to the first invalid one
    // for quality: 15 still has a word, 16 has none.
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

// The complete word list of one writer, together with the text it gives for any other code.
struct CodeToWord {
    const char* function;
    EnumerationWriter convert;
    // The rows must be in ascending order of code and must not be empty, because the test takes
    // the first and the last row to work out which codes lie outside.
    std::vector<std::pair<std::int32_t, std::wstring>> rows;
    std::wstring fallback;
};

// The codes of a table have no gaps, but not all tables start at 0: application ids, data types
// and status flags begin at 1, which makes 0 an unknown code there. A fallback may also be the
// word of a listed code, as buttonsOk is for code 1, so the returned text alone does not show
// whether the code was known. A new word added to a writer needs its row here, or its code is
// tried as an unknown one.
const CodeToWord kCodeToWord[] = {
    {"MessageTypeToString",
     MessageTypeToString,
     {{0, L"messageExclamation"}, {1, L"messageInformation"}, {2, L"messageQuestion"}, {3, L"messageStop"}},
     L"messageInformation"},
    {"MessageButtonsToString",
     MessageButtonsToString,
     {{0, L"buttonsAbortRetryIgnore"},
      {1, L"buttonsOk"},
      {2, L"buttonsOkCancel"},
      {3, L"buttonsRetryCancel"},
      {4, L"buttonsYesNo"},
      {5, L"buttonsYesNoCancel"}},
     L"buttonsOk"},
    {"MessageButtonToString",
     MessageButtonToString,
     {{0, L"buttonAbort"},
      {1, L"buttonRetry"},
      {2, L"buttonIgnore"},
      {3, L"buttonOk"},
      {4, L"buttonCancel"},
      {5, L"buttonYes"},
      {6, L"buttonNo"}},
     L""},
    {"OperationPhaseToString",
     OperationPhaseToString,
     {{0, L"notSupported"}, {1, L"engineering"}, {2, L"commissioning"}, {3, L"runtime"}, {4, L"service"}},
     L"notSupported"},
    {"UserLevelToString",
     UserLevelToString,
     {{0, L"observer"}, {1, L"operator"}, {2, L"maintenance"}, {3, L"planningEngineer"}},
     L"observer"},
    {"DataSetStateToString",
     DataSetStateToString,
     {{0, L"default"}, {1, L"validModified"}, {2, L"invalidModified"}, {3, L"allDataLoaded"}},
     L"default"},
    {"FdtVersionToString", FdtVersionToString, {{0, L"Fdt 1.2"}, {1, L"Fdt 1.2.1"}}, L"Fdt 1.2"},
    {"DeviceGraphicStateToString",
     DeviceGraphicStateToString,
     {{0, L"device"}, {1, L"diagnosis"}, {2, L"oem"}},
     L""},
    {"DocumentClassificationToString",
     DocumentClassificationToString,
     {{0, L"help"}, {1, L"technicalDocumentation"}, {2, L"orderingInformation"}, {3, L"miscellaneous"}},
     L""},
    {"CommunicationTypeToString", CommunicationTypeToString, {{0, L"supported"}, {1, L"required"}}, L""},
    {"LevelOfSupportToString", LevelOfSupportToString, {{0, L"full"}, {1, L"partial"}}, L""},
    {"ApplicationIdToString",
     ApplicationIdToString,
     {{1, L"fdtAdjustSetValue"},
      {2, L"fdtAssetManagement"},
      {3, L"fdtAuditTrail"},
      {4, L"fdtConfiguration"},
      {5, L"fdtDiagnosis"},
      {6, L"fdtForce"},
      {7, L"fdtManagement"},
      {8, L"fdtObserve"},
      {9, L"fdtOfflineCompare"},
      {10, L"fdtOfflineParameterize"},
      {11, L"fdtOnlineCompare"},
      {12, L"fdtOnlineParameterize"},
      {13, L"fdtIdentify"},
      {14, L"fdtCalibration"},
      {15, L"fdtMainOperation"},
      {16, L"fdtNetworkManagement"}},
     L""},
    {"DataTypeToString",
     DataTypeToString,
     {{1, L"byte"},       {2, L"float"},        {3, L"double"},        {4, L"int"},
      {5, L"unsigned"},   {6, L"enumerator"},   {7, L"bitEnumerator"}, {8, L"index"},
      {9, L"ascii"},      {10, L"packedAscii"}, {11, L"password"},     {12, L"bitString"},
      {13, L"hexString"}, {14, L"date"},        {15, L"time"},         {16, L"dateAndTime"},
      {17, L"duration"},  {18, L"binary"},      {19, L"structured"},   {20, L"dtmSpecific"}},
     L""},
    {"StatusFlagToString",
     StatusFlagToString,
     {{1, L"ok"}, {2, L"warning"}, {3, L"error"}, {4, L"invalid"}},
     L""},
};

TEST(FdtEnumerations, EveryCodeHasItsWordAndEveryOtherCodeTheDefault) {
    for (const CodeToWord& table : kCodeToWord) {
        // Covers the first and the last code too, where an off-by-one in a lookup would show.
        for (const auto& [code, word] : table.rows)
            EXPECT_EQ(table.convert(code), word) << table.function << " " << code;
        // The codes to try outside the table are the direct neighbours and both ends of the
        // integer range. For the message buttons, whose codes run from 0 to 6, these are -1, 7,
        // INT_MIN and INT_MAX; the extremes would expose a lookup that checks only one bound.
        std::vector<std::int32_t> others = {-1, INT_MIN, INT_MAX, table.rows.back().first + 1};
        // A table that starts at 1 has 0 as its lower neighbour, so that code is tried as well.
        // For the application ids this adds 0 to -1, 17 and the two extremes.
        if (table.rows.front().first != 0)
            others.push_back(0);
        for (const std::int32_t code : others) {
            // FdtVersionToString lists its default as the row of code 0.
            if (std::any_of(table.rows.begin(), table.rows.end(),
                            [&](const auto& row) { return row.first == code; }))
                continue;
            EXPECT_EQ(table.convert(code), table.fallback) << table.function << " " << code;
        }
    }
}

// The complete word list of one reader. There is no fallback field because all the readers listed
// here fall back to 0.
struct WordToCode {
    const char* function;
    EnumerationReader convert;
    // Every word has to start with a small letter. The test capitalises it and drops its first
    // letter to make wrong spellings, and a word already in capitals would come out unchanged and
    // be found.
    std::vector<std::pair<std::wstring, std::int32_t>> rows;
};

// Every one of them falls back to 0.
const WordToCode kWordToCode[] = {
    {"StringToMessageButton",
     StringToMessageButton,
     {{L"nobutton", 0},
      {L"buttonAbort", 1},
      {L"buttonRetry", 2},
      {L"buttonIgnore", 3},
      {L"buttonOk", 4},
      {L"buttonCancel", 5},
      {L"buttonYes", 6},
      {L"buttonNo", 7}}},
    {"StringToOperationPhase",
     StringToOperationPhase,
     {{L"notSupported", 0}, {L"engineering", 1}, {L"commissioning", 2}, {L"runtime", 3}, {L"service", 4}}},
    {"StringToUserLevel",
     StringToUserLevel,
     {{L"observer", 0}, {L"operator", 1}, {L"maintenance", 2}, {L"planningEngineer", 3}}},
    {"StringToDataSetState",
     StringToDataSetState,
     {{L"default", 0}, {L"validModified", 1}, {L"invalidModified", 2}, {L"allDataLoaded", 3}}},
};

TEST(FdtEnumerations, EveryExactWordHasItsCodeAndAnyOtherTextZero) {
    for (const WordToCode& table : kWordToCode) {
        for (const auto& [word, code] : table.rows) {
            // Reset to a value that is no code, so the reader has to write its answer even when
            // that answer is 0.
            std::int32_t result = -99;
            table.convert(word, result);
            EXPECT_EQ(result, code) << table.function << " " << WideToUtf8(word);

            // Builds five near misses of each word. For operator they are Operator, the word with
            // a blank behind it, the word with a blank in front, perator, and the empty text. All
            // of them must give 0, which shows that the readers neither ignore case nor trim
            // blanks nor accept part of a word.
            std::wstring capital = word;
            capital[0] = static_cast<wchar_t>(std::towupper(capital[0]));
            for (const std::wstring& near :
                 {capital, word + L" ", L" " + word, word.substr(1), std::wstring()}) {
                // Set back for each near miss. Without it, the 0 left by the one before would hide
                // a reader that writes nothing.
                result = -99;
                table.convert(near, result);
                EXPECT_EQ(result, 0) << table.function << " '" << WideToUtf8(near) << "'";
            }
        }
    }
}

// The reader gives 0 to nobutton, which the writer does not have, so every button is one higher
// when read than when written: buttonOk is read as 4 but written from 3. A code that was read
// cannot be passed on to the writer as it is, since 4 would come out as buttonCancel.
TEST(FdtEnumerations, TheTwoButtonDirectionsNumberDifferently) {
    std::int32_t answer = -1;
    StringToMessageButton(L"buttonOk", answer);
    EXPECT_EQ(answer, 4);
    EXPECT_EQ(MessageButtonToString(4), L"buttonCancel");
    EXPECT_EQ(MessageButtonToString(3), L"buttonOk");
    // The answer still holds 4 from the first call, so the 0 shows that an unknown word overwrites
    // an earlier result.
    StringToMessageButton(L"ButtonOk", answer);
    EXPECT_EQ(answer, 0);
}

} // namespace
