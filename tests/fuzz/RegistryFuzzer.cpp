// Hands arbitrary bytes to the registry as its file: every key below the
// three roots is walked (names, default and named values), then a value is
// written and read back. A damaged file must fail each call cleanly and stay
// as it was; a readable one must take the write and give the value back.
#include "fixtures/TemporaryRegistry.h"
#include "platform/system/Registry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Walk starts at depth 0 for a root, so a key at depth 12 still has its values read but its
// subkeys are not listed.
constexpr int kDeepest = 12;
constexpr DWORD kMostKeys = 64;

// Aborting, rather than returning, is what makes the fuzzer or a replay run count the input as a
// finding.
void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Asks for the size with no buffer first, then reads into one of that size. A value that gives no
// size is simply absent or unreadable, which is allowed.
void QueryValue(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return;
    std::string data(size, '\0');
    const LSTATUS read =
        RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (read != ERROR_SUCCESS && read != ERROR_MORE_DATA)
        Fail("a value whose size was answered cannot be read");
}

void Walk(HKEY key, int depth) {
    QueryValue(key, nullptr);
    QueryValue(key, L"Count");
    if (depth == kDeepest)
        return;
    for (DWORD index = 0; index < kMostKeys; ++index) {
        wchar_t name[256];
        // The size counts characters and is overwritten by each call, so it is set anew for every
        // index. 256 holds the longest key name, 255 characters, and its terminator.
        DWORD size = static_cast<DWORD>(std::size(name));
        // Any error ends the listing, not only the end of the subkeys, so a damaged list is no
        // finding.
        if (RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return;
        HKEY child = nullptr;
        if (RegOpenKeyEx(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS)
            Fail("an enumerated key does not open");
        Walk(child, depth + 1);
        RegCloseKey(child);
    }
}

// Read in binary so the comparison is byte for byte; a file that cannot be opened gives an empty
// string.
std::string Contents(const TemporaryRegistry& registry) {
    std::ifstream file(registry.File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TemporaryRegistry registry;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    registry.Write(bytes);

    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(root, nullptr, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        Walk(key, 0);
        RegCloseKey(key);
    }

    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                       nullptr) != ERROR_SUCCESS) {
        // Refusing the key is allowed, provided the file still equals the input.
        if (Contents(registry) != bytes)
            Fail("a refused change altered the file");
        return 0;
    }
    const DWORD written = 0x1234;
    // Starts at 0, unlike the written 0x1234, so a query that reports success without filling it
    // is caught.
    DWORD read = 0;
    DWORD readSize = sizeof read;
    const LSTATUS set =
        RegSetValueEx(key, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&written), sizeof written);
    // A refused write passes; only one reported as successful must read back.
    if (set == ERROR_SUCCESS &&
        (RegQueryValueEx(key, L"Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &readSize) !=
             ERROR_SUCCESS ||
         read != written))
        Fail("a written value does not read back");
    RegCloseKey(key);
    return 0;
}
