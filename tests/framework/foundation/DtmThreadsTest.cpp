// Whether the DTM's end may run on a thread: none of the DTM's threads, none
// that serves a call one of them waits for, and none that may hold an answer
// one of them awaits.
#include "framework/foundation/DtmThreads.h"

#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// `ask` on a thread of its own; its answer.
bool OnAnotherThread(const std::function<bool()>& ask) {
    bool answer = false;
    const HANDLE thread = StartThread([&] {
        answer = ask();
        return DWORD(0);
    });
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return answer;
}

TEST(DtmThreads, AListedThreadIsWaitedForOnlyWhileItsEntryLives) {
    EXPECT_FALSE(CDtmThreads::OneWaitsHere());
    {
        const CDtmThreads::Member listed;
        EXPECT_TRUE(CDtmThreads::OneWaitsHere());
        EXPECT_FALSE(OnAnotherThread([] { return CDtmThreads::OneWaitsHere(); }));
    }
    EXPECT_FALSE(CDtmThreads::OneWaitsHere());
}

// An answer awaited from a named thread holds that thread only; one whose
// thread the DTM cannot name holds every thread; none once it came.
TEST(DtmThreads, AnAnswerAwaitedHoldsTheThreadItComesOn) {
    struct Case {
        const char* name;
        bool fromHere; // else kAnyThread
        bool here;
        bool elsewhere;
    };
    const Case cases[] = {
        {"from this thread", true, true, false},
        {"from a thread the DTM cannot name", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CDtmThreads::AnswerAwaited> awaited;
        // Made on another thread, as the sender of the request makes it.
        const DWORD answering = c.fromHere ? GetCurrentThreadId() : CDtmThreads::AnswerAwaited::kAnyThread;
        OnAnotherThread([&] {
            awaited.emplace(answering);
            return true;
        });
        EXPECT_EQ(CDtmThreads::OneWaitsHere(), c.here);
        EXPECT_EQ(OnAnotherThread([] { return CDtmThreads::OneWaitsHere(); }), c.elsewhere);
        awaited.reset();
        EXPECT_FALSE(CDtmThreads::OneWaitsHere()) << "the answer came";
    }
}

} // namespace
