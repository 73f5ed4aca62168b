#include "framework/communication/ResponseWaitList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::unique_ptr<_PendingRequest> Answer(const std::wstring& invokeId, const std::wstring& response,
                                        RequestKind kind = RequestKind::TransactionKind) {
    auto record = std::make_unique<_PendingRequest>(kind, invokeId, L"<request/>", false);
    record->SetResponse(response);
    return record;
}

_PendingRequest Filter(const std::wstring& invokeId) {
    _PendingRequest filter;
    filter.SetFilter(invokeId);
    return filter;
}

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
    record.MarkAborted();
    EXPECT_TRUE(record.IsAborted());
    EXPECT_TRUE(record.IsCompleted());
    EXPECT_EQ(record.GetResponse(), L"");
    record.Reset();
    EXPECT_FALSE(record.IsAborted() || record.IsCompleted() || record.IsKept());
    EXPECT_EQ(record.GetKind(), RequestKind::AnyKind);
    EXPECT_EQ(record.GetInvokeId(), L"id");
    EXPECT_EQ(record.GetRequest(), L"<r/>");
}

TEST(ResponseWaitListTest, AnswersCompletedBeforeTheWaitAreParkedPerInvokeId) {
    CResponseWaitList list;
    ASSERT_TRUE(list.Complete(Answer(L"first", L"one")));
    ASSERT_TRUE(list.Complete(Answer(L"second", L"two")));

    auto second = Filter(L"second");
    EXPECT_EQ(list.Wait(second, 0), WaitResult::WaitResponse);
    EXPECT_EQ(second.GetResponse(), L"two");
    auto first = Filter(L"first");
    EXPECT_EQ(list.Wait(first, 0), WaitResult::WaitResponse);
    EXPECT_EQ(first.GetResponse(), L"one");
    auto again = Filter(L"first");
    EXPECT_EQ(list.Wait(again, 0), WaitResult::WaitTimedOut);
}

TEST(ResponseWaitListTest, AnAnswerFromAnotherThreadWakesTheWaiter) {
    CResponseWaitList list;
    auto filter = Filter(L"id");
    std::thread completer([&] {
        std::this_thread::sleep_for(20ms);
        list.Complete(Answer(L"other", L"parked"));
        list.Complete(Answer(L"id", L"mine"));
    });
    EXPECT_EQ(list.Wait(filter, kWaitForever), WaitResult::WaitResponse);
    completer.join();
    EXPECT_EQ(filter.GetResponse(), L"mine");
    auto other = Filter(L"other");
    EXPECT_EQ(list.Wait(other, 0), WaitResult::WaitResponse);
}

TEST(ResponseWaitListTest, ASecondWaiterIsBusyAndDisablingStopsTheFirst) {
    CResponseWaitList list;
    auto filter = Filter(L"id");
    // The probes below register briefly too; the first waiter tries again then.
    auto waiting = std::async(std::launch::async, [&] {
        WaitResult result;
        while ((result = list.Wait(filter, kWaitForever)) == WaitResult::WaitBusy)
            std::this_thread::yield();
        return result;
    });
    WaitResult second = WaitResult::WaitTimedOut;
    for (int i = 0; i < 2000 && second != WaitResult::WaitBusy; ++i) {
        auto other = Filter(L"other");
        second = list.Wait(other, 0);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(second, WaitResult::WaitBusy);

    list.SetEnabled(false);
    EXPECT_EQ(waiting.get(), WaitResult::WaitStopped);
    EXPECT_FALSE(list.Complete(Answer(L"id", L"late")));
    auto after = Filter(L"id");
    EXPECT_EQ(list.Wait(after, kWaitForever), WaitResult::WaitStopped);

    list.SetEnabled(true);
    EXPECT_EQ(list.Wait(after, 0), WaitResult::WaitTimedOut);
}

TEST(ResponseWaitListTest, DiscardAndClearDropParkedAnswers) {
    CResponseWaitList list;
    list.Complete(Answer(L"a", L"1"));
    list.Complete(Answer(L"b", L"2"));
    list.DiscardParkedResponse(L"a");
    auto a = Filter(L"a");
    EXPECT_EQ(list.Wait(a, 0), WaitResult::WaitTimedOut);
    list.Clear();
    auto b = Filter(L"b");
    EXPECT_EQ(list.Wait(b, 0), WaitResult::WaitTimedOut);
    EXPECT_FALSE(list.Complete(nullptr));
}

} // namespace
