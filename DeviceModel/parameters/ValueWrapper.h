#pragma once
// CValueWrapper: the typed reader and writer of one primitive parameter's
// bytes in its data set. It holds no buffer: every call asks the data set for
// the committed buffer or the current one (the edit copy while an edit
// session is open). Typed setters write the current buffer and raise the data
// set's value-changed notification when the value changed. Every value
// operation takes an index as its last argument; kWholeValue, the only one
// used, means the whole value. An operation a class does not support throws
// std::exception without message.
// Thread: that of the data set's user. Owner: the parameter.
#include <cstdint>
#include <memory>
#include <string>

#include "DeviceModel/parameters/ValueType.h"
#include "platform/system/Types.h"

class CBinaryBuffer;
class IVirtualMemory;

class CValueWrapper {
public:
    static constexpr std::uint16_t kWholeValue = 0xFFFF;

    virtual ~CValueWrapper();
    CValueWrapper& operator=(const CValueWrapper&) = delete;

    // A wrapper of the same class for the value at the same place in another
    // data set with the same layout; reserves nothing. Null for a class that
    // cannot be copied.
    virtual std::unique_ptr<CValueWrapper> CloneFor(IVirtualMemory* /*dataSet*/) const { return nullptr; }

    // The value's first byte in the committed buffer; valid until it grows.
    virtual const BYTE* GetRawData(std::uint16_t index = kWholeValue);
    // Copies GetSize bytes unchanged into the current and the committed
    // buffer; the base form accepts only kWholeValue.
    virtual void SetRawData(const BYTE* bytes, std::uint16_t index = kWholeValue);
    virtual std::wstring GetString(std::uint16_t index = kWholeValue);
    virtual void SetString(const std::wstring& text, std::uint16_t index = kWholeValue);
    virtual std::int16_t GetInt16(std::uint16_t index = kWholeValue);
    virtual std::int32_t GetInt32(std::uint16_t index = kWholeValue);
    virtual std::int8_t GetInt8(std::uint16_t index = kWholeValue);
    virtual std::uint16_t GetUInt16(std::uint16_t index = kWholeValue);
    virtual std::uint32_t GetUInt32(std::uint16_t index = kWholeValue);
    virtual std::uint8_t GetUInt8(std::uint16_t index = kWholeValue);
    virtual double GetDouble(std::uint16_t index = kWholeValue);
    virtual float GetFloat(std::uint16_t index = kWholeValue);
    virtual void SetFloat(float value, std::uint16_t index = kWholeValue);
    virtual void SetDouble(double value, std::uint16_t index = kWholeValue);
    virtual void SetInt16(std::int16_t value, std::uint16_t index = kWholeValue);
    virtual void SetInt32(std::int32_t value, std::uint16_t index = kWholeValue);
    virtual void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue);
    virtual void SetUInt16(std::uint16_t value, std::uint16_t index = kWholeValue);
    virtual void SetUInt32(std::uint32_t value, std::uint16_t index = kWholeValue);
    virtual void SetUInt8(std::uint8_t value, std::uint16_t index = kWholeValue);
    virtual void SetDay(std::int32_t day, std::uint16_t index = kWholeValue);
    virtual std::int32_t GetDay(std::uint16_t index = kWholeValue);
    virtual void SetMonth(std::int32_t month, std::uint16_t index = kWholeValue);
    virtual std::int32_t GetMonth(std::uint16_t index = kWholeValue);
    virtual void SetYear(std::int32_t year, std::uint16_t index = kWholeValue);
    virtual std::int32_t GetYear(std::uint16_t index = kWholeValue);
    // Equal sizes and equal committed bytes.
    virtual bool IsEqual(CValueWrapper& other);
    // The current buffer holds the committed bytes, or those being stored at
    // the place (always true outside an edit session).
    virtual bool IsUnchanged();
    virtual bool IsEqualInBuffer(const CBinaryBuffer& buffer);
    virtual bool IsNumeric() const { return m_typeCode < EEnum8; }
    virtual std::uint32_t GetSize(std::uint16_t index = kWholeValue);

    std::int32_t GetTypeCode() const { return m_typeCode; }
    std::int32_t GetOffset() const { return m_offset; }
    std::int32_t GetParameterId() const { return m_parameterId; }
    IVirtualMemory* GetDataSet() const { return m_dataSet; }

protected:
    // Sets the type code; the concrete constructor reserves the bytes.
    CValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId, std::int32_t typeCode);
    // Only for CopyFor: a copy still points into the original's data set.
    CValueWrapper(const CValueWrapper&) = default;
    // CloneFor of a concrete class T: its copy, bound to the data set.
    template <class T>
    static std::unique_ptr<CValueWrapper> CopyFor(const T& wrapper, IVirtualMemory* dataSet) {
        auto copy = std::make_unique<T>(wrapper);
        static_cast<CValueWrapper&>(*copy).m_dataSet = dataSet;
        return copy;
    }

    // Appends byteCount zero bytes to the committed buffer and keeps their offset.
    void ReserveBytes(std::uint32_t byteCount);
    void SetOffset(std::uint32_t offset) { m_offset = static_cast<std::int32_t>(offset); }
    // The buffer of the given kind; throws std::runtime_error when the data set has none.
    CBinaryBuffer& CommittedBuffer() const;
    CBinaryBuffer& CurrentBuffer() const;
    std::uint32_t Offset() const { return static_cast<std::uint32_t>(m_offset); }
    // SetRawData without the index check.
    void CopyRawData(const BYTE* bytes);
    // Single-byte access to the current buffer.
    BYTE ReadByte() const;
    void WriteByte(BYTE value);
    void NotifyChanged();
    // A setter stored the value held already.
    void NotifyStored();
    // What every operation a class does not support throws.
    [[noreturn]] static void ThrowUnsupported();

private:
    std::int32_t m_typeCode;
    std::int32_t m_offset = -1;
    std::int32_t m_parameterId;
    IVirtualMemory* m_dataSet; // not owned
};
