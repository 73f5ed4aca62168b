/*
 * Keeps a byte block with a used length and converts numbers to and from it in the chosen byte
 * order. Typed reads go through ReadOrdered, typed writes and numeric appends through WriteOrdered
 * and then Write, which grows the block as needed. The used length never exceeds m_capacity, and
 * m_capacity equals the size of the vector; code that changes one of them must keep the others in
 * step.
 */
#include "DeviceModel/parameters/BinaryBuffer.h"

#include "ui/text/Conversions.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
constexpr std::int32_t kInt24Max = 0x7FFFFF;
constexpr std::uint32_t kUInt24Max = 0xFFFFFF;
constexpr std::int32_t kInt24Span = 0x1000000;

// A block that cannot grow fails with the buffer's own error.
template <class Growth> void Grow(Growth growth) {
    // A vector reports a size beyond its limit as length_error and a lack of memory as bad_alloc.
    // Both become the one error type, which callers can still catch as std::bad_alloc.
    try {
        growth();
    } catch (const std::bad_alloc&) {
        throw CBufferAllocationError();
    } catch (const std::length_error&) {
        throw CBufferAllocationError();
    }
}
} // namespace

CBinaryBuffer::CBinaryBuffer(const CBinaryBuffer& other)
    : m_block(other.m_block), m_length(other.m_length), m_capacity(other.m_capacity),
      m_byteOrder(other.m_byteOrder) {}

CBinaryBuffer& CBinaryBuffer::operator=(const CBinaryBuffer& other) {
    if (this != &other) {
        // The copy is made before any member changes, so a failed allocation leaves this buffer as
        // it was. The swap itself cannot fail.
        std::vector<BYTE> copy(other.m_block);
        m_block.swap(copy);
        m_length = other.m_length;
        m_capacity = other.m_capacity;
        m_byteOrder = other.m_byteOrder;
    }
    return *this;
}

CBinaryBuffer::~CBinaryBuffer() = default;

std::uint32_t CBinaryBuffer::EndOf(std::uint32_t offset, std::uint32_t count) {
    // Added in 64 bits so that the sum cannot wrap: offset 0xFFFFFFFF with count 2 gives
    // 0x100000001 and is rejected, where 32 bits would give 1.
    const std::uint64_t end = std::uint64_t{offset} + count;
    if (end > std::numeric_limits<std::uint32_t>::max()) {
        throw CBufferAllocationError();
    }
    return static_cast<std::uint32_t>(end);
}

void CBinaryBuffer::EnsureSize(std::uint32_t byteCount) {
    if (byteCount <= m_capacity) {
        return;
    }
    Grow([&] { m_block.resize(byteCount); });
    // Starts at the used length, not at the old capacity, because a shorter SetData leaves earlier
    // bytes behind it. After 10 bytes and then 4, growing to 12 clears bytes 4 to 11.
    std::fill(m_block.begin() + m_length, m_block.end(), BYTE{0});
    m_capacity = byteCount;
}

void CBinaryBuffer::Reserve(std::uint32_t byteCount) {
    // Only the vector's spare room changes. m_capacity counts bytes that exist in the block, so it
    // must not follow.
    Grow([&] { m_block.reserve(byteCount); });
}

std::uint32_t CBinaryBuffer::Read(std::uint32_t offset, BYTE* destination, std::uint32_t count) const {
    if (offset >= m_length) {
        throw std::runtime_error("Invalid index at CBinaryBuffer::Read");
    }
    // Cuts the request off at the used length: offset 6 and count 8 in 10 used bytes copy min(14,
    // 10) - 6 = 4 bytes.
    const std::uint32_t copied = std::min<std::uint64_t>(std::uint64_t{offset} + count, m_length) - offset;
    if (copied > 0) {
        std::memcpy(destination, m_block.data() + offset, copied);
    }
    return copied;
}

void CBinaryBuffer::Write(const BYTE* bytes, std::uint32_t count, std::uint32_t offset) {
    const std::uint32_t end = EndOf(offset, count);
    EnsureSize(end);
    // A zero count may come with null bytes, which memcpy must not be given.
    if (count > 0) {
        std::memcpy(m_block.data() + offset, bytes, count);
    }
    // Overwriting inside the used part keeps the length. A zero count past the end still moves it:
    // offset 5 on an empty buffer gives length 5.
    m_length = std::max(m_length, end);
}

void CBinaryBuffer::SetData(const BYTE* bytes, std::uint32_t count) {
    if (bytes == nullptr || count == 0) {
        // Swapping with an empty temporary frees the memory; clear() would keep it allocated.
        std::vector<BYTE>().swap(m_block);
        m_length = 0;
        m_capacity = 0;
        return;
    }
    EnsureSize(count);
    std::memcpy(m_block.data(), bytes, count);
    m_length = count;
}

bool CBinaryBuffer::IsEqual(const CBinaryBuffer& other) const {
    // Compares used bytes only; capacity and byte order do not count. The length test comes first
    // because std::equal reads as many bytes from the other block without checking its end.
    return m_length == other.m_length &&
           std::equal(m_block.begin(), m_block.begin() + m_length, other.m_block.begin());
}

std::wstring CBinaryBuffer::ToHexString() const {
    // A reserved but unused block is still an empty value, not an inconsistent array.
    if (m_length == 0) {
        return L"";
    }
    return CConversions::to_string(GetData(), m_length);
}

void CBinaryBuffer::Reorder(BYTE* bytes, std::uint32_t count) const {
    // Reversing twice restores the input, so the same step serves reading and writing.
    if (m_byteOrder == kMostSignificantFirst) {
        std::reverse(bytes, bytes + count);
    }
}

std::uint64_t CBinaryBuffer::ReadOrdered(std::uint32_t offset, std::uint32_t count) const {
    // Preset to zero because Read may deliver fewer than count bytes. If only 12 34 (hex) remain
    // for a 4-byte read, the result is 0x12340000 with flag 1 and 0x3412 otherwise. The array
    // limits count to 8.
    BYTE bytes[8] = {};
    Read(offset, bytes, count);
    Reorder(bytes, count);
    std::uint64_t value = 0;
    // Assembles from the highest byte down by shifting, so the result does not depend on the
    // host's byte order.
    for (std::uint32_t i = count; i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
    }
    return value;
}

void CBinaryBuffer::WriteOrdered(std::uint64_t littleEndianValue, std::uint32_t count, std::uint32_t offset) {
    BYTE bytes[8];
    for (std::uint32_t i = 0; i < count; ++i) {
        // Lowest byte first: 0x1234 in 2 bytes becomes 34 12, which Reorder turns into 12 34 for
        // flag 1.
        bytes[i] = static_cast<BYTE>(littleEndianValue >> (8 * i));
    }
    Reorder(bytes, count);
    Write(bytes, count, offset);
}

std::uint32_t CBinaryBuffer::AppendOrdered(std::uint64_t littleEndianValue, std::uint32_t count) {
    // Must be read before the write, which moves the used length.
    const std::uint32_t offset = m_length;
    WriteOrdered(littleEndianValue, count, offset);
    return offset;
}

std::int16_t CBinaryBuffer::ReadInt16(std::uint32_t offset) const {
    return static_cast<std::int16_t>(ReadOrdered(offset, 2));
}

std::int32_t CBinaryBuffer::ReadInt24(std::uint32_t offset) const {
    const auto raw = static_cast<std::int32_t>(ReadOrdered(offset, 3));
    // Values with bit 23 set are negative: 0xFFFFFF - 0x1000000 = -1, and 0x800000 gives -8388608.
    return raw > kInt24Max ? raw - kInt24Span : raw;
}

std::uint32_t CBinaryBuffer::ReadUInt24(std::uint32_t offset) const {
    return static_cast<std::uint32_t>(ReadOrdered(offset, 3));
}

std::int32_t CBinaryBuffer::ReadInt32(std::uint32_t offset) const {
    return static_cast<std::int32_t>(ReadOrdered(offset, 4));
}

float CBinaryBuffer::ReadFloat(std::uint32_t offset) const {
    return std::bit_cast<float>(static_cast<std::uint32_t>(ReadOrdered(offset, 4)));
}

double CBinaryBuffer::ReadDouble(std::uint32_t offset) const {
    return std::bit_cast<double>(ReadOrdered(offset, 8));
}

void CBinaryBuffer::WriteInt16(std::int16_t value, std::uint32_t offset) {
    WriteOrdered(static_cast<std::uint16_t>(value), 2, offset);
}

void CBinaryBuffer::WriteInt24(std::int32_t value, std::uint32_t offset) {
    if (value > kInt24Max) {
        throw std::range_error("Value is too large for Int24");
    }
    // Below -8388608 the low 24 bits of the two's complement are kept.
    WriteOrdered(static_cast<std::uint32_t>(value) & kUInt24Max, 3, offset);
}

void CBinaryBuffer::WriteUInt24(std::uint32_t value, std::uint32_t offset) {
    if (value > kUInt24Max) {
        throw std::range_error("Value is too large for UInt24");
    }
    WriteOrdered(value, 3, offset);
}

void CBinaryBuffer::WriteInt32(std::int32_t value, std::uint32_t offset) {
    WriteOrdered(static_cast<std::uint32_t>(value), 4, offset);
}

void CBinaryBuffer::WriteDouble(double value, std::uint32_t offset) {
    WriteOrdered(std::bit_cast<std::uint64_t>(value), 8, offset);
}

// The three integer appends add zero bytes as a placeholder; the returned offset can be passed to
// the matching Write method to fill in the value.
std::uint32_t CBinaryBuffer::AppendInt16() {
    return AppendOrdered(0, 2);
}
std::uint32_t CBinaryBuffer::AppendInt24() {
    return AppendOrdered(0, 3);
}
std::uint32_t CBinaryBuffer::AppendInt32() {
    return AppendOrdered(0, 4);
}

std::uint32_t CBinaryBuffer::AppendFloat(float value) {
    return AppendOrdered(std::bit_cast<std::uint32_t>(value), 4);
}

std::uint32_t CBinaryBuffer::AppendDouble(double value) {
    return AppendOrdered(std::bit_cast<std::uint64_t>(value), 8);
}

std::uint32_t CBinaryBuffer::AppendBytes(const BYTE* bytes, std::uint32_t count) {
    const std::uint32_t offset = m_length;
    Write(bytes, count, offset);
    // Write stores the bytes as given, so the new run is turned round inside the block and the
    // caller's array stays unchanged: 01 02 03 ends up as 03 02 01.
    if (m_byteOrder == kMostSignificantFirst && count > 0) {
        std::reverse(m_block.begin() + offset, m_block.begin() + offset + count);
    }
    return offset;
}
