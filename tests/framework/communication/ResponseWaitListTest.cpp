/*
 * Checks the list that brings answers and waiting callers together by invoke id, and the request
 * record both sides exchange. Complete hands in a finished record, which either wakes the caller
 * waiting for its id or is parked until one asks; Wait takes a record as filter and fills it with
 * the answer. Tests with a second thread first make sure that it really sleeps in its wait, so
 * that the order of events is fixed.
 */
#include "framework/communication/ResponseWaitList.h"

#include "platform/system/Clock.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Builds the finished record a provider would hand in. It is not kept, so one wait uses it up.
std::unique_ptr<_PendingRequest> Answer(const std::wstring& invokeId, const std::wstring& response,
                                        RequestKind kind = RequestKind::TransactionKind) {
    auto record = std::make_unique<_PendingRequest>(kind, invokeId, L"<request/>", false);
    record->SetResponse(response);
    return record;
}

// The record returned serves twice: its invoke id selects the answer, and after a successful wait
// it holds the response.
_PendingRequest Filter(const std::wstring& invokeId) {
    _PendingRequest filter;
    filter.SetFilter(invokeId);
    return filter;
}

// Until the thread (once it named itself) sleeps inside a wait of the runtime.
void WaitUntilAsleep(const std::atomic<DWORD>& thread) {
    // A thread id of 0 means the thread has not started yet, and must not be taken for an id to
    // look up.
    while (thread == 0 || !IsThreadAsleep(thread))
        std::this_thread::sleep_for(1ms);
}

// The invoke id counts only when the filter's kind is AnyKind. A filter of kind ConnectKind with
// id b therefore matches the record with id a, while AnyKind with id b does not.
TEST(PendingRequestTest, MatchesByInvokeIdOrKindOrEmptyFilter) {
    const _PendingRequest record(RequestKind::ConnectKind, L"a", L"", false);
    struct Case {
        std::wstring invokeId;
        RequestKind kind;
        bool matches;
    };
    const Case cases[] = {
        {L"", RequestKind::AnyKind, true},          {L"a", RequestKind::AnyKind, true},
        {L"b", RequestKind::AnyKind, false},        {L"", RequestKind::ConnectKind, true},
        {L"b", RequestKind::ConnectKind, true},     {L"", RequestKind::TransactionKind, false},
        {L"b", RequestKind::DisconnectKind, false},
    };
    for (const auto& c : cases) {
        const _PendingRequest filter(c.kind, c.invokeId, L"", false);
        EXPECT_EQ(record.Matches(filter), c.matches) << c.invokeId << static_cast<int>(c.kind);
    }
}

TEST(PendingRequestTest, AbortEmptiesTheResponseAndResetKeepsTexts) {
    _PendingRequest record(RequestKind::TransactionKind, L"id", L"<r/>", true);
    record.SetResponse(L"<answer/>");
    // A disconnect marked its connection ended first: that end counts for a request not taken.
    record.MarkConnectionEnded(FailureCause::ConnectionLost);
    // The first cause becomes the abort's own. The second would count for a request not taken, but
    // the end marked earlier stands, so NotTakenCause remains ConnectionLost and not Released.
    record.MarkAborted(FailureCause::ReleasedOnItsWay, FailureCause::Released);
    EXPECT_TRUE(record.IsAborted());
    EXPECT_EQ(record.AbortCause(), FailureCause::ReleasedOnItsWay);
    EXPECT_EQ(record.NotTakenCause(), FailureCause::ConnectionLost);
    EXPECT_TRUE(record.IsCompleted());
    EXPECT_EQ(record.GetResponse(), L"");
    // Reset clears the state, the causes and the kind, but the invoke id and the request text
    // stay.
    record.Reset();
    EXPECT_FALSE(record.IsAborted() || record.IsCompleted() || record.IsKept());
    EXPECT_EQ(record.NotTakenCause(), FailureCause::None);
    EXPECT_EQ(record.GetKind(), RequestKind::AnyKind);
    EXPECT_EQ(record.GetInvokeId(), L"id");
    EXPECT_EQ(record.GetRequest(), L"<r/>");
}

TEST(ResponseWaitListTest, AnswersCompletedBeforeTheWaitAreParkedPerInvokeId) {
    CResponseWaitList list;
    ASSERT_TRUE(list.Complete(Answer(L"first", L"one")));
    ASSERT_TRUE(list.Complete(Answer(L"second", L"two")));

    // Taken in the opposite order to their arrival, so the invoke id decides and not the place in
    // a queue.
    auto second = Filter(L"second");
    EXPECT_EQ(list.Wait(second, 0), WaitResult::WaitResponse);
    EXPECT_EQ(second.GetResponse(), L"two");
    auto first = Filter(L"first");
    EXPECT_EQ(list.Wait(first, 0), WaitResult::WaitResponse);
    EXPECT_EQ(first.GetResponse(), L"one");
    // The first wait took the answer out of the list, so the same id finds nothing now.
    auto again = Filter(L"first");
    EXPECT_EQ(list.Wait(again, 0), WaitResult::WaitTimedOut);
}

TEST(ResponseWaitListTest, AnAnswerFromAnotherThreadWakesTheWaiter) {
    CResponseWaitList list;
    auto filter = Filter(L"id");
    std::thread completer([&] {
        std::this_thread::sleep_for(20ms);
        // The answer for another id comes first and must not end the wait; it stays parked and is
        // fetched at the end.
        list.Complete(Answer(L"other", L"parked"));
        list.Complete(Answer(L"id", L"mine"));
    });
    EXPECT_EQ(list.Wait(filter, kWaitForever), WaitResult::WaitResponse);
    completer.join();
    EXPECT_EQ(filter.GetResponse(), L"mine");
    auto other = Filter(L"other");
    EXPECT_EQ(list.Wait(other, 0), WaitResult::WaitResponse);
}

// One invoke id can have one waiter. A second is turned away at once with WaitBusy, while a waiter
// for another id is admitted.
TEST(ResponseWaitListTest, ASecondWaiterForTheSameInvokeIdIsBusyAndDisablingStopsEveryWaiter) {
    CResponseWaitList list;
    std::atomic<DWORD> firstThread{0};
    auto waiting = std::async(std::launch::async, [&] {
        firstThread = GetCurrentThreadId();
        auto filter = Filter(L"id");
        return list.Wait(filter, kWaitForever);
    });
    // Without this the second wait could come first and find the id free.
    WaitUntilAsleep(firstThread);
    auto same = Filter(L"id");
    EXPECT_EQ(list.Wait(same, 0), WaitResult::WaitBusy);
    auto other = Filter(L"other");
    EXPECT_EQ(list.Wait(other, 0), WaitResult::WaitTimedOut) << "another invoke id waits for itself";

    list.SetEnabled(false);
    EXPECT_EQ(waiting.get(), WaitResult::WaitStopped);
    // A disabled list refuses the answer and says so. It is not parked either: after the list is
    // enabled again, the same id times out.
    EXPECT_FALSE(list.Complete(Answer(L"id", L"late")));
    auto after = Filter(L"id");
    EXPECT_EQ(list.Wait(after, kWaitForever), WaitResult::WaitStopped);

    list.SetEnabled(true);
    EXPECT_EQ(list.Wait(after, 0), WaitResult::WaitTimedOut);
}

TEST(ResponseWaitListTest, ConcurrentWaitersEachTakeTheirOwnAnswer) {
    constexpr int kWaiters = 8;
    CResponseWaitList list;
    std::vector<std::future<std::wstring>> waiters;
    std::atomic<int> started{0};
    for (int i = 0; i < kWaiters; ++i) {
        // The index is captured by value, since the loop changes it while the threads run.
        waiters.push_back(std::async(std::launch::async, [&, i] {
            auto filter = Filter(L"id" + std::to_wstring(i));
            ++started;
            return list.Wait(filter, kWaitForever) == WaitResult::WaitResponse ? filter.GetResponse()
                                                                               : L"<no answer>";
        }));
    }
    while (started < kWaiters)
        std::this_thread::yield();
    // Some answers come before their waiters, the rest while they wait, in reverse order.
    for (int i = kWaiters - 1; i >= 0; --i)
        list.Complete(Answer(L"id" + std::to_wstring(i), L"answer" + std::to_wstring(i)));
    for (int i = 0; i < kWaiters; ++i)
        EXPECT_EQ(waiters[i].get(), L"answer" + std::to_wstring(i));
}

// The wait starts at 1000 and lasts 5000, so it ends at 6000: at 5999 it must still be waiting,
// one step later it is over.
TEST(ResponseWaitListTest, TheTimeOutFollowsTheRuntimeClock) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    CResponseWaitList list;
    std::atomic<DWORD> thread{0};
    auto waiting = std::async(std::launch::async, [&] {
        thread = GetCurrentThreadId();
        auto filter = Filter(L"id");
        return list.Wait(filter, 5000);
    });
    // The clock may move only once the wait has begun; otherwise the wait would count its time
    // from a later start.
    WaitUntilAsleep(thread);
    clock.Advance(4999);
    // The 50 ms of real time give a wait that ended too early the chance to show itself.
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    clock.Advance(1);
    EXPECT_EQ(waiting.get(), WaitResult::WaitTimedOut);
}

TEST(ResponseWaitListTest, DestructionWakesTheWaitersAndReturnsWhenTheyHaveLeft) {
    auto list = std::make_unique<CResponseWaitList>();
    std::atomic<DWORD> thread{0};
    auto waiting = std::async(std::launch::async, [&] {
        thread = GetCurrentThreadId();
        auto filter = Filter(L"id");
        return list->Wait(filter, kWaitForever);
    });
    WaitUntilAsleep(thread);
    // Returns only when the waiter has left the list, since the waiter still uses its members
    // while waking up.
    list.reset();
    EXPECT_EQ(waiting.get(), WaitResult::WaitStopped);
}

TEST(ResponseWaitListTest, DiscardAndClearDropParkedAnswers) {
    CResponseWaitList list;
    list.Complete(Answer(L"a", L"1"));
    list.Complete(Answer(L"b", L"2"));
    // Discarding hands the parked record to the caller, so its content is not lost; a second try
    // returns nothing.
    const auto discarded = list.DiscardParkedResponse(L"a");
    ASSERT_TRUE(discarded.has_value());
    EXPECT_EQ(discarded->GetResponse(), L"1");
    EXPECT_FALSE(list.DiscardParkedResponse(L"a").has_value());
    auto a = Filter(L"a");
    EXPECT_EQ(list.Wait(a, 0), WaitResult::WaitTimedOut);
    list.Clear();
    auto b = Filter(L"b");
    EXPECT_EQ(list.Wait(b, 0), WaitResult::WaitTimedOut);
    // A null record is refused with false and changes nothing.
    EXPECT_FALSE(list.Complete(nullptr));
}

} // namespace
