#include "platform/threading/Apartment.h"
#include "platform/threading/Messages.h"
#include "platform/threading/Synchronization.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Serves this thread's incoming calls until `thread` has ended.
void ServeUntilEnded(HANDLE thread) {
    MSG msg;
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
}

// A thread that makes one call into `apartment` and waits for it.
HANDLE CallInto(const ApartmentRef& apartment, std::function<void()> body, DWORD* threadId) {
    return StartThread(
        [apartment, body = std::move(body)] {
            return DWORD(apartment->Invoke([&body] {
                body();
                return S_OK;
            }));
        },
        threadId);
}

struct Answers {
    bool outerCaller = false;
    bool ownThread = true;
    bool noThread = true;
    bool bystanderThread = true;
    bool outerCallerFromInner = false;
    bool innerCaller = false;
};

// A call counts while it runs on this thread's stack, its caller waiting:
// nested calls of two callers both count, a queued call and a finished one
// do not, nor does a thread that called nothing.
TEST(ServingCalls, OnlyCallsRunningOnTheStackForAWaitingCallerCount) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    const ApartmentRef apartment = CurrentApartment();
    const DWORD self = GetCurrentThreadId();
    Answers answers;
    // A thread of the process that calls nothing.
    const HANDLE bystanderGo = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD bystanderId = 0;
    const HANDLE bystander =
        StartThread([bystanderGo] { return WaitForSingleObject(bystanderGo, INFINITE); }, &bystanderId);
    DWORD outerId = 0;
    DWORD innerId = 0;
    const HANDLE outer = CallInto(
        apartment,
        [&] {
            answers.outerCaller = IsServingCallFrom(outerId);
            answers.ownThread = IsServingCallFrom(self);
            answers.noThread = IsServingCallFrom(0);
            answers.bystanderThread = IsServingCallFrom(bystanderId);
            // A second caller comes in while the first call still runs here.
            const HANDLE inner = CallInto(
                apartment,
                [&] {
                    answers.outerCallerFromInner = IsServingCallFrom(outerId);
                    answers.innerCaller = IsServingCallFrom(innerId);
                },
                &innerId);
            ServeUntilEnded(inner);
            CloseHandle(inner);
        },
        &outerId);
    while (!IsThreadAsleep(outerId))
        Sleep(1); // a plain wait: the call stays queued
    EXPECT_FALSE(IsServingCallFrom(outerId)) << "queued, not yet running";
    ServeUntilEnded(outer);
    DWORD result = E_FAIL;
    GetExitCodeThread(outer, &result);
    CloseHandle(outer);
    EXPECT_EQ(HRESULT(result), S_OK);
    EXPECT_TRUE(answers.outerCaller);
    EXPECT_FALSE(answers.ownThread);
    EXPECT_FALSE(answers.noThread);
    EXPECT_FALSE(answers.bystanderThread);
    EXPECT_TRUE(answers.outerCallerFromInner) << "the outer call is still on the stack";
    EXPECT_TRUE(answers.innerCaller);
    EXPECT_FALSE(IsServingCallFrom(outerId)) << "served and returned";
    EXPECT_FALSE(IsServingCallFrom(innerId));

    SetEvent(bystanderGo);
    WaitForSingleObject(bystander, INFINITE);
    CloseHandle(bystander);
    CloseHandle(bystanderGo);
    CoUninitialize();
}

// A caller waits just as much for a call that its callee made in turn: the
// thread serving the last call of a chain serves every caller along it, and
// none of a chain that has returned.
TEST(ServingCalls, ACallerWaitingThroughAnotherApartmentsCallCounts) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    const ApartmentRef home = CurrentApartment();
    // A second apartment, serving calls until the first caller has ended.
    ApartmentRef middle;
    const HANDLE middleReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const HANDLE firstStarted = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE first = nullptr;
    const HANDLE middleThread = StartThread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        middle = CurrentApartment();
        SetEvent(middleReady);
        WaitForSingleObject(firstStarted, INFINITE);
        ServeUntilEnded(first);
        CoUninitialize();
        return DWORD(0);
    });
    WaitForSingleObject(middleReady, INFINITE);
    DWORD firstId = 0;
    DWORD middleId = 0;
    bool firstCaller = false;
    bool middleCaller = false;
    // The first caller calls the middle apartment, which calls this one.
    first = CallInto(
        middle,
        [&] {
            middleId = GetCurrentThreadId();
            home->Invoke([&] {
                firstCaller = IsServingCallFrom(firstId);
                middleCaller = IsServingCallFrom(middleId);
                return S_OK;
            });
        },
        &firstId);
    SetEvent(firstStarted);
    ServeUntilEnded(first);
    WaitForSingleObject(middleThread, INFINITE);
    EXPECT_TRUE(middleCaller);
    EXPECT_TRUE(firstCaller) << "the first caller waits for the middle one, which waits here";
    EXPECT_FALSE(IsServingCallFrom(firstId));
    EXPECT_FALSE(IsServingCallFrom(middleId));
    for (HANDLE handle : {first, middleThread, middleReady, firstStarted})
        CloseHandle(handle);
    CoUninitialize();
}

} // namespace
