/*
 * Tests the in-memory IStream that CreateStreamOnHGlobal makes when given no memory handle. Each
 * test builds its own stream with NewStream, and most look inside it through Bytes, which fetches
 * the whole content, and Position, which reads the seek pointer. Failing calls are checked for the
 * state they leave as well as for their code, because callers rely on counts, position and size
 * after an error.
 */
#include "platform/com/Stream.h"

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <gtest/gtest.h>

namespace {
ComPtr<IStream> NewStream() {
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
    return stream;
}

std::vector<BYTE> Bytes(IStream* stream) {
    std::vector<BYTE> bytes;
    EXPECT_EQ(GetMemoryStreamBytes(stream, bytes), S_OK);
    return bytes;
}

ULONGLONG Position(IStream* stream) {
    ULARGE_INTEGER position{};
    // Moving by zero from the current position reports it without changing it.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &position);
    return position.QuadPart;
}

TEST(MemoryStream, ShortReadsReportWhatTheyGot) {
    const auto stream = NewStream();
    // The odd start value would show up below if Write left the count untouched.
    ULONG count = 99;
    ASSERT_EQ(stream->Write("abcde", 5, &count), S_OK);
    EXPECT_EQ(count, 5u);
    stream->Seek(LARGE_INTEGER{1}, STREAM_SEEK_SET, nullptr);
    char buffer[8] = {};
    // From position 1 only four of the five bytes remain, so a request for eight is cut short and
    // answers S_FALSE, which still counts as success.
    EXPECT_EQ(stream->Read(buffer, 8, &count), S_FALSE);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(buffer, 4), "bcde");
    EXPECT_EQ(stream->Read(buffer, 1, &count), S_FALSE); // at the end
    EXPECT_EQ(count, 0u);
    // Asking for nothing is fully met even at the end, hence S_OK, and the count pointer may be
    // null.
    EXPECT_EQ(stream->Read(buffer, 0, nullptr), S_OK);
    EXPECT_EQ(stream->Read(nullptr, 1, &count), STG_E_INVALIDPOINTER);
}

struct SeekCase {
    const char* name;
    LONGLONG move;
    DWORD origin;
    HRESULT hr;
    ULONGLONG position; // expected afterwards (unchanged on failure)
};

TEST(MemoryStream, SeeksFromEachOriginAndRefusesNegativePositions) {
    // The rows run in order on one ten-byte stream, each starting where the last one stopped: 3,
    // then 3 - 2 = 1, 10 - 1 = 9 and 10 + 5 = 15. The failing rows must all leave 15 in place; 10
    // - 11 would be -1, and 15 + INT64_MAX does not fit a signed 64-bit number. Inserting or
    // moving a row changes the positions expected after it.
    const SeekCase cases[] = {
        {"from start", 3, STREAM_SEEK_SET, S_OK, 3},
        {"back from current", -2, STREAM_SEEK_CUR, S_OK, 1},
        {"from end", -1, STREAM_SEEK_END, S_OK, 9},
        {"past the end", 5, STREAM_SEEK_END, S_OK, 15},
        {"before start", -1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 15},
        {"before start from end", -11, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 15},
        {"bad origin", 0, 3, STG_E_INVALIDFUNCTION, 15},
        {"overflowing move", INT64_MAX, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 15},
    };
    const auto stream = NewStream();
    stream->Write("0123456789", 10, nullptr);
    stream->Seek(LARGE_INTEGER{3}, STREAM_SEEK_SET, nullptr);
    for (const auto& c : cases) {
        ULARGE_INTEGER reported{};
        EXPECT_EQ(stream->Seek(LARGE_INTEGER{c.move}, c.origin, &reported), c.hr) << c.name;
        EXPECT_EQ(Position(stream.Get()), c.position) << c.name;
        // The reported position is compared only on success; after a failure just the real
        // position counts.
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(reported.QuadPart, c.position) << c.name;
        }
    }
}

TEST(MemoryStream, GrowsOnWritesPastTheEndAndResizes) {
    const auto stream = NewStream();
    stream->Write("ab", 2, nullptr);
    // Position 4 lies two bytes past the end. Seeking there does not grow the stream, but the
    // write that follows fills the gap with zeros.
    stream->Seek(LARGE_INTEGER{2}, STREAM_SEEK_END, nullptr);
    stream->Write("z", 1, nullptr);
    EXPECT_EQ(Bytes(stream.Get()), (std::vector<BYTE>{'a', 'b', 0, 0, 'z'}));
    EXPECT_EQ(Position(stream.Get()), 5u); // kept by the byte helper

    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    EXPECT_EQ(stat.type, STGTY_STREAM);

    ASSERT_EQ(stream->SetSize(ULARGE_INTEGER{1}), S_OK);
    EXPECT_EQ(Bytes(stream.Get()), std::vector<BYTE>{'a'});
    EXPECT_EQ(stream->SetSize(ULARGE_INTEGER{1ull << 40}), STG_E_MEDIUMFULL);
    // Seeking to the size limit is allowed; it is the write beyond it that fails. That write must
    // store nothing, report 0 and leave the size at 1.
    stream->Seek(LARGE_INTEGER{static_cast<LONGLONG>(kMaxMemoryStreamSize)}, STREAM_SEEK_SET, nullptr);
    ULONG written = 7;
    EXPECT_EQ(stream->Write("xy", 2, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Bytes(stream.Get()).size(), 1u);
}

TEST(MemoryStream, ClonesShareBytesButNotPosition) {
    const auto stream = NewStream();
    stream->Write("hello", 5, nullptr);
    ComPtr<IStream> clone;
    ASSERT_EQ(stream->Clone(clone.Put()), S_OK);
    // A clone starts at the position its original had at that moment and moves on its own from
    // then on.
    EXPECT_EQ(Position(clone.Get()), 5u);
    clone->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    clone->Write("J", 1, nullptr);
    EXPECT_EQ(Position(stream.Get()), 5u);
    EXPECT_EQ(Bytes(stream.Get()), (std::vector<BYTE>{'J', 'e', 'l', 'l', 'o'}));

    const auto target = NewStream();
    ULARGE_INTEGER read{}, written{};
    // The clone stands at 1 after writing one byte, so four bytes are left of the hundred asked
    // for. A short copy is still S_OK, unlike a short read.
    ASSERT_EQ(clone->CopyTo(target.Get(), ULARGE_INTEGER{100}, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 4u);
    EXPECT_EQ(written.QuadPart, 4u);
    EXPECT_EQ(Bytes(target.Get()), (std::vector<BYTE>{'e', 'l', 'l', 'o'}));
}

TEST(MemoryStream, AnswersTheRestAsAMemoryStreamDoes) {
    const auto stream = NewStream();
    EXPECT_EQ(stream->Commit(0), S_OK);
    EXPECT_EQ(stream->Revert(), S_OK);
    EXPECT_EQ(stream->LockRegion(ULARGE_INTEGER{0}, ULARGE_INTEGER{1}, 0), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Stat(nullptr, 0), STG_E_INVALIDPOINTER);
    EXPECT_TRUE(stream.As<ISequentialStream>());

    // The address of this int is merely some non-null handle: a stream over memory supplied by the
    // caller is refused and the out pointer stays empty.
    int handle = 0;
    ComPtr<IStream> other;
    EXPECT_EQ(CreateStreamOnHGlobal(&handle, TRUE, other.Put()), E_INVALIDARG);
    EXPECT_FALSE(other);
    EXPECT_EQ(CreateMemoryStream(nullptr), E_POINTER);
}
// The runtime counts its own objects, not the library that asked for them.
TEST(MemoryStream, DoesNotLockTheModuleOfItsCreator) {
    // Compared with the earlier count and not with zero, so locks already held elsewhere do not
    // disturb the test.
    const LONG before = ThisModule().LockCount();
    const auto stream = NewStream();
    ComPtr<IStream> clone;
    ASSERT_EQ(stream->Clone(clone.Put()), S_OK);
    EXPECT_EQ(ThisModule().LockCount(), before);
}
} // namespace
