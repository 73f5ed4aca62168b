#pragma once
// The FDT name of a communication-error number (1 "abort" ... 11
// "sequenceTimeExpired"); the empty text for any other number:
// CommunicationErrorToString.
#include "ui/text/FdtEnumerations.h"
