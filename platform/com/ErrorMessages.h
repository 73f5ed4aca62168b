#pragma once
// Readable English texts for the HRESULT codes of the runtime, for logs and
// error information that have no text of their own.
//
// Thread: any. The table is constant data.
#include "platform/com/HResult.h"

#include <string>

// The text of a known code; "Unknown error 0x%08X" for any other.
std::wstring HResultMessage(HRESULT hr);
