#pragma once
// CStringParameter: base of the fixed-length texts in a data set: HART packed
// ASCII (four 6-bit characters in three bytes), plain 8-bit ASCII and bit
// strings (one "0" or "1" per bit). The length, fixed at construction, counts
// characters (packed ASCII, ASCII) or bits (bit strings). Each class checks a
// text before its wrapper stores it; the wrappers turn text into bytes and back.
// Thread: that of its data set's user. Owner: its data set.
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceModel/parameters/PrimitiveParameter.h"

class CStringParameter : public CPrimitiveParameter {
public:
    std::uint32_t GetValueSize() override;
    std::wstring GetEngineeringValue() override;
    // Prepares and checks the text, then stores it through the wrapper.
    bool SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) override;
    // Stores the default text, when there is one, through SetFromEngineeringValue.
    void ApplyDefaultValue() override;

    // Throws std::invalid_argument for a text the class would refuse.
    virtual void SetDefaultValue(const std::wstring& text) = 0;
    virtual std::wstring GetDefaultValue() const { return m_defaultText; }
    bool IsStoredValueValid(std::wstring& reason) override {
        return CheckText(PrepareText(GetEngineeringValue()), reason);
    }

    std::int32_t GetLength() const { return m_length; }

protected:
    // A negative length throws std::invalid_argument.
    CStringParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                     std::int32_t valueType, std::int32_t length);
    // The copy of other for dataSet.
    CStringParameter(const CStringParameter& other, IVirtualMemory* dataSet)
        : CPrimitiveParameter(other, dataSet), m_length(other.m_length), m_defaultText(other.m_defaultText) {}

    // What the wrapper is given for a text: the text itself unless a class prepares it.
    virtual std::wstring PrepareText(const std::wstring& text) const { return text; }
    // Refuses a text longer than the length.
    virtual bool CheckText(const std::wstring& text, std::wstring& errorText) const;
    void StoreDefaultText(const std::wstring& text) { m_defaultText = text; }
    // Throws std::invalid_argument with the refusal when CheckText refuses the text.
    void StoreCheckedDefaultText(const std::wstring& text, const char* refusal);
    // The error text for a text longer than (or, for bit strings, not as long as) the length.
    std::wstring LengthExceededText() const;

private:
    std::int32_t m_length;
    std::wstring m_defaultText;
};

// The bytes of a fixed-length text, their count fixed at construction; raw
// data is copied whatever the index. Subclasses turn text into bytes and back.
class CStringValueWrapper : public CValueWrapper {
public:
    void SetRawData(const BYTE* bytes, std::uint16_t index = kWholeValue) override;
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return m_byteCount; }

protected:
    CStringValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId, std::int32_t typeCode,
                        std::uint32_t byteCount);

    std::uint32_t ByteCount() const { return m_byteCount; }
    // The current bytes of the value.
    std::vector<BYTE> ReadValueBytes() const;
    void WriteValueBytes(const std::vector<BYTE>& bytes);

private:
    std::uint32_t m_byteCount;
};

class CStringPackedAsciiParameter : public CStringParameter {
public:
    // Four characters per three bytes, each character 0x20 to 0x5F.
    class CStringPackedAsciiValueWrapper : public CStringValueWrapper {
    public:
        CStringPackedAsciiValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId,
                                       std::uint32_t characters);
        std::unique_ptr<CValueWrapper> CloneFor(IVirtualMemory* dataSet) const override {
            return CopyFor(*this, dataSet);
        }
        // All-zero bytes read as "?" characters.
        std::wstring GetString(std::uint16_t index = kWholeValue) override;
        // Pads with blanks to the length and packs the low 6 bits of each
        // character; a text longer than the length throws std::length_error.
        void SetString(const std::wstring& text, std::uint16_t index = kWholeValue) override;

    private:
        std::uint32_t m_characters;
    };

    // A length that is not a multiple of 4 throws std::range_error.
    CStringPackedAsciiParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                                std::int32_t length);
    CStringPackedAsciiParameter(const CStringPackedAsciiParameter& other, IVirtualMemory* dataSet)
        : CStringParameter(other, dataSet) {}
    std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* dataSet) const override {
        return std::make_unique<CStringPackedAsciiParameter>(*this, dataSet);
    }
    void SetDefaultValue(const std::wstring& text) override;

protected:
    // Pads with blanks to a multiple of 4 and turns letters to upper case.
    std::wstring PrepareText(const std::wstring& text) const override;
    bool CheckText(const std::wstring& text, std::wstring& errorText) const override;
};

class CStringAsciiParameter : public CStringParameter {
public:
    // One byte per character; bytes 0xFF are skipped when read.
    class CStringAsciiValueWrapper : public CStringValueWrapper {
    public:
        CStringAsciiValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId, std::uint32_t characters);
        std::unique_ptr<CValueWrapper> CloneFor(IVirtualMemory* dataSet) const override {
            return CopyFor(*this, dataSet);
        }
        std::wstring GetString(std::uint16_t index = kWholeValue) override;
        // Zero-fills, then stores one byte per character; raises no change
        // notification. A text longer than the length throws std::length_error,
        // one that would not read back as written std::invalid_argument.
        void SetString(const std::wstring& text, std::uint16_t index = kWholeValue) override;
    };

    CStringAsciiParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                          std::int32_t length);
    CStringAsciiParameter(const CStringAsciiParameter& other, IVirtualMemory* dataSet)
        : CStringParameter(other, dataSet) {}
    std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* dataSet) const override {
        return std::make_unique<CStringAsciiParameter>(*this, dataSet);
    }
    // Stored without check.
    void SetDefaultValue(const std::wstring& text) override { StoreDefaultText(text); }

protected:
    // Also refuses, with the invalid-character text, a text that would not
    // read back as written: characters U+00FF and above, or text after a U+0000.
    bool CheckText(const std::wstring& text, std::wstring& errorText) const override;
};

class CStringBitStringParameter : public CStringParameter {
public:
    // Eight characters per byte, most significant bit first; only whole bytes are stored.
    class CStringBitStringValueWrapper : public CStringValueWrapper {
    public:
        CStringBitStringValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId, std::uint32_t bits);
        std::unique_ptr<CValueWrapper> CloneFor(IVirtualMemory* dataSet) const override {
            return CopyFor(*this, dataSet);
        }
        std::wstring GetString(std::uint16_t index = kWholeValue) override;
        // A text whose length differs from the bit count throws CParameterError.
        void SetString(const std::wstring& text, std::uint16_t index = kWholeValue) override;

    private:
        std::uint32_t m_bits;
    };

    // The default text starts as one "0" per bit.
    CStringBitStringParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                              std::int32_t bits);
    CStringBitStringParameter(const CStringBitStringParameter& other, IVirtualMemory* dataSet)
        : CStringParameter(other, dataSet) {}
    std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* dataSet) const override {
        return std::make_unique<CStringBitStringParameter>(*this, dataSet);
    }
    void SetDefaultValue(const std::wstring& text) override;

protected:
    // Refuses a text not as long as the bit count.
    bool CheckText(const std::wstring& text, std::wstring& errorText) const override;
};
