#pragma once
// CBinaryBuffer: the growable byte array under every parameter data set and
// under HART request and reply frames. Typed access follows a byte-order flag
// (1: most significant byte first, anything else: least significant first);
// raw Read, Write and SetData never reorder.
// Thread: none of its own; the owner serialises access. Owner: whoever
// constructed it (a data set, the device model, the command layer).
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/system/Types.h"

// Raised when a buffer cannot grow; carries the text callers report.
class CBufferAllocationError : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "No memory at CBinaryBuffer::EnsureSize"; }
};

class CBinaryBuffer {
public:
    static constexpr std::int32_t kMostSignificantFirst = 1;

    CBinaryBuffer() = default;
    CBinaryBuffer(const CBinaryBuffer& other);
    CBinaryBuffer& operator=(const CBinaryBuffer& other);
    virtual ~CBinaryBuffer();

    // Grows the block to exactly byteCount bytes when larger than the
    // capacity; new bytes from the used length on are zero. Never shrinks.
    void EnsureSize(std::uint32_t byteCount);
    // Room for byteCount bytes, so that growing up to them takes no new
    // block; length, capacity and content stay as they are.
    void Reserve(std::uint32_t byteCount);
    // Copies up to count bytes starting at offset; returns how many were copied.
    // An offset at or past the used length throws std::runtime_error.
    std::uint32_t Read(std::uint32_t offset, BYTE* destination, std::uint32_t count) const;
    void Write(const BYTE* bytes, std::uint32_t count, std::uint32_t offset);
    // Replaces the content; null bytes or a zero count empty the buffer and free the block.
    void SetData(const BYTE* bytes, std::uint32_t count);
    bool IsEqual(const CBinaryBuffer& other) const;
    std::wstring ToHexString() const;

    std::int16_t ReadInt16(std::uint32_t offset) const;
    std::int32_t ReadInt24(std::uint32_t offset) const;
    std::uint32_t ReadUInt24(std::uint32_t offset) const;
    std::int32_t ReadInt32(std::uint32_t offset) const;
    float ReadFloat(std::uint32_t offset) const;
    double ReadDouble(std::uint32_t offset) const;

    void WriteInt16(std::int16_t value, std::uint32_t offset);
    // Throws std::range_error above 8388607; values below -8388608 keep their low 24 bits.
    void WriteInt24(std::int32_t value, std::uint32_t offset);
    // Throws std::range_error above 16777215.
    void WriteUInt24(std::uint32_t value, std::uint32_t offset);
    void WriteInt32(std::int32_t value, std::uint32_t offset);
    void WriteDouble(double value, std::uint32_t offset);

    // Each Append returns the used length before the call.
    std::uint32_t AppendInt16();
    std::uint32_t AppendInt24();
    std::uint32_t AppendInt32();
    std::uint32_t AppendFloat(float value);
    std::uint32_t AppendDouble(double value);
    // With flag 1 the appended run is reversed as a whole.
    std::uint32_t AppendBytes(const BYTE* bytes, std::uint32_t count);

    const BYTE* GetData() const { return m_capacity == 0 ? nullptr : m_block.data(); }
    BYTE* GetData() { return m_capacity == 0 ? nullptr : m_block.data(); }
    std::uint32_t GetLength() const { return m_length; }
    std::uint32_t GetCapacity() const { return m_capacity; }
    std::int32_t GetByteOrder() const { return m_byteOrder; }
    void SetByteOrder(std::int32_t byteOrder) { m_byteOrder = byteOrder; }

private:
    // Little-endian bytes of one value in, buffer order out (and back).
    void Reorder(BYTE* bytes, std::uint32_t count) const;
    void WriteOrdered(std::uint64_t littleEndianValue, std::uint32_t count, std::uint32_t offset);
    std::uint64_t ReadOrdered(std::uint32_t offset, std::uint32_t count) const;
    std::uint32_t AppendOrdered(std::uint64_t littleEndianValue, std::uint32_t count);
    static std::uint32_t EndOf(std::uint32_t offset, std::uint32_t count);

    std::vector<BYTE> m_block; // holds exactly m_capacity bytes
    std::uint32_t m_length = 0;
    std::uint32_t m_capacity = 0;
    std::int32_t m_byteOrder = 0;
};
