/*
 * Looks up a fixed text for an HRESULT in a constant table and, when the code is not listed,
 * formats its number instead. Callers therefore get a text for unlisted codes too, and each call
 * returns a string of its own.
 */
#include "platform/com/ErrorMessages.h"

#include <cstdio>

namespace {
// The text points to a string literal, which lives as long as the program, so a row owns nothing.
struct Message {
    HRESULT hr;
    const wchar_t* text;
};

// The order of rows carries no meaning while each code appears once; with a duplicate, the earlier
// row would win. Success codes are listed too, so S_OK does not end up as an unknown error.
constexpr Message kMessages[] = {
    {S_OK, L"The operation completed successfully."},
    {S_FALSE, L"The operation completed with a false result."},
    {E_NOTIMPL, L"Not implemented."},
    {E_NOINTERFACE, L"No such interface supported."},
    {E_POINTER, L"Invalid pointer."},
    {E_ABORT, L"Operation aborted."},
    {E_FAIL, L"Unspecified error."},
    {E_UNEXPECTED, L"Catastrophic failure."},
    {E_ACCESSDENIED, L"Access is denied."},
    {E_HANDLE, L"The handle is invalid."},
    {E_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, L"The parameter is incorrect."},
    {CLASS_E_NOAGGREGATION, L"Class does not support aggregation."},
    {CLASS_E_CLASSNOTAVAILABLE, L"The class factory cannot supply the requested class."},
    {REGDB_E_CLASSNOTREG, L"Class not registered."},
    {REGDB_E_READREGDB, L"Could not read key from registry."},
    {REGDB_E_WRITEREGDB, L"Could not write key to registry."},
    {REGDB_E_KEYMISSING, L"Could not find the key in the registry."},
    {CO_E_CLASSSTRING, L"Invalid class string."},
    {CO_E_DLLNOTFOUND, L"The library of the server could not be found."},
    {CO_E_ERRORINDLL, L"The library of the server has a bad format."},
    {CO_E_OBJNOTREG, L"Object is not registered."},
    {CO_E_NOTINITIALIZED, L"The component runtime has not been initialized on this thread."},
    {RPC_E_CHANGED_MODE, L"Cannot change the threading mode after it has been set."},
    {RPC_E_DISCONNECTED, L"The object invoked has disconnected from its clients."},
    {RPC_E_WRONG_THREAD, L"The application called an interface that was marshalled for a different thread."},
    {DISP_E_MEMBERNOTFOUND, L"Member not found."},
    {DISP_E_TYPEMISMATCH, L"Type mismatch."},
    {DISP_E_BADVARTYPE, L"Bad variable type."},
    {DISP_E_OVERFLOW, L"Out of present range."},
    {STG_E_INVALIDFUNCTION, L"Unable to perform the requested operation."},
    {STG_E_READFAULT, L"A disk error occurred during a read operation."},
    {STG_E_INVALIDPOINTER, L"Invalid pointer error."},
    {STG_E_MEDIUMFULL, L"There is insufficient space to complete the operation."},
};
} // namespace

std::wstring HResultMessage(HRESULT hr) {
    for (const auto& message : kMessages)
        if (message.hr == hr)
            return message.text;
    // The longest result is 24 characters, 16 of fixed text and 8 hex digits, so it fits with its
    // terminator.
    wchar_t buffer[32];
    // The cast gives %X the unsigned value it expects, so a negative HRESULT prints as its bit
    // pattern, for example 0x80041234. A negative count signals a formatting failure and yields an
    // empty string.
    const int n = std::swprintf(buffer, 32, L"Unknown error 0x%08X", static_cast<unsigned>(hr));
    return std::wstring(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}
