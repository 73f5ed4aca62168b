/*
 * Provides small operations on wide text and a stream form for it. The text operations take views
 * and return new strings, apart from Split and AppendToText, which add to an object of the caller.
 * In a stream a text is a four-byte little-endian byte count followed by that many bytes of UTF-16
 * units, without a terminator. WriteToStream and ReadFromStream must keep to the same layout, and
 * both go through helpers that throw unless the whole block was transferred.
 */
#include "ui/text/StringUtilities.h"

#include "platform/com/Stream.h"
#include "platform/system/CaseFolding.h"
#include "platform/system/TextConversion.h"

#include "ui/text/Conversions.h"
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace {
// Text is read in pieces so that a corrupt byte count costs no more memory
// than the stream really holds.
constexpr ULONG kReadChunkBytes = 64 * 1024;

[[noreturn]] void ThrowWriteFailure(HRESULT hr) {
    throw CStreamCallError(
        "CStringUtilities::WriteToStream: Failed writing to stream. HRESULT=" + std::to_string(hr), hr);
}

[[noreturn]] void ThrowReadFailure(HRESULT hr) {
    throw CStreamCallError(
        "CStringUtilities::ReadFromStream: Failed reading from stream. HRESULT=" + std::to_string(hr), hr);
}

// Anything but S_OK counts as a failure, success codes such as S_FALSE included. A short write
// that reports S_OK has no error code of its own, so it is thrown with S_FALSE.
void WriteAll(IStream* stream, const void* bytes, ULONG size) {
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes, size, &written);
    if (hr != S_OK)
        ThrowWriteFailure(hr);
    if (written != size)
        ThrowWriteFailure(S_FALSE);
}

// A stream that ends early is an error here even when Read itself succeeds, so callers can rely on
// a full buffer.
void ReadAll(IStream* stream, void* bytes, ULONG size) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(bytes, size, &read);
    if (hr != S_OK)
        ThrowReadFailure(hr);
    if (read != size)
        ThrowReadFailure(S_FALSE);
}

} // namespace

// Replaces the first occurrence only: "a-b-c" with "-" and "+" gives "a+b-c". An empty search text
// is found at position 0, so the replacement is put in front.
std::wstring CStringUtilities::Replace(std::wstring_view text, std::wstring_view search,
                                       std::wstring_view replacement) {
    std::wstring result(text);
    const auto position = result.find(search);
    if (position != std::wstring::npos)
        result.replace(position, search.size(), replacement);
    return result;
}

bool CStringUtilities::Compare(std::wstring_view a, std::wstring_view b, bool ignoreCase) {
    // Texts of different length are unequal in both modes, so no case rule that changes the length
    // can make them match.
    if (a.size() != b.size())
        return false;
    return ignoreCase ? EqualsIgnoringAsciiCase(a, b) : a == b;
}

bool CStringUtilities::Contains(std::wstring_view text, std::wstring_view part) {
    return text.find(part) != std::wstring_view::npos;
}

bool CStringUtilities::StartsWith(std::wstring_view text, std::wstring_view prefix) {
    // An empty prefix is found at 0 and therefore counts as a match.
    return text.find(prefix) == 0;
}

bool CStringUtilities::EndsWith(std::wstring_view text, std::wstring_view suffix) {
    return text.ends_with(suffix);
}

std::wstring CStringUtilities::ToLower(std::wstring_view text) {
    return ToLowerCase(text);
}

std::wstring CStringUtilities::ToUpper(std::wstring_view text) {
    return ToUpperCase(text);
}

std::wstring CStringUtilities::Concat(std::wstring_view a, std::wstring_view b) {
    std::wstring result(a);
    result.append(b);
    return result;
}

std::wstring CStringUtilities::TrimLeft(std::wstring_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsWhiteSpace(text[start]))
        ++start;
    return std::wstring(text.substr(start));
}

std::wstring CStringUtilities::TrimRight(std::wstring_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsWhiteSpace(text[end - 1]))
        --end;
    return std::wstring(text.substr(0, end));
}

std::wstring CStringUtilities::Trim(std::wstring_view text) {
    // The inner result is a temporary that lives until the outer call has copied from it.
    return TrimLeft(TrimRight(text));
}

// Four characters count as white space; vertical tab and form feed do not, unlike in the number
// reader.
bool CStringUtilities::IsWhiteSpace(wchar_t c) {
    return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

// Pieces are appended, so what the vector already holds stays. Each character of separators splits
// by itself, and empty pieces are kept: "a;;b" gives "a", "" and "b". Empty text gives one empty
// piece, and a separator at the end gives a last empty one.
void CStringUtilities::Split(std::wstring_view text, std::vector<std::wstring>& pieces,
                             std::wstring_view separators) {
    std::size_t start = 0;
    for (;;) {
        const auto separator = text.find_first_of(separators, start);
        if (separator == std::wstring_view::npos) {
            pieces.emplace_back(text.substr(start));
            return;
        }
        pieces.emplace_back(text.substr(start, separator - start));
        start = separator + 1;
    }
}

std::wstring CStringUtilities::SubString(std::wstring_view text, std::size_t start, std::size_t count) {
    // The range must lie wholly inside the text or the result is empty: from "abcd", start 2 with
    // count 3 gives nothing, not "cd". Subtracting after the first test avoids the overflow that
    // start + count could have.
    if (start > text.size() || count > text.size() - start)
        return {};
    return std::wstring(text.substr(start, count));
}

// Cuts at the first separator character, while SubStringAfter cuts at the last: for "a.b.c" and
// "." they give "a" and "c". Without a separator both return the whole text.
std::wstring CStringUtilities::SubStringBefore(std::wstring_view text, std::wstring_view separators) {
    const auto separator = text.find_first_of(separators);
    return std::wstring(separator == std::wstring_view::npos ? text : text.substr(0, separator));
}

std::wstring CStringUtilities::SubStringAfter(std::wstring_view text, std::wstring_view separators) {
    const auto separator = text.find_last_of(separators);
    return std::wstring(separator == std::wstring_view::npos ? text : text.substr(separator + 1));
}

ULONG CStringUtilities::ByteLength(std::wstring_view text) {
    // Two bytes for each UTF-16 unit; the four count bytes of the stream form are not included.
    return static_cast<ULONG>(2 * Utf16Length(text));
}

void CStringUtilities::WriteToStream(std::wstring_view text, IStream* stream) {
    if (!stream)
        throw std::invalid_argument("CStringUtilities::WriteToStream: Stream is null");
    const std::u16string units = WideToUtf16(text);
    // Checked before doubling, because the byte count must fit ULONG and a wrapped one would make
    // the reader stop early.
    if (units.size() > std::numeric_limits<ULONG>::max() / 2)
        ThrowWriteFailure(E_INVALIDARG);
    const ULONG byteCount = static_cast<ULONG>(units.size() * 2);
    // The count is taken apart by shifts, so its byte order does not depend on the host. The text
    // "ab" is written as 04 00 00 00 61 00 62 00.
    const std::array<BYTE, 4> countBytes = {static_cast<BYTE>(byteCount), static_cast<BYTE>(byteCount >> 8),
                                            static_cast<BYTE>(byteCount >> 16),
                                            static_cast<BYTE>(byteCount >> 24)};
    WriteAll(stream, countBytes.data(), 4);
    if (byteCount == 0)
        return;
    // The stream holds the units little-endian: on such a host they are written as they lie.
    if constexpr (std::endian::native == std::endian::little) {
        WriteAll(stream, units.data(), byteCount);
    } else {
        std::vector<BYTE> bytes(byteCount);
        for (std::size_t i = 0; i < units.size(); ++i) {
            bytes[2 * i] = static_cast<BYTE>(units[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<BYTE>(units[i] >> 8);
        }
        WriteAll(stream, bytes.data(), byteCount);
    }
}

std::wstring CStringUtilities::ReadFromStream(IStream* stream) {
    if (!stream)
        throw std::invalid_argument("CStringUtilities::ReadFromStream: Stream is null");
    std::array<BYTE, 4> countBytes{};
    ReadAll(stream, countBytes.data(), 4);
    // The bytes are widened before the shift, since a byte moved up by 24 could otherwise reach
    // the sign bit of int.
    const ULONG byteCount = countBytes[0] | (ULONG{countBytes[1]} << 8) | (ULONG{countBytes[2]} << 16) |
                            (ULONG{countBytes[3]} << 24);
    std::u16string units;
    try {
        std::vector<BYTE> chunk;
        for (ULONG done = 0; done < byteCount;) {
            // A count of 70000 is read as 65536 and then 4464 bytes. Memory grows only after a
            // piece has arrived, and a stream that ends early throws from ReadAll.
            const ULONG size = std::min(kReadChunkBytes, byteCount - done);
            chunk.resize(size);
            ReadAll(stream, chunk.data(), size);
            // Chunks are of even size; the last byte of an odd count has no partner and is dropped.
            const std::size_t first = units.size();
            units.resize(first + size / 2);
            if constexpr (std::endian::native == std::endian::little) {
                // The size is rounded down to whole units: with 5 bytes, 4 are copied into two
                // units. The fifth has been read, so the stream still stands after the text.
                std::memcpy(units.data() + first, chunk.data(), size / 2 * 2);
            } else {
                for (ULONG i = 0; i + 1 < size; i += 2)
                    units[first + i / 2] = static_cast<char16_t>(chunk[i] | (chunk[i + 1] << 8));
            }
            done += size;
        }
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("CStringUtilities::ReadFromStream: Out of memory");
    }
    return Utf16ToWide(units);
}

std::wstring& AppendToText(std::wstring& text, const wchar_t* more) {
    // A null pointer adds nothing; passing it on to append would be undefined. Text given this way
    // ends at its first null character, while the view overload keeps embedded ones.
    if (more)
        text.append(more);
    return text;
}

std::wstring& AppendToText(std::wstring& text, std::wstring_view more) {
    return text.append(more);
}

std::wstring& AppendToText(std::wstring& text, std::int32_t number) {
    return text.append(CConversions::to_string(number));
}
