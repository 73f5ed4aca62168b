#include "framework/core/WorkerQueue.h"

#include "fixtures/TestControl.h"
#include "framework/LogCapture.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/satellite/IUpdateUI.h"
#include "platform/threading/GlobalInterfaceTable.h"
#include "platform/threading/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kGate = 0; // the first item: its handler waits until the test opens the gate
constexpr int kProbe = 99;

struct Item {
    Item(int value, std::atomic<int>& deleted) : value(value), deleted(deleted) {}
    ~Item() { ++deleted; }
    int value;
    std::atomic<int>& deleted;
};

class ValuePredicate : public Threading::CPredicateBase<Item> {
public:
    explicit ValuePredicate(int value) : m_value(value) {}
    bool operator()(Item* item) override { return item->value == m_value; }

private:
    int m_value;
};

// The queue's owner: records the values it handled, in order.
class Owner {
public:
    Owner() { m_gate = CreateEvent(nullptr, TRUE, FALSE, nullptr); }
    ~Owner() { CloseHandle(m_gate); }

    // The queue hands the item out (under its lock).
    void Taken(Item* item) {
        if (m_onTaken)
            m_onTaken(item);
        std::lock_guard guard(m_lock);
        m_events.push_back("taken " + std::to_string(item->value));
    }
    void Handle(Item* item) {
        {
            std::lock_guard guard(m_lock);
            m_events.push_back("handled " + std::to_string(item->value));
        }
        if (item->value == kGate)
            WaitForSingleObject(m_gate, INFINITE);
        if (m_onItem)
            m_onItem(item);
        std::lock_guard guard(m_lock);
        m_handled.push_back(item->value);
    }
    std::vector<int> Handled() {
        std::lock_guard guard(m_lock);
        return m_handled;
    }
    // The handled values but the probes, as "1 2 3".
    std::string HandledText() {
        std::ostringstream text;
        for (int value : Handled()) {
            if (value != kGate && value != kProbe)
                text << (text.tellp() > 0 ? " " : "") << value;
        }
        return text.str();
    }
    bool WaitHandled(std::size_t count) {
        for (int i = 0; i < 1000 && Handled().size() < count; ++i)
            Sleep(5);
        return Handled().size() >= count;
    }

    std::vector<std::string> Events() {
        std::lock_guard guard(m_lock);
        return m_events;
    }

    HANDLE m_gate;
    std::function<void(Item*)> m_onItem;
    std::function<void(Item*)> m_onTaken;
    std::mutex m_lock;
    std::vector<int> m_handled;
    std::vector<std::string> m_events; // "taken n" and "handled n", in order
};

using Queue = Threading::CWorkerQueue<Owner, Item>;

struct Sequence {
    const char* operations;
    const char* handled;
};

// Runs the operations, separated by blanks, on a started queue that holds the
// gate item: "B<n>"/"F<n>" push at the back/front (accepted), "R<n>" removes
// the items of value n, "O" opens the gate, "P" pauses, "Y" waits until the
// worker paused, "U" resumes, "W<n>" waits until n items but the gate were
// handled, "C<n>" expects that n items but the gate were handled a while later,
// "s" begins a stop on another thread and waits until pushes are refused,
// "J" joins that stop, "S" stops here, "T" starts again.
class SequenceRunner {
public:
    SequenceRunner() : m_queue(1) {
        m_queue.Start(&m_owner, &Owner::Handle);
        Push(kGate, false);
        // The worker holds the gate item before the operations begin.
        for (int i = 0; i < 1000 && m_queue.GetCount() != 0; ++i)
            Sleep(1);
    }
    ~SequenceRunner() {
        SetEvent(m_owner.m_gate);
        m_queue.Stop(false);
        if (m_stopper) {
            WaitForSingleObject(m_stopper, INFINITE);
            CloseHandle(m_stopper);
        }
    }

    void Run(const char* operations) {
        std::istringstream words(operations);
        std::string word;
        while (words >> word)
            Apply(word[0], word.size() > 1 ? std::stoi(word.substr(1)) : 0);
    }

    Owner m_owner;
    std::atomic<int> m_deleted{0};

private:
    bool Push(int value, bool front) {
        auto item = std::make_unique<Item>(value, m_deleted);
        return front ? m_queue.PushFront(std::move(item)) : m_queue.PushBack(std::move(item));
    }

    void Apply(char operation, int value) {
        switch (operation) {
        case 'B':
        case 'F':
            EXPECT_TRUE(Push(value, operation == 'F'));
            break;
        case 'R': {
            ValuePredicate predicate(value);
            m_queue.RemoveIf(predicate);
            break;
        }
        case 'O':
            SetEvent(m_owner.m_gate);
            break;
        case 'P':
            m_queue.Pause();
            break;
        case 'Y':
            for (int i = 0; i < 1000 && !m_queue.IsPaused(); ++i)
                Sleep(5);
            EXPECT_TRUE(m_queue.IsPaused());
            break;
        case 'U':
            m_queue.Resume();
            break;
        case 'W':
            m_owner.WaitHandled(static_cast<std::size_t>(value) + 1);
            EXPECT_EQ(m_owner.Handled().size(), static_cast<std::size_t>(value) + 1);
            break;
        case 'C':
            Sleep(30);
            EXPECT_EQ(m_owner.Handled().size(), static_cast<std::size_t>(value) + 1);
            break;
        case 's':
            m_stopper = StartThread([this] {
                m_queue.Stop(false);
                return DWORD{0};
            });
            // Probes are taken until the stop has begun; the first refused one proves it.
            while (Push(kProbe, false))
                Sleep(1);
            break;
        case 'J':
            WaitForSingleObject(m_stopper, INFINITE);
            CloseHandle(m_stopper);
            m_stopper = nullptr;
            break;
        case 'S':
            m_queue.Stop(false);
            break;
        case 'T':
            m_queue.Start(&m_owner, &Owner::Handle);
            break;
        default:
            ADD_FAILURE() << "unknown operation " << operation;
        }
    }

    Queue m_queue;
    HANDLE m_stopper = nullptr;
};

// A pause holds until its resume, also when an item arrives in the empty
// queue while the worker is busy; pauses nest.
TEST(WorkerQueue, OperationSequencesGiveTheHandlingOrder) {
    const Sequence kSequences[] = {
        {"B1 B2 B3 O S", "1 2 3"},      {"B1 B2 F3 F4 O S", "4 3 1 2"}, {"F1 F2 F3 B4 O S", "3 2 1 4"},
        {"B1 B2 B3 R2 O S", "1 3"},     {"B1 B1 B2 R1 O S", "2"},       {"B1 B2 P O Y C0 U S", "1 2"},
        {"O W0 P Y B1 C0 U W1 S", "1"}, {"B1 B2 B3 s O J", "1 2 3"},    {"B1 O S T B2 B3 S", "1 2 3"},
        {"B1 O S S T T B2 S", "1 2"},   {"P B1 O Y C0 U W1 S", "1"},    {"B1 P O Y P U C0 U W1 S", "1"},
        {"P P O Y U U B1 W1 S", "1"},
    };
    for (const Sequence& sequence : kSequences) {
        SCOPED_TRACE(sequence.operations);
        SequenceRunner runner;
        runner.Run(sequence.operations);
        EXPECT_EQ(runner.m_owner.HandledText(), sequence.handled);
    }
}

// A stop lets the worker through every pause, but a pause holds until its
// resume: one that outlives the stop holds the next worker too.
TEST(WorkerQueue, APauseThatOutlivesAStopHoldsTheNextWorkerUntilItsResume) {
    for (const Sequence& sequence :
         {Sequence{"P O Y S T B1 C0 U W1 S", "1"}, Sequence{"B1 P O Y S T B2 C1 U W2 S", "1 2"},
          Sequence{"P P O Y S T B1 C0 U C0 U W1 S", "1"}, Sequence{"P O Y S T S T B1 C0 U W1 S", "1"},
          Sequence{"P O Y S U T B1 W1 S", "1"}}) {
        SCOPED_TRACE(sequence.operations);
        SequenceRunner runner;
        runner.Run(sequence.operations);
        EXPECT_EQ(runner.m_owner.HandledText(), sequence.handled);
    }
}

TEST(WorkerQueue, RemovingEverythingLeavesTheItemBeingHandled) {
    Owner owner;
    std::atomic<int> deleted{0};
    Queue queue(1);
    queue.Start(&owner, &Owner::Handle);
    EXPECT_TRUE(queue.IsIdle());
    ASSERT_TRUE(queue.PushBack(std::make_unique<Item>(kGate, deleted)));
    for (int value = 1; value <= 4; ++value)
        ASSERT_TRUE(queue.PushBack(std::make_unique<Item>(value, deleted)));
    // Wait until the gate item is taken, so that four are queued.
    for (int i = 0; i < 1000 && queue.GetCount() != 4; ++i)
        Sleep(5);
    struct All : Threading::CPredicateBase<Item> {
        bool operator()(Item*) override { return true; }
    } all;
    EXPECT_EQ(queue.RemoveIf(all), 4u);
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_FALSE(queue.IsIdle()) << "an item is being handled";
    SetEvent(owner.m_gate);
    queue.Stop(false);
    EXPECT_TRUE(queue.IsIdle());
    EXPECT_EQ(owner.Handled(), std::vector<int>{kGate});
    EXPECT_EQ(deleted, 5);
}

// The owner learns of each item as it leaves the list, in the same step:
// whoever looks for it meanwhile (to end it) waits, and then finds it gone
// and known to the owner as taken, never neither.
TEST(WorkerQueue, AnItemLeavesTheListAndIsKnownTakenInOneStep) {
    Owner owner;
    std::atomic<int> deleted{0};
    const HANDLE inTaken = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const HANDLE letGo = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> ownerKnows{false};
    // The last item pushed is the one held: a push waits for the queue's lock.
    owner.m_onTaken = [&](Item* item) {
        if (item->value != 2)
            return;
        SetEvent(inTaken);
        WaitForSingleObject(letGo, INFINITE);
        ownerKnows = true;
    };
    Queue queue(1);
    // However the test ends, the held item is let go before the queue stops.
    struct LetGo {
        HANDLE event;
        ~LetGo() { SetEvent(event); }
    } letGoAtTheEnd{letGo};
    queue.Start(&owner, &Owner::Handle, &Owner::Taken);
    ASSERT_TRUE(queue.PushBack(std::make_unique<Item>(1, deleted)));
    ASSERT_TRUE(queue.PushBack(std::make_unique<Item>(2, deleted)));
    ASSERT_EQ(WaitForSingleObject(inTaken, 10000), WAIT_OBJECT_0);
    struct Two : Threading::CPredicateBase<Item> {
        bool operator()(Item* item) override { return item->value == 2; }
    } two;
    auto look = std::async(std::launch::async, [&] {
        const std::size_t removed = queue.RemoveIf(two);
        return std::make_pair(removed, ownerKnows.load());
    });
    // A look that ended while the owner was still being told would have found neither.
    const bool endedEarly = look.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
    SetEvent(letGo);
    EXPECT_FALSE(endedEarly);
    EXPECT_EQ(look.get(), std::make_pair(std::size_t{0}, true));
    ASSERT_TRUE(owner.WaitHandled(2));
    queue.Stop(false);
    EXPECT_EQ(owner.Events(), (std::vector<std::string>{"taken 1", "handled 1", "taken 2", "handled 2"}));
    CloseHandle(inTaken);
    CloseHandle(letGo);
}

TEST(WorkerQueue, StopWithoutThreadAndStartTwice) {
    Owner owner;
    std::atomic<int> deleted{0};
    Queue queue(0);
    queue.Stop(true);
    EXPECT_FALSE(queue.IsRunning());
    auto refused = std::make_unique<Item>(1, deleted);
    EXPECT_FALSE(queue.PushBack(std::move(refused)));
    EXPECT_NE(refused, nullptr) << "a refused item stays with the caller";
    queue.Start(&owner, &Owner::Handle);
    queue.Start(nullptr, nullptr);
    SetEvent(owner.m_gate);
    ASSERT_TRUE(queue.PushBack(std::make_unique<Item>(2, deleted)));
    queue.Stop(false);
    EXPECT_EQ(owner.Handled(), std::vector<int>{2});
}

TEST(WorkerQueue, StopOnTheWorkerThreadIsRefusedAndLogged) {
    LogCapture log;
    Owner owner;
    std::atomic<int> deleted{0};
    Queue queue(1);
    owner.m_onItem = [&queue](Item*) { queue.Stop(false); };
    queue.Start(&owner, &Owner::Handle);
    SetEvent(owner.m_gate);
    ASSERT_TRUE(queue.PushBack(std::make_unique<Item>(1, deleted)));
    ASSERT_TRUE(owner.WaitHandled(1));
    EXPECT_TRUE(log.Contains(L"Stop on the worker thread refused"));
    EXPECT_TRUE(queue.IsRunning());
    ASSERT_TRUE(queue.PushBack(std::make_unique<Item>(2, deleted)));
    queue.Stop(false);
    EXPECT_EQ(owner.Handled(), (std::vector<int>{1, 2}));
}

TEST(WorkerQueue, AQueueDestroyedWhileRunningDeletesItsItemsAndStops) {
    LogCapture log;
    Owner owner;
    std::atomic<int> deleted{0};
    auto queue = std::make_unique<Queue>(1);
    queue->Start(&owner, &Owner::Handle);
    ASSERT_TRUE(queue->PushBack(std::make_unique<Item>(kGate, deleted)));
    for (int value = 1; value <= 3; ++value)
        ASSERT_TRUE(queue->PushBack(std::make_unique<Item>(value, deleted)));
    for (int i = 0; i < 1000 && queue->GetCount() != 3; ++i)
        Sleep(5);
    // The destruction waits for the gate item's handler, which this thread opens
    // once the destructor has dropped the waiting items (the queue object lives
    // until the handler returns).
    const HANDLE gate = owner.m_gate;
    Queue* const dying = queue.get();
    const HANDLE opener = StartThread([gate, dying, &log] {
        while (!log.Contains(L"Queue destroyed while its thread runs"))
            Sleep(1);
        while (dying->GetCount() != 0)
            Sleep(1);
        SetEvent(gate);
        return DWORD{0};
    });
    queue.reset();
    WaitForSingleObject(opener, INFINITE);
    CloseHandle(opener);
    EXPECT_EQ(owner.Handled(), std::vector<int>{kGate});
    EXPECT_EQ(deleted, 4);
    EXPECT_TRUE(log.Contains(L"Queue destroyed while its thread runs"));
}

// The frame's apartment stops a queue whose handler calls into that very
// apartment, with a quit request pending: the pumped stop serves the calls and
// keeps the quit request.
class FrameApartmentOwner {
public:
    void Handle(Item*) {
        const ComPtr<IDtmActiveXControl> control = [&] {
            ComPtr<IDtmActiveXControl> fetched;
            GetGlobalInterfaceTable().GetInterfaceFromGlobal(m_cookie, IDtmActiveXControl::kIid,
                                                             fetched.PutVoid());
            return fetched;
        }();
        ComPtr<IUpdateUI> update;
        if (control && SUCCEEDED(control.As(update)))
            update->UpdateUI(120, Variant(L"7"));
    }
    DWORD m_cookie = 0;
};

TEST(WorkerQueue, APumpedStopOnTheCalledApartmentCompletesAndKeepsTheQuit) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        auto log = std::make_shared<fixtures::ControlLog>();
        const ComPtr<IDtmActiveXControl> control = fixtures::CreateTestControl(log, L"here");
        FrameApartmentOwner owner;
        ASSERT_EQ(GetGlobalInterfaceTable().RegisterInterfaceInGlobal(control.Get(), IDtmActiveXControl::kIid,
                                                                      &owner.m_cookie),
                  S_OK);
        std::atomic<int> deleted{0};
        Threading::CWorkerQueue<FrameApartmentOwner, Item> queue(1);
        queue.Start(&owner, &FrameApartmentOwner::Handle);
        PostQuitMessage(5);
        for (int value = 1; value <= 3; ++value)
            ASSERT_TRUE(queue.PushBack(std::make_unique<Item>(value, deleted)));
        queue.Stop(true);
        EXPECT_EQ(deleted, 3);
        const auto calls = log->Calls();
        ASSERT_EQ(calls.size(), 3u);
        for (const auto& call : calls)
            EXPECT_EQ(call.threadId, GetCurrentThreadId());
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_QUIT);
        EXPECT_EQ(msg.wParam, 5u);
        GetGlobalInterfaceTable().RevokeInterfaceFromGlobal(owner.m_cookie);
    }
    CoUninitialize();
}

} // namespace
