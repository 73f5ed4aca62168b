#pragma once
// The text report of a caught COM error, used as the details of code 549 and
// in the logging handlers.
#include "platform/com/ComError.h"

#include <string>

// "Report:\nDescription: ...\nError Message: ...\nSource: ...\n"
std::wstring FormatComErrorReport(const ComError& error);
