/*
 * Stores fixed-length texts as bytes in a data set's buffers, in three encodings. A text set by
 * the user is first prepared and checked by the parameter class, which reports a refusal as error
 * text, and then goes to the wrapper, which encodes it and writes it to the current buffer.
 * Reading goes the other way, from the bytes through the wrapper's GetString. The wrappers repeat
 * the length checks and throw, since they can be called without the parameter's check. Each
 * concrete constructor passes its length through the base class first, then installs the wrapper
 * that reserves the bytes.
 */
#include "DeviceModel/parameters/StringParameter.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "DeviceModel/parameters/TerminatedText.h"
#include "platform/system/SafeFormat.h"

namespace {

constexpr wchar_t kLengthExceededKey[] = L"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_EXCEEDED";
constexpr wchar_t kBlank = L' ';

std::uint32_t CheckedLength(std::int32_t length) {
    if (length < 0) {
        throw std::invalid_argument("A string parameter's length must not be negative");
    }
    return static_cast<std::uint32_t>(length);
}

// The 64 characters that six bits can tell apart. Lower-case letters lie above the range, so
// PrepareText has to turn them to upper case before this test.
bool IsPackedAsciiCharacter(wchar_t character) {
    return character >= 0x20 && character <= 0x5F;
}

// One byte per character: U+0000 ends the text and a byte 0xFF is skipped
// when read, so neither they nor anything above U+00FF come back as written.
bool IsAsciiCharacter(wchar_t character) {
    return character > 0 && character < 0xFF;
}

// True when the text reads back from the ASCII bytes exactly as given (trailing U+0000 aside).
bool IsStorableAsciiText(const std::wstring& text) {
    // The character test stops at the first U+0000 because IsAsciiCharacter refuses it; without
    // the cut, a text with mere zero padding would be refused.
    const std::wstring_view content = Terminated(text);
    return !HasTextAfterTerminator(text) && std::all_of(content.begin(), content.end(), IsAsciiCharacter);
}

// The refusal of a text, naming each character the value cannot hold once,
// in the order typed: a printable one in quotes, any other by its code.
std::wstring RefusedCharactersText(const std::wstring& text, bool (*storable)(wchar_t)) {
    std::wstring named;
    std::wstring seen;
    for (wchar_t character : text) {
        if (storable(character) || seen.find(character) != std::wstring::npos)
            continue;
        seen.push_back(character);
        if (!named.empty())
            named += L", ";
        // The blank, control characters and 0x7F to 0x9F would be invisible between quotes, so a
        // tab is named U+0009 while a lower-case e with accent appears as itself.
        if (character > 0x20 && (character < 0x7F || character > 0x9F)) {
            named += L'"';
            named += character;
            named += L'"';
        } else {
            named += SafeFormat(L"U+%04X", static_cast<std::uint32_t>(character));
        }
    }
    std::wstring message = ModelText(L"EDMERROR_INVALID_PACKED_ASCII_STRING");
    // A model text without the placeholder still gets the characters, appended after a colon.
    const std::size_t at = message.find(L"{characters}");
    if (at == std::wstring::npos)
        return message + L": " + named;
    return message.replace(at, std::wstring_view(L"{characters}").size(), named);
}

} // namespace

// CStringParameter

CStringParameter::CStringParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                                   std::int32_t valueType, std::int32_t length)
    : CPrimitiveParameter(dataSet, id), m_length(length) {
    // Called for its exception alone. It must run in this base constructor, because the derived
    // ones then cast the same length to an unsigned type, where -1 would become 4294967295.
    CheckedLength(length);
    SetValueType(valueType);
    SetName(name);
}

// The size is in bytes and comes from the wrapper, so it can differ from GetLength: 8 packed ASCII
// characters give 6.
std::uint32_t CStringParameter::GetValueSize() {
    return GetValueWrapper()->GetSize();
}

std::wstring CStringParameter::GetEngineeringValue() {
    return GetValueWrapper()->GetString();
}

// An empty default leaves the stored bytes as they are. A default that CheckText refuses also
// leaves them alone, and the caller isn't told.
void CStringParameter::ApplyDefaultValue() {
    if (m_defaultText.empty()) {
        return;
    }
    std::wstring ignoredError;
    SetFromEngineeringValue(m_defaultText, ignoredError);
}

// The check sees the prepared text, not the typed one: for packed ASCII "ab" is checked and stored
// as "AB  ". The error text is written on refusal only, and exceptions from the wrapper pass
// through to the caller.
bool CStringParameter::SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) {
    const std::wstring prepared = PrepareText(text);
    if (!CheckText(prepared, errorText)) {
        return false;
    }
    GetValueWrapper()->SetString(prepared);
    return true;
}

bool CStringParameter::CheckText(const std::wstring& text, std::wstring& errorText) const {
    // The cast can't turn a negative length into a huge limit, since the constructor has refused
    // those.
    if (text.size() > static_cast<std::size_t>(m_length)) {
        errorText = LengthExceededText();
        return false;
    }
    return true;
}

// The text is checked as given, without PrepareText. A packed ASCII default must therefore be in
// upper case already, while its padding may be left out, as ApplyDefaultValue adds it later. The
// old default stays when the text is refused.
void CStringParameter::StoreCheckedDefaultText(const std::wstring& text, const char* refusal) {
    std::wstring ignoredError;
    if (!CheckText(text, ignoredError)) {
        throw std::invalid_argument(refusal);
    }
    StoreDefaultText(text);
}

std::wstring CStringParameter::LengthExceededText() const {
    return FormatModelText(kLengthExceededKey, m_length);
}

// CStringValueWrapper

CStringValueWrapper::CStringValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId,
                                         std::int32_t typeCode, std::uint32_t byteCount)
    : CValueWrapper(dataSet, parameterId, typeCode), m_byteCount(byteCount) {
    // Appends the value's zeroed bytes to the data set's buffer, so the order in which wrappers
    // are constructed decides where their values lie.
    ReserveBytes(m_byteCount);
}

// The length argument isn't part of the call: bytes must point to at least GetSize() readable
// bytes.
void CStringValueWrapper::SetRawData(const BYTE* bytes, std::uint16_t) {
    CopyRawData(bytes);
}

// Reads the current buffer, so an uncommitted edit is included. A value of zero length touches no
// buffer and gives an empty vector.
std::vector<BYTE> CStringValueWrapper::ReadValueBytes() const {
    std::vector<BYTE> bytes(m_byteCount, 0);
    if (m_byteCount > 0) {
        CurrentBuffer().Read(Offset(), bytes.data(), m_byteCount);
    }
    return bytes;
}

// The vector's size decides how much is written. Callers pass exactly ByteCount() bytes; more
// would run into the value stored behind this one.
void CStringValueWrapper::WriteValueBytes(const std::vector<BYTE>& bytes) {
    CurrentBuffer().Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), Offset());
}

// Packed ASCII

CStringPackedAsciiParameter::CStringPackedAsciiValueWrapper::CStringPackedAsciiValueWrapper(
    IVirtualMemory* dataSet, std::int32_t parameterId, std::uint32_t characters)
    : CStringValueWrapper(dataSet, parameterId, EPackedAscii, characters / 4 * 3), m_characters(characters) {}

std::wstring CStringPackedAsciiParameter::CStringPackedAsciiValueWrapper::GetString(std::uint16_t) {
    auto bytes = ReadValueBytes();
    // The loop below takes three bytes at a time and would read past the end if the count weren't
    // a multiple of 3.
    if (bytes.size() % 3 != 0) {
        throw std::runtime_error(ModelTextUtf8(L"EDMERROR_INVALID_PACKED_ASCII_ARRAY_LENGTH"));
    }
    // A value never written decodes as if every byte were 0xFF.
    if (std::all_of(bytes.begin(), bytes.end(), [](BYTE byte) { return byte == 0; })) {
        std::fill(bytes.begin(), bytes.end(), BYTE{0xFF});
    }
    std::wstring text;
    text.reserve(bytes.size() / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form one 24-bit group, read from the top in steps of six bits. The bytes 04
        // 20 C4 (hex) give the codes 1, 2, 3, 4, which are below 0x20 and become "ABCD"; a code
        // such as 0x31 stays as it is and reads "1".
        const std::uint32_t packed =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            const auto code = static_cast<wchar_t>((packed >> shift) & 0x3F);
            // Bit 6 of the character is the complement of bit 5 of the code.
            text.push_back(code < 0x20 ? static_cast<wchar_t>(code + 0x40) : code);
        }
    }
    return text;
}

void CStringPackedAsciiParameter::CStringPackedAsciiValueWrapper::SetString(const std::wstring& text,
                                                                            std::uint16_t) {
    // An equal text is neither written nor notified. The reading has the full length, so a text
    // counts as equal only with its padding blanks included.
    if (Terminated(text) == Terminated(GetString())) {
        return;
    }
    // Must come before the resize below, which would otherwise cut a long text off silently.
    if (text.size() > m_characters) {
        throw std::length_error("Text longer than the packed ASCII value");
    }
    std::wstring padded = text;
    padded.resize(m_characters, kBlank);
    // Characters are packed in groups of four, and padded[i + j] would run past the end of an
    // incomplete group.
    if (padded.size() % 4 != 0) {
        throw std::runtime_error(ModelTextUtf8(L"EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH"));
    }
    std::vector<BYTE> bytes;
    bytes.reserve(ByteCount());
    for (std::size_t i = 0; i < padded.size(); i += 4) {
        std::uint32_t packed = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // The mask drops bit 6, which GetString restores from bit 5: "ABCD" has the codes 1,
            // 2, 3, 4 and packs to 0x0420C4. Characters aren't checked here, so an "a" (0x61)
            // passed straight to the wrapper becomes code 0x21 and reads back as "!". CheckText
            // keeps such characters out beforehand.
            packed = (packed << 6) | (static_cast<std::uint32_t>(padded[i + j]) & 0x3F);
        }
        bytes.push_back(static_cast<BYTE>(packed >> 16));
        bytes.push_back(static_cast<BYTE>(packed >> 8));
        bytes.push_back(static_cast<BYTE>(packed));
    }
    WriteValueBytes(bytes);
    NotifyChanged();
}

CStringPackedAsciiParameter::CStringPackedAsciiParameter(IVirtualMemory* dataSet, std::int32_t id,
                                                         const std::wstring& name, std::int32_t length)
    : CStringParameter(dataSet, id, name, EPackedAscii, length) {
    // Four characters fill three bytes exactly, so a length of 8 takes 6 bytes and a length of 6
    // is refused. A length of -4 would pass this test; the base constructor has already stopped
    // it.
    if (length % 4 != 0) {
        throw std::range_error(ModelTextUtf8(L"EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH"));
    }
    SetValueWrapper(
        std::make_unique<CStringPackedAsciiValueWrapper>(dataSet, id, static_cast<std::uint32_t>(length)));
}

bool CStringPackedAsciiParameter::CheckText(const std::wstring& text, std::wstring& errorText) const {
    if (!CStringParameter::CheckText(text, errorText)) {
        return false;
    }
    // Tested only once the length fits, so a text that is both too long and has wrong characters
    // gets the length error.
    if (!std::all_of(text.begin(), text.end(), IsPackedAsciiCharacter)) {
        errorText = RefusedCharactersText(text, IsPackedAsciiCharacter);
        return false;
    }
    return true;
}

std::wstring CStringPackedAsciiParameter::PrepareText(const std::wstring& text) const {
    std::wstring packed = text;
    // Rounds the size up to the next multiple of 4: 5 becomes 8, 4 stays 4, and an empty text
    // stays empty until SetString fills it with blanks. As the length is itself a multiple of 4,
    // this padding can't push a fitting text over it.
    packed.resize((packed.size() + 3) / 4 * 4, kBlank);
    // Converts a to z only, independent of the locale; other letters stay unchanged and are left
    // for CheckText to refuse.
    std::transform(packed.begin(), packed.end(), packed.begin(), [](wchar_t character) {
        return character >= L'a' && character <= L'z' ? static_cast<wchar_t>(character - L'a' + L'A')
                                                      : character;
    });
    return packed;
}

void CStringPackedAsciiParameter::SetDefaultValue(const std::wstring& text) {
    StoreCheckedDefaultText(text, "Not a valid packed ascii string");
}

// ASCII

CStringAsciiParameter::CStringAsciiValueWrapper::CStringAsciiValueWrapper(IVirtualMemory* dataSet,
                                                                          std::int32_t parameterId,
                                                                          std::uint32_t characters)
    : CStringValueWrapper(dataSet, parameterId, EAscii, characters) {}

// Zero bytes don't end the text here: "AB" in a 4-byte value reads back as "AB" followed by two
// U+0000. Skipped 0xFF bytes make the result shorter than the byte count.
std::wstring CStringAsciiParameter::CStringAsciiValueWrapper::GetString(std::uint16_t) {
    std::wstring text;
    for (BYTE byte : ReadValueBytes()) {
        if (byte != 0xFF) {
            text.push_back(static_cast<wchar_t>(byte));
        }
    }
    return text;
}

void CStringAsciiParameter::CStringAsciiValueWrapper::SetString(const std::wstring& text, std::uint16_t) {
    // Checked before the comparison, which would take "a\0b" for "a".
    if (!IsStorableAsciiText(text)) {
        throw std::invalid_argument("Text with characters the ASCII value cannot hold");
    }
    // Comparing up to the first U+0000 lets "AB" match the stored "AB" with its zero padding,
    // which a plain comparison would take for a change.
    if (Terminated(text) == Terminated(GetString())) {
        return;
    }
    // Keeps the transform below from writing past the end of bytes. Trailing U+0000 in the text
    // count towards this length.
    if (text.size() > ByteCount()) {
        throw std::length_error("Text longer than the ASCII value");
    }
    // The zeros clear what a longer earlier text left behind the new one.
    std::vector<BYTE> bytes(ByteCount(), 0);
    std::transform(text.begin(), text.end(), bytes.begin(),
                   [](wchar_t character) { return static_cast<BYTE>(character & 0xFF); });
    WriteValueBytes(bytes);
}

CStringAsciiParameter::CStringAsciiParameter(IVirtualMemory* dataSet, std::int32_t id,
                                             const std::wstring& name, std::int32_t length)
    : CStringParameter(dataSet, id, name, EAscii, length) {
    SetValueWrapper(
        std::make_unique<CStringAsciiValueWrapper>(dataSet, id, static_cast<std::uint32_t>(length)));
}

bool CStringAsciiParameter::CheckText(const std::wstring& text, std::wstring& errorText) const {
    if (!CStringParameter::CheckText(text, errorText)) {
        return false;
    }
    // For "a", U+0000, "b" the refused character is the U+0000 itself, so the message names U+0000
    // and not the text after it.
    if (!IsStorableAsciiText(text)) {
        errorText = RefusedCharactersText(text, IsAsciiCharacter);
        return false;
    }
    return true;
}

// Bit string

CStringBitStringParameter::CStringBitStringValueWrapper::CStringBitStringValueWrapper(
    IVirtualMemory* dataSet, std::int32_t parameterId, std::uint32_t bits)
    : CStringValueWrapper(dataSet, parameterId, EBitString, bits / 8), m_bits(bits) {}

std::wstring CStringBitStringParameter::CStringBitStringValueWrapper::GetString(std::uint16_t) {
    std::wstring text;
    for (BYTE byte : ReadValueBytes()) {
        // Starts at bit 7, matching SetString: the byte 0xA0 reads as "10100000".
        for (int bit = 7; bit >= 0; --bit) {
            text.push_back((byte >> bit) & 1 ? L'1' : L'0');
        }
    }
    return text;
}

void CStringBitStringParameter::CStringBitStringValueWrapper::SetString(const std::wstring& text,
                                                                        std::uint16_t) {
    if (text == GetString()) {
        return;
    }
    // The loop below indexes the text without a check of its own and relies on this exact length.
    if (text.size() != m_bits) {
        throw CParameterError(ModelTextUtf8(L"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_MISMATCH"));
    }
    std::vector<BYTE> bytes(ByteCount(), 0);
    for (std::uint32_t i = 0; i < ByteCount() * 8; ++i) {
        if (text[i] == L'1') {
            // Character i lands in byte i / 8, counted from the top bit: i = 10 sets 0x20 in byte
            // 1. Any character other than "1" leaves its bit at 0, so the format check has to
            // happen in CheckText.
            bytes[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
        }
    }
    WriteValueBytes(bytes);
    NotifyChanged();
}

CStringBitStringParameter::CStringBitStringParameter(IVirtualMemory* dataSet, std::int32_t id,
                                                     const std::wstring& name, std::int32_t bits)
    : CStringParameter(dataSet, id, name, EBitString, bits) {
    // With this default in place, ApplyDefaultValue writes zeros even when SetDefaultValue was
    // never called. The cast relies on the base constructor having refused a negative count.
    StoreDefaultText(std::wstring(static_cast<std::size_t>(bits), L'0'));
    SetValueWrapper(
        std::make_unique<CStringBitStringValueWrapper>(dataSet, id, static_cast<std::uint32_t>(bits)));
}

bool CStringBitStringParameter::CheckText(const std::wstring& text, std::wstring& errorText) const {
    // Replaces the base check instead of calling it, because a shorter text is refused too: there
    // is no padding rule for bits.
    if (text.size() != static_cast<std::size_t>(GetLength())) {
        errorText = LengthExceededText();
        return false;
    }
    if (text.find_first_not_of(L"01") != std::wstring::npos) {
        errorText = ModelText(L"EDMERROR_INVALID_BIT_STRING_FORMAT");
        return false;
    }
    return true;
}

// The default must have one "0" or "1" for every bit; an empty text can't be used to remove it
// unless the length is 0.
void CStringBitStringParameter::SetDefaultValue(const std::wstring& text) {
    StoreCheckedDefaultText(text, "not a valid string for ff bit string");
}
