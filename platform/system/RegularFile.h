#pragma once
// Reads a whole regular file with a bound on its size. Anything else that a
// path can name (a folder, a FIFO, a device) is refused before it is read, so
// that a reader never blocks or runs out of memory on it.
// Thread: any.
#include <cstddef>
#include <string>
#include <string_view>

struct RegularFileContent {
    bool read = false;
    std::string bytes;
    // Why the file could not be read, as a sentence; empty when it was read.
    std::wstring failure;
};

RegularFileContent ReadRegularFile(std::wstring_view path, std::size_t maxBytes);
