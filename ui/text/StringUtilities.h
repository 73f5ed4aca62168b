#pragma once
#include "platform/com/HResult.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct IStream;

// A failed stream call of the stream operations; the message names the
// HRESULT, which a short transfer reports as S_FALSE.
class CStreamCallError : public std::runtime_error {
public:
    CStreamCallError(const std::string& message, HRESULT hr) : std::runtime_error(message), m_hr(hr) {}
    HRESULT GetHResult() const { return m_hr; }

private:
    HRESULT m_hr;
};

// CStringUtilities: the text helpers shared by the business object and the
// controls (placeholder replacement, comparison, search, case, trimming,
// splitting, substrings) and the length-prefixed UTF-16 stream form of a text.
// Only the two stream operations raise exceptions; the others treat missing
// input as empty.
// Thread: any (stateless). Owner: none, static operations only.
class CStringUtilities {
public:
    virtual ~CStringUtilities() = default;

    // Replaces the first occurrence of `search` only.
    static std::wstring Replace(std::wstring_view text, std::wstring_view search,
                                std::wstring_view replacement);
    // With `ignoreCase` only A-Z and a-z compare without case.
    static bool Compare(std::wstring_view a, std::wstring_view b, bool ignoreCase);
    static bool Contains(std::wstring_view text, std::wstring_view part);
    static bool StartsWith(std::wstring_view text, std::wstring_view prefix);
    static bool EndsWith(std::wstring_view text, std::wstring_view suffix);
    static std::wstring ToLower(std::wstring_view text);
    static std::wstring ToUpper(std::wstring_view text);
    static std::wstring Concat(std::wstring_view a, std::wstring_view b);
    static std::wstring TrimLeft(std::wstring_view text);
    static std::wstring TrimRight(std::wstring_view text);
    static std::wstring Trim(std::wstring_view text);
    // Tab, line feed, carriage return and blank only.
    static bool IsWhiteSpace(wchar_t c);
    // Appends the pieces between separators (any character of the set); empty pieces stay.
    static void Split(std::wstring_view text, std::vector<std::wstring>& pieces,
                      std::wstring_view separators);
    // "" when the text is shorter than start + count.
    static std::wstring SubString(std::wstring_view text, std::size_t start, std::size_t count);
    static std::wstring SubStringBefore(std::wstring_view text, std::wstring_view separators);
    static std::wstring SubStringAfter(std::wstring_view text, std::wstring_view separators);
    // Bytes of the text as UTF-16 code units.
    static ULONG ByteLength(std::wstring_view text);

    // A 4-byte little-endian byte count, then the UTF-16 code units without
    // terminator. A null stream raises std::invalid_argument, a failed or
    // short stream call CStreamCallError (a std::runtime_error).
    static void WriteToStream(std::wstring_view text, IStream* stream);
    static std::wstring ReadFromStream(IStream* stream);
};

// Append in place and return the text.
std::wstring& AppendToText(std::wstring& text, const wchar_t* more);
std::wstring& AppendToText(std::wstring& text, std::wstring_view more);
std::wstring& AppendToText(std::wstring& text, std::int32_t number);
