/*
 * Checks a set of small foundation helpers: id and GUID generation, schema version parsing, the
 * byte buffer, bool conversions, folder creation, the lock guard and the interface table. The id
 * counter is shared by all callers, so the test that expects particular ids sets it first, while
 * the others rely on nothing but uniqueness. Messages are checked through a LogCapture that lives
 * around the calls in question.
 */
#include "fixtures/ScriptedStream.h"
#include "framework/LogCapture.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/BinaryData.h"
#include "framework/foundation/BoolConversions.h"
#include "framework/foundation/FileSystemHelpers.h"
#include "framework/foundation/GIT.h"
#include "framework/foundation/IdGenerator.h"
#include "framework/foundation/SchemaVersion.h"
#include "platform/system/TextConversion.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
TEST(IdGenerator, RunsFromTwoAndWrapsToOneAfterTheLargestId) {
    // GetId advances the counter before it returns it, so a counter of 1 yields 2.
    CIdGenerator::SetCounterForTesting(1); // as after loading
    EXPECT_EQ(CIdGenerator::GetId(), 2u);
    EXPECT_EQ(CIdGenerator::GetId(), 3u);
    CIdGenerator::SetCounterForTesting(0xFFFFFFFEu);
    LogCapture log;
    EXPECT_EQ(CIdGenerator::GetId(), 0xFFFFFFFFu);
    EXPECT_FALSE(log.Contains(L"Id overflow -> 0"));
    // The increment of 0xFFFFFFFF gives 0, which is not handed out: the overflow is logged and the
    // caller gets 1. The largest id itself was returned without a message.
    EXPECT_EQ(CIdGenerator::GetId(), 1u);
    EXPECT_TRUE(log.Contains(L"Id overflow -> 0"));
    EXPECT_EQ(CIdGenerator::GetId(), 2u);
}

TEST(IdGenerator, ConcurrentCallersNeverShareAnId) {
    constexpr int kThreads = 4, kIdsPerThread = 2000;
    // Sized before the threads start, so the outer vector does not reallocate and a thread writes
    // to its own list without a lock.
    std::vector<std::vector<std::uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kIdsPerThread; ++i)
                ids[t].push_back(CIdGenerator::GetId());
        });
    // Joining makes the lists complete before they are read, and a std::thread destroyed while
    // still joinable would end the process.
    for (auto& thread : threads)
        thread.join();
    std::set<std::uint32_t> unique;
    for (const auto& list : ids)
        unique.insert(list.begin(), list.end());
    // A duplicate would collapse in the set and leave fewer than 4 * 2000 = 8000 entries.
    EXPECT_EQ(unique.size(), std::size_t{kThreads * kIdsPerThread});
}

TEST(IdGenerator, GuidTextHasTheRpcForm) {
    const auto text = CIdGenerator::GetGuidString();
    // 32 hexadecimal digits in groups of 8-4-4-4-12 plus four hyphens.
    ASSERT_EQ(text.size(), 36u);
    for (std::size_t i : {8u, 13u, 18u, 23u})
        EXPECT_EQ(text[i], L'-');
    EXPECT_NE(text, CIdGenerator::GetGuidString());
}

struct ParseCase {
    const wchar_t* text;
    SchemaVersion expected; // starting from 9.9.9.9
};

TEST(SchemaVersion, ParseReadsMajorAndOneDigitPerFieldAfterTheLastDot) {
    const ParseCase cases[] = {
        {L"1.21", {1, 2, 1, 9}}, {L"2.0", {2, 0, 9, 9}},    {L"1.2.1", {1, 1, 9, 9}},
        {L"1.", {1, 9, 9, 9}},   {L"121", {9, 9, 9, 9}},    {L"x.1", {9, 9, 9, 9}},
        {L"3.a5", {3, 0, 5, 9}}, {L"4.1234", {4, 1, 2, 3}}, {L"", {9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        SchemaVersion version;
        version.Set(9, 9, 9, 9);
        LogCapture log;
        version.Parse(c.text);
        // Every refused text is logged as an error of the parse.
        EXPECT_EQ(log.Contains(L"SchemaVersion::Parse"), version.major == 9) << c.text;
        EXPECT_EQ(version.Compare(c.expected), 0) << c.text;
        // Checked on its own, so the test does not depend on whether Compare looks at the build.
        EXPECT_EQ(version.build, c.expected.build) << c.text;
    }
}

TEST(SchemaVersion, ParseLogsWhyItRefusedAText) {
    SchemaVersion version;
    {
        LogCapture log;
        version.Parse(L"121");
        EXPECT_TRUE(log.Contains(L"Schema version error"));
    }
    LogCapture log;
    // Here the dot is present but the part before it is not a number, which gives a different
    // message from a text without a dot.
    version.Parse(L"1x.2");
    EXPECT_TRUE(log.Contains(L"Input format is not valid"));
}

TEST(SchemaVersion, CompareReturnsTheFirstDifference) {
    SchemaVersion version;
    version.Set(1, 2, 3, 4);
    EXPECT_EQ(version.Compare(1, 2, 3, 4), 0);
    EXPECT_EQ(version.Compare(1, 3, 0, 0), -1);
    // The result is the difference of the first unequal field, here 3 - 1 = 2; the fields behind
    // it do not count.
    EXPECT_EQ(version.Compare(1, 2, 1, 9), 2);
    version.Reset();
    EXPECT_EQ(version.Compare(0, 0, 0, 0), 0);
    // A plain 32-bit subtraction would wrap INT32_MIN - INT32_MAX to 1 and turn the order around.
    version.Set(INT32_MIN, 0, 0, 0);
    EXPECT_LT(version.Compare(INT32_MAX, 0, 0, 0), 0);
}

TEST(BinaryData, GrowsZeroFilledAndChecksIndexes) {
    CBinaryData data;
    const BYTE bytes[] = {1, 2, 3};
    data.Assign(bytes, 3);
    EXPECT_EQ(data.Size(), 3u);
    // Reserve raises the capacity, keeps the three bytes and leaves the size at 3; a smaller
    // request later does not shrink the buffer.
    data.Reserve(8);
    EXPECT_EQ(data.Capacity(), 8u);
    EXPECT_EQ(*data[2], 3);
    for (ULONG i = 3; i < 8; ++i)
        EXPECT_EQ(data.Data()[i], 0);
    data.Reserve(2);
    EXPECT_EQ(data.Capacity(), 8u);
    try {
        // Index 3 lies within the capacity of 8 but not within the size of 3, and the size is the
        // limit.
        data[3];
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid index at CBinaryData::operator[]");
    }
    // A null source empties the buffer whatever length is passed with it.
    data.Assign(nullptr, 3);
    EXPECT_EQ(data.Size(), 0u);
    EXPECT_EQ(data.Data(), nullptr);
    data.Assign(bytes, 0);
    EXPECT_EQ(data.Capacity(), 0u);
}

TEST(BinaryData, FromHexString) {
    CBinaryData data;
    data.FromHexString(L"0A 1b", true);
    ASSERT_EQ(data.Size(), 2u);
    EXPECT_EQ(*data[0], 0x0A);
    EXPECT_EQ(*data[1], 0x1B);
    // The flag decides whether blanks between the digit pairs are accepted. A refused text leaves
    // the former two bytes in place.
    EXPECT_THROW(data.FromHexString(L"0A 1b", false), std::invalid_argument);
    EXPECT_EQ(data.Size(), 2u);
    data.FromHexString(L"", false);
    EXPECT_EQ(data.Size(), 0u);
}

// VARIANT_TRUE is -1, so a VARIANT_BOOL of 1 is not true, and of the BOOL values tried here 1
// alone converts to it.
TEST(BoolConversions, OnlyTheExactTrueValuesCount) {
    EXPECT_EQ(BoolToVariantBool(1), VARIANT_TRUE);
    EXPECT_EQ(BoolToVariantBool(2), VARIANT_FALSE);
    EXPECT_EQ(BoolToVariantBool(0), VARIANT_FALSE);
    EXPECT_TRUE(VariantBoolToBool(VARIANT_TRUE));
    EXPECT_FALSE(VariantBoolToBool(1));
    EXPECT_FALSE(VariantBoolToBool(VARIANT_FALSE));
}
TEST(FileSystemHelpers, CreateFolderTreeTellsWhetherItCreatedTheFolder) {
    // The GUID in the name keeps the folder apart from those of earlier or parallel runs, without
    // which the first call could find it present and return false.
    const auto root = std::filesystem::temp_directory_path() /
                      ("zelmar-folders-" + WideToUtf8(CIdGenerator::GetGuidString()));
    const auto nested = root / "a" / "b";
    EXPECT_TRUE(CreateFolderTree(nested.wstring()));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_FALSE(CreateFolderTree(nested.wstring()));
    EXPECT_FALSE(CreateFolderTree(L""));
    std::filesystem::remove_all(root);
    EXPECT_FALSE(GetApplicationDataFolder().empty());
    EXPECT_NE(GetApplicationDataFolder().back(), L'/');
}
// A critical section can be entered again by the thread that owns it, so whether it is held shows
// up on another thread alone.
bool OtherThreadCanEnter(CRITICAL_SECTION& section) {
    bool entered = false;
    const HANDLE thread = StartThread([&] {
        entered = TryEnterCriticalSection(&section) == TRUE;
        if (entered)
            LeaveCriticalSection(&section);
        return DWORD{0};
    });
    // The lambda refers to locals of this function, so the thread must have ended before they are
    // read or go out of scope.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return entered;
}

TEST(AutoLock, HoldsForItsScopeAndLeavesExactlyOnce) {
    CRITICAL_SECTION section;
    // With this entry the guard raises the count to 2 and the first Unlock lowers it to 1. Another
    // leave by the second Unlock or the destructor would drop it to 0 and let the other thread in.
    EnterCriticalSection(&section); // held once by this thread outside the guard
    {
        CAutoLock lock(&section);
        lock.Unlock();
        lock.Unlock();
    }
    EXPECT_FALSE(OtherThreadCanEnter(section));
    LeaveCriticalSection(&section);
    EXPECT_TRUE(OtherThreadCanEnter(section));
    {
        CAutoLock lock(&section);
        EXPECT_FALSE(OtherThreadCanEnter(section));
    }
    EXPECT_TRUE(OtherThreadCanEnter(section));
}

TEST(GIT, RegistersFetchesAndRevokes) {
    CGIT& git = GetGIT();
    EXPECT_EQ(&git, &CGIT::GetInstance());
    // Cookie 0 stands for no registration: fetching it gives null and revoking it does nothing.
    // Registration therefore has to return a cookie other than 0.
    EXPECT_EQ(git.GetInterface(0, IID_IStream), nullptr);
    git.RevokeInterface(0);

    auto stream = CreateComObject<test::ScriptedStream>();
    const DWORD cookie = git.RegisterInterface(stream.Get(), IID_IStream);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(git.GetInterface<IStream>(cookie).Get(), static_cast<IStream*>(stream.Get()));
    git.RevokeInterface(cookie);
    // A revoked cookie behaves like an unknown one and gives null, not an exception.
    EXPECT_EQ(git.GetInterface(cookie, IID_IStream), nullptr);

    try {
        git.RegisterInterface(nullptr, IID_IStream);
        FAIL();
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetCode(), ErrorCode::kGitRegistrationFailed);
    }
}
} // namespace
