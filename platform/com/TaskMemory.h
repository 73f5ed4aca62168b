#pragma once
// Memory that one side allocates and the other frees (texts returned by the
// runtime, such as ProgIDFromCLSID's ProgID).
#include <cstddef>

void* CoTaskMemAlloc(std::size_t size);
// Null is allowed.
void CoTaskMemFree(void* block);
