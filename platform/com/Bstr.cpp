/*
 * Keeps each string in one malloc block of Header, characters and terminator; callers hold the
 * address of the characters, so reading the length or freeing steps back one Header.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {
// The length sits in front of the characters, as the original layout keeps it.
struct Header {
    std::size_t length;
};

Header* HeaderOf(BSTR text) {
    return reinterpret_cast<Header*>(text) - 1;
}
} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // Bounds the whole block to the UINT range: with an 8-byte Header and 4-byte OLECHAR the
    // longest text is 1,073,741,820 characters.
    if (length > (std::numeric_limits<UINT>::max() - sizeof(Header)) / sizeof(OLECHAR) - 1)
        return nullptr;
    void* block = std::malloc(sizeof(Header) + (std::size_t(length) + 1) * sizeof(OLECHAR));
    if (!block)
        return nullptr;
    auto* header = static_cast<Header*>(block);
    header->length = length;
    auto* chars = reinterpret_cast<OLECHAR*>(header + 1);
    // Null text yields a zero-filled string of the requested length for the caller to fill.
    if (text)
        std::memcpy(chars, text, std::size_t(length) * sizeof(OLECHAR));
    else
        std::memset(chars, 0, std::size_t(length) * sizeof(OLECHAR));
    chars[length] = L'\0';
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(HeaderOf(text));
}

UINT SysStringLen(BSTR text) {
    return text ? static_cast<UINT>(HeaderOf(text)->length) : 0;
}

// A default view has null data and size 0, which gives an empty BSTR, not a null one.
Bstr::Bstr(std::wstring_view text) : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
