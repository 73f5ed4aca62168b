/*
 * Translates a communication-error number into its FDT name through a table of number and word
 * pairs; a number without a row, such as 0 or 12, gives an empty text.
 */
#include "framework/foundation/CommunicationError.h"

#include "framework/foundation/EnumerationWords.h"

namespace {
constexpr EnumerationWord kCommunicationErrorNames[] = {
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
} // namespace

std::wstring CommunicationErrorToString(std::int32_t error) {
    return WordOfCode(kCommunicationErrorNames, error, L"");
}
