/*
 * Gives a parameter value its place in the data set's byte buffers and the raw access that typed
 * wrappers build on. A wrapper keeps only an offset; the bytes live in a committed buffer and,
 * during an edit session, in an edit copy with the same layout. Byte reads and writes use the
 * current buffer, raw reads use the committed one, and raw writes go to both. Comparing the two
 * tells whether a value has been edited. The typed accessors here refuse the call, and subclasses
 * override those their type supports.
 */
#include "DeviceModel/parameters/ValueWrapper.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/ParameterError.h"

CValueWrapper::CValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId, std::int32_t typeCode)
    : m_typeCode(typeCode), m_parameterId(parameterId), m_dataSet(dataSet) {}

CValueWrapper::~CValueWrapper() = default;

// The new value goes at the end of the committed buffer, whose length before the write becomes its
// offset: with 10 bytes in use, a 4-byte value gets offset 10 and the next one 14.
void CValueWrapper::ReserveBytes(std::uint32_t byteCount) {
    CBinaryBuffer& committed = CommittedBuffer();
    const std::uint32_t offset = committed.GetLength();
    // Written, not only grown: bytes left over past the length may not be zero.
    // Values are short; only a long one needs zeros of its own.
    static constexpr BYTE kShortZeros[64] = {};
    std::vector<BYTE> longZeros;
    if (byteCount > sizeof(kShortZeros))
        longZeros.resize(byteCount, 0);
    const BYTE* zeros = longZeros.empty() ? kShortZeros : longZeros.data();
    committed.Write(zeros, byteCount, offset);
    // A parameter created during an edit session needs its bytes in the edit
    // copy too, or the commit would cut them off and the next value would
    // reuse them.
    if (CBinaryBuffer& current = CurrentBuffer(); &current != &committed) {
        // Uses the committed buffer's offset, not the end of the edit copy, because one offset has
        // to serve both buffers.
        current.Write(zeros, byteCount, offset);
    }
    SetOffset(offset);
}

CBinaryBuffer& CValueWrapper::CommittedBuffer() const {
    CBinaryBuffer* buffer = m_dataSet == nullptr ? nullptr : m_dataSet->GetBuffer(false);
    if (buffer == nullptr) {
        throw std::runtime_error("The data set has no value buffer");
    }
    return *buffer;
}

// Without a separate edit copy this can be the same object as the committed buffer, so code that
// writes to both compares the addresses first.
CBinaryBuffer& CValueWrapper::CurrentBuffer() const {
    CBinaryBuffer* buffer = m_dataSet == nullptr ? nullptr : m_dataSet->GetBuffer(true);
    if (buffer == nullptr) {
        throw std::runtime_error("The data set has no value buffer");
    }
    return *buffer;
}

// Returns a pointer into the committed buffer, not a copy, and so doesn't show an uncommitted
// edit. The index is ignored: the pointer is to the start of the value.
const BYTE* CValueWrapper::GetRawData(std::uint16_t /*index*/) {
    if (m_typeCode == 0) {
        ThrowUnsupported();
    }
    CBinaryBuffer& buffer = CommittedBuffer();
    const std::uint32_t size = GetSize();
    // Added in 64 bits, since a 32-bit sum could wrap: offset 4294967294 plus size 4 would give 2
    // and pass the test.
    if (std::uint64_t{Offset()} + size > buffer.GetLength()) {
        throw std::runtime_error("Invalid index at CBinaryBuffer::Read");
    }
    return buffer.GetData() + Offset();
}

// The base class knows no elements within a value; a subclass that accepts an index overrides
// this.
void CValueWrapper::SetRawData(const BYTE* bytes, std::uint16_t index) {
    if (index != kWholeValue) {
        ThrowUnsupported();
    }
    CopyRawData(bytes);
}

void CValueWrapper::CopyRawData(const BYTE* bytes) {
    const std::uint32_t size = GetSize();
    // Null is accepted for a value of size 0, which has nothing to copy.
    if (bytes == nullptr && size > 0) {
        throw std::invalid_argument("No value bytes given");
    }
    // The edit copy first, then the committed buffer: received values land in both.
    CBinaryBuffer& current = CurrentBuffer();
    current.Write(bytes, size, Offset());
    CBinaryBuffer& committed = CommittedBuffer();
    if (&committed != &current) {
        committed.Write(bytes, size, Offset());
    }
}

// Reads the edit copy when there is one, unlike GetRawData.
BYTE CValueWrapper::ReadByte() const {
    BYTE value = 0;
    CurrentBuffer().Read(Offset(), &value, 1);
    return value;
}

// Changes the current buffer only and notifies nobody; the caller has to call NotifyChanged where
// listeners should know.
void CValueWrapper::WriteByte(BYTE value) {
    CurrentBuffer().Write(&value, 1, Offset());
}

// Needs a data set, as the pointer isn't checked here. The text setters call it after their write,
// which would already have thrown without one.
void CValueWrapper::NotifyChanged() {
    m_dataSet->NotifyValueChanged(m_parameterId);
}

void CValueWrapper::NotifyStored() {
    m_dataSet->NotifyValueStored(m_parameterId);
}

void CValueWrapper::ThrowUnsupported() {
    throw CParameterError(ModelTextUtf8(L"DATATYPE_NOT_SUPPORTED"));
}

// Compares committed bytes and sizes but not type codes, so two 4-byte values of different types
// are equal when their bytes are.
bool CValueWrapper::IsEqual(CValueWrapper& other) {
    const std::uint32_t size = GetSize();
    if (size != other.GetSize()) {
        return false;
    }
    return std::memcmp(GetRawData(), other.GetRawData(), size) == 0;
}

bool CValueWrapper::IsUnchanged() {
    // While the data set is storing a value at this offset, the current bytes are compared with
    // the ones being stored; otherwise they are compared with the committed ones. The size and
    // range tests come first because std::equal checks neither.
    const CBinaryBuffer& current = CurrentBuffer();
    // A value on its way to the committed buffer is no edit.
    if (const std::vector<BYTE>* storing = m_dataSet ? m_dataSet->ValueBeingStored(Offset()) : nullptr;
        storing && storing->size() == GetSize() && std::uint64_t{Offset()} + GetSize() <= current.GetLength())
        return std::equal(storing->begin(), storing->end(), current.GetData() + Offset());
    return IsEqualInBuffer(current);
}

bool CValueWrapper::IsEqualInBuffer(const CBinaryBuffer& buffer) {
    const std::uint32_t size = GetSize();
    const BYTE* committed = GetRawData();
    // A buffer too short to hold the value counts as different, whereas a committed buffer that is
    // too short makes GetRawData throw.
    if (std::uint64_t{Offset()} + size > buffer.GetLength()) {
        return false;
    }
    return std::memcmp(committed, buffer.GetData() + Offset(), size) == 0;
}

// This and the accessors below are the defaults for types that lack the operation: asking a text
// wrapper for GetUInt8, for example, ends here with CParameterError.
std::wstring CValueWrapper::GetString(std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetString(const std::wstring&, std::uint16_t) {
    ThrowUnsupported();
}
std::int16_t CValueWrapper::GetInt16(std::uint16_t) {
    ThrowUnsupported();
}
std::int32_t CValueWrapper::GetInt32(std::uint16_t) {
    ThrowUnsupported();
}
std::int8_t CValueWrapper::GetInt8(std::uint16_t) {
    ThrowUnsupported();
}
std::uint16_t CValueWrapper::GetUInt16(std::uint16_t) {
    ThrowUnsupported();
}
std::uint32_t CValueWrapper::GetUInt32(std::uint16_t) {
    ThrowUnsupported();
}
std::uint8_t CValueWrapper::GetUInt8(std::uint16_t) {
    ThrowUnsupported();
}
double CValueWrapper::GetDouble(std::uint16_t) {
    ThrowUnsupported();
}
float CValueWrapper::GetFloat(std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetFloat(float, std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetDouble(double, std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetInt16(std::int16_t, std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetInt32(std::int32_t, std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetInt8(std::int8_t, std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetUInt16(std::uint16_t, std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetUInt32(std::uint32_t, std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetUInt8(std::uint8_t, std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetDay(std::int32_t, std::uint16_t) {
    ThrowUnsupported();
}
std::int32_t CValueWrapper::GetDay(std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetMonth(std::int32_t, std::uint16_t) {
    ThrowUnsupported();
}
std::int32_t CValueWrapper::GetMonth(std::uint16_t) {
    ThrowUnsupported();
}
void CValueWrapper::SetYear(std::int32_t, std::uint16_t) {
    ThrowUnsupported();
}
std::int32_t CValueWrapper::GetYear(std::uint16_t) {
    ThrowUnsupported();
}
// A usable subclass has to override this one, since GetRawData, CopyRawData and the comparisons
// all ask for the size and would throw.
std::uint32_t CValueWrapper::GetSize(std::uint16_t) {
    ThrowUnsupported();
}
