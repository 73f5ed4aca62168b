/*
 * Drives CBinaryBuffer through its public calls and compares the resulting bytes with literals.
 * Raw, appended and typed writes all fill one block, which has a used length and a separate
 * capacity, and reads and comparisons see only the used length. The byte order flag decides how
 * typed and appended values are laid out, so the tests that leave it unset expect the low byte
 * first. Tests share no buffer, but within a test later expectations rest on the length, capacity
 * and bytes that earlier calls left.
 */
#include "DeviceModel/parameters/BinaryBuffer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Copies the used bytes only, so spare capacity never shows in a comparison. A buffer without a
// block gives an empty vector.
std::vector<BYTE> Bytes(const CBinaryBuffer& buffer) {
    const BYTE* data = buffer.GetData();
    return data == nullptr ? std::vector<BYTE>{} : std::vector<BYTE>(data, data + buffer.GetLength());
}

TEST(BinaryBufferTest, GrowsToExactlyTheRequestedSizeAndZeroesNewBytes) {
    CBinaryBuffer buffer;
    EXPECT_EQ(nullptr, buffer.GetData());
    buffer.EnsureSize(0);
    EXPECT_EQ(0u, buffer.GetCapacity());

    const BYTE first[] = {1, 2, 3, 4, 5, 6};
    buffer.SetData(first, 6);
    const BYTE shorter[] = {9, 9};
    buffer.SetData(shorter, 2); // keeps the capacity, old bytes stay behind the length
    EXPECT_EQ(2u, buffer.GetLength());
    EXPECT_EQ(6u, buffer.GetCapacity());

    buffer.EnsureSize(4); // never shrinks, never touches
    EXPECT_EQ(6u, buffer.GetCapacity());
    buffer.EnsureSize(10);
    EXPECT_EQ(10u, buffer.GetCapacity());
    // Indexes 2 to 5 held 3, 4, 5, 6 from the first SetData and 6 to 9 are new. All must read
    // zero, so growth may not bring back stale bytes behind the length.
    for (std::uint32_t i = 2; i < 10; ++i) {
        EXPECT_EQ(0, buffer.GetData()[i]) << i;
    }
}

// Room reserved changes nothing visible, and growing into it keeps the block.
TEST(BinaryBufferTest, GrowingIntoReservedRoomKeepsTheBlock) {
    CBinaryBuffer buffer;
    const BYTE first[] = {7, 8};
    buffer.Write(first, 2, 0);
    buffer.Reserve(64);
    EXPECT_EQ(2u, buffer.GetLength());
    EXPECT_EQ(2u, buffer.GetCapacity());
    EXPECT_EQ((std::vector<BYTE>{7, 8}), Bytes(buffer));
    const BYTE* block = buffer.GetData();
    // Each write starts exactly at the current length and adds one byte. The last one, at offset
    // 63, brings the length to the 64 reserved, so the block never has to move and the pointer
    // taken above stays valid.
    for (std::uint32_t offset = 2; offset < 64; ++offset)
        buffer.Write(first, 1, offset);
    EXPECT_EQ(block, buffer.GetData());
    EXPECT_EQ(64u, buffer.GetCapacity());
    buffer.Reserve(8); // never shrinks
    EXPECT_EQ(64u, buffer.GetLength());
}

TEST(BinaryBufferTest, AppendsReturnTheOldLengthAndWritesExtendIt) {
    CBinaryBuffer buffer;
    // Each append returns the offset where its value starts: 2, 3, 4, 4 and 8 bytes give 0, 2, 5,
    // 9 and 13, and end at 21.
    EXPECT_EQ(0u, buffer.AppendInt16());
    EXPECT_EQ(2u, buffer.AppendInt24());
    EXPECT_EQ(5u, buffer.AppendInt32());
    EXPECT_EQ(9u, buffer.AppendFloat(0.0f));
    EXPECT_EQ(13u, buffer.AppendDouble(0.0));
    EXPECT_EQ(21u, buffer.GetLength());
    EXPECT_EQ(21u, buffer.GetCapacity()); // no growth factor

    // Two bytes at offset 30 end at 32, which leaves offsets 21 to 29 as a gap that no call has
    // written.
    buffer.WriteInt16(0x0102, 30);
    EXPECT_EQ(32u, buffer.GetLength());
    EXPECT_EQ(0, buffer.GetData()[25]); // gap reads as zero
    // This write lies inside the used length, so it overwrites two bytes and must not cut the
    // length back to 2.
    buffer.WriteInt16(0x0304, 0);
    EXPECT_EQ(32u, buffer.GetLength());
    EXPECT_EQ(0, buffer.GetData()[2]); // neighbour untouched
}

TEST(BinaryBufferTest, ReadsStopAtTheUsedLength) {
    CBinaryBuffer buffer;
    const BYTE data[] = {0x11, 0x22, 0x33};
    buffer.SetData(data, 3);
    BYTE out[4] = {};
    // From offset 2 only one of the three bytes is left, so the request for four is shortened to
    // one. An offset equal to the length throws instead of returning 0.
    EXPECT_EQ(1u, buffer.Read(2, out, 4));
    EXPECT_EQ(0x33, out[0]);
    EXPECT_THROW(buffer.Read(3, out, 1), std::runtime_error);
    // A typed read past the length reads the missing bytes as zero.
    EXPECT_EQ(0x3322, buffer.ReadInt16(1) & 0xFFFF);
    // Only the first byte exists. It is the low one in the default order, so the padded result is
    // 0x00000033.
    EXPECT_EQ(0x33, buffer.ReadInt32(2));
    try {
        // Zero padding needs at least one real byte: a typed read that starts at the length fails
        // like a raw one.
        buffer.ReadInt16(3);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ("Invalid index at CBinaryBuffer::Read", error.what());
    }
}

// Expected layouts for one flag value: 0 puts the low byte first, 1 the high byte first.
struct OrderCase {
    std::int32_t flag;
    std::vector<BYTE> int16;     // WriteInt16(0x1234)
    std::vector<BYTE> int32;     // WriteInt32(0x01020304)
    std::vector<BYTE> appended;  // AppendBytes(01 02 03)
    std::vector<BYTE> doubleOne; // WriteDouble(1.0)
};

TEST(BinaryBufferTest, TypedAccessFollowsTheByteOrderFlag) {
    const OrderCase cases[] = {
        {0, {0x34, 0x12}, {4, 3, 2, 1}, {1, 2, 3}, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {1, {0x12, 0x34}, {1, 2, 3, 4}, {3, 2, 1}, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.flag);
        CBinaryBuffer buffer;
        buffer.SetByteOrder(c.flag);
        buffer.WriteInt16(0x1234, 0);
        EXPECT_EQ(c.int16, Bytes(buffer));
        EXPECT_EQ(0x1234, buffer.ReadInt16(0));

        // Empties the buffer so that the next write alone determines its bytes. The byte order
        // flag has to survive this, since it is set once per case.
        buffer.SetData(nullptr, 0);
        buffer.WriteInt32(0x01020304, 0);
        EXPECT_EQ(c.int32, Bytes(buffer));
        EXPECT_EQ(0x01020304, buffer.ReadInt32(0));

        buffer.SetData(nullptr, 0);
        const BYTE run[] = {1, 2, 3};
        // A run of bytes is treated like one value here: with flag 1 it is stored reversed, as 3,
        // 2, 1.
        buffer.AppendBytes(run, 3);
        EXPECT_EQ(c.appended, Bytes(buffer));

        buffer.SetData(nullptr, 0);
        buffer.WriteDouble(1.0, 0);
        EXPECT_EQ(c.doubleOne, Bytes(buffer));
        EXPECT_EQ(1.0, buffer.ReadDouble(0));
        // Overwrites the first four of the eight bytes left by the double. 0x3F800000 is 1.0 in
        // IEEE single precision.
        buffer.WriteInt32(0x3F800000, 0); // a float travels as its bit pattern
        EXPECT_EQ(1.0f, buffer.ReadFloat(0));

        // Raw access never reorders.
        buffer.SetData(run, 3);
        EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), Bytes(buffer));
    }
}

TEST(BinaryBufferTest, TwentyFourBitValuesKeepTheirRanges) {
    // One byte pattern read both ways. With bit 23 set, the signed result is the unsigned one
    // minus 16777216: 0x800000 gives 8388608 - 16777216 = -8388608.
    struct ReadCase {
        std::vector<BYTE> bytes;
        std::int32_t signedValue;
        std::uint32_t unsignedValue;
    };
    const ReadCase reads[] = {
        {{0xFF, 0xFF, 0xFF}, -1, 0xFFFFFF},
        {{0x00, 0x00, 0x80}, -8388608, 0x800000},
        {{0xFF, 0xFF, 0x7F}, 8388607, 0x7FFFFF},
    };
    for (const ReadCase& c : reads) {
        CBinaryBuffer buffer;
        buffer.SetData(c.bytes.data(), 3);
        EXPECT_EQ(c.signedValue, buffer.ReadInt24(0));
        EXPECT_EQ(c.unsignedValue, buffer.ReadUInt24(0));
    }

    struct WriteCase {
        std::int32_t value;
        std::vector<BYTE> bytes;
    };
    // The third row wraps: -8388609 is 0xFF7FFFFF, whose low 24 bits are the same as those of
    // 8388607.
    const WriteCase writes[] = {
        {-1, {0xFF, 0xFF, 0xFF}},
        {-8388608, {0x00, 0x00, 0x80}},
        {-8388609, {0xFF, 0xFF, 0x7F}}, // no lower bound: low 24 bits
        {8388607, {0xFF, 0xFF, 0x7F}},
    };
    for (const WriteCase& c : writes) {
        CBinaryBuffer buffer;
        buffer.WriteInt24(c.value, 0);
        EXPECT_EQ(c.bytes, Bytes(buffer)) << c.value;
    }

    CBinaryBuffer buffer;
    buffer.WriteUInt24(16777215, 0);
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0xFF, 0xFF}), Bytes(buffer));
    // Both values are one above the largest allowed. The check comes before the write, so the
    // three bytes at offset 0 stay as they were.
    EXPECT_THROW(buffer.WriteInt24(8388608, 0), std::range_error);
    EXPECT_THROW(buffer.WriteUInt24(16777216, 0), std::range_error);
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0xFF, 0xFF}), Bytes(buffer)); // nothing written
    try {
        // Offset 3 is the end of the data, where a successful write would extend the length to 6.
        // After the refusal it is still 3.
        buffer.WriteUInt24(16777216, 3);
        FAIL();
    } catch (const std::range_error& error) {
        EXPECT_STREQ("Value is too large for UInt24", error.what());
        EXPECT_EQ(3u, buffer.GetLength());
    }
}

TEST(BinaryBufferTest, CopiesComparesAndPrints) {
    CBinaryBuffer empty;
    EXPECT_EQ(L"", empty.ToHexString());
    EXPECT_TRUE(empty.IsEqual(CBinaryBuffer{}));
    CBinaryBuffer reserved;
    reserved.EnsureSize(4);
    EXPECT_EQ(L"", reserved.ToHexString());

    CBinaryBuffer buffer;
    buffer.SetByteOrder(1);
    const BYTE data[] = {0x0A, 0xFF};
    buffer.SetData(data, 2);
    // Makes the capacity differ from the length of 2, so printing must stop at the length while
    // the copy below has to take over the capacity too.
    buffer.EnsureSize(8);
    EXPECT_EQ(L"0AFF", buffer.ToHexString());

    CBinaryBuffer copy;
    copy = buffer;
    EXPECT_TRUE(copy.IsEqual(buffer));
    EXPECT_EQ(8u, copy.GetCapacity());
    EXPECT_EQ(1, copy.GetByteOrder());

    const BYTE other[] = {0x0A, 0xFE};
    copy.SetData(other, 2);
    EXPECT_FALSE(copy.IsEqual(buffer));
    copy.SetData(other, 1);
    EXPECT_FALSE(copy.IsEqual(buffer)); // lengths differ

    // A null source releases the block whatever length is passed, so the 5 has no effect.
    buffer.SetData(nullptr, 5);
    EXPECT_EQ(0u, buffer.GetLength());
    EXPECT_EQ(0u, buffer.GetCapacity());
    EXPECT_EQ(nullptr, buffer.GetData());
}

} // namespace
