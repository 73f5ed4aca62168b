/*
 * Exercises the logger through its results: what Log and LogText return, what lands in the log
 * file or in the debug output, and which configuration rules. Most tests create their own
 * CDefaultLogger, configure it with an XML document, log a few records and read the file back
 * while the logger still lives, so a record must have reached the file by the time the call
 * returns. Configure succeeds once and then stays, while Hold lays further settings on top for as
 * long as the returned object lives. The last two tests go through the process-wide log and
 * LogCapture instead.
 */
#include "framework/foundation/Logger.h"

#include "fixtures/TempFolder.h"
#include "framework/LogCapture.h"
#include "platform/system/DebugOutput.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

namespace {
// With the defaults the file is emptied on opening, and levels 1 (error) and 2 (warning) are
// written while 3 and above are refused.
std::wstring FileConfiguration(const std::wstring& path, const std::wstring& truncate = L"1",
                               const std::wstring& level = L"LOG_LEVEL_WARNING") {
    return CDefaultLogger::BuildConfiguration(path, truncate, level);
}

TEST(Logger, WritesNothingBeforeConfiguration) {
    ScopedDebugOutputCapture capture;
    CDefaultLogger logger;
    EXPECT_FALSE(logger.Log(LogLevel::Error, L"", L"loc", L"msg", L""));
    EXPECT_FALSE(logger.LogText(L"text"));
    EXPECT_EQ(capture.Text(), L"");
}

TEST(Logger, RecordHasTimeThreadLevelContextAndFourLines) {
    TempFolder folder;
    const std::wstring path = folder.File("dtm.log");
    CDefaultLogger logger;
    ASSERT_TRUE(logger.Configure(FileConfiguration(path)));
    EXPECT_TRUE(logger.Log(LogLevel::Error, L"TAG-1", L"C::M (f.cpp:1)", L"message", L"extra"));
    EXPECT_TRUE(logger.Log(LogLevel::Warning, L"", L"loc", L"second", L""));

    const std::string text = TempFolder::Read(path);
    // The line breaks inside the raw string are part of the pattern, and regex_match must cover
    // the whole file, so nothing may stand before, between or after the two records. The second
    // record shows the empty cases: without a context the comma after the level is left out, while
    // an empty last argument still yields its own blank line.
    const std::regex record(R"(\[\d{4}-\d{2}-\d{2} [ \d]\d:\d{2}:\d{2}\.\d{3}\] \[TID=\d+\] Level: 1, TAG-1
C::M \(f.cpp:1\)
message
extra
\[[^\]]+\] \[TID=\d+\] Level: 2
loc
second

)");
    EXPECT_TRUE(std::regex_match(text, record)) << text;
}

TEST(Logger, LevelThresholdFiltersRecordsButNotFreeText) {
    TempFolder folder;
    const std::wstring path = folder.File("dtm.log");
    CDefaultLogger logger;
    ASSERT_TRUE(logger.Configure(FileConfiguration(path)));
    EXPECT_TRUE(logger.Log(LogLevel::Error, L"", L"", L"one", L""));
    EXPECT_TRUE(logger.Log(LogLevel::Warning, L"", L"", L"two", L""));
    EXPECT_FALSE(logger.Log(LogLevel::Information, L"", L"", L"three", L""));
    // Free text carries no level, so the threshold that has just refused level 3 does not apply to
    // it. It still gets the stamp, whose closing bracket the search below includes.
    EXPECT_TRUE(logger.LogText(L"free text"));
    const std::string text = TempFolder::Read(path);
    EXPECT_NE(text.find("one"), std::string::npos);
    EXPECT_NE(text.find("two"), std::string::npos);
    EXPECT_EQ(text.find("three"), std::string::npos);
    EXPECT_NE(text.find("] free text\n"), std::string::npos);
}

TEST(Logger, LevelFromNameOrNumber) {
    // A missing logLevel means 2, but one that is present and not understood means 1. That covers
    // numbers out of range (0 and 7), unknown names and names in the wrong case.
    const struct {
        const wchar_t* configuration;
        int writtenUpTo; // highest level that is still written
    } cases[] = {
        {L"<Configuration logLevel='LOG_LEVEL_TRACE'/>", 4},
        {L"<Configuration logLevel='LOG_LEVEL_LIBRARY_TRACE'/>", 5},
        {L"<Configuration logLevel='3'/>", 3},
        {L"<Configuration logLevel='0'/>", 1},
        {L"<Configuration logLevel='7'/>", 1},
        {L"<Configuration logLevel='debug'/>", 1},
        {L"<Configuration logLevel='log_level_trace'/>", 1},
        {L"<Configuration/>", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << WideToUtf8(c.configuration));
        // These configurations name no file, so the records go to the debug output, which is
        // captured afresh for each case.
        ScopedDebugOutputCapture capture;
        CDefaultLogger logger;
        ASSERT_TRUE(logger.Configure(c.configuration));
        // For logLevel 3, levels 1, 2 and 3 must return true and 4 and 5 false.
        for (int level = 1; level <= 5; ++level)
            EXPECT_EQ(logger.Log(static_cast<LogLevel>(level), L"", L"", L"", L""), level <= c.writtenUpTo);
    }
}

TEST(Logger, WithoutFileWritesToDebugOutput) {
    ScopedDebugOutputCapture capture;
    CDefaultLogger logger;
    ASSERT_TRUE(logger.Configure(L"<Configuration truncate='1' logLevel='LOG_LEVEL_ERROR'/>"));
    EXPECT_TRUE(logger.Log(LogLevel::Error, L"ctx", L"loc", L"msg", L"ext"));
    EXPECT_NE(capture.Text().find(L"Level: 1, ctx\nloc\nmsg\next\n"), std::wstring::npos);
}

TEST(Logger, FailedConfigurationCanBeRetriedButSuccessIsFinal) {
    TempFolder folder;
    CDefaultLogger logger;
    EXPECT_FALSE(logger.Configure(L"<Configuration"));
    // The folder "missing" is never created, so the file cannot be opened. The logger stays
    // unconfigured and the next record is refused.
    EXPECT_FALSE(logger.Configure(FileConfiguration(folder.File("missing/dtm.log"))));
    EXPECT_FALSE(logger.Log(LogLevel::Error, L"", L"", L"dropped", L""));

    const std::wstring first = folder.File("first.log");
    const std::wstring second = folder.File("second.log");
    ASSERT_TRUE(logger.Configure(FileConfiguration(first)));
    // A later Configure reports success but changes nothing: the warning below still passes,
    // though this document would allow errors only, and the second file is not even created.
    EXPECT_TRUE(logger.Configure(FileConfiguration(second, L"1", L"LOG_LEVEL_ERROR")));
    EXPECT_TRUE(logger.Log(LogLevel::Warning, L"", L"", L"still level two", L""));
    EXPECT_NE(TempFolder::Read(first).find("still level two"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(second)));
}

// Many DTMs share the process: each holds its own settings, which rule while
// it lives whatever was configured before; when the newest hold ends the one
// before rules again and appends to its file. A hold on the file in force
// does not empty it.
TEST(Logger, TheNewestHoldRulesAndTheOneBeforeRulesAgainWhenItEnds) {
    TempFolder folder;
    const std::wstring first = folder.File("first.log");
    const std::wstring second = folder.File("second.log");
    CDefaultLogger logger;
    ASSERT_TRUE(logger.Configure(FileConfiguration(first, L"1", L"LOG_LEVEL_ERROR")));
    {
        const std::unique_ptr<CLoggerHold> hold = logger.Hold(FileConfiguration(second, L"1", L"3"));
        ASSERT_NE(hold, nullptr);
        EXPECT_TRUE(logger.Log(LogLevel::Information, L"", L"", L"to second", L""));
        {
            // This document has no logLevel, so the default 2 replaces the 3 of the outer hold. It
            // asks for truncation, yet "to second" must survive because the file is already in
            // force.
            const auto sameFile = logger.Hold(L"<Configuration outFile='" + second + L"' truncate='1'/>");
            ASSERT_NE(sameFile, nullptr);
            EXPECT_FALSE(logger.Log(LogLevel::Information, L"", L"", L"above the default level", L""));
            EXPECT_TRUE(logger.Log(LogLevel::Warning, L"", L"", L"same file", L""));
        }
        // The inner hold has ended, so level 3 is allowed again.
        EXPECT_TRUE(logger.Log(LogLevel::Information, L"", L"", L"second again", L""));
    }
    // With both holds gone the configured level 1 rules again, which refuses a warning.
    EXPECT_FALSE(logger.Log(LogLevel::Warning, L"", L"", L"dropped", L""));
    EXPECT_TRUE(logger.Log(LogLevel::Error, L"", L"", L"to first", L""));
    const std::string firstText = TempFolder::Read(first);
    const std::string secondText = TempFolder::Read(second);
    for (const char* record : {"to second", "same file", "second again"})
        EXPECT_NE(secondText.find(record), std::string::npos) << record;
    EXPECT_NE(firstText.find("to first"), std::string::npos);
    EXPECT_EQ(firstText.find("second"), std::string::npos);
    // What cannot be read or opened holds nothing and changes nothing.
    EXPECT_EQ(logger.Hold(L"<Configuration"), nullptr);
    EXPECT_EQ(logger.Hold(FileConfiguration(folder.File("missing/dtm.log"))), nullptr);
    EXPECT_TRUE(logger.Log(LogLevel::Error, L"", L"", L"first still", L""));
    EXPECT_NE(TempFolder::Read(first).find("first still"), std::string::npos);
}

TEST(Logger, TruncateOneEmptiesAnythingElseAppends) {
    const struct {
        const wchar_t* truncate;
        bool keepsOldContent;
    } cases[] = {{L"1", false}, {L"0", true}, {L"", true}, {L"true", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << WideToUtf8(c.truncate));
        // A new folder for each case puts the old content back, so no case sees what the one
        // before left.
        TempFolder folder;
        const std::wstring path = folder.Write("dtm.log", "old content\n");
        CDefaultLogger logger;
        ASSERT_TRUE(logger.Configure(FileConfiguration(path, c.truncate)));
        logger.LogText(L"new");
        const std::string text = TempFolder::Read(path);
        EXPECT_EQ(text.starts_with("old content\n"), c.keepsOldContent);
        EXPECT_NE(text.find("] new\n"), std::string::npos);
    }
}

TEST(Logger, PathsWithApostropheAndAmpersandStillConfigure) {
    TempFolder folder;
    // A bare apostrophe would end a single-quoted attribute and a bare ampersand would start an
    // entity, so BuildConfiguration has to escape the path for the reader to get the same name
    // back.
    const std::wstring path = folder.File("it's a & b <log>.txt");
    CDefaultLogger logger;
    ASSERT_TRUE(logger.Configure(FileConfiguration(path, L"1", L"LOG_LEVEL_ERROR")));
    EXPECT_TRUE(logger.LogText(L"ok"));
    EXPECT_NE(TempFolder::Read(path).find("] ok\n"), std::string::npos);
}

TEST(Logger, ConfigurationWithoutTruncateAppends) {
    TempFolder folder;
    const std::wstring path = folder.Write("dtm.log", "old\n");
    CDefaultLogger logger;
    // Written by hand because FileConfiguration always passes a truncate value, and here the
    // attribute must be absent.
    ASSERT_TRUE(logger.Configure(L"<Configuration outFile='" + path + L"'/>"));
    logger.LogText(L"new");
    EXPECT_TRUE(TempFolder::Read(path).starts_with("old\n"));
}

TEST(Logger, RecordsOfConcurrentThreadsDoNotInterleave) {
    TempFolder folder;
    const std::wstring path = folder.File("dtm.log");
    CDefaultLogger logger;
    ASSERT_TRUE(logger.Configure(FileConfiguration(path)));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 50; ++i)
                logger.Log(LogLevel::Error, L"", L"L" + std::to_wstring(t), L"M", L"E");
        });
    for (auto& thread : threads)
        thread.join();
    const std::string text = TempFolder::Read(path);
    // Four threads with 50 records each give 200 matches only if each stamp is followed directly
    // by its own three lines. A stamp landing inside another record breaks that match and lowers
    // the count.
    const std::regex record(R"(\[[^\]]+\] \[TID=\d+\] Level: 1\nL\d\nM\nE\n)");
    const auto begin = std::sregex_iterator(text.begin(), text.end(), record);
    EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 200);
}

// The document is read and the file opened before the logger's lock is
// taken, so a configuration stuck in its open (a FIFO without reader) holds up
// no other caller of the logger.
TEST(Logger, ConfigurationStuckInOpeningItsFileHoldsUpNoOtherCaller) {
    using namespace std::chrono_literals;
    TempFolder folder;
    const std::string fifo = WideToUtf8(folder.File("fifo.log"));
    // Opening a FIFO for writing blocks until someone opens it for reading, which keeps the first
    // Configure inside its open for as long as the test wants.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::wstring path = folder.File("dtm.log");
    CDefaultLogger logger;
    bool stuckResult = false;
    std::thread stuck([&] { stuckResult = logger.Configure(FileConfiguration(Utf8ToWide(fifo), L"0")); });

    // Should the logger wait for the stuck configuration, a reader releases it after a while.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool rescued = false;
    int reader = -1;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // Returns false only if 20 seconds pass with done still unset, meaning the second
        // Configure is blocked too. Opening the read end then frees both, so the test fails
        // instead of hanging.
        if (!finished.wait_for(lock, 20s, [&] { return done; })) {
            rescued = true;
            // With O_NONBLOCK the read end opens at once, even when no writer is there yet.
            reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        }
    });
    std::this_thread::sleep_for(100ms); // time for the other thread to reach its open; not asserted
    const bool configured = logger.Configure(FileConfiguration(path));
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    // The watchdog writes rescued and reader, so they may be read only after this join.
    watchdog.join();
    EXPECT_FALSE(rescued);
    EXPECT_TRUE(configured);

    // Without a rescue the stuck thread is still waiting for a reader. This has to come before its
    // join, which would otherwise never return.
    if (reader < 0)
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    stuck.join();
    EXPECT_TRUE(stuckResult); // configured by then, and the first configuration stays
    EXPECT_TRUE(logger.LogText(L"after"));
    EXPECT_NE(TempFolder::Read(path).find("] after\n"), std::string::npos);
    close(reader);
}

// Only the hour is padded with a blank; the other fields take zeros, so month 3 becomes 03 and
// millisecond 7 becomes 007.
TEST(Logger, TimePrefixPadsTheHourWithABlank) {
    SYSTEMTIME time;
    time.wYear = 2024;
    time.wMonth = 3;
    time.wDay = 2;
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 3;
    time.wMilliseconds = 7;
    EXPECT_EQ(FormatLogTime(time), L"[2024-03-02  9:05:03.007] ");
    time.wHour = 21;
    EXPECT_EQ(FormatLogTime(time), L"[2024-03-02 21:05:03.007] ");
}
} // namespace

namespace {
// What the XML library says on its own while it reads a document goes into
// the process log as a warning, not onto the frame's stderr.
TEST(Logger, TakesTheXmlLibrarysOwnMessages) {
    LogCapture log;
    TempFolder folder;
    // Byte 0x81 has no character in windows-1252, so the document fails to load and the library
    // has something to report.
    const std::wstring path =
        folder.Write("undefined.xml", "<?xml version='1.0' encoding='windows-1252'?><a v='\x81'/>");
    testing::internal::CaptureStderr();
    XmlDocument document;
    EXPECT_FALSE(document.Load(path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto records = log.Records();
    ASSERT_FALSE(records.empty()) << log.Text();
    EXPECT_EQ(records[0].level, LogLevel::Warning);
    EXPECT_NE(records[0].message.find(L"0x81"), std::wstring::npos) << log.Text();
}
} // namespace

namespace {
// A test that asks whether the log holds a text asks what its records say:
// the stamp of each record (its time and its thread's id) holds digits of
// its own, which must never count as a typed value found in the log.
TEST(Logger, TheCaptureLooksForTextInWhatRecordsSayNotInTheirStamps) {
    LogCapture log(L"1");
    GetLogger().Log(LogLevel::Error, L"", L"loc", L"msg", L"ext");
    // Proves that the stamp is in the full text, so that the failed searches below show Contains
    // skipping it and not a stamp that was never written.
    ASSERT_NE(log.Text().find(L"[TID=" + std::to_wstring(GetCurrentThreadId()) + L"]"), std::wstring::npos)
        << log.Text();
    EXPECT_TRUE(log.Contains(L"loc\nmsg\next"));
    EXPECT_FALSE(log.Contains(L"TID=")) << log.Text();
    EXPECT_FALSE(log.Contains(L"] [")) << log.Text();
}
} // namespace
