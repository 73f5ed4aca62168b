#pragma once
#include <cstdint>
#include <string>

// The FDT name of a communication-error number (1 "abort" ... 11
// "sequenceTimeExpired"); the empty text for any other number.
std::wstring CommunicationErrorToString(std::int32_t error);
