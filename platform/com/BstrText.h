#pragma once
// The text of a BSTR that stays its caller's (an in argument).
#include "platform/com/Bstr.h"

#include <string>

// Every character, embedded U+0000 included; empty for null.
inline std::wstring BstrText(BSTR text) {
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}
