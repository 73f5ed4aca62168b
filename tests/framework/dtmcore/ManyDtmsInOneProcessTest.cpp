// A frame hosts many DTMs in one process for days: a DTM kept open answers
// the frame's requests again and again, others are made, used and let go.
// Neither may leave anything behind. What is counted is live blocks of the
// XML library (every document, node and copy the DTM makes), threads and the
// library's own references, not bytes or time.
#include "FrameOverLibrary.h"
#include "fixtures/DtmScenario.h"
#include "fixtures/ServerChecks.h"
#include "fixtures/SimulatedFrame.h"
#include "fixtures/SimulatedTransmitter.h"
#include "fixtures/TempFolder.h"
#include "fixtures/ThreadCount.h"
#include "fixtures/ThreadEndGate.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IFdtCommunicationEvents.h"
#include "platform/system/Clock.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <libxml/xmlmemory.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZELMAR_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELMAR_LEAK_CHECK 1
#endif
#endif
#ifdef ZELMAR_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using fixtures::DtmScenario;

// An object the process keeps on purpose until it ends: the leak check at exit
// passes over it and what it holds, and still reports every other block.
void KeptToTheEnd(const void* object) {
#ifdef ZELMAR_LEAK_CHECK
    __lsan_ignore_object(object);
#else
    static_cast<void>(object);
#endif
}

// Counts the XML library's live blocks while it lives: the library allocates
// through these hooks from any thread.
class XmlBlockCount {
public:
    XmlBlockCount() {
        xmlMemGet(&m_free, &m_malloc, &m_realloc, &m_strdup);
        xmlMemSetup(Free, Malloc, Realloc, Strdup);
    }
    ~XmlBlockCount() { xmlMemSetup(m_free, m_malloc, m_realloc, m_strdup); }
    XmlBlockCount(const XmlBlockCount&) = delete;
    XmlBlockCount& operator=(const XmlBlockCount&) = delete;

    // Blocks made minus blocks freed since the count began.
    long Live() const { return s_live.load(); }

private:
    static void* Malloc(std::size_t size) {
        void* block = std::malloc(size);
        if (block)
            ++s_live;
        return block;
    }
    static void* Realloc(void* block, std::size_t size) {
        void* moved = std::realloc(block, size);
        if (!block && moved)
            ++s_live;
        return moved;
    }
    static void Free(void* block) {
        if (block)
            --s_live;
        std::free(block);
    }
    static char* Strdup(const char* text) {
        char* copy = strdup(text);
        if (copy)
            ++s_live;
        return copy;
    }

    static inline std::atomic<long> s_live{0};
    xmlFreeFunc m_free = nullptr;
    xmlMallocFunc m_malloc = nullptr;
    xmlReallocFunc m_realloc = nullptr;
    xmlStrdupFunc m_strdup = nullptr;
};

class ManyDtms : public test::FrameOverLibrary<> {
protected:
    void SetUp() override {
        FrameOverLibrary::SetUp();
        if (HasFatalFailure())
            return;
        m_scenario = std::make_unique<DtmScenario>(*m_frame, m_transmitter, m_library);
        ASSERT_TRUE(m_scenario->KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt121));
        ASSERT_EQ(m_scenario->Register(), S_OK);
    }
    void TearDown() override {
        m_scenario.reset();
        FrameOverLibrary::TearDown();
    }

    void Start() {
        ASSERT_EQ(m_scenario->Create(), S_OK);
        for (const fixtures::ScenarioStep& step : m_scenario->StartUp())
            ASSERT_TRUE(step.Done());
    }
    // What a frame asks of a DTM in use, each answered.
    void Use() {
        const std::size_t unlocks = m_frame->Container().Calls(L"UnlockDataSet").size();
        EXPECT_EQ(m_scenario->Upload(L"U1"), L"U1 true");
        EXPECT_EQ(m_scenario->Download(L"D1"), L"D1 true");
        EXPECT_FALSE(m_scenario->Parameters().empty());
        EXPECT_FALSE(m_scenario->Information().empty());
        EXPECT_FALSE(m_scenario->Functions().empty());
        EXPECT_FALSE(m_scenario->Save().empty());
        // A transfer tells the frame its end before it unlocks the data set:
        // the round ends with the download's unlock.
        EXPECT_TRUE(m_frame->Container().WaitForCalls(L"UnlockDataSet", unlocks + 2));
        // The frame's records of the round go, as a frame hosting for days forgets them.
        m_frame->ForgetRecords();
        EXPECT_TRUE(m_frame->Container().Calls().empty());
    }
    // The release calls up to the frame's last reference.
    void PrepareRelease() {
        EXPECT_EQ(m_scenario->PrepareToReleaseCommunication(), L"TRUE");
        EXPECT_EQ(m_scenario->ReleaseCommunication(), L"TRUE");
        EXPECT_EQ(m_scenario->PrepareToRelease(), L"TRUE");
    }
    void Release() {
        PrepareRelease();
        EXPECT_TRUE(m_scenario->LastRelease());
    }
    // A DTM started and used, and the events sink its frame holds then.
    ComPtr<IFdtCommunicationEvents> StartUsedAndTakeTheSink() {
        Start();
        Use();
        ComPtr<IFdtCommunicationEvents> sink;
        m_frame->RunOnFrameThread([&] { sink = m_frame->EventsSink(); });
        return sink;
    }
    // A project whose data set does not load: the DTM refuses it and goes.
    void RefusedLoad() {
        ASSERT_EQ(m_scenario->Create(), S_OK);
        EXPECT_NE(m_scenario->Load({0x5A, 0x45, 0x4C, 0x01}), L"S_OK");
        EXPECT_TRUE(m_scenario->LastRelease());
    }

    std::unique_ptr<DtmScenario> m_scenario;
};

// Every request rebuilds its answer; what it replaces must go, not stay
// with the DTM for as long as the frame keeps it.
TEST_F(ManyDtms, ADtmKeptOpenAnswersTheSameRequestsWithoutGrowing) {
    XmlBlockCount blocks;
    Start();
    // The first rounds fill what is kept once per DTM or process.
    Use();
    Use();
    const long settled = blocks.Live();
    for (int round = 0; round < 5; ++round)
        Use();
    EXPECT_EQ(blocks.Live(), settled);
    Release();
}

TEST_F(ManyDtms, DtmsMadeUsedRefusedAndLetGoLeaveNoThreadBlockOrReference) {
    const std::set<std::string> threadsBefore = fixtures::ThreadIds();
    XmlBlockCount blocks;
    long settled = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        RefusedLoad();
        Start();
        Use();
        Release();
        // The library reports itself unused only once every thread it started
        // has ended, their XML query state freed on their way out.
        ASSERT_TRUE(fixtures::WaitForThreadsSince(threadsBefore));
        // Counted once the library was loaded, used and let go twice: the first
        // round also fills what the process keeps for every later DTM.
        if (round == 1)
            settled = blocks.Live();
    }
    EXPECT_EQ(m_scenario->CanUnloadNow(), S_OK);
    EXPECT_EQ(blocks.Live(), settled);
}

// A frame may unload the library as soon as DllCanUnloadNow answers S_OK
// (CoFreeUnusedLibrariesEx without delay): no thread the library started may
// then still run its code. Each thread is held at its end, when it has left
// its body but still lives, and the library is asked then.
TEST_F(ManyDtms, TheLibraryIsInUseUntilEveryThreadItStartedHasEnded) {
    const std::set<std::string> threadsBefore = fixtures::ThreadIds();
    Start();
    Use();
    PrepareRelease();
    {
        fixtures::ThreadEndGate gate;
        m_scenario->LetGo();
        ASSERT_TRUE(gate.WaitUntilNewThreadsAreHeld(threadsBefore));
        EXPECT_EQ(m_scenario->CanUnloadNow(), S_FALSE) << "a thread of the library still runs";
    }
    EXPECT_TRUE(m_scenario->LastRelease());
    EXPECT_TRUE(fixtures::WaitForThreadsSince(threadsBefore));
}

// A frame may keep the DTM's events sink after the DTM has gone. The DTM's
// communication thread then waits, at no cost, for the sink's release, and
// ends with it: the release wakes it, not the passing of time.
TEST_F(ManyDtms, AReleasedDtmsThreadEndsWithTheSinksReleaseWhileTimeStandsStill) {
    const std::set<std::string> threadsBefore = fixtures::ThreadIds();
    ComPtr<IFdtCommunicationEvents> sink = StartUsedAndTakeTheSink();
    ASSERT_TRUE(sink);
    PrepareRelease();
    ManualClock stopped(GetTickCount());
    const ScopedClock timeStandsStill(stopped);
    m_scenario->LetGo();
    m_frame->RunOnFrameThread([&] { sink = nullptr; });
    EXPECT_TRUE(m_scenario->LastRelease());
    EXPECT_TRUE(fixtures::WaitForThreadsSince(threadsBefore));
}

// Wherever and whenever the frame drops a released DTM's events sink, the
// DTM's communication thread ends with it; while the frame keeps it, the
// library stays in use and the sink still answers, reaching nothing.
TEST_F(ManyDtms, AReleasedDtmsThreadEndsWhereverAndWheneverTheFrameDropsTheSink) {
    enum class Drop { BeforeTheRelease, AfterItOnAnotherThread, WhileItRunsOnAnotherThread };
    for (const Drop drop :
         {Drop::BeforeTheRelease, Drop::AfterItOnAnotherThread, Drop::WhileItRunsOnAnotherThread}) {
        SCOPED_TRACE(static_cast<int>(drop));
        const std::set<std::string> threadsBefore = fixtures::ThreadIds();
        ComPtr<IFdtCommunicationEvents> sink = StartUsedAndTakeTheSink();
        ASSERT_TRUE(sink);
        if (drop == Drop::BeforeTheRelease)
            m_frame->RunOnFrameThread([&] { sink = nullptr; });
        PrepareRelease();
        std::thread dropper;
        if (drop == Drop::WhileItRunsOnAnotherThread)
            dropper = std::thread([&] { sink = nullptr; });
        m_scenario->LetGo();
        if (drop == Drop::AfterItOnAnotherThread) {
            EXPECT_EQ(m_scenario->CanUnloadNow(), S_FALSE) << "the sink still lives in the library";
            dropper = std::thread([&] {
                const Bstr none(L"");
                EXPECT_EQ(sink->OnAbort(none.Get()), S_OK);
                EXPECT_EQ(sink->OnTransactionResponse(none.Get(), none.Get()), S_OK);
                EXPECT_EQ(sink->OnDisconnectResponse(none.Get(), none.Get()), S_OK);
                sink = nullptr;
            });
        }
        if (dropper.joinable())
            dropper.join();
        EXPECT_TRUE(m_scenario->LastRelease());
        EXPECT_TRUE(fixtures::WaitForThreadsSince(threadsBefore));
    }
}

// Frames on several threads make, start, use, refuse and let go of DTMs of
// one library at once: every DTM starts (the first ones register what the
// library needs once for all), and once all are gone no thread of theirs is
// left and the library is unused.
TEST_F(ManyDtms, FramesOnSeveralThreadsAtOnceStartEveryDtmAndLeaveTheLibraryUnused) {
    const std::set<std::string> threadsBefore = fixtures::ThreadIds();
    std::vector<std::thread> frames;
    for (int thread = 0; thread < 3; ++thread) {
        frames.emplace_back([this, thread] {
            SCOPED_TRACE(thread);
            fixtures::SimulatedTransmitter transmitter;
            fixtures::SimulatedFrame frame(transmitter);
            DtmScenario scenario(frame, transmitter, m_library);
            for (int round = 0; round < 3; ++round) {
                ASSERT_EQ(scenario.Create(), S_OK);
                EXPECT_NE(scenario.Load({0x5A, 0x45, 0x4C, 0x01}), L"S_OK");
                scenario.LetGo();
                ASSERT_EQ(scenario.Create(), S_OK);
                for (const fixtures::ScenarioStep& step : scenario.StartUp())
                    EXPECT_TRUE(step.Done()) << WideToUtf8(step.name);
                EXPECT_EQ(scenario.Upload(L"U1"), L"U1 true");
                EXPECT_FALSE(scenario.Save().empty());
                EXPECT_EQ(scenario.PrepareToReleaseCommunication(), L"TRUE");
                EXPECT_EQ(scenario.ReleaseCommunication(), L"TRUE");
                EXPECT_EQ(scenario.PrepareToRelease(), L"TRUE");
                scenario.LetGo();
            }
        });
    }
    for (std::thread& frame : frames)
        frame.join();
    EXPECT_TRUE(m_scenario->LastRelease());
    EXPECT_TRUE(fixtures::WaitForThreadsSince(threadsBefore));
}

// A frame unloads the unused library and loads it again later: what the first
// load kept for every DTM of the process went with it, and the DTMs of the
// second load start and answer as those of the first did.
TEST_F(ManyDtms, DtmsOfALibraryUnloadedAndLoadedAgainStartAndAnswerAsBefore) {
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        // The second DTM of a load starts from what the first left for the process.
        for (int dtm = 0; dtm < 2; ++dtm) {
            Start();
            Use();
            Release();
        }
        // The first call finds the library unused, the second unloads it.
        CoFreeUnusedLibrariesEx(0, 0);
        CoFreeUnusedLibrariesEx(0, 0);
        EXPECT_EQ(fixtures::CanUnloadNow(m_library), E_FAIL) << "the library is still loaded";
    }
}

// A frame that never drops a released DTM's events sink and exits: the DTM's
// communication thread still waits for the sink while the process ends.
TEST_F(ManyDtms, AProcessExitsWhileAReleasedDtmsThreadWaitsForTheSink) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ComPtr<IFdtCommunicationEvents> sink = StartUsedAndTakeTheSink();
            PrepareRelease();
            m_scenario->LetGo();
            std::fprintf(stderr, "unused: %d\n", m_scenario->CanUnloadNow() == S_OK);
            KeptToTheEnd(sink.Detach());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "unused: 0");
}

} // namespace
