/*
 * Moves numbers, texts and VARIANTs to and from an IStream in a little-endian layout and turns
 * short transfers into stream errors. Numbers and VARIANTs are built as bytes and leave through
 * WriteExactly, and ReadExactly fetches the bytes they are rebuilt from; plain strings are handed
 * to CStringUtilities. CheckText judges a stored length before the text is read, against a fixed
 * maximum and the optional end set by LimitReading. The methods share the stream's one seek
 * pointer, so values must be read in the order they were written.
 */
#include "framework/foundation/StreamWrapper.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"
#include "ui/text/StringUtilities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {
// Must stay even: ReadBstr takes two bytes per unit from each piece, and an odd size would split a
// unit between two pieces.
constexpr ULONG kChunkBytes = 64 * 1024;
constexpr std::size_t kClassIdBytes = 16;

// How strictly a method judges a stream call: the number and seek methods
// refuse every result but S_OK, the VARIANT methods only failures.
enum class Strictness { kExact, kFailuresOnly };

// The result is passed on as a decimal number: S_FALSE appears as 1 and E_POINTER as -2147467261.
[[noreturn]] void ThrowStreamError(const wchar_t* method, HRESULT hr) {
    throw CBaseException(ZELMAR_LOCATION(method), ErrorCode::kStreamError, std::to_wstring(hr));
}

void CheckResult(HRESULT hr, Strictness strictness, const wchar_t* method) {
    // S_FALSE is a success code to FAILED, so kFailuresOnly lets it pass here while kExact refuses
    // it.
    if (strictness == Strictness::kExact ? hr != S_OK : FAILED(hr))
        ThrowStreamError(method, hr);
}

// Every byte or a 522; a short transfer counts as S_FALSE.
void ReadExactly(IStream* stream, void* bytes, ULONG size, Strictness strictness, const wchar_t* method) {
    if (!stream)
        ThrowStreamError(method, E_POINTER);
    ULONG read = 0;
    CheckResult(stream->Read(bytes, size, &read), strictness, method);
    // The count is tested even after an accepted result, because under kFailuresOnly a stream that
    // runs out may answer S_FALSE with fewer bytes.
    if (read != size)
        ThrowStreamError(method, S_FALSE);
}

// The counterpart of ReadExactly. Nothing here takes back the bytes that a short write did
// transfer.
void WriteExactly(IStream* stream, const void* bytes, ULONG size, Strictness strictness,
                  const wchar_t* method) {
    if (!stream)
        ThrowStreamError(method, E_POINTER);
    ULONG written = 0;
    CheckResult(stream->Write(bytes, size, &written), strictness, method);
    if (written != size)
        ThrowStreamError(method, S_FALSE);
}

// The text helpers report a short transfer as a CStreamCallError with
// S_FALSE; here it is a stream error like every other short transfer.
template <class Call> auto ShortTransfersAsStreamErrors(const wchar_t* method, Call call) {
    try {
        return call();
    } catch (const CStreamCallError& error) {
        if (error.GetHResult() == S_FALSE)
            ThrowStreamError(method, S_FALSE);
        // Any other result keeps its own exception type, so callers of the string methods can meet
        // a CStreamCallError as well as a stream error.
        throw;
    }
}

// Writes the lowest `size` bytes of the value, lowest first, and drops the rest: 300 in 4 bytes
// becomes 2C 01 00 00.
void AppendLittleEndian(std::vector<BYTE>& bytes, ULONGLONG value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

ULONGLONG FromLittleEndian(const BYTE* bytes, std::size_t size) {
    ULONGLONG value = 0;
    // Each byte is widened to 64 bits before the shift; as a plain int it could not be shifted by
    // 32 or more.
    for (std::size_t i = 0; i < size; ++i)
        value |= ULONGLONG{bytes[i]} << (8 * i);
    return value;
}

// Payload bytes of the types stored as their value; 0 for every other type.
std::size_t FixedPayloadSize(VARTYPE type) {
    switch (type) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
        return 8;
    // The 0 also serves as "no" in the conditions of VariantBytes and ReadVariant, which then try
    // the object and text forms. A type added above changes its stored layout for both.
    default:
        return 0;
    }
}

bool IsObjectType(VARTYPE type) {
    return type == VT_DISPATCH || type == VT_UNKNOWN;
}

// The value of a fixed-size variant; the union holds it in its low bytes.
ULONGLONG FixedPayload(const VARIANT& value) {
    ULONGLONG bits = 0;
    // Copies all 8 bytes whatever the type; the caller appends only the payload size, so leftover
    // upper bytes never reach the stream. This relies on a little-endian machine: a VT_I2 of -2 is
    // stored as FE FF.
    std::memcpy(&bits, &value.llVal, sizeof bits);
    return bits;
}

// A BSTR as a 4-byte byte count, the UTF-16 code units and a terminator; a
// null text is the count 0 alone.
void AppendBstr(std::vector<BYTE>& bytes, BSTR text, const wchar_t* method) {
    if (!text) {
        AppendLittleEndian(bytes, 0, 4);
        return;
    }
    // The length comes from the BSTR itself and not from a search for the terminator, so null
    // characters inside the text are kept.
    const std::u16string units = WideToUtf16(std::wstring_view(text, SysStringLen(text)));
    // Keeps the byte count within its 4 bytes: the largest accepted length, 0x7FFFFFFE units,
    // gives 0xFFFFFFFE.
    if (units.size() >= 0x7FFFFFFF)
        ThrowStreamError(method, E_INVALIDARG);
    // "AB" gets the count 6: two units of 2 bytes and the terminator's 2.
    AppendLittleEndian(bytes, 2 * units.size() + 2, 4);
    for (char16_t unit : units)
        AppendLittleEndian(bytes, unit, 2);
    AppendLittleEndian(bytes, 0, 2);
}

// The stored form starts with the type in 2 bytes, which tells ReadVariant which of the following
// layouts to expect.
std::vector<BYTE> VariantBytes(const VARIANT& value, const wchar_t* method) {
    std::vector<BYTE> bytes;
    AppendLittleEndian(bytes, value.vt, 2);
    if (const std::size_t size = FixedPayloadSize(value.vt)) {
        AppendLittleEndian(bytes, FixedPayload(value), size);
    } else if (IsObjectType(value.vt)) {
        // Only the null object has a stored form: the null class id.
        if (value.punkVal)
            ThrowStreamError(method, E_NOINTERFACE);
        bytes.insert(bytes.end(), kClassIdBytes, BYTE{0});
    } else if (value.vt == VT_BSTR) {
        AppendBstr(bytes, value.bstrVal, method);
    } else {
        // Every remaining type is stored as its text under its original type number, and
        // ReadVariant converts it back. A VT_DECIMAL of 12 becomes type 14, count 6, "12" and the
        // terminator. A value without a text form is refused.
        Variant text;
        const HRESULT hr = VariantChangeType(&text, &value, VARIANT_NOVALUEPROP, VT_BSTR);
        if (FAILED(hr))
            ThrowStreamError(method, hr);
        AppendBstr(bytes, text.bstrVal, method);
    }
    return bytes;
}

// The text of a stored BSTR; its count includes the terminator. `check`
// refuses a count before any of the text is read.
template <class Check> Bstr ReadBstr(IStream* stream, const wchar_t* method, Check check) {
    std::array<BYTE, 4> countBytes{};
    ReadExactly(stream, countBytes.data(), 4, Strictness::kFailuresOnly, method);
    const auto byteCount = static_cast<ULONG>(FromLittleEndian(countBytes.data(), 4));
    // A count of 0 gives back the null text. An empty text has the count 2, for its terminator,
    // and takes the path below.
    if (byteCount == 0)
        return Bstr();
    check(byteCount);
    if (byteCount % 2 != 0)
        ThrowStreamError(method, E_INVALIDARG);
    // Read in pieces: a corrupt count costs no more memory than the stream holds.
    std::u16string units;
    std::vector<BYTE> chunk;
    // The count is even here, so each piece holds whole units: 150000 bytes are read as 65536,
    // 65536 and 18928.
    for (ULONG done = 0; done < byteCount;) {
        const ULONG size = std::min(kChunkBytes, byteCount - done);
        chunk.resize(size);
        ReadExactly(stream, chunk.data(), size, Strictness::kFailuresOnly, method);
        for (ULONG i = 0; i < size; i += 2)
            units.push_back(static_cast<char16_t>(FromLittleEndian(chunk.data() + i, 2)));
        done += size;
    }
    // A last unit other than the terminator is a character that would be lost.
    if (units.back() != 0)
        ThrowStreamError(method, E_INVALIDARG);
    units.pop_back();
    return Bstr(Utf16ToWide(units));
}
} // namespace

CStreamWrapper::CStreamWrapper(IStream* stream) : m_stream(stream) {}

// Used by the number, string and position methods. The VARIANT methods leave a null stream to
// ReadExactly and WriteExactly, which report a stream error with E_POINTER instead.
void CStreamWrapper::RequireStream(const wchar_t* method) const {
    if (!m_stream)
        throw CBaseException(ZELMAR_LOCATION(method), ErrorCode::kClassNotInitialized, L"");
}

// Returns the new absolute position; a move of 0 from STREAM_SEEK_CUR just asks for the current
// one. The stream is not checked here, so callers must have made sure of it.
ULONGLONG CStreamWrapper::Seek(LONGLONG move, DWORD origin, const wchar_t* method) {
    ULARGE_INTEGER position{};
    CheckResult(m_stream->Seek(LARGE_INTEGER{move}, origin, &position), Strictness::kExact, method);
    return position.QuadPart;
}

void CStreamWrapper::LimitReading(ULONGLONG bytes) {
    constexpr auto kMethod = L"CStreamWrapper::LimitReading";
    RequireStream(kMethod);
    m_readingLimit = bytes;
    // The end is fixed from the position at the time of the call: a limit of 100 set at position
    // 20 ends at 120. Only CheckText consults it, so reading a number does not.
    m_readingEnd = Seek(0, STREAM_SEEK_CUR, kMethod) + bytes;
}

void CStreamWrapper::CheckText(ULONGLONG textStart, ULONG byteCount, ULONG longest, const wchar_t* method) {
    const std::wstring text = L"A stored text of " + std::to_wstring(byteCount) + L" bytes ";
    if (byteCount > longest)
        throw CBaseException(ZELMAR_LOCATION(method), ErrorCode::kUnexpectedFileContent,
                             text + L"is longer than the longest the DTM reads, " + std::to_wstring(longest) +
                                 L" bytes");
    // Text may end exactly at the limit: with the end at 120, a text starting at 90 may have 30
    // bytes but not 31. The sum is formed in 64 bits, so a huge count cannot wrap past the test.
    if (m_readingEnd && textStart + byteCount > *m_readingEnd)
        throw CBaseException(ZELMAR_LOCATION(method), ErrorCode::kUnexpectedFileContent,
                             text + L"ends beyond the " + std::to_wstring(m_readingLimit) +
                                 L" bytes the DTM reads of a data set");
}

std::optional<DWORD> CStreamWrapper::PeekDWORD(const wchar_t* method) {
    const ULONGLONG position = Seek(0, STREAM_SEEK_CUR, method);
    std::array<BYTE, 4> bytes{};
    ULONG read = 0;
    const HRESULT hr = m_stream->Read(bytes.data(), 4, &read);
    // The pointer goes back before the read is judged, so a stream with fewer than 4 bytes left is
    // also found where it was. Only a failing seek throws; a failed or short read gives no value.
    Seek(static_cast<LONGLONG>(position), STREAM_SEEK_SET, method);
    if (hr != S_OK || read != 4)
        return std::nullopt;
    return static_cast<DWORD>(FromLittleEndian(bytes.data(), 4));
}

void CStreamWrapper::WriteDWORD(DWORD value) {
    constexpr auto kMethod = L"CStreamWrapper::WriteDWORD";
    RequireStream(kMethod);
    std::vector<BYTE> bytes;
    AppendLittleEndian(bytes, value, 4);
    WriteExactly(m_stream.Get(), bytes.data(), 4, Strictness::kExact, kMethod);
}

DWORD CStreamWrapper::ReadDWORD() {
    constexpr auto kMethod = L"CStreamWrapper::ReadDWORD";
    RequireStream(kMethod);
    std::array<BYTE, 4> bytes{};
    ReadExactly(m_stream.Get(), bytes.data(), 4, Strictness::kExact, kMethod);
    return static_cast<DWORD>(FromLittleEndian(bytes.data(), 4));
}

void CStreamWrapper::WriteString(std::wstring_view text) {
    constexpr auto kMethod = L"CStreamWrapper::WriteString";
    RequireStream(kMethod);
    ShortTransfersAsStreamErrors(kMethod, [&] { CStringUtilities::WriteToStream(text, m_stream.Get()); });
}

std::wstring CStreamWrapper::ReadString() {
    constexpr auto kMethod = L"CStreamWrapper::ReadString";
    RequireStream(kMethod);
    const ULONGLONG start = Seek(0, STREAM_SEEK_CUR, kMethod);
    // A count that cannot be read is the text routine's to report.
    if (const std::optional<DWORD> byteCount = PeekDWORD(kMethod))
        CheckText(start + 4, *byteCount, kMaxTextBytes, kMethod);
    std::wstring text = ShortTransfersAsStreamErrors(
        kMethod, [&] { return CStringUtilities::ReadFromStream(m_stream.Get()); });
    // The text routine drops the last byte of an odd count: a corrupt stream.
    if ((Seek(0, STREAM_SEEK_CUR, kMethod) - start) % 2 != 0)
        ThrowStreamError(kMethod, E_INVALIDARG);
    return text;
}

// Works on its own copy of the value. A stream that fails during the single write can still be
// left with part of the value.
void CStreamWrapper::WriteVariant(const VARIANT& value) {
    constexpr auto kMethod = L"CStreamWrapper::WriteVariant";
    Variant copy;
    ThrowIfFailed(VariantCopy(&copy, &value));
    // Built completely before anything is written, so a value that cannot be
    // stored leaves the stream untouched.
    const std::vector<BYTE> bytes = VariantBytes(copy, kMethod);
    WriteExactly(m_stream.Get(), bytes.data(), static_cast<ULONG>(bytes.size()), Strictness::kFailuresOnly,
                 kMethod);
}

Variant CStreamWrapper::ReadVariant() {
    constexpr auto kMethod = L"CStreamWrapper::ReadVariant";
    std::array<BYTE, 8> bytes{};
    ReadExactly(m_stream.Get(), bytes.data(), 2, Strictness::kFailuresOnly, kMethod);
    const auto type = static_cast<VARTYPE>(FromLittleEndian(bytes.data(), 2));
    Variant result;
    if (const std::size_t size = FixedPayloadSize(type)) {
        ReadExactly(m_stream.Get(), bytes.data(), static_cast<ULONG>(size), Strictness::kFailuresOnly,
                    kMethod);
        // The unused upper bytes are 0 and need no sign extension, since the type's own union
        // member reads just the low ones: FE FF gives bits 0xFFFE, which a VT_I2 reads as -2. The
        // type is set after the payload is in place.
        const ULONGLONG bits = FromLittleEndian(bytes.data(), size);
        std::memcpy(&result.llVal, &bits, sizeof bits);
        result.vt = type;
        return result;
    }
    if (IsObjectType(type)) {
        // Stored bytes never choose a class to create: only the null object is accepted.
        std::array<BYTE, kClassIdBytes> classId{};
        ReadExactly(m_stream.Get(), classId.data(), kClassIdBytes, Strictness::kFailuresOnly, kMethod);
        if (std::any_of(classId.begin(), classId.end(), [](BYTE b) { return b != 0; }))
            ThrowStreamError(kMethod, E_INVALIDARG);
        result.vt = type;
        result.punkVal = nullptr;
        return result;
    }
    Bstr text = ReadBstr(m_stream.Get(), kMethod, [&](ULONG byteCount) {
        // The position is asked only where it matters, behind a reading limit.
        const ULONGLONG textStart = m_readingEnd ? Seek(0, STREAM_SEEK_CUR, kMethod) : 0;
        // The count has already been read, so the current position is where the text starts. The
        // count includes the terminator, hence the 2 bytes on top of the maximum that ReadString
        // applies.
        CheckText(textStart, byteCount, kMaxTextBytes + 2, kMethod);
    });
    // A plain VARIANT that only borrows the string: it has no destructor, and clearing it would
    // free what `text` still holds.
    VARIANT stored;
    VariantInit(&stored);
    stored.vt = VT_BSTR;
    stored.bstrVal = text.Get();
    if (type == VT_BSTR)
        return Variant(stored);
    // The way back for types stored as text. The type number comes from the stream, so an unknown
    // one ends here as a failed conversion and a stream error.
    const HRESULT hr = VariantChangeType(&result, &stored, 0, type);
    if (FAILED(hr))
        ThrowStreamError(kMethod, hr);
    return result;
}

void CStreamWrapper::StoreSeekPointer() {
    constexpr auto kMethod = L"CStreamWrapper::StoreSeekPointer";
    RequireStream(kMethod);
    // There is one remembered position: a second call, or FindInitialReadPosition, overwrites it.
    m_seekPosition = Seek(0, STREAM_SEEK_CUR, kMethod);
}

void CStreamWrapper::RestoreSeekPointer() {
    constexpr auto kMethod = L"CStreamWrapper::RestoreSeekPointer";
    RequireStream(kMethod);
    Seek(static_cast<LONGLONG>(m_seekPosition), STREAM_SEEK_SET, kMethod);
}

void CStreamWrapper::FindInitialReadPosition() {
    constexpr auto kMethod = L"CStreamWrapper::FindInitialReadPosition";
    RequireStream(kMethod);
    const ULONGLONG position = Seek(0, STREAM_SEEK_CUR, kMethod);
    if (position == 0)
        return;
    GetLogger().Log(LogLevel::Warning, L"", ZELMAR_LOCATION(kMethod), L"Stream pointer is not 0!", L"");
    // The end can only be learned by moving there, so both paths below must move the pointer
    // again.
    const ULONGLONG end = Seek(0, STREAM_SEEK_END, kMethod);
    if (position == end) {
        GetLogger().Log(LogLevel::Warning, L"", ZELMAR_LOCATION(kMethod),
                        L"Stream pointer was at the end of the stream. Set pointer to 0!", L"");
        Seek(0, STREAM_SEEK_SET, kMethod);
        return;
    }
    // A pointer in the middle is taken as the intended start: it is put back and remembered for
    // RestoreSeekPointer. The two earlier returns leave the remembered position unchanged.
    m_seekPosition = Seek(static_cast<LONGLONG>(position), STREAM_SEEK_SET, kMethod);
}

// Tells beforehand which values are kept in their own type. WriteVariant accepts more, such as a
// VT_DECIMAL, but only by way of text; CRepository uses this test to refuse those.
bool CStreamWrapper::HasExactStoredForm(const VARIANT& value) {
    if (IsObjectType(value.vt))
        return value.punkVal == nullptr;
    return FixedPayloadSize(value.vt) > 0 || value.vt == VT_BSTR || value.vt == VT_EMPTY;
}

ComPtr<IStream> CStreamWrapper::CreateMemoryStream() {
    ComPtr<IStream> stream;
    // The null handle makes the call allocate the memory itself, and TRUE frees it when the stream
    // is released for the last time.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put())) || !stream)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCStreamWrapper_CreateMemoryStream),
                             ErrorCode::kComObjectCreationFailed, L"IStream");
    return stream;
}

// Leaves the seek pointer at the end of the stream, so a caller that wants to read next must move
// it back first.
ULONG CStreamWrapper::GetStreamSize(IStream* stream) {
    if (!stream)
        throw ComError(E_POINTER);
    ULARGE_INTEGER end{};
    ThrowIfFailed(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_END, &end));
    return static_cast<ULONG>(end.QuadPart);
}
