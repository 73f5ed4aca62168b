#pragma once
// CValueTexts: the display text a parameter of a data set shows for bytes it
// does not hold now (what it held before a change, what a write sent), as the
// audit trail records them. The bytes are laid into the buffer the caller's
// thread reads and put back before it returns, also when the text fails.
// Thread: any, with the data set's lock held. Owner: none (static).
#include "platform/system/Types.h"

#include <cstdint>
#include <span>
#include <string>

class IVirtualMemory;

class CValueTexts {
public:
    // Empty when the parameter has no value of that size or gives no text.
    static std::wstring Of(IVirtualMemory& dataSet, std::int32_t id, std::span<const BYTE> bytes);
    // The parameter's name, empty for an unknown id.
    static std::wstring NameOf(IVirtualMemory& dataSet, std::int32_t id);
};
