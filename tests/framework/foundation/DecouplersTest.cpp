#include "framework/foundation/InvokeDecoupler.h"
#include "framework/foundation/MessageDecoupler.h"
#include "framework/foundation/MessageLoop.h"

#include "framework/FrameworkDoubles.h"
#include "framework/LogCapture.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {
using Message = test::RecordingDecoupledMessages::Message;

TEST(MessageDecoupler, DeliversUntilTheCloseAndReleasesOnTheFinalMessage) {
    test::RecordingDecoupledMessages target;
    auto* decoupler = new CMessageDecoupler(); // deletes itself at its final message
    ASSERT_TRUE(decoupler->Create(&target));
    const HWND hwnd = decoupler->Hwnd();

    EXPECT_TRUE(PostMessage(hwnd, CMessageDecoupler::kDecoupledMessage, 7, -9));
    decoupler->PostCloseRequest();
    // Queued behind the close request: lost with the window.
    EXPECT_TRUE(PostMessage(hwnd, CMessageDecoupler::kDecoupledMessage, 8, 0));
    EXPECT_TRUE(target.m_messages.empty()); // nothing runs before the thread dispatches
    EXPECT_EQ(target.m_releases, 0);

    PumpMessages();
    EXPECT_EQ(target.m_messages, (std::vector<Message>{{CMessageDecoupler::kDecoupledMessage, 7, -9}}));
    EXPECT_EQ(target.m_releases, 1);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, CMessageDecoupler::kDecoupledMessage, 9, 0));
}

TEST(MessageDecoupler, MessagesFromAnotherThreadRunOnTheWindowThread) {
    test::RecordingDecoupledMessages target;
    auto* decoupler = new CMessageDecoupler();
    ASSERT_TRUE(decoupler->Create(&target));
    const HWND hwnd = decoupler->Hwnd();
    const HANDLE poster = StartThread([hwnd, decoupler] {
        PostMessage(hwnd, WM_APP + 101, 1, 1); // not the decoupler's: default processing
        PostMessage(hwnd, CMessageDecoupler::kDecoupledMessage, 1, 2);
        decoupler->PostCloseRequest();
        return DWORD{0};
    });
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
    EXPECT_TRUE(target.m_messages.empty());
    PumpMessages();
    EXPECT_EQ(target.m_messages, (std::vector<Message>{{CMessageDecoupler::kDecoupledMessage, 1, 2}}));
    EXPECT_EQ(target.m_releases, 1);
}

TEST(MessageDecoupler, CloseWithoutTargetStillDeletesTheDecoupler) {
    auto* decoupler = new CMessageDecoupler();
    ASSERT_TRUE(decoupler->Create(nullptr));
    const HWND hwnd = decoupler->Hwnd();
    PostMessage(hwnd, CMessageDecoupler::kDecoupledMessage, 1, 2);
    decoupler->PostCloseRequest();
    PumpMessages(); // the leak check of the sanitizer build sees a lost decoupler
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(MessageDecoupler, ADetachedDecouplerReachesNoTargetAndDeletesItself) {
    test::RecordingDecoupledMessages target;
    auto* decoupler = new CMessageDecoupler();
    ASSERT_TRUE(decoupler->Create(&target));
    const HWND hwnd = decoupler->Hwnd();
    PostMessage(hwnd, CMessageDecoupler::kDecoupledMessage, 1, 2);
    decoupler->PostCloseRequest();
    decoupler->Detach();
    PumpMessages(); // the leak check of the sanitizer build sees a lost decoupler
    EXPECT_TRUE(target.m_messages.empty());
    EXPECT_EQ(target.m_releases, 0);
    EXPECT_FALSE(IsWindow(hwnd));

    (new CMessageDecoupler())->Detach(); // without a window it goes at once
}

// The window's thread ended (its windows went with it, unmessaged) before
// the target went on another thread: the decoupler still goes.
TEST(MessageDecoupler, DetachedAfterItsWindowsThreadEndedItDeletesItself) {
    test::RecordingDecoupledMessages target;
    CMessageDecoupler* decoupler = nullptr;
    const HANDLE creator = StartThread([&] {
        decoupler = new CMessageDecoupler();
        return decoupler->Create(&target) ? DWORD{0} : DWORD{1};
    });
    WaitForSingleObject(creator, INFINITE);
    DWORD created = 1;
    GetExitCodeThread(creator, &created);
    CloseHandle(creator);
    ASSERT_EQ(created, 0u);
    EXPECT_FALSE(IsWindow(decoupler->Hwnd()));
    decoupler->Detach(); // the leak check of the sanitizer build sees a lost decoupler
    EXPECT_EQ(target.m_releases, 0);
}

// A decoupler that tells when it is deleted, and on which thread.
class ObservedDecoupler : public CMessageDecoupler {
public:
    explicit ObservedDecoupler(std::atomic<DWORD>& deletedOn) : m_deletedOn(deletedOn) {}

protected:
    ~ObservedDecoupler() override { m_deletedOn = GetCurrentThreadId(); }

private:
    std::atomic<DWORD>& m_deletedOn;
};

// The window's thread makes the decoupler, then ends without dispatching
// anything once `beforeTheEnd` has run on the test's thread: the gap between
// the thread's last dispatch and its end is where the close request lands.
struct ThreadEndingAfter {
    test::RecordingDecoupledMessages target;
    std::atomic<DWORD> deletedOn{0};
    ObservedDecoupler* decoupler = nullptr;
    HWND window = nullptr;
    DWORD windowThread = 0;

    void Run(const std::function<void()>& beforeTheEnd) {
        const HANDLE made = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        const HANDLE end = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        const HANDLE thread = StartThread(
            [&] {
                decoupler = new ObservedDecoupler(deletedOn);
                const bool created = decoupler->Create(&target);
                window = decoupler->Hwnd();
                SetEvent(made);
                WaitForSingleObject(end, INFINITE); // dispatches nothing
                return created ? DWORD{0} : DWORD{1};
            },
            &windowThread);
        WaitForSingleObject(made, INFINITE);
        beforeTheEnd();
        SetEvent(end);
        WaitForSingleObject(thread, INFINITE);
        for (const HANDLE handle : {made, end, thread})
            CloseHandle(handle);
    }
};

TEST(MessageDecoupler, DetachedAsItsWindowsThreadEndsUndispatchedItGoesWithThatThread) {
    ThreadEndingAfter run;
    // The close request is posted while the thread lives and is never dispatched.
    run.Run([&] { run.decoupler->Detach(); });
    EXPECT_EQ(run.deletedOn.load(), run.windowThread);
    EXPECT_EQ(run.target.m_releases, 0);
}

// A last step asked for runs once whatever the window's thread does: the
// thread that leaves the close undispatched runs it at its end.
TEST(MessageDecoupler, AnAskedCloseItsThreadLeftUndispatchedRunsTheLastStepAtThatThreadsEnd) {
    ThreadEndingAfter run;
    run.Run([&] { run.decoupler->PostCloseRequest(); });
    EXPECT_EQ(run.target.m_releases, 1);
    EXPECT_EQ(run.deletedOn.load(), run.windowThread);
    EXPECT_FALSE(IsWindow(run.window));
}

// A window that went with its thread unasked runs no last step: the
// decoupler waits for its creator, who lets go of it or asks for the step,
// which then runs on the creator's thread.
TEST(MessageDecoupler, AWindowThatWentWithItsThreadUnaskedWaitsForItsCreator) {
    const struct {
        const char* name;
        bool asksForTheStep;
        int releases;
    } cases[] = {{"detached", false, 0}, {"the last step asked for", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadEndingAfter run;
        run.Run([] {});
        EXPECT_EQ(run.target.m_releases, 0);
        EXPECT_EQ(run.deletedOn.load(), 0u) << "the target still holds it";
        EXPECT_FALSE(IsWindow(run.window));
        if (c.asksForTheStep)
            run.decoupler->PostCloseRequest();
        else
            run.decoupler->Detach();
        EXPECT_EQ(run.deletedOn.load(), GetCurrentThreadId());
        EXPECT_EQ(run.target.m_releases, c.releases);
    }
}

// The creator asks for the last step while the window's thread ends: the
// step runs once, on whichever thread takes it, and the decoupler goes once.
// Many rounds move the race; the sanitizer trees see any use after the end.
TEST(MessageDecoupler, ALastStepAskedAsItsWindowsThreadEndsRunsOnceAndTheDecouplerGoesOnce) {
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        test::RecordingDecoupledMessages target;
        std::atomic<DWORD> deletedOn{0};
        std::atomic<ObservedDecoupler*> made{nullptr};
        const HANDLE thread = StartThread([&] {
            auto* decoupler = new ObservedDecoupler(deletedOn);
            const bool created = decoupler->Create(&target);
            made = decoupler;
            return created ? DWORD{0} : DWORD{1}; // ends at once, its window with it
        });
        ObservedDecoupler* decoupler = nullptr;
        while (!(decoupler = made.load()))
            std::this_thread::yield();
        decoupler->PostCloseRequest();
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        ASSERT_EQ(target.m_releases, 1) << "round " << round;
        ASSERT_NE(deletedOn.load(), 0u) << "round " << round;
    }
}

// A creator that lets go of the decoupler inside the last step it runs (its
// end reached from there): the decoupler still goes once.
TEST(MessageDecoupler, ACreatorThatDetachesInsideItsLastStepFreesItOnce) {
    struct DetachingTarget : test::RecordingDecoupledMessages {
        CMessageDecoupler* decoupler = nullptr;
        void AsynchronousReleaseDTM() override {
            RecordingDecoupledMessages::AsynchronousReleaseDTM();
            std::exchange(decoupler, nullptr)->Detach();
        }
    } target;
    std::atomic<DWORD> deletedOn{0};
    target.decoupler = new ObservedDecoupler(deletedOn);
    ASSERT_TRUE(target.decoupler->Create(&target));
    target.decoupler->PostCloseRequest();
    PumpMessages();
    EXPECT_EQ(target.m_releases, 1);
    EXPECT_EQ(deletedOn.load(), GetCurrentThreadId());
}

// Records where and how the function object ran; the test waits for its deletion.
struct Observation {
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> inApartment{false};
    HANDLE deleted = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ~Observation() { CloseHandle(deleted); }
};

std::unique_ptr<IDecoupledFunctionObject> Observed(Observation& observation, bool fail) {
    return std::make_unique<test::CallbackFunctionObject>(
        [&observation, fail] {
            observation.threadId = GetCurrentThreadId();
            observation.inApartment = CurrentApartment() != nullptr;
            if (fail)
                throw std::runtime_error("execute failed");
        },
        [&observation] { SetEvent(observation.deleted); });
}

TEST(InvokeDecoupler, RunsOnANewApartmentThreadAndDeletesTheObject) {
    for (bool fail : {false, true}) {
        LogCapture log;
        Observation observation;
        ASSERT_TRUE(CInvokeDecoupler::Invoke(Observed(observation, fail)));
        ASSERT_EQ(WaitForSingleObject(observation.deleted, 10000), WAIT_OBJECT_0) << fail;
        EXPECT_NE(observation.threadId.load(), 0u);
        EXPECT_NE(observation.threadId.load(), GetCurrentThreadId());
        EXPECT_TRUE(observation.inApartment.load());
        // A failure of Execute is logged on the decoupled thread.
        EXPECT_EQ(log.Contains(L"execute failed"), fail);
    }
}

TEST(InvokeDecoupler, EmptyObjectIsRefused) {
    EXPECT_FALSE(CInvokeDecoupler::Invoke(nullptr));
}
} // namespace
