#pragma once
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/xml/XmlInputLimits.h"

#include <optional>
#include <string>
#include <string_view>

// CStreamWrapper: reads and writes the building blocks of the persisted data
// set at a stream's current position: 32-bit numbers, length-prefixed UTF-16
// texts and VARIANTs, all little-endian; keeps and restores a seek position.
// Failures are CBaseException 528 (no stream), 522 (stream error, also for a
// text of an odd byte count; a short transfer, by any method, has the details
// "1"), 581 (a text longer than kMaxTextBytes or reaching beyond the reading
// limit, refused before any of it is read) or the text helpers' standard
// exceptions for their failing stream calls.
// Objects are never stored: only a null object can be written and read back.
// Thread: not thread-safe; its user serialises access. Owner: its user; it
// holds its own reference to the stream.
class CStreamWrapper {
public:
    // The longest text read, as UTF-16 bytes. Every text of a data set is an
    // XML document or a value taken from one, and the XML loader takes no
    // document of more UTF-8 bytes than this many UTF-16 units: a longer text
    // could never load, and reading it would only cost its memory.
    static constexpr ULONG kMaxTextBytes = static_cast<ULONG>(2 * XmlInputLimits::kMaxBytes);

    explicit CStreamWrapper(IStream* stream);
    virtual ~CStreamWrapper() = default;

    void WriteDWORD(DWORD value);
    DWORD ReadDWORD();
    void WriteString(std::wstring_view text);
    std::wstring ReadString();
    void WriteVariant(const VARIANT& value);
    Variant ReadVariant();

    // From the current position on, texts are read only as far as `bytes`
    // further: one that would end beyond is refused before it is read.
    void LimitReading(ULONGLONG bytes);

    void StoreSeekPointer();
    void RestoreSeekPointer();
    // Before a load: a stream left at its end is rewound; one left in the
    // middle stays where it is (both logged as warnings).
    void FindInitialReadPosition();

    // Whether the value reads back as written: a fixed-size type, VT_BSTR,
    // VT_EMPTY or a null object.
    static bool HasExactStoredForm(const VARIANT& value);

    static ComPtr<IStream> CreateMemoryStream();
    // Leaves the stream at its end; the low 32 bits of that position.
    static ULONG GetStreamSize(IStream* stream);

    IStream* GetStream() const { return m_stream.Get(); }

private:
    void RequireStream(const wchar_t* method) const;
    ULONGLONG Seek(LONGLONG move, DWORD origin, const wchar_t* method);
    // The 32-bit number at the position, which stays where it was; none when
    // it cannot be read.
    std::optional<DWORD> PeekDWORD(const wchar_t* method);
    // Refuses, before it is read, a text of the byte count that starts at the
    // position: longer than `longest`, or ending beyond the reading limit.
    void CheckText(ULONGLONG textStart, ULONG byteCount, ULONG longest, const wchar_t* method);

    ComPtr<IStream> m_stream;
    ULONGLONG m_seekPosition = 0;
    ULONGLONG m_readingLimit = 0;
    // The position no text read may reach beyond; none without a limit.
    std::optional<ULONGLONG> m_readingEnd;
};
