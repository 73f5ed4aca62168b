#pragma once
// The index that an index entry selects: the current value of the parameter
// named by the index source when the entry says so, else the source itself.
#include <cstdint>

class IVirtualMemory;

// With sourceIsParameter and a source other than -1: the value of parameter
// `indexSource` in the data set, read as a double and truncated toward zero;
// otherwise indexSource. A missing parameter fails in the data set's lookup.
std::int32_t ResolveIndexValue(IVirtualMemory& dataSet, std::int32_t indexSource, bool sourceIsParameter);
