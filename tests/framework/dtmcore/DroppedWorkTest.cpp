// Work taken off the DTM's queue before it ran, by the release of the
// communication or by a cancel, with the transmitter behind the frame: one
// window's device method holds the worker on its start page, another window
// (or the frame) asks for work that waits behind it. Whatever is dropped ends
// as a cancelled request would, and whoever asked for it hears so: the window
// its method's end, the frame its transfer's end and the message of its raw
// command or print, the window its write's failure. Nothing dropped reaches
// the device.
#include "TransmitterCoreOnFrame.h"

#include "fixtures/NotificationGate.h"

#include "DeviceModel/uiservices/IDocumentationService.h"

#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/system/Clock.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Texts = std::vector<std::wstring>;

constexpr const wchar_t* kHolder = L"Test.Holder";
constexpr const wchar_t* kHolderMethod = L"leave_trim_mode";
constexpr const wchar_t* kResetFlagMethod = L"reset_device_flag";
constexpr std::uint8_t kResetFlag = 38; // the command of the method and of the raw command
constexpr LONG kOffline = 1;
constexpr LONG kOnline = 2;
constexpr LONG kRead = 4;
constexpr LONG kWrite = 5;
constexpr LONG kPrint = 8;
constexpr LONG kHartCommand = 14;
constexpr LONG kLongTag = 96;
constexpr const wchar_t* kRawResetFlag = L"<CommandIdentifier commandNumber='38' commandTransaction='0'/>";

std::wstring FunctionCall(const std::wstring& functionId) {
    return L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
           L"<FDTFunctionCall func:functionId='" +
           functionId + L"'/></FDT>";
}

// A frame's event as the table names it: the message, or what ended and how.
std::wstring Told(const fixtures::FrameEvent& event) {
    if (event.method == L"OnErrorMessage")
        return event.method + L" " + event.second;
    return event.method + L" " + event.first + L" " + event.second;
}

// The notifications that end a piece of work for the window that asked.
bool EndsWork(std::int32_t kind) {
    return kind == 502 || kind == 503 || kind == 552 || kind == 553 || kind == 1601 || kind == 5001;
}
// The frame's events that end a piece of work it asked for, or tell why.
bool EndsFramesWork(const std::wstring& method) {
    return method == L"OnErrorMessage" || method == L"OnUploadFinished" || method == L"OnDownloadFinished" ||
           method == L"OnPrint";
}

enum class Kind {
    Upload,
    Download,
    Method,
    SecondMethodOfTheHolder,
    RawCommand,
    OfflineRawCommand,
    PrintOnline,
    PrintOffline,
    Write,
    Read
};
enum class Road { Release, Cancel };

// What each party heard of the dropped work: the window that asked (for the
// frame's transfers: the window open meanwhile), as "kind payload", and the
// frame, as "event first second".
struct Heard {
    Texts window;
    Texts frame;
};

struct Row {
    const char* name;
    Kind kind;
    Road road;
    // Made once the DTM has loaded its texts; `damping` is the id the write names.
    std::function<Heard(std::int32_t damping)> expected;
};

std::wstring Released() {
    return TextOf(FailureCause::Released);
}
// The one message of a transfer the release ended, as the frame hears it.
std::wstring TransferReleased(bool upload) {
    return GetLanguageText(upload ? L"TRANSFER_UPLOAD_FAILED" : L"TRANSFER_DOWNLOAD_FAILED") + L" " +
           Released();
}
// The end of a method whose body had begun, stopped for the cause.
std::wstring Stopped(FailureCause why) {
    return L"5001 " + FormatLanguageText(L"METHOD_STOPPED_BECAUSE", TextOf(why));
}
std::wstring WriteNotSent(std::int32_t damping, const wchar_t* cause) {
    return L"552 <WriteFailed parameterId=\"" + std::to_wstring(damping) + L"\" cause=\"" + cause +
           L"\" connectionLost=\"0\" notSent=\"" + cause + L"\"/>";
}

// Nobody cancelled a transfer the release dropped: the frame and the window
// hear the same failure.
const Row kRows[] = {
    {"upload_at_the_release", Kind::Upload, Road::Release,
     [](std::int32_t) {
         return Heard{{L"503 Error: " + TransferReleased(true)},
                      {L"OnErrorMessage " + TransferReleased(true), L"OnUploadFinished T-1 false"}};
     }},
    // The frame cancelled it itself: an aborted transfer tells it nothing.
    {"upload_at_its_cancel", Kind::Upload, Road::Cancel,
     [](std::int32_t) {
         return Heard{{L"503 Canceled"}, {}};
     }},
    {"download_at_the_release", Kind::Download, Road::Release,
     [](std::int32_t) {
         return Heard{{L"502 Error: " + TransferReleased(false)},
                      {L"OnErrorMessage " + TransferReleased(false), L"OnDownloadFinished T-1 false"}};
     }},
    {"download_at_its_cancel", Kind::Download, Road::Cancel,
     [](std::int32_t) {
         return Heard{{L"502 Canceled"}, {}};
     }},
    {"method_at_the_release", Kind::Method, Road::Release,
     [](std::int32_t) {
         return Heard{{L"5001 The method was not started. " + Released()}, {}};
     }},
    // The window holding the worker asked for a second method: the queued
    // one ends first, then the release stops the one on its page.
    {"second_method_of_one_window_at_the_release", Kind::SecondMethodOfTheHolder, Road::Release,
     [](std::int32_t) {
         return Heard{{L"5001 The method was not started. " + Released(), Stopped(FailureCause::Released)},
                      {}};
     }},
    {"raw_command_at_the_release", Kind::RawCommand, Road::Release,
     [](std::int32_t) {
         return Heard{{},
                      {L"OnErrorMessage Command 38 failed. " +
                       WordsOn(FailureRoad::Command, Failure{FailureCause::Released, {}})}};
     }},
    // The stored data set sends no command: there is nothing to tell.
    {"offline_raw_command_at_the_release", Kind::OfflineRawCommand, Road::Release,
     [](std::int32_t) { return Heard{}; }},
    {"online_print_at_the_release", Kind::PrintOnline, Road::Release,
     [](std::int32_t) {
         return Heard{{}, {L"OnErrorMessage The print was not started. " + Released()}};
     }},
    {"offline_print_at_the_release", Kind::PrintOffline, Road::Release,
     [](std::int32_t) {
         return Heard{{}, {L"OnErrorMessage The print was not started. " + Released()}};
     }},
    {"write_at_the_release", Kind::Write, Road::Release,
     [](std::int32_t damping) {
         return Heard{{WriteNotSent(damping, L"released")}, {}};
     }},
    {"write_at_its_cancel", Kind::Write, Road::Cancel,
     [](std::int32_t damping) {
         return Heard{{WriteNotSent(damping, L"cancelled")}, {}};
     }},
    // A read ends in the values it shows; nobody waits for its end.
    {"read_at_the_release", Kind::Read, Road::Release, [](std::int32_t) { return Heard{}; }},
    {"read_at_its_cancel", Kind::Read, Road::Cancel, [](std::int32_t) { return Heard{}; }},
};

// The online window with its session started, and the window that holds the worker.
class WorkBehindAHeldWorker : public test::TransmitterCoreOnFrame {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TransmitterCoreOnFrame::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenOnlineWindow());
        m_asker = m_interfaces.back().get();
        m_holder = &Window(kHolder, L"holder-1");
        // The holder leaves each method's start page waiting and answers the rest.
        const std::wstring start = GetLanguageText(L"METHOD_START_SCREEN_NOTE");
        m_holder->AnswerPagesWith([start](const std::wstring& page) {
            return page.find(start) != std::wstring::npos ? std::wstring() : std::wstring(L"click ok");
        });
        m_damping = IdOf(L"pressureDampingValue");
    }
    fixtures::ScriptedUserInterface& Window(const wchar_t* progId, const wchar_t* invokeId) {
        fixtures::ScriptedUserInterface& window = UserInterface(progId);
        EXPECT_EQ(FromInterface([&] { return window.Register(invokeId, VARIANT_FALSE); }), L"TRUE");
        return window;
    }
    std::int32_t IdOf(const wchar_t* name) {
        return Model()->GetCommonServices()->GetLookupService()->GetIDForName(name);
    }
    // The holder's method waits on its start page: the worker is held.
    void HoldTheWorker() {
        const std::size_t pages = Notifications(kHolder, 5000, 5000).size();
        ASSERT_EQ(FromInterface([&] { return m_holder->CallMethod(kHolderMethod); }), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 5000, 5000).size() > pages; }));
    }
    // A method's page goes out before its wait begins: having heard the page
    // is no sign yet that the method waits.
    bool WaitUntilAPageAwaitsAnswer() {
        return WaitUntil([&] { return Model()->GetOperations()->IsAwaitingAnswer(); });
    }
    std::wstring Transfer(bool upload) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            const ComPtr<IDtmOnlineParameter> transfers = ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>();
            return upload ? transfers->UploadRequest(Bstr(L"T-1").Get(), Bstr(L"").Get(), result)
                          : transfers->DownloadRequest(Bstr(L"T-1").Get(), Bstr(L"").Get(), result);
        });
    }
    // Asks for the row's work, which waits behind the held worker.
    void AskFor(Kind kind) {
        const auto asked = [&](const std::function<std::wstring()>& call) {
            ASSERT_EQ(FromInterface(call), L"TRUE");
        };
        switch (kind) {
        case Kind::Upload:
        case Kind::Download:
            ASSERT_EQ(Transfer(kind == Kind::Upload), L"TRUE");
            break;
        case Kind::Method:
            asked([&] { return m_asker->CallMethod(kResetFlagMethod); });
            break;
        case Kind::SecondMethodOfTheHolder:
            asked([&] { return m_holder->CallMethod(kResetFlagMethod); });
            break;
        case Kind::RawCommand:
            asked([&] { return m_asker->EditAction(kOnline, kHartCommand, kRawResetFlag); });
            break;
        case Kind::OfflineRawCommand:
            asked([&] { return m_asker->EditAction(kOffline, kHartCommand, kRawResetFlag); });
            break;
        case Kind::PrintOnline:
            asked([&] { return m_asker->EditAction(kOnline, kPrint, L"3"); });
            break;
        case Kind::PrintOffline:
            asked([&] { return m_asker->EditAction(kOffline, kPrint, L"2"); });
            break;
        case Kind::Write:
            ASSERT_EQ(FromInterface([&] { return m_asker->SetValue(kOnline, m_damping, L"3.5"); }), L"");
            asked([&] { return m_asker->EditAction(kOnline, kWrite, std::to_wstring(m_damping)); });
            break;
        case Kind::Read:
            asked([&] { return m_asker->EditAction(kOnline, kRead, std::to_wstring(kLongTag)); });
            break;
        }
    }
    // The road takes the work off the queue; the worker is free again after it.
    void Drop(Kind kind, Road road) {
        if (road == Road::Release) {
            EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
            ASSERT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
            EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
            return;
        }
        switch (kind) {
        case Kind::Upload:
        case Kind::Download:
            EXPECT_EQ(Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
                          return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->CancelAction(
                              Bstr(L"T-1").Get(), result);
                      }),
                      L"TRUE");
            break;
        case Kind::Write:
            EXPECT_EQ(FromInterface([&] { return m_asker->CancelWrites(); }), L"TRUE");
            break;
        case Kind::Read:
            EXPECT_EQ(FromInterface([&] { return m_asker->EditAction(kOnline, 6, L""); }), L"TRUE");
            break;
        default:
            FAIL() << "no cancel takes this work off the queue";
        }
        // The holder gives the worker back.
        EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
    // What the window and the frame heard after their records `window` and
    // `frame`; a marker sent to the window last shows that all before it arrived.
    Heard HeardSince(const fixtures::ScriptedUserInterface& window, std::size_t windowFrom,
                     std::size_t frameFrom) {
        OnFrame([&] { m_core->GetUIManager().NotifyAll(1, L"marker"); });
        EXPECT_TRUE(WaitUntil([&] {
            const Texts seen = Notifications(window.ProgId(), 1, 1);
            return std::ranges::find(seen, L"1 marker") != seen.end();
        }));
        Heard heard;
        const Texts all = Notifications(window.ProgId(), 0, 1 << 30);
        for (std::size_t place = windowFrom; place < all.size(); ++place) {
            const std::int32_t kind = std::stoi(all[place]);
            if (EndsWork(kind))
                heard.window.push_back(all[place]);
        }
        const std::vector<fixtures::FrameEvent> events = m_frame->Events();
        for (std::size_t place = frameFrom; place < events.size(); ++place)
            if (EndsFramesWork(events[place].method))
                heard.frame.push_back(Told(events[place]));
        return heard;
    }

    // What one window of several of a kind hears on its own: the kinds share their records.
    struct OwnNotifications {
        std::mutex lock;
        Texts texts; // guarded by lock
    };
    std::shared_ptr<OwnNotifications> RecordOwn(fixtures::ScriptedUserInterface& window) {
        auto heard = std::make_shared<OwnNotifications>();
        window.SetNotificationHook([heard](LONG kind, const std::wstring& text) {
            const std::lock_guard guard(heard->lock);
            heard->texts.push_back(std::to_wstring(kind) + L" " + text);
        });
        return heard;
    }
    // Since `sentBefore`, the reset of the flag never reached the device; the
    // worker is free: a read asked now goes out.
    void ExpectTheMethodNeverRanAndTheReadAfterItGoesOut(std::size_t sentBefore) {
        const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
        EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), sent.end(), kResetFlag),
                  0)
            << "the method ran";
        ASSERT_EQ(
            FromInterface([&] { return m_holder->EditAction(kOnline, kRead, std::to_wstring(kLongTag)); }),
            L"TRUE");
        EXPECT_TRUE(WaitUntil([&] { return m_transmitter.ReceivedCommands().size() > sent.size(); }))
            << "the read after it did not go out";
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
    // What the window heard of the kind, once all sent to it before has
    // arrived: a marker sent to every window last shows it.
    Texts OwnHeard(OwnNotifications& heard, std::int32_t kind) {
        OnFrame([&] { m_core->GetUIManager().NotifyAll(1, L"marker"); });
        EXPECT_TRUE(WaitUntil([&] {
            const std::lock_guard guard(heard.lock);
            return std::ranges::find(heard.texts, L"1 marker") != heard.texts.end();
        }));
        const std::lock_guard guard(heard.lock);
        Texts of;
        const std::wstring prefix = std::to_wstring(kind) + L" ";
        std::ranges::copy_if(heard.texts, std::back_inserter(of),
                             [&](const std::wstring& text) { return text.starts_with(prefix); });
        return of;
    }

    // The DTM's end (without the release hooks) on the frame's thread, the
    // notification thread held at a gate until then. Once the DTM's worker
    // has stopped, the gate is opened by a call into the frame's apartment,
    // which runs inside the first of the frame's waits that serves calls from
    // then on: what ended with the worker is still queued when the DTM's end
    // empties the queue. `meanwhile` runs until the DTM has ended.
    void EndTheDtmBehindTheGate(const std::function<void()>& meanwhile = {}) {
        m_gate.RegisterWith([&](IDtmActiveXControl* control) {
            m_core->GetUIManager().RegisterControl(L"Test.Gate", L"gate-1", control);
        });
        m_gate.Shut();
        OnFrame([&] { m_core->GetUIManager().Notify(L"gate-1", 1, L"gate"); });
        ASSERT_TRUE(m_gate.WaitUntilHolding()) << "the notification thread reached the gate";
        ApartmentRef frame;
        OnFrame([&] { frame = CurrentApartment(); });
        std::thread opener([&] {
            WaitUntil([&] { return !m_core->IsWorkerRunning(); });
            frame->Invoke([&] {
                m_gate.Open();
                return S_OK;
            });
        });
        std::atomic<bool> ended{false};
        std::thread end([&] {
            OnFrame([&] { m_core->Terminate(); });
            ended = true;
        });
        EXPECT_TRUE(WaitUntil([&] {
            if (meanwhile)
                meanwhile();
            return ended.load();
        })) << "the DTM did not end";
        end.join();
        opener.join();
    }

    fixtures::ScriptedUserInterface* m_holder = nullptr;
    fixtures::ScriptedUserInterface* m_asker = nullptr;
    std::int32_t m_damping = 0;
    fixtures::NotificationGate m_gate{m_controls, L"gate"};
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class DroppedWork : public WorkBehindAHeldWorker, public ::testing::WithParamInterface<Row> {};

TEST_P(DroppedWork, EndsAndWhoeverAskedForItHearsIt) {
    const Row& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    ASSERT_NO_FATAL_FAILURE(AskFor(row.kind));
    const fixtures::ScriptedUserInterface& window =
        row.kind == Kind::SecondMethodOfTheHolder ? *m_holder : *m_asker;
    const std::size_t windowFrom = Notifications(window.ProgId(), 0, 1 << 30).size();
    const std::size_t frameFrom = m_frame->Events().size();
    const std::vector<std::uint8_t> sentBefore = m_transmitter.ReceivedCommands();
    const Heard expected = row.expected(m_damping);
    ASSERT_NO_FATAL_FAILURE(Drop(row.kind, row.road));
    const Heard heard = HeardSince(window, windowFrom, frameFrom);
    EXPECT_EQ(heard.window, expected.window);
    EXPECT_EQ(heard.frame, expected.frame);
    // Nothing dropped went to the device: no command at all since it was asked for.
    const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
    EXPECT_EQ(sent, sentBefore);
    if (row.road == Road::Release) {
        // A new communication runs none of it either.
        ASSERT_EQ(SetCommunication(), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_EQ(m_transmitter.ReceivedCommands().size(), sent.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DroppedWork, ::testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

using MethodOfAWindowGone = WorkBehindAHeldWorker;

// The window asks for a method behind the held worker and is let go of
// before it ran, without a cancel. Nobody is left to answer the method's
// pages, which would hold the worker for good: the method never runs, and
// the work after it does.
TEST_F(MethodOfAWindowGone, NeverRunsAndHoldsNoWorkBehindIt) {
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    ASSERT_EQ(FromInterface([&] { return m_asker->CallMethod(kResetFlagMethod); }), L"TRUE");
    ASSERT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    const std::size_t sentBefore = m_transmitter.ReceivedCommands().size();
    // The holder gives the worker back, then asks for work of its own.
    EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
    ASSERT_EQ(FromInterface([&] { return m_holder->EditAction(kOnline, kRead, std::to_wstring(kLongTag)); }),
              L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_FALSE(Model()->GetOperations()->IsMethodRunning());
    const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), sent.end(), kResetFlag), 0);
    EXPECT_GT(sent.size(), sentBefore) << "the read went out";
}

// The window's method has been taken by the worker, and its device check
// (command 0) is on its way, the device answering late, when something ends
// it: the release, the DTM's end, the window's own stop, its close (a stop,
// then it lets go of the DTM, as the online control closes) or its loss
// without a word. The method's body never starts: no page of it reaches the
// window, nothing of it reaches the device; it ends once, in the words of
// what ended it, to a window still there; and the device work after it runs.
enum class WhileChecked { Release, DtmEnd, OwnStop, Close, WindowGone };

struct CheckedRow {
    const char* name;
    WhileChecked road;
    // The ends the window hears; none looked for at a window that went.
    std::function<Texts()> heard;
};

std::wstring NotStarted(FailureCause why) {
    return L"5001 " + FormatLanguageText(L"METHOD_NOT_STARTED_BECAUSE", TextOf(why));
}

const CheckedRow kWhileChecked[] = {
    {"release", WhileChecked::Release, [] { return Texts{NotStarted(FailureCause::Released)}; }},
    {"dtm_end", WhileChecked::DtmEnd, [] { return Texts{NotStarted(FailureCause::Released)}; }},
    {"own_stop", WhileChecked::OwnStop, [] { return Texts{NotStarted(FailureCause::Cancelled)}; }},
    {"close", WhileChecked::Close, [] { return Texts{}; }},
    {"window_gone", WhileChecked::WindowGone, [] { return Texts{}; }},
};

void PrintTo(const CheckedRow& row, std::ostream* out) {
    *out << row.name;
}

class MethodWhoseDeviceIsChecked : public WorkBehindAHeldWorker,
                                   public ::testing::WithParamInterface<CheckedRow> {
protected:
    // What ends the method while its command 0 is held, then the answer goes on.
    void EndWhileChecked(WhileChecked road) {
        switch (road) {
        case WhileChecked::Release: {
            const std::size_t ends = Notifications(m_asker->ProgId(), 5001, 5001).size();
            EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
            // Its end comes at the release, before the device answers.
            const bool ended = WaitForNotification(m_asker->ProgId(), 5001, ends + 1);
            m_frame->DeliverHeldAnswer();
            EXPECT_TRUE(ended) << "it did not end at the release";
            ASSERT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
            EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
            break;
        }
        case WhileChecked::DtmEnd: {
            // The DTM's own end without the release hooks (the frame cannot
            // release a communication in use), on the frame's thread, which
            // holds the answer the device check waits for: the end goes to
            // a thread of its own, the method ends there at once, and the
            // answer then goes on.
            const std::size_t ends = Notifications(m_asker->ProgId(), 5001, 5001).size();
            OnFrame([&] { m_core->Terminate(); });
            const bool ended = WaitForNotification(m_asker->ProgId(), 5001, ends + 1);
            m_frame->DeliverHeldAnswer();
            EXPECT_TRUE(ended) << "it did not end at the DTM's end";
            return;
        }
        case WhileChecked::OwnStop:
            EXPECT_EQ(FromInterface([&] { return m_asker->CancelMethod(true); }), L"TRUE");
            break;
        case WhileChecked::Close:
            EXPECT_EQ(FromInterface([&] { return m_asker->CancelMethod(true); }), L"TRUE");
            EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }),
                      L"TRUE");
            break;
        case WhileChecked::WindowGone:
            EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }),
                      L"TRUE");
            break;
        }
        m_frame->DeliverHeldAnswer();
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
};

TEST_P(MethodWhoseDeviceIsChecked, NeverStartsEndsOnceAndHoldsNoWorkBehindIt) {
    const CheckedRow& row = GetParam();
    // A page that reaches the window is given up at once, so that a body
    // that started shows in its page and never holds the test.
    m_asker->AnswerPagesWith([](const std::wstring&) { return std::wstring(L"cancel"); });
    const std::wstring window = m_asker->ProgId();
    const std::size_t pages = Notifications(window, 5000, 5000).size();
    const std::size_t windowFrom = Notifications(window, 0, 1 << 30).size();
    const std::size_t endsFrom = Notifications(window, 5001, 5001).size();
    const std::size_t sentBefore = m_transmitter.ReceivedCommands().size();
    m_frame->HoldNextAnswerTo(0);
    ASSERT_EQ(FromInterface([&] { return m_asker->CallMethod(kResetFlagMethod); }), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForHeldAnswer()) << "the method's device check went out";
    // In the DTM's language, which goes with its end.
    const Texts heard = row.heard();
    ASSERT_NO_FATAL_FAILURE(EndWhileChecked(row.road));

    EXPECT_EQ(Notifications(window, 5000, 5000).size(), pages) << "its body started";
    std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), sent.end(), kResetFlag), 0);
    if (row.road == WhileChecked::DtmEnd) {
        // Told before the DTM ended, which asks nothing of it now.
        const Texts ends = Notifications(window, 5001, 5001);
        EXPECT_EQ(Texts(ends.begin() + static_cast<std::ptrdiff_t>(endsFrom), ends.end()), heard);
        return;
    }
    if (!heard.empty()) {
        EXPECT_EQ(HeardSince(*m_asker, windowFrom, m_frame->Events().size()).window, heard);
    }
    EXPECT_FALSE(Model()->GetOperations()->IsMethodRunning());
    // The device work after it runs: the holder's read goes out.
    if (row.road == WhileChecked::Release) {
        ASSERT_EQ(SetCommunication(), L"TRUE");
    }
    sent = m_transmitter.ReceivedCommands();
    ASSERT_EQ(FromInterface([&] { return m_holder->EditAction(kOnline, kRead, std::to_wstring(kLongTag)); }),
              L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_transmitter.ReceivedCommands().size() > sent.size(); }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
}

INSTANTIATE_TEST_SUITE_P(Cases, MethodWhoseDeviceIsChecked, ::testing::ValuesIn(kWhileChecked),
                         [](const testing::TestParamInfo<CheckedRow>& info) {
                             return std::string(info.param.name);
                         });

// The holder's method has begun its body (its start page answered, its
// first page waits) when the release or the DTM's end stops it: its end
// says why, in the words the method's "not started" end uses; the window's
// own stop needs no words.
enum class WhileItRuns { Release, DtmEnd, OwnStop };

struct RunningRow {
    const char* name;
    WhileItRuns road;
    std::function<Texts()> heard;
};

const RunningRow kWhileItRuns[] = {
    {"release", WhileItRuns::Release, [] { return Texts{Stopped(FailureCause::Released)}; }},
    {"dtm_end", WhileItRuns::DtmEnd, [] { return Texts{Stopped(FailureCause::Released)}; }},
    {"own_stop", WhileItRuns::OwnStop, [] { return Texts{L"5001 "}; }},
};

void PrintTo(const RunningRow& row, std::ostream* out) {
    *out << row.name;
}

class MethodWhoseBodyBegan : public WorkBehindAHeldWorker,
                             public ::testing::WithParamInterface<RunningRow> {};

TEST_P(MethodWhoseBodyBegan, EndsSayingWhatStoppedIt) {
    const RunningRow& row = GetParam();
    auto answered = std::make_shared<std::atomic<int>>(0);
    m_holder->AnswerPagesWith([answered](const std::wstring&) {
        return answered->fetch_add(1) < 1 ? std::wstring(L"click ok") : std::wstring();
    });
    const std::size_t holderFrom = Notifications(kHolder, 0, 1 << 30).size();
    const std::size_t endsBefore = Notifications(kHolder, 5001, 5001).size();
    ASSERT_EQ(FromInterface([&] { return m_holder->CallMethod(kHolderMethod); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return answered->load() >= 2; })) << "its body's first page waits";
    // In the DTM's language, which goes with its end.
    const Texts expected = row.heard();
    switch (row.road) {
    case WhileItRuns::Release:
        EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
        ASSERT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
        break;
    case WhileItRuns::DtmEnd:
        // The DTM's own end without the release hooks; its window is told before the DTM ends.
        OnFrame([&] { m_core->Terminate(); });
        break;
    case WhileItRuns::OwnStop:
        EXPECT_EQ(FromInterface([&] { return m_holder->CancelMethod(true); }), L"TRUE");
        break;
    }
    ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 5001, 5001).size() > endsBefore; }));
    Texts ends;
    const Texts all = Notifications(kHolder, 0, 1 << 30);
    for (std::size_t place = holderFrom; place < all.size(); ++place)
        if (all[place].starts_with(L"5001"))
            ends.push_back(all[place]);
    EXPECT_EQ(ends, expected);
    if (row.road == WhileItRuns::Release) {
        EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MethodWhoseBodyBegan, ::testing::ValuesIn(kWhileItRuns),
                         [](const testing::TestParamInfo<RunningRow>& info) {
                             return std::string(info.param.name);
                         });

// Work of the online window queued behind the held worker when the DTM ends
// (without the release hooks): it ends without reaching the device, and the
// window, still open, hears its end once, in the words of the DTM's end,
// before the DTM ends; the notification thread is held until the DTM's end
// waits.
struct QueuedAtTheEndRow {
    const char* name;
    Kind kind;
    std::function<Texts(std::int32_t damping)> heard;
};

const QueuedAtTheEndRow kQueuedAtTheDtmsEnd[] = {
    {"method", Kind::Method, [](std::int32_t) { return Texts{NotStarted(FailureCause::Released)}; }},
    {"write", Kind::Write, [](std::int32_t damping) { return Texts{WriteNotSent(damping, L"released")}; }},
    {"upload", Kind::Upload, [](std::int32_t) { return Texts{L"503 Error: " + TransferReleased(true)}; }},
};

void PrintTo(const QueuedAtTheEndRow& row, std::ostream* out) {
    *out << row.name;
}

class WorkQueuedAtTheDtmsEnd : public WorkBehindAHeldWorker,
                               public ::testing::WithParamInterface<QueuedAtTheEndRow> {};

TEST_P(WorkQueuedAtTheDtmsEnd, EndsAndTheWindowThatAskedHearsItsEndOnce) {
    const QueuedAtTheEndRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    ASSERT_NO_FATAL_FAILURE(AskFor(row.kind));
    const std::wstring window = m_asker->ProgId();
    const std::size_t windowFrom = Notifications(window, 0, 1 << 30).size();
    const std::size_t sentBefore = m_transmitter.ReceivedCommands().size();
    // In the DTM's language, which goes with its end.
    const Texts expected = row.heard(m_damping);
    ASSERT_NO_FATAL_FAILURE(EndTheDtmBehindTheGate());
    Texts heard;
    const Texts all = Notifications(window, 0, 1 << 30);
    for (std::size_t place = windowFrom; place < all.size(); ++place)
        if (EndsWork(std::stoi(all[place])))
            heard.push_back(all[place]);
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(m_transmitter.ReceivedCommands().size(), sentBefore) << "dropped work reached the device";
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkQueuedAtTheDtmsEnd, ::testing::ValuesIn(kQueuedAtTheDtmsEnd),
                         [](const testing::TestParamInfo<QueuedAtTheEndRow>& info) {
                             return std::string(info.param.name);
                         });

using CancelOfAWindow = WorkBehindAHeldWorker;

// A window's cancel ends its own method only: another window's method, on
// its start page, goes on to its next page when its user answers.
TEST_F(CancelOfAWindow, LeavesAnotherWindowsMethodRunning) {
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    const std::size_t pages = Notifications(kHolder, 5000, 5000).size();
    EXPECT_EQ(FromInterface([&] { return m_asker->CancelMethod(true); }), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"click ok"); }), L"TRUE");
    // Its next page (which the holder answers) shows it was not cancelled.
    EXPECT_TRUE(WaitUntil([&] { return Notifications(kHolder, 5000, 5000).size() > pages; }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
}

// A window's own cancel ends its method on its page, and the worker is free
// for the work after it.
TEST_F(CancelOfAWindow, EndsItsOwnRunningMethodAndTheWorkAfterItRuns) {
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    const std::size_t ends = Notifications(kHolder, 5001, 5001).size();
    EXPECT_EQ(FromInterface([&] { return m_holder->CancelMethod(true); }), L"TRUE");
    ASSERT_TRUE(WaitForNotification(kHolder, 5001, ends + 1)) << "its method goes on";
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_FALSE(Model()->GetOperations()->IsMethodRunning());
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    ASSERT_EQ(FromInterface([&] { return m_asker->EditAction(kOnline, kRead, std::to_wstring(kLongTag)); }),
              L"TRUE");
    EXPECT_TRUE(WaitUntil([&] { return m_transmitter.ReceivedCommands().size() > sent; }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
}

// A window's cancel ends none of another window's queued methods: that
// method runs once the worker is free (its user gives up its start page).
TEST_F(CancelOfAWindow, EndsNoQueuedMethodOfAnotherWindow) {
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    m_asker->AnswerPagesWith([](const std::wstring&) { return std::wstring(L"cancel"); });
    const std::wstring asker = m_asker->ProgId();
    const std::size_t askerFrom = Notifications(asker, 0, 1 << 30).size();
    const std::size_t askerEnds = Notifications(asker, 5001, 5001).size();
    ASSERT_EQ(FromInterface([&] { return m_asker->CallMethod(kResetFlagMethod); }), L"TRUE");
    fixtures::ScriptedUserInterface& third = Window(L"Test.Third", L"third-1");
    EXPECT_EQ(FromInterface([&] { return third.CancelMethod(true); }), L"TRUE");
    EXPECT_EQ(m_core->GetQueuedRequestCount(), 1u) << "another window's queued method was taken away";
    EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
    ASSERT_TRUE(WaitForNotification(asker, 5001, askerEnds + 1));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(HeardSince(*m_asker, askerFrom, m_frame->Events().size()).window, Texts{L"5001 "})
        << "it ran, and its user gave it up";
}

// A window that cancels with a method of its own queued ends that method
// only: another window's write, whose action waits on its page, goes on.
TEST_F(CancelOfAWindow, WithAMethodQueuedLeavesAnotherWindowsPreWriteAction) {
    constexpr std::uint8_t kWriteLongTag = 240;
    auto* longTag =
        dynamic_cast<IParameterAction*>(Model()->GetParameters()->GetMemory(2)->GetParameter(kLongTag));
    ASSERT_NE(longTag, nullptr);
    const std::int32_t padding = longTag->GetPreWriteAction();
    // The tag's write first runs the flag's reset, whose first page waits.
    longTag->SetPreWriteAction(IdOf(kResetFlagMethod));
    m_holder->AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
    const std::size_t shown = Notifications(kHolder, 5000, 5000).size();
    ASSERT_EQ(FromInterface([&] { return m_asker->SetValue(kOnline, kLongTag, L"PAGED TAG"); }), L"");
    ASSERT_EQ(FromInterface([&] { return m_asker->EditAction(kOnline, kWrite, std::to_wstring(kLongTag)); }),
              L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 5000, 5000).size() > shown; }));
    ASSERT_TRUE(WaitUntilAPageAwaitsAnswer()) << "the write's action waits on its page";
    const std::size_t ends = Notifications(kHolder, 5001, 5001).size();
    ASSERT_EQ(FromInterface([&] { return m_holder->CallMethod(kHolderMethod); }), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return m_holder->CancelMethod(true); }), L"TRUE");
    ASSERT_TRUE(WaitForNotification(kHolder, 5001, ends + 1));
    EXPECT_EQ(Notifications(kHolder, 5001, 5001).back(), NotStarted(FailureCause::Cancelled));
    EXPECT_TRUE(Model()->GetOperations()->IsAwaitingAnswer()) << "the write's action was cancelled";
    // Its pages answered, the action ends and the write goes out.
    m_holder->AnswerPagesWith([](const std::wstring&) { return std::wstring(L"click ok"); });
    EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"click ok"); }), L"TRUE");
    EXPECT_TRUE(
        WaitUntil([&] { return std::ranges::count(m_transmitter.ReceivedCommands(), kWriteLongTag) > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    longTag->SetPreWriteAction(padding);
}

using MethodByName = WorkBehindAHeldWorker;

// Every method a window's call takes ends: a name that names nothing is
// refused at once, and a name whose item is no method ends as not started;
// neither asks the device anything, and the worker stays free.
TEST_F(MethodByName, ThatNamesNoMethodIsRefusedOrEndsAndAsksTheDeviceNothing) {
    const std::wstring window = m_asker->ProgId();
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    const std::size_t windowFrom = Notifications(window, 0, 1 << 30).size();
    EXPECT_EQ(FromInterface([&] { return m_asker->CallMethod(L"no_such_method"); }), L"FALSE");
    EXPECT_EQ(FromInterface([&] { return m_asker->CallMethod(L"pressureDampingValue"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(HeardSince(*m_asker, windowFrom, m_frame->Events().size()).window,
              Texts{L"5001 " + FormatLanguageText(L"METHOD_NOT_STARTED_BECAUSE", L"")});
    EXPECT_EQ(m_transmitter.ReceivedCommands().size(), sent);
}

using DocumentationWhileAPageWaits = WorkBehindAHeldWorker;

// The frame's thread would wait for the document without taking the user's
// input, so the page could never be answered: the documentation is refused
// at once, and the frame hears why beside the empty document.
TEST_F(DocumentationWhileAPageWaits, IsRefusedAndTheFrameHearsWhy) {
    IDeviceModel* model = Model();
    auto* longTag =
        dynamic_cast<IParameterAction*>(model->GetParameters()->GetMemory(2)->GetParameter(kLongTag));
    ASSERT_NE(longTag, nullptr);
    const std::int32_t padding = longTag->GetPreWriteAction();
    const struct {
        const char* name;
        std::function<void()> showPage;
    } pages[] = {
        {"a device method's", [&] { HoldTheWorker(); }},
        {"a pre-write action's",
         [&] {
             // The tag's write first runs the flag's reset, whose first page waits.
             longTag->SetPreWriteAction(IdOf(kResetFlagMethod));
             m_holder->AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
             const std::size_t shown = Notifications(kHolder, 5000, 5000).size();
             ASSERT_EQ(FromInterface([&] { return m_asker->SetValue(kOnline, kLongTag, L"PAGED TAG"); }),
                       L"");
             ASSERT_EQ(FromInterface(
                           [&] { return m_asker->EditAction(kOnline, kWrite, std::to_wstring(kLongTag)); }),
                       L"TRUE");
             ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 5000, 5000).size() > shown; }));
         }},
    };
    const std::wstring why =
        FormatLanguageText(L"DOCUMENTATION_NOT_MADE_BECAUSE", GetLanguageText(L"DOCUMENTATION_METHOD_WAITS"));
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        ASSERT_NO_FATAL_FAILURE(page.showPage());
        const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
        for (const wchar_t* function : {L"2", L"3"}) {
            Bstr document(L"untouched");
            HRESULT result = E_FAIL;
            OnFrame([&] {
                result = m_dtm.As<IDtmDocumentation>()->GetDocumentation(Bstr(FunctionCall(function)).Get(),
                                                                         document.Put());
            });
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(document.Str(), L"");
        }
        const std::vector<fixtures::FrameEvent> told = m_frame->Events(L"OnErrorMessage");
        ASSERT_EQ(told.size(), messages + 2);
        EXPECT_EQ(told[messages].second, why);
        EXPECT_EQ(told[messages + 1].second, why);
        // The page is given up; the worker goes on.
        EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
    longTag->SetPreWriteAction(padding);
    const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::ranges::count(sent, kResetFlag), 0) << "no page was answered";
}

// The frame closes the DTM while a window's method holds the worker: it
// releases the communication without preparing it, which leaves the queue as
// it is, then prepares the DTM's release. The device work queued behind the
// method never runs, and what the frame asked for or is told of ends with its
// message, in the order asked: a transfer with its end as failed, a print, a
// raw command. (The close closes every window itself.)
class DroppedAtTheClose : public test::DtmCoreOnFrame {
protected:
    std::wstring Transfer(bool upload, const wchar_t* invokeId) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            const ComPtr<IDtmOnlineParameter> transfers = ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>();
            return upload ? transfers->UploadRequest(Bstr(invokeId).Get(), Bstr(L"").Get(), result)
                          : transfers->DownloadRequest(Bstr(invokeId).Get(), Bstr(L"").Get(), result);
        });
    }
};

TEST_F(DroppedAtTheClose, EndsAndTheFrameHearsWhatItAskedForAndWhatItIsToldOf) {
    ASSERT_TRUE(Create());
    Configure();
    ASSERT_EQ(SetCommunication(), L"TRUE");
    fixtures::ScriptedUserInterface& window = UserInterface();
    // Registered: a call naming no window would be refused.
    ASSERT_EQ(FromInterface([&] { return window.Register(L"w-1", VARIANT_FALSE); }), L"TRUE");
    ASSERT_NO_FATAL_FAILURE(HoldWorker(window));
    const std::size_t callsBefore = m_parts->Calls().size();
    EXPECT_EQ(Transfer(true, L"T-1"), L"TRUE");
    const struct {
        LONG set;
        LONG action;
        const wchar_t* data;
    } asked[] = {{kOnline, kPrint, L"3"}, {kOnline, kHartCommand, L"<c/>"}, {kOffline, kPrint, L"2"}};
    for (const auto& ask : asked)
        EXPECT_EQ(FromInterface([&] { return window.EditAction(ask.set, ask.action, ask.data); }), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return window.CallMethod(L"other"); }), L"TRUE");
    EXPECT_EQ(Transfer(false, L"T-2"), L"TRUE");
    // In the words of the DTM's language, which goes with the last DTM.
    const std::wstring released = Released();
    const std::wstring notPrinted = L"OnErrorMessage The print was not started. " + released;
    const std::size_t frameFrom = m_frame->Events().size();
    // The frame's handler of each message looks at the DTM's work (another
    // thread asks for the queue), as a frame may while it is told: the queue
    // is free while the dropped work ends, though the close runs on the
    // frame's thread.
    std::vector<std::future<std::size_t>> looks;
    std::vector<bool> answered;
    m_frame->SetEventHook([&](const fixtures::FrameEvent& event) {
        if (event.method != L"OnErrorMessage")
            return;
        looks.push_back(std::async(std::launch::async, [this] { return m_core->GetQueuedRequestCount(); }));
        answered.push_back(looks.back().wait_for(std::chrono::seconds(20)) == std::future_status::ready);
    });
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
    m_frame->SetEventHook({});
    EXPECT_EQ(answered, std::vector<bool>(5, true));
    looks.clear();
    Texts told;
    const std::vector<fixtures::FrameEvent> events = m_frame->Events();
    for (std::size_t place = frameFrom; place < events.size(); ++place)
        if (EndsFramesWork(events[place].method))
            told.push_back(Told(events[place]));
    EXPECT_EQ(
        told,
        (Texts{L"OnErrorMessage Upload parameters failed. " + released, L"OnUploadFinished T-1 false",
               notPrinted, L"OnErrorMessage Command <c/>: " + released, notPrinted,
               L"OnErrorMessage Download parameters failed. " + released, L"OnDownloadFinished T-2 false"}));
    // Only the cancel of the method that held the worker came after.
    const Texts calls = m_parts->Calls();
    EXPECT_EQ(Texts(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end()), Texts{L"cancel"});
}

// The frame has released the communication (and set none since): whatever
// asks the device then finds none to reach it through, sends nothing, and
// is told that the communication was released, never that an exchange
// failed: the frame's documentation of the online function, a window's
// method, its write, its raw command and its read (in the words a read
// that fails with the device has).
using AfterTheRelease = WorkBehindAHeldWorker;

TEST_F(AfterTheRelease, WorkThatAsksTheDeviceIsToldTheCommunicationWasReleased) {
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    const std::size_t dialogs = m_frame->Container().Calls(L"UserDialog").size();
    const std::size_t frameFrom = m_frame->Events().size();
    const std::size_t windowFrom = Notifications(m_asker->ProgId(), 0, 1 << 30).size();
    Bstr document;
    HRESULT result = E_FAIL;
    OnFrame([&] {
        result =
            m_dtm.As<IDtmDocumentation>()->GetDocumentation(Bstr(FunctionCall(L"3")).Get(), document.Put());
    });
    EXPECT_EQ(result, S_OK);
    ASSERT_EQ(FromInterface([&] { return m_asker->CallMethod(kResetFlagMethod); }), L"TRUE");
    ASSERT_EQ(FromInterface([&] { return m_asker->SetValue(kOnline, m_damping, L"3.5"); }), L"");
    ASSERT_EQ(FromInterface([&] { return m_asker->EditAction(kOnline, kWrite, std::to_wstring(m_damping)); }),
              L"TRUE");
    ASSERT_EQ(FromInterface([&] { return m_asker->EditAction(kOnline, kHartCommand, kRawResetFlag); }),
              L"TRUE");
    ASSERT_EQ(FromInterface([&] { return m_asker->EditAction(kOnline, kRead, std::to_wstring(m_damping)); }),
              L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    const Heard heard = HeardSince(*m_asker, windowFrom, frameFrom);
    EXPECT_EQ(
        heard.frame,
        (Texts{
            L"OnErrorMessage " + IDocumentationService::MissingOnlineValuesText(Released()),
            L"OnErrorMessage Command 38 failed. " + Released() + L" The command was not sent to the device.",
            L"OnErrorMessage " +
                FormatLanguageText(L"ERROR_READING_PARAM_BECAUSE", GetLanguageText(L"pressure_damping_value"),
                                   WordsOn(FailureRoad::Read, Failure{FailureCause::Released, {}}))}));
    ASSERT_EQ(heard.window.size(), 2u);
    EXPECT_TRUE(heard.window[0].starts_with(L"5001 ") && heard.window[0].ends_with(Released()))
        << WideToUtf8(heard.window[0]);
    EXPECT_EQ(heard.window[1], WriteNotSent(m_damping, L"released"));
    EXPECT_EQ(m_frame->Container().Calls(L"UserDialog").size(), dialogs) << "a dialog told the release again";
    EXPECT_EQ(m_transmitter.ReceivedCommands().size(), sent);
}

// A window's method, asked first, and its write, asked once the frame has
// prepared the release (and not yet released) or released: each is told
// once that the communication was released, the method by its 5001 and the
// write by its 552 alone (no dialog of the device's identity says it again),
// and nothing reaches the device.
class FromThePreparedRelease : public WorkBehindAHeldWorker, public ::testing::WithParamInterface<bool> {
protected:
    // The frame prepares the release, and releases when the case says so.
    void PrepareTheRelease() {
        EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
        ASSERT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
        if (GetParam()) {
            EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
        }
    }
    // The frame ends the release it only prepared.
    void EndTheRelease() {
        if (!GetParam()) {
            EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
        }
    }
};

TEST_P(FromThePreparedRelease, MethodAndWriteAreEachToldOnceThatTheCommunicationWasReleased) {
    ASSERT_NO_FATAL_FAILURE(PrepareTheRelease());
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    const std::size_t dialogs = m_frame->Container().Calls(L"UserDialog").size();
    const std::size_t frameFrom = m_frame->Events().size();
    const std::size_t windowFrom = Notifications(m_asker->ProgId(), 0, 1 << 30).size();
    ASSERT_EQ(FromInterface([&] { return m_asker->CallMethod(kResetFlagMethod); }), L"TRUE");
    ASSERT_EQ(FromInterface([&] { return m_asker->SetValue(kOnline, m_damping, L"3.5"); }), L"");
    ASSERT_EQ(FromInterface([&] { return m_asker->EditAction(kOnline, kWrite, std::to_wstring(m_damping)); }),
              L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    const Heard heard = HeardSince(*m_asker, windowFrom, frameFrom);
    EXPECT_EQ(heard.frame, Texts{});
    EXPECT_EQ(heard.window,
              (Texts{NotStarted(FailureCause::Released), WriteNotSent(m_damping, L"released")}));
    EXPECT_EQ(m_frame->Container().Calls(L"UserDialog").size(), dialogs) << "a dialog told the release again";
    EXPECT_EQ(m_transmitter.ReceivedCommands().size(), sent);
    EndTheRelease();
}

// An upload and a download the frame asks for then are each refused, and
// the frame hears why once, in the words every other work asked then hears
// ("... The communication was released."). No window hears of a transfer,
// and nothing reaches the device.
TEST_P(FromThePreparedRelease, TransfersAreRefusedAndTheFrameIsToldOnceThatTheCommunicationWasReleased) {
    ASSERT_NO_FATAL_FAILURE(PrepareTheRelease());
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    const std::size_t frameFrom = m_frame->Events().size();
    const std::size_t windowFrom = Notifications(m_asker->ProgId(), 0, 1 << 30).size();
    const std::size_t started = Notifications(m_asker->ProgId(), 500, 501).size();
    EXPECT_EQ(Transfer(true), L"FALSE");
    EXPECT_EQ(Transfer(false), L"FALSE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    const Heard heard = HeardSince(*m_asker, windowFrom, frameFrom);
    EXPECT_EQ(heard.frame, (Texts{L"OnErrorMessage " + TransferReleased(true),
                                  L"OnErrorMessage " + TransferReleased(false)}));
    EXPECT_EQ(heard.window, Texts{});
    EXPECT_EQ(Notifications(m_asker->ProgId(), 500, 501).size(), started);
    EXPECT_EQ(m_transmitter.ReceivedCommands().size(), sent);
    EndTheRelease();
}

INSTANTIATE_TEST_SUITE_P(Release, FromThePreparedRelease, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "released" : "prepared");
                         });

using ReleaseWhileAMethodHasAbortMethods = WorkBehindAHeldWorker;

// The holder's sensor trim waits on the page after it listed its abort
// method (the way back to the loop), and its window answers nothing more, as
// a window closed before a release. The release ends the method: its abort
// methods' pages must not hold the release, and the frame hears it prepared.
TEST_F(ReleaseWhileAMethodHasAbortMethods, EndsTheMethodAndTheReleaseIsPrepared) {
    // The start note and the loop's notice are answered, every later page waits.
    auto answered = std::make_shared<std::atomic<int>>(0);
    m_holder->AnswerPagesWith([answered](const std::wstring&) {
        return answered->fetch_add(1) < 2 ? std::wstring(L"click ok") : std::wstring();
    });
    const std::size_t pages = Notifications(kHolder, 5000, 5000).size();
    const std::size_t ends = Notifications(kHolder, 5001, 5001).size();
    ASSERT_EQ(FromInterface([&] { return m_holder->CallMethod(L"sensor_a_upper_sensor_trim"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 5000, 5000).size() >= pages + 3; }));
    const std::size_t shownBeforeRelease = Notifications(kHolder, 5000, 5000).size();
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    const bool prepared = m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1);
    const std::size_t shownAfterRelease = Notifications(kHolder, 5000, 5000).size();
    // Whatever waits is let go, so that the test ends.
    for (int page = 0; page < 4 && Model()->GetOperations()->IsMethodRunning(); ++page)
        FromInterface([&] { return m_holder->AnswerWaitingPage(L"click ok"); });
    EXPECT_TRUE(prepared) << "the release waited on a page of the method's abort method";
    EXPECT_EQ(shownAfterRelease, shownBeforeRelease) << "a page was posted after the release began";
    EXPECT_TRUE(WaitForNotification(kHolder, 5001, ends + 1));
    if (!prepared) {
        ASSERT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
    }
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
}

// Who leaves the loop test with nobody to answer its pages.
enum class Nobody { Release, WindowGone };

void PrintTo(Nobody road, std::ostream* out) {
    *out << (road == Nobody::Release ? "release" : "window_gone");
}

// The holder's loop test has fixed the loop current and waits on the page
// that says so; then the frame prepares the release, or the holder goes
// without a word. Nobody answers a page from then on: the loop test ends,
// its abort method sends the way out of the fixed current all the same, and
// no page of it is shown; the release is prepared without a page answered.
class LoopLeftFixed : public WorkBehindAHeldWorker, public ::testing::WithParamInterface<Nobody> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WorkBehindAHeldWorker::SetUp());
        // The way out waits on a countdown: it counts on this clock.
        m_installed.emplace(m_clock);
    }
    void TearDown() override {
        m_installed.reset();
        WorkBehindAHeldWorker::TearDown();
    }
    // The currents command 40 carried since the first `from` commands.
    std::vector<fixtures::Bytes> CurrentsFixed(std::size_t from) const {
        const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
        const std::vector<fixtures::Bytes> requests = m_transmitter.ReceivedRequests();
        std::vector<fixtures::Bytes> currents;
        for (std::size_t at = from; at < commands.size() && at < requests.size(); ++at)
            if (commands[at] == kFixCurrent)
                currents.push_back(requests[at]);
        return currents;
    }

    // The road's cause (the release, or the holder's going without a word);
    // then the clock moves only until the way out went: the countdown before
    // it is the only wait of the way, and no exchange runs out on it.
    bool NobodyIsLeftUntilTheWayOut(Nobody road, std::size_t fixedFrom) {
        if (road == Nobody::Release) {
            EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
        } else {
            EXPECT_EQ(FromInterface([&] { return m_holder->Unregister(L"holder-1", VARIANT_FALSE); }),
                      L"TRUE");
        }
        return WaitUntil([&] {
            if (!CurrentsFixed(fixedFrom).empty())
                return true;
            m_clock.Advance(1000);
            return false;
        });
    }

    static constexpr std::uint8_t kFixCurrent = 40;
    ManualClock m_clock{1000};
    std::optional<ScopedClock> m_installed;
};

TEST_P(LoopLeftFixed, TheWayOutIsSentAndNoPageIsShown) {
    const Nobody road = GetParam();
    // The start page, the notice and the level (4 mA) are answered; the
    // page that tells the current fixed waits.
    auto answered = std::make_shared<std::atomic<int>>(0);
    m_holder->AnswerPagesWith([answered](const std::wstring&) {
        return answered->fetch_add(1) < 3 ? std::wstring(L"click ok") : std::wstring();
    });
    const std::size_t pages = Notifications(kHolder, 5000, 5000).size();
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    ASSERT_EQ(FromInterface([&] { return m_holder->CallMethod(L"user_loop_test"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 5000, 5000).size() >= pages + 4; }));
    ASSERT_EQ(CurrentsFixed(sent), std::vector<fixtures::Bytes>{fixtures::FloatBytes(4.0f)});
    const std::size_t holderFrom = Notifications(kHolder, 0, 1 << 30).size();
    const std::size_t askerFrom = Notifications(m_asker->ProgId(), 0, 1 << 30).size();
    const std::size_t askerPages = Notifications(m_asker->ProgId(), 5000, 5000).size();
    const std::size_t frameFrom = m_frame->Events().size();
    const std::size_t fixedFrom = m_transmitter.ReceivedCommands().size();

    const bool wayOut = NobodyIsLeftUntilTheWayOut(road, fixedFrom);
    const bool prepared =
        road == Nobody::Release && m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1);
    const bool ended = WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); });
    // Whatever waits is let go, so that the test ends.
    for (int page = 0; page < 4 && Model()->GetOperations()->IsMethodRunning(); ++page)
        FromInterface([&] { return m_holder->AnswerWaitingPage(L"click ok"); });

    EXPECT_TRUE(wayOut) << "the abort method's way out of the fixed current was not sent";
    EXPECT_EQ(CurrentsFixed(fixedFrom), std::vector<fixtures::Bytes>{fixtures::FloatBytes(0.0f)});
    EXPECT_TRUE(ended) << "the loop test, in its abort method, waits on a page";
    EXPECT_EQ(prepared, road == Nobody::Release) << "the release waited on a page of the abort method";
    // The other window hears neither a page nor an end; the holder hears
    // the end once, and gone, nothing.
    const Heard asker = HeardSince(*m_asker, askerFrom, frameFrom);
    EXPECT_EQ(asker.window, Texts{});
    EXPECT_EQ(Notifications(m_asker->ProgId(), 5000, 5000).size(), askerPages);
    if (road == Nobody::Release) {
        const Heard holder = HeardSince(*m_holder, holderFrom, frameFrom);
        // Heard after every notification before the marker.
        EXPECT_EQ(Notifications(kHolder, 5000, 5000).size(), pages + 4)
            << "a page was posted after nobody was left to answer it";
        EXPECT_EQ(answered->load(), 4) << "a page reached the holder after the release began";
        EXPECT_EQ(holder.window, Texts{Stopped(FailureCause::Released)});
        EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    } else {
        EXPECT_EQ(Notifications(kHolder, 0, 1 << 30).size(), holderFrom);
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
}

// The holder cancelled the loop test itself: the way out shows its
// countdown, and nobody is left while it counts. The countdown waits for no
// answer; the way out must still be sent once it has run.
TEST_P(LoopLeftFixed, DuringTheWayOutsCountdownTheWayOutIsStillSent) {
    const Nobody road = GetParam();
    // The start page, the notice and the level are answered, the page that
    // tells the current fixed is cancelled; later pages wait.
    auto answered = std::make_shared<std::atomic<int>>(0);
    m_holder->AnswerPagesWith([answered](const std::wstring&) {
        const int page = answered->fetch_add(1);
        return page < 3 ? std::wstring(L"click ok") : page == 3 ? std::wstring(L"cancel") : std::wstring();
    });
    const std::size_t pages = Notifications(kHolder, 5000, 5000).size();
    ASSERT_EQ(FromInterface([&] { return m_holder->CallMethod(L"user_loop_test"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 5000, 5000).size() >= pages + 5; }));
    ASSERT_NE(Notifications(kHolder, 5000, 5000).back().find(L"Delay for "), std::wstring::npos)
        << "the way out shows its countdown";
    const std::size_t fixedFrom = m_transmitter.ReceivedCommands().size();

    const bool wayOut = NobodyIsLeftUntilTheWayOut(road, fixedFrom);
    const bool ended = WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); });
    for (int page = 0; page < 4 && Model()->GetOperations()->IsMethodRunning(); ++page)
        FromInterface([&] { return m_holder->AnswerWaitingPage(L"click ok"); });

    EXPECT_TRUE(wayOut) << "the loop was left fixed";
    EXPECT_EQ(CurrentsFixed(fixedFrom), std::vector<fixtures::Bytes>{fixtures::FloatBytes(0.0f)});
    EXPECT_TRUE(ended);
    if (road == Nobody::Release) {
        EXPECT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
        EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    }
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
}

INSTANTIATE_TEST_SUITE_P(Roads, LoopLeftFixed, ::testing::Values(Nobody::Release, Nobody::WindowGone),
                         [](const testing::TestParamInfo<Nobody>& info) {
                             return ::testing::PrintToString(info.param);
                         });

using MethodOfAWindowGoneBesideATwin = WorkBehindAHeldWorker;

// Two windows of one kind are open (the frame opened the online window
// twice). The first asks for a method; while its device check is on its
// way, that window goes without a word. The method is the gone window's:
// it never starts, and no page of it reaches the twin, which never asked.
TEST_F(MethodOfAWindowGoneBesideATwin, NeverRunsAndShowsTheTwinNoPage) {
    auto twinPages = std::make_shared<std::atomic<int>>(0);
    fixtures::ScriptedUserInterface& twin = Window(m_asker->ProgId().c_str(), L"online-2");
    twin.AnswerPagesWith([twinPages](const std::wstring&) {
        twinPages->fetch_add(1);
        return std::wstring(L"cancel");
    });
    m_asker->AnswerPagesWith([](const std::wstring&) { return std::wstring(L"cancel"); });
    const std::size_t sentBefore = m_transmitter.ReceivedCommands().size();
    m_frame->HoldNextAnswerTo(0);
    ASSERT_EQ(FromInterface([&] { return m_asker->CallMethod(kResetFlagMethod); }), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForHeldAnswer()) << "the method's device check went out";
    EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    m_frame->DeliverHeldAnswer();
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(twinPages->load(), 0) << "the gone window's method showed its pages to the twin";
    const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), sent.end(), kResetFlag), 0)
        << "the gone window's method ran";
}

using MethodWithAbortMethodsOfAWindowGone = WorkBehindAHeldWorker;

// The holder's sensor trim waits on the page after it listed its abort
// method (the way back to the loop), and the holder goes without a word.
// Nobody is left to answer a page of the method or of its abort methods:
// the method ends, and the other window's read after it goes out.
TEST_F(MethodWithAbortMethodsOfAWindowGone, EndsAndTheWorkAfterItRuns) {
    auto answered = std::make_shared<std::atomic<int>>(0);
    m_holder->AnswerPagesWith([answered](const std::wstring&) {
        return answered->fetch_add(1) < 2 ? std::wstring(L"click ok") : std::wstring();
    });
    const std::size_t pages = Notifications(kHolder, 5000, 5000).size();
    ASSERT_EQ(FromInterface([&] { return m_holder->CallMethod(L"sensor_a_upper_sensor_trim"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 5000, 5000).size() >= pages + 3; }));
    EXPECT_EQ(FromInterface([&] { return m_holder->Unregister(L"holder-1", VARIANT_FALSE); }), L"TRUE");
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    ASSERT_EQ(FromInterface([&] { return m_asker->EditAction(kOnline, kRead, std::to_wstring(kLongTag)); }),
              L"TRUE");
    const bool ran = WaitUntil([&] { return m_transmitter.ReceivedCommands().size() > sent; });
    // Whatever waits is let go, so that the test ends.
    for (int page = 0; page < 4 && Model()->GetOperations()->IsMethodRunning(); ++page)
        FromInterface([&] { return m_holder->AnswerWaitingPage(L"click ok"); });
    EXPECT_TRUE(ran) << "the gone window's method, in its abort method, held the worker";
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
}

// The holder's loop test or DAC trim has fixed the loop current (command 40
// with 4 mA) and listed the way out of it (command 40 with 0 mA). Whatever
// ends the method unattended (the release, or the window's going without a
// word), the way out goes to the device; the release is prepared.
enum class WhileLeaving { Release, WindowGone };

// How the device meets the way out: it runs it, answers busy twice first
// (the exchange tries again), runs it and its reply is lost, or refuses it
// once with a code command 40 does not list.
enum class WayOutMeets { Device, Busy, LostReply, Refused };

struct LeavingRow {
    const char* name;
    WhileLeaving road;
    const wchar_t* method;
    int answered; // the pages answered before the current is fixed
    WayOutMeets meets = WayOutMeets::Device;
};

const LeavingRow kWhileLeaving[] = {
    {"loop_test_release", WhileLeaving::Release, L"user_loop_test", 3},
    {"loop_test_window_gone", WhileLeaving::WindowGone, L"user_loop_test", 3},
    {"dac_trim_release", WhileLeaving::Release, L"transmitter_dac_trim", 4},
    {"dac_trim_window_gone", WhileLeaving::WindowGone, L"transmitter_dac_trim", 4},
    {"loop_test_release_device_busy", WhileLeaving::Release, L"user_loop_test", 3, WayOutMeets::Busy},
    {"loop_test_release_reply_lost", WhileLeaving::Release, L"user_loop_test", 3, WayOutMeets::LostReply},
};

void PrintTo(const LeavingRow& row, std::ostream* out) {
    *out << row.name;
}

bool IsTimedPage(const std::wstring& page) {
    return page.find(L"Delay for ") != std::wstring::npos;
}

// The holder's loop test or DAC trim with its current fixed, on a clock that
// moves only when the test says.
class FixedCurrentOfTheHolder : public WorkBehindAHeldWorker {
protected:
    static constexpr std::uint8_t kFixCurrent = 40;
    // Timed pages count on this clock, which moves only when the test says.
    ManualClock m_clock{1000};
    ScopedClock m_installed{m_clock};

    // The holder's loop test or DAC trim fixes the current at 4 mA (the
    // pages before are answered, the choice of the loop test's current too)
    // and waits on the page after the fix.
    void FixTheCurrent(const LeavingRow& row) {
        auto answered = std::make_shared<std::atomic<int>>(0);
        m_holder->AnswerPagesWith([answered, row](const std::wstring& page) {
            if (IsTimedPage(page))
                return std::wstring();
            return answered->fetch_add(1) < row.answered ? std::wstring(L"click ok") : std::wstring();
        });
        const std::size_t fixes = FixesSent().size();
        ASSERT_EQ(FromInterface([&] { return m_holder->CallMethod(row.method); }), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return answered->load() > row.answered; }))
            << "the page after the fix came";
        ASSERT_EQ(FixesSent().size(), fixes + 1) << "the current was fixed";
    }
    // The holder's user stops the method; true once its way out shows its countdown.
    // The user stops the method: the window's stop, or its page's Cancel.
    enum class StopBy { TheWindow, ItsPage };
    bool StopUntilTheCountdownShows(StopBy by = StopBy::TheWindow) {
        const std::size_t shown = Notifications(kHolder, 5000, 5000).size();
        EXPECT_EQ(FromInterface([&] {
                      return by == StopBy::TheWindow ? m_holder->CancelMethod(true)
                                                     : m_holder->AnswerWaitingPage(L"cancel");
                  }),
                  L"TRUE");
        return WaitUntil([&] {
            const Texts pages = Notifications(kHolder, 5000, 5000);
            return pages.size() > shown && IsTimedPage(pages.back());
        });
    }
    // The clock moves a second at a time until `done` (bounded), once for each
    // wait the DTM's worker begins: a countdown's tick, a wait to ask a busy
    // device again. However slowly the worker goes, each of its waits on the
    // clock gets its second, and no wait gets a second more than once.
    bool MoveTheClockUntil(const std::function<bool()>& done) {
        std::optional<std::uint64_t> movedFor;
        return WaitUntil([&] {
            if (done())
                return true;
            const std::optional<std::uint64_t> sleep = ThreadSleepNumber(m_core->WorkerThreadId());
            if (sleep && sleep != movedFor) {
                movedFor = sleep;
                m_clock.Advance(1000);
            }
            return done();
        });
    }
    // The road's cancel nobody will answer; the clock moves until the method
    // has ended, a method that does not end given up at last so that the
    // test ends; the release is prepared. Nobody answered a page of it, and
    // none was shown after the cause.
    void EndUnattended(WhileLeaving road) {
        const std::size_t shown = Notifications(kHolder, 5000, 5000).size();
        if (road == WhileLeaving::Release) {
            EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
        } else {
            EXPECT_EQ(FromInterface([&] { return m_holder->Unregister(L"holder-1", VARIANT_FALSE); }),
                      L"TRUE");
        }
        const auto ended = [&] { return !Model()->GetOperations()->IsMethodRunning(); };
        if (!MoveTheClockUntil(ended)) {
            ADD_FAILURE() << (Model()->GetOperations()->IsAwaitingAnswer()
                                  ? "the method waited on a page nobody answers"
                                  : "the method did not end");
            EXPECT_EQ(FromInterface([&] { return m_holder->CancelMethod(false); }), L"TRUE");
            ASSERT_TRUE(MoveTheClockUntil(ended));
        }
        // The window's loss cancels on the frame's thread: no page comes after
        // it. The release's cancel lands on the release's own thread, a moment
        // after the frame's call, so a page may still come until then; the
        // release waits on none.
        if (road == WhileLeaving::WindowGone) {
            const Texts pages = Notifications(kHolder, 5000, 5000);
            EXPECT_EQ(pages.size(), shown)
                << "a page was shown after the cause: " << WideToUtf8(pages.back());
        }
        if (road == WhileLeaving::Release) {
            EXPECT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
            EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
        }
        EXPECT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
    // The request data of each command 40 the device received.
    std::vector<fixtures::Bytes> FixesSent() const { return m_transmitter.ReceivedRequestsOf(kFixCurrent); }
};

class WayOutOfAFixedCurrent : public FixedCurrentOfTheHolder,
                              public ::testing::WithParamInterface<LeavingRow> {};

// The release, or the window's going without a word, while the method waits
// on its page with the current fixed: the way out runs unattended, no page of
// it shown or waited on, and its command 40 with 0 mA goes, once.
TEST_P(WayOutOfAFixedCurrent, GoesWhenAnUnattendedCancelEndsTheMethod) {
    const LeavingRow& row = GetParam();
    const std::size_t fixesBefore = FixesSent().size();
    ASSERT_NO_FATAL_FAILURE(FixTheCurrent(row));
    constexpr std::uint8_t kBusy = 32;
    if (row.meets == WayOutMeets::Busy)
        m_transmitter.AnswerResponseCodeTo(kFixCurrent, kBusy, 2);
    else if (row.meets == WayOutMeets::LostReply)
        m_transmitter.LoseRepliesTo(kFixCurrent, 0x10, 1);
    EndUnattended(row.road);
    const std::vector<fixtures::Bytes> fixes = FixesSent();
    // A busy device was asked again, until it ran the way out.
    const std::size_t tries = row.meets == WayOutMeets::Busy ? 3 : 1;
    ASSERT_EQ(fixes.size(), fixesBefore + 1 + tries) << "the way out of the fixed current did not go";
    EXPECT_EQ(fixes.back(), fixtures::Bytes(4, 0)) << "the way out is command 40 with 0 mA";
}

// The user stops the loop test or DAC trim, and the way out runs attended:
// it shows its delay before its command 40 with 0 mA. The release or the
// window's loss during that delay runs the rest of the way out unattended:
// its delay and its send go, no new page of it is shown, and command 40 with
// 0 mA goes once.
TEST_P(WayOutOfAFixedCurrent, StillGoesWhenAnUnattendedCancelComesDuringItsDelay) {
    const LeavingRow& row = GetParam();
    const std::size_t fixesBefore = FixesSent().size();
    ASSERT_NO_FATAL_FAILURE(FixTheCurrent(row));
    EXPECT_TRUE(StopUntilTheCountdownShows()) << "the way out shows its delay";
    EndUnattended(row.road);
    const std::vector<fixtures::Bytes> fixes = FixesSent();
    ASSERT_EQ(fixes.size(), fixesBefore + 2) << "the way out of the fixed current did not go";
    EXPECT_EQ(fixes.back(), fixtures::Bytes(4, 0)) << "the way out is command 40 with 0 mA";
}

INSTANTIATE_TEST_SUITE_P(Cases, WayOutOfAFixedCurrent, ::testing::ValuesIn(kWhileLeaving),
                         [](const testing::TestParamInfo<LeavingRow>& info) {
                             return std::string(info.param.name);
                         });

// The user stops the holder's loop test or DAC trim, whose current is fixed,
// and its way out shows its countdown; during that countdown the user stops
// once more: the window's close (a named stop, then it goes), a named or an
// unnamed stop, or the countdown page's Cancel; or a named stop comes while
// the way out's command is asked again of a busy device. The countdown may
// end early, but the way out's command 40 with 0 mA goes; no page of it is
// shown after the stop, and the window hears the user's stop end as before.
// A way out whose command fails (its reply lost, or refused) ends the method
// saying that the loop current may still be fixed, in its end (5001) and to
// the frame.
enum class StopsAgain { Close, NamedStop, UnnamedStop, CountdownCancel, NamedStopDuringItsRetries };

struct StopRow {
    const char* name;
    StopsAgain stop;
    const wchar_t* method;
    int answered; // the pages answered before the current is fixed
    WayOutMeets meets = WayOutMeets::Device;
};

const StopRow kStoppedWhileLeaving[] = {
    {"loop_test_close", StopsAgain::Close, L"user_loop_test", 3},
    {"loop_test_named_stop", StopsAgain::NamedStop, L"user_loop_test", 3},
    {"loop_test_unnamed_stop", StopsAgain::UnnamedStop, L"user_loop_test", 3},
    {"loop_test_countdown_cancel", StopsAgain::CountdownCancel, L"user_loop_test", 3},
    {"dac_trim_close", StopsAgain::Close, L"transmitter_dac_trim", 4},
    {"dac_trim_named_stop", StopsAgain::NamedStop, L"transmitter_dac_trim", 4},
    {"dac_trim_unnamed_stop", StopsAgain::UnnamedStop, L"transmitter_dac_trim", 4},
    {"dac_trim_countdown_cancel", StopsAgain::CountdownCancel, L"transmitter_dac_trim", 4},
    {"loop_test_named_stop_during_busy_retries", StopsAgain::NamedStopDuringItsRetries, L"user_loop_test", 3,
     WayOutMeets::Busy},
    {"loop_test_named_stop_reply_lost", StopsAgain::NamedStop, L"user_loop_test", 3, WayOutMeets::LostReply},
    {"loop_test_countdown_cancel_refused", StopsAgain::CountdownCancel, L"user_loop_test", 3,
     WayOutMeets::Refused},
    {"dac_trim_unnamed_stop_refused", StopsAgain::UnnamedStop, L"transmitter_dac_trim", 4,
     WayOutMeets::Refused},
    {"dac_trim_close_reply_lost", StopsAgain::Close, L"transmitter_dac_trim", 4, WayOutMeets::LostReply},
};

void PrintTo(const StopRow& row, std::ostream* out) {
    *out << row.name;
}

class WayOutStoppedByItsUser : public FixedCurrentOfTheHolder, public ::testing::WithParamInterface<StopRow> {
protected:
    void StopAgain(StopsAgain stop) {
        switch (stop) {
        case StopsAgain::Close:
            EXPECT_EQ(FromInterface([&] { return m_holder->CancelMethod(true); }), L"TRUE");
            EXPECT_EQ(FromInterface([&] { return m_holder->Unregister(L"holder-1", VARIANT_FALSE); }),
                      L"TRUE");
            break;
        case StopsAgain::NamedStop:
        case StopsAgain::NamedStopDuringItsRetries:
            EXPECT_EQ(FromInterface([&] { return m_holder->CancelMethod(true); }), L"TRUE");
            break;
        case StopsAgain::UnnamedStop:
            EXPECT_EQ(FromInterface([&] { return m_holder->CancelMethod(false); }), L"TRUE");
            break;
        case StopsAgain::CountdownCancel:
            EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"click cancel"); }), L"TRUE");
            break;
        }
    }
};

TEST_P(WayOutStoppedByItsUser, StillSendsTheWayOutAndAFailedOneSaysTheLoopMayStillBeFixed) {
    const StopRow& row = GetParam();
    constexpr std::uint8_t kBusy = 32;
    constexpr std::uint8_t kCodeNoTableLists = 99;
    const std::size_t fixesBefore = FixesSent().size();
    ASSERT_NO_FATAL_FAILURE(FixTheCurrent({row.name, WhileLeaving::Release, row.method, row.answered}));
    // A window that went hears nothing: what the frame hears is looked at through the other.
    fixtures::ScriptedUserInterface& told = row.stop == StopsAgain::Close ? *m_asker : *m_holder;
    const std::size_t windowFrom = Notifications(told.ProgId(), 0, 1 << 30).size();
    const std::size_t frameFrom = m_frame->Events().size();
    if (row.meets == WayOutMeets::Busy)
        m_transmitter.AnswerResponseCodeTo(kFixCurrent, kBusy, 2);
    else if (row.meets == WayOutMeets::LostReply)
        m_transmitter.LoseRepliesTo(kFixCurrent, 0x10, 1);
    else if (row.meets == WayOutMeets::Refused)
        m_transmitter.AnswerResponseCodeTo(kFixCurrent, kCodeNoTableLists, 1);
    ASSERT_TRUE(StopUntilTheCountdownShows()) << "the way out shows its countdown";
    if (row.stop == StopsAgain::NamedStopDuringItsRetries) {
        // The countdown runs out, and the device answers the way out busy:
        // the exchange waits on the clock to ask again.
        ASSERT_TRUE(MoveTheClockUntil([&] { return FixesSent().size() > fixesBefore + 1; }));
    }
    const std::size_t pagesAtTheStop = Notifications(kHolder, 5000, 5000).size();
    StopAgain(row.stop);
    EXPECT_TRUE(MoveTheClockUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); }))
        << "the method did not end";
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));

    const std::vector<fixtures::Bytes> fixes = FixesSent();
    // The fix, then the way out: asked again of a busy device until it ran it.
    const std::size_t tries = row.meets == WayOutMeets::Busy ? 3 : 1;
    ASSERT_EQ(fixes.size(), fixesBefore + 1 + tries) << "the way out of the fixed current did not go";
    EXPECT_EQ(fixes.back(), fixtures::Bytes(4, 0)) << "the way out is command 40 with 0 mA";
    const Texts pages = Notifications(kHolder, 5000, 5000);
    for (std::size_t page = pagesAtTheStop; page < pages.size(); ++page)
        EXPECT_TRUE(IsTimedPage(pages[page])) << "a page after the stop: " << WideToUtf8(pages[page]);
    const Heard heard = HeardSince(told, windowFrom, frameFrom);
    const bool failed = row.meets == WayOutMeets::LostReply || row.meets == WayOutMeets::Refused;
    const std::wstring mayBeFixed = L" " + GetLanguageText(L"loop_current_may_still_be_fixed");
    if (row.stop == StopsAgain::Close) {
        EXPECT_EQ(heard.window, Texts{});
    } else {
        ASSERT_EQ(heard.window.size(), 1u) << testing::PrintToString(heard.window);
        if (failed) {
            EXPECT_TRUE(
                heard.window[0].starts_with(L"5001 " + FormatLanguageText(L"METHOD_ENDED_BECAUSE", L"")))
                << WideToUtf8(heard.window[0]);
            EXPECT_TRUE(heard.window[0].ends_with(mayBeFixed)) << WideToUtf8(heard.window[0]);
        } else {
            EXPECT_EQ(heard.window[0], L"5001 ");
        }
    }
    if (failed) {
        ASSERT_EQ(heard.frame.size(), 1u) << testing::PrintToString(heard.frame);
        EXPECT_TRUE(heard.frame[0].ends_with(mayBeFixed)) << WideToUtf8(heard.frame[0]);
    } else {
        EXPECT_EQ(heard.frame, Texts{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WayOutStoppedByItsUser, ::testing::ValuesIn(kStoppedWhileLeaving),
                         [](const testing::TestParamInfo<StopRow>& info) {
                             return std::string(info.param.name);
                         });

// The DTM ends (without the release hooks) while the holder's loop test or
// DAC trim has its current fixed: on the page after the fix, or in its way
// out's countdown after the user stopped it. The way out runs to its end
// before the DTM ends, and the holder, still open, hears the method's end
// once: in the words of the DTM's end, as the release's, or, stopped by its
// user first, as the user's stop. The notification thread is held at a
// gate until the DTM, its worker stopped, waits on the frame's thread: the
// end is still queued when the DTM's end empties the queue.
enum class FixedAtTheEnd { OnItsFixedPage, InItsWayOutsCountdown, InItsWayOutsCountdownByItsPage };

struct DtmEndRow {
    const char* name;
    FixedAtTheEnd stage;
    const wchar_t* method;
    int answered; // the pages answered before the current is fixed
};

const DtmEndRow kAtTheDtmsEnd[] = {
    {"loop_test_on_its_fixed_page", FixedAtTheEnd::OnItsFixedPage, L"user_loop_test", 3},
    {"dac_trim_on_its_fixed_page", FixedAtTheEnd::OnItsFixedPage, L"transmitter_dac_trim", 4},
    {"loop_test_in_its_way_outs_countdown", FixedAtTheEnd::InItsWayOutsCountdown, L"user_loop_test", 3},
    {"dac_trim_in_its_way_outs_countdown", FixedAtTheEnd::InItsWayOutsCountdown, L"transmitter_dac_trim", 4},
    {"loop_test_in_its_way_outs_countdown_by_its_page", FixedAtTheEnd::InItsWayOutsCountdownByItsPage,
     L"user_loop_test", 3},
};

void PrintTo(const DtmEndRow& row, std::ostream* out) {
    *out << row.name;
}

class FixedCurrentAtTheDtmsEnd : public FixedCurrentOfTheHolder,
                                 public ::testing::WithParamInterface<DtmEndRow> {};

TEST_P(FixedCurrentAtTheDtmsEnd, TheWayOutGoesAndTheWindowHearsTheMethodsEndOnce) {
    const DtmEndRow& row = GetParam();
    const std::size_t fixesBefore = FixesSent().size();
    ASSERT_NO_FATAL_FAILURE(FixTheCurrent({row.name, WhileLeaving::Release, row.method, row.answered}));
    const bool stoppedFirst = row.stage != FixedAtTheEnd::OnItsFixedPage;
    if (stoppedFirst) {
        const StopBy by =
            row.stage == FixedAtTheEnd::InItsWayOutsCountdown ? StopBy::TheWindow : StopBy::ItsPage;
        ASSERT_TRUE(StopUntilTheCountdownShows(by)) << "the way out shows its countdown";
    }
    const std::size_t endsFrom = Notifications(kHolder, 5001, 5001).size();
    // In the DTM's language, which goes with its end; a method its user
    // stopped first ended for that stop, which needs no words.
    const Texts expected{stoppedFirst ? std::wstring(L"5001 ") : Stopped(FailureCause::Released)};
    // The way out's countdown counts on the clock, which moves until the DTM has ended.
    ASSERT_NO_FATAL_FAILURE(EndTheDtmBehindTheGate([&] { m_clock.Advance(1000); }));

    const std::vector<fixtures::Bytes> fixes = FixesSent();
    ASSERT_EQ(fixes.size(), fixesBefore + 2) << "the way out of the fixed current did not go";
    EXPECT_EQ(fixes.back(), fixtures::Bytes(4, 0)) << "the way out is command 40 with 0 mA";
    const Texts ends = Notifications(kHolder, 5001, 5001);
    EXPECT_EQ(Texts(ends.begin() + static_cast<std::ptrdiff_t>(endsFrom), ends.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedCurrentAtTheDtmsEnd, ::testing::ValuesIn(kAtTheDtmsEnd),
                         [](const testing::TestParamInfo<DtmEndRow>& info) {
                             return std::string(info.param.name);
                         });

// The user stops the holder's sensor trim, and its first abort method (the
// way back to the loop) waits on its page at the holder; then the release,
// or the holder's going without a word: nobody answers that page, no page is
// shown after, the method ends and the release is prepared.
class AbortMethodOnItsPage : public WayOutOfAFixedCurrent {};

const LeavingRow kOnAbortPage[] = {
    {"release", WhileLeaving::Release, L"sensor_a_upper_sensor_trim", 3},
    {"window_gone", WhileLeaving::WindowGone, L"sensor_a_upper_sensor_trim", 3},
};

TEST_P(AbortMethodOnItsPage, IsLeftUnansweredByAnUnattendedCancel) {
    const LeavingRow& row = GetParam();
    auto answered = std::make_shared<std::atomic<int>>(0);
    m_holder->AnswerPagesWith([answered, row](const std::wstring& page) {
        if (IsTimedPage(page))
            return std::wstring();
        return answered->fetch_add(1) < row.answered ? std::wstring(L"click ok") : std::wstring();
    });
    ASSERT_EQ(FromInterface([&] { return m_holder->CallMethod(row.method); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return answered->load() > row.answered; })) << "its abort methods are listed";
    EXPECT_EQ(FromInterface([&] { return m_holder->CancelMethod(true); }), L"TRUE");
    EXPECT_TRUE(WaitUntil([&] { return answered->load() > row.answered + 1; })) << "the abort method's page";
    EndUnattended(row.road);
}

INSTANTIATE_TEST_SUITE_P(Cases, AbortMethodOnItsPage, ::testing::ValuesIn(kOnAbortPage),
                         [](const testing::TestParamInfo<LeavingRow>& info) {
                             return std::string(info.param.name);
                         });

using ReleaseAndWindowLossAtOnce = WorkBehindAHeldWorker;

// The holder's method waits on its start page; the frame prepares the
// release while, on another thread, the holder goes without a word. Round
// after round: the method ends (the worker is free), the holder hears at most
// one end, and the release is prepared without anyone answering the page
// (asked again when the unregistration under way refused it as busy).
TEST_F(ReleaseAndWindowLossAtOnce, EndTheMethodAndTheReleaseIsPrepared) {
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::size_t ends = Notifications(kHolder, 5001, 5001).size();
        const std::size_t prepared = m_frame->Events(L"OnPreparedToReleaseCommunication").size();
        ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
        std::thread gone([&] { m_holder->Unregister(L"holder-1", VARIANT_FALSE); });
        const std::wstring first = Release(&IDtm::PrepareToReleaseCommunication);
        gone.join();
        // A call under way on the other thread refuses it as busy: the frame asks again.
        if (first != L"TRUE") {
            EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
        }
        ASSERT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", prepared + 1));
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_FALSE(Model()->GetOperations()->IsMethodRunning());
        EXPECT_LE(Notifications(kHolder, 5001, 5001).size(), ends + 1);
        EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
        ASSERT_EQ(SetCommunication(), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        ASSERT_EQ(FromInterface([&] { return m_holder->Register(L"holder-1", VARIANT_FALSE); }), L"TRUE");
    }
}

using MethodOfAWindowWithoutInvokeId = WorkBehindAHeldWorker;

// A window registered without an invoke id (which the registration takes)
// asks for a method, whose start page waits at it, and goes without a word.
// The method, kept by the window's name, ends (cancelled unattended) and the
// read another window asks for after it goes out.
TEST_F(MethodOfAWindowWithoutInvokeId, EndsWhenTheWindowGoes) {
    fixtures::ScriptedUserInterface& blank = UserInterface(L"Test.Blank");
    ASSERT_EQ(FromInterface([&] { return blank.Register(L"", VARIANT_FALSE); }), L"TRUE");
    blank.AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
    const std::size_t pages = Notifications(L"Test.Blank", 5000, 5000).size();
    ASSERT_EQ(FromInterface([&] { return blank.CallMethod(kResetFlagMethod); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return Notifications(L"Test.Blank", 5000, 5000).size() > pages; }));
    EXPECT_EQ(FromInterface([&] { return blank.Unregister(L"", VARIANT_FALSE); }), L"TRUE");
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    ASSERT_EQ(FromInterface([&] { return m_asker->EditAction(kOnline, kRead, std::to_wstring(kLongTag)); }),
              L"TRUE");
    const bool ran = WaitUntil([&] { return m_transmitter.ReceivedCommands().size() > sent; });
    if (!ran) {
        FromInterface([&] { return blank.AnswerWaitingPage(L"cancel"); });
    }
    EXPECT_TRUE(ran) << "the gone window's method holds the worker on its page";
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
}

// Two windows of one kind are open; the second asks for a method under its
// own address (its invoke id), as the product's windows do, and goes without
// a word while the method waits behind the held worker, or while it runs on
// its page. The method was the second's alone: it ends with it, and the
// first window, which cannot have asked for it, hears nothing of its end.
class MethodAskedByItsWindowsAddress : public WorkBehindAHeldWorker,
                                       public ::testing::WithParamInterface<bool> {};

TEST_P(MethodAskedByItsWindowsAddress, EndsWithItsWindowAndTellsTheTwinNothing) {
    const bool queued = GetParam();
    auto firstEnds = std::make_shared<std::atomic<int>>(0);
    m_asker->SetNotificationHook([firstEnds](LONG kind, const std::wstring&) {
        if (kind == 5001)
            firstEnds->fetch_add(1);
    });
    fixtures::ScriptedUserInterface& second = Window(m_asker->ProgId().c_str(), L"online-2");
    second.AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
    if (queued) {
        ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    }
    ASSERT_EQ(FromInterface([&] { return second.CallMethod(kResetFlagMethod, L"online-2"); }), L"TRUE");
    if (!queued) {
        ASSERT_TRUE(WaitUntilAPageAwaitsAnswer()) << "the method's page waits at the second window";
    }
    const std::size_t sentBefore = m_transmitter.ReceivedCommands().size();
    EXPECT_EQ(FromInterface([&] { return second.Unregister(L"online-2", VARIANT_FALSE); }), L"TRUE");
    if (queued) {
        EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
    }
    ASSERT_TRUE(WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    // A marker sent to every window last shows that all before it arrived.
    OnFrame([&] { m_core->GetUIManager().NotifyAll(1, L"marker"); });
    ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 1, 1).size() > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(firstEnds->load(), 0) << "the first window heard the end of the second's method";
    const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), sent.end(), kResetFlag), 0)
        << "the gone window's method ran";
}

INSTANTIATE_TEST_SUITE_P(Stages, MethodAskedByItsWindowsAddress, ::testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "queued" : "running");
                         });

using MethodOfATwinWhoseFirstGoes = WorkBehindAHeldWorker;

// Two windows of one kind are open; the second asks for a method behind the
// held worker, and the first goes without a word. The call names only the
// kind, which reaches the first window, so the method is kept as the first's
// and ends with it; the second, which may have asked, hears that end once.
TEST_F(MethodOfATwinWhoseFirstGoes, TellsTheWindowThatAskedItsEnd) {
    auto twinEnds = std::make_shared<std::atomic<int>>(0);
    fixtures::ScriptedUserInterface& twin = Window(m_asker->ProgId().c_str(), L"online-2");
    twin.AnswerPagesWith([](const std::wstring&) { return std::wstring(L"cancel"); });
    twin.SetNotificationHook([twinEnds](LONG kind, const std::wstring&) {
        if (kind == 5001)
            twinEnds->fetch_add(1);
    });
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    ASSERT_EQ(FromInterface([&] { return twin.CallMethod(kResetFlagMethod); }), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    // A marker sent to every window last shows that all before it arrived.
    OnFrame([&] { m_core->GetUIManager().NotifyAll(1, L"marker"); });
    ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 1, 1).size() > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(twinEnds->load(), 1) << "the window that asked for the method never heard of its end";
}

// The same once the method runs: its page waits at the first window, which
// goes; the method ends unattended, and the second hears that end once.
TEST_F(MethodOfATwinWhoseFirstGoes, WhileItRunsTellsTheWindowThatAskedItsEnd) {
    auto twinEnds = std::make_shared<std::atomic<int>>(0);
    fixtures::ScriptedUserInterface& twin = Window(m_asker->ProgId().c_str(), L"online-2");
    twin.SetNotificationHook([twinEnds](LONG kind, const std::wstring&) {
        if (kind == 5001)
            twinEnds->fetch_add(1);
    });
    m_asker->AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
    ASSERT_EQ(FromInterface([&] { return twin.CallMethod(kResetFlagMethod); }), L"TRUE");
    ASSERT_TRUE(WaitUntilAPageAwaitsAnswer()) << "the method's page waits at the first window";
    EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    OnFrame([&] { m_core->GetUIManager().NotifyAll(1, L"marker"); });
    ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 1, 1).size() > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(twinEnds->load(), 1) << "the window that asked for the method never heard of its end";
}

// The same while the method's device check (command 0) is on its way: the
// method never starts, and the second window hears that, once.
TEST_F(MethodOfATwinWhoseFirstGoes, WhileItsDeviceIsCheckedTellsTheWindowThatAskedItsEnd) {
    fixtures::ScriptedUserInterface& twin = Window(m_asker->ProgId().c_str(), L"online-2");
    twin.AnswerPagesWith([](const std::wstring&) { return std::wstring(L"cancel"); });
    const auto heard = RecordOwn(twin);
    const std::size_t sentBefore = m_transmitter.ReceivedCommands().size();
    m_frame->HoldNextAnswerTo(0);
    ASSERT_EQ(FromInterface([&] { return twin.CallMethod(kResetFlagMethod); }), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForHeldAnswer()) << "the method's device check went out";
    EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    m_frame->DeliverHeldAnswer();
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(OwnHeard(*heard, 5001), Texts{NotStarted(FailureCause::WindowGone)})
        << "the window that asked for the method never heard of its end";
    const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), sent.end(), kResetFlag), 0);
}

// The first window's method has sent its command, whose answer the frame
// holds, when that window goes and registers again under the same invoke
// id, beside its twin. The method ends once the answer comes: each window
// of the kind hears its end once, the one registered again too.
TEST_F(MethodOfATwinWhoseFirstGoes, AndRegistersAgainEachWindowHearsItsEndOnce) {
    fixtures::ScriptedUserInterface& twin = Window(m_asker->ProgId().c_str(), L"online-2");
    const auto twinHeard = RecordOwn(twin);
    const auto firstHeard = RecordOwn(*m_asker);
    m_asker->AnswerPagesWith([](const std::wstring&) { return std::wstring(L"click ok"); });
    m_frame->HoldNextAnswerTo(kResetFlag);
    ASSERT_EQ(FromInterface([&] { return m_asker->CallMethod(kResetFlagMethod); }), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForHeldAnswer()) << "the method's command went out";
    EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return m_asker->Register(L"online-1", VARIANT_FALSE); }), L"TRUE");
    m_frame->DeliverHeldAnswer();
    ASSERT_TRUE(WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(OwnHeard(*firstHeard, 5001).size(), 1u) << testing::PrintToString(OwnHeard(*firstHeard, 5001));
    EXPECT_EQ(OwnHeard(*twinHeard, 5001).size(), 1u) << testing::PrintToString(OwnHeard(*twinHeard, 5001));
}

// The same when the worker takes the method while the first window's
// unregistration is under way: the frame, told the window closed, lets the
// worker go and waits until it took the method, before the unregistration
// ends. The second window hears the end once.
TEST_F(MethodOfATwinWhoseFirstGoes, TakenDuringTheFirstsUnregistrationTellsTheWindowThatAskedItsEndOnce) {
    fixtures::ScriptedUserInterface& twin = Window(m_asker->ProgId().c_str(), L"online-2");
    twin.AnswerPagesWith([](const std::wstring&) { return std::wstring(L"cancel"); });
    const auto heard = RecordOwn(twin);
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    ASSERT_EQ(FromInterface([&] { return twin.CallMethod(kResetFlagMethod); }), L"TRUE");
    bool taken = false;
    m_frame->SetEventHook([&](const fixtures::FrameEvent& event) {
        if (event.method != L"OnApplicationClosed" || event.first != L"online-1")
            return;
        EXPECT_EQ(m_holder->AnswerWaitingPage(L"cancel"), L"TRUE");
        taken = WaitUntil([&] { return m_core->GetQueuedRequestCount() == 0; });
    });
    EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    m_frame->SetEventHook({});
    EXPECT_TRUE(taken) << "the worker did not take the method during the unregistration";
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(OwnHeard(*heard, 5001), Texts{NotStarted(FailureCause::WindowGone)})
        << "the window that asked for the method did not hear its end once";
}

// A window's own stop, naming its own address as the product's windows do,
// ends a method its twin asked by the kind's name and kept under the
// stopping window's address while it waits behind the held worker: the
// twin, which may have asked, hears that end.
TEST_F(MethodOfATwinWhoseFirstGoes, EndedByTheFirstsOwnStopTellsTheTwin) {
    fixtures::ScriptedUserInterface& twin = Window(m_asker->ProgId().c_str(), L"online-2");
    const auto heard = RecordOwn(twin);
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    ASSERT_EQ(FromInterface([&] { return twin.CallMethod(kResetFlagMethod); }), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return m_asker->CancelMethodAs(L"online-1"); }), L"TRUE");
    EXPECT_EQ(m_core->GetQueuedRequestCount(), 0u) << "the stop left the method queued";
    EXPECT_EQ(OwnHeard(*heard, 5001), Texts{NotStarted(FailureCause::Cancelled)});
    EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
}

// The second window asks for a method by the kind's name; it runs, its
// page shown by the first window, its command's answer held by the frame,
// when the first window ends it by its own stop, naming its own address as
// the product's control does on Stop and Close. The kind's call is told its
// end as a queued one is: every window of the kind hears it once, the second
// (which may have asked) too, whether the run ends while the first window is
// still there (its stop alone, or a close whose unregistration comes after
// the end) or after it went (a close whose unregistration comes first).
enum class OwnStop { StopOnly, CloseEndedBeforeItGoes, CloseEndedAfterItWent };

std::string OwnStopName(OwnStop stop) {
    switch (stop) {
    case OwnStop::StopOnly:
        return "stop_only";
    case OwnStop::CloseEndedBeforeItGoes:
        return "close_ended_before_it_goes";
    case OwnStop::CloseEndedAfterItWent:
        return "close_ended_after_it_went";
    }
    return "unknown";
}

class MethodOfATwinRunningAtTheFirstsOwnStop : public WorkBehindAHeldWorker,
                                               public ::testing::WithParamInterface<OwnStop> {};

TEST_P(MethodOfATwinRunningAtTheFirstsOwnStop, TellsEveryWindowOfTheKindItsEndOnce) {
    const OwnStop stop = GetParam();
    fixtures::ScriptedUserInterface& twin = Window(m_asker->ProgId().c_str(), L"online-2");
    const auto twinHeard = RecordOwn(twin);
    const auto firstHeard = RecordOwn(*m_asker);
    m_asker->AnswerPagesWith([](const std::wstring&) { return std::wstring(L"click ok"); });
    m_frame->HoldNextAnswerTo(kResetFlag);
    ASSERT_EQ(FromInterface([&] { return twin.CallMethod(kResetFlagMethod); }), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForHeldAnswer()) << "the method's command went out";
    EXPECT_EQ(FromInterface([&] { return m_asker->CancelMethodAs(L"online-1"); }), L"TRUE");
    if (stop == OwnStop::CloseEndedAfterItWent) {
        EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    }
    m_frame->DeliverHeldAnswer();
    ASSERT_TRUE(WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    if (stop != OwnStop::CloseEndedAfterItWent) {
        EXPECT_EQ(OwnHeard(*firstHeard, 5001).size(), 1u)
            << testing::PrintToString(OwnHeard(*firstHeard, 5001));
    }
    if (stop == OwnStop::CloseEndedBeforeItGoes) {
        EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    }
    EXPECT_EQ(OwnHeard(*twinHeard, 5001).size(), 1u) << testing::PrintToString(OwnHeard(*twinHeard, 5001));
}

INSTANTIATE_TEST_SUITE_P(Ends, MethodOfATwinRunningAtTheFirstsOwnStop,
                         ::testing::Values(OwnStop::StopOnly, OwnStop::CloseEndedBeforeItGoes,
                                           OwnStop::CloseEndedAfterItWent),
                         [](const testing::TestParamInfo<OwnStop>& info) { return OwnStopName(info.param); });

// A call under the invoke id of a window that went comes late, behind the
// held worker (the frame's, or one that raced the window's destroy); the
// frame may then open the window again under that invoke id. The call names
// nobody: it is answered FALSE, nothing of it runs, no page or end of it
// reaches the window opened again, and the work after it runs.
class MethodAskedUnderAnAddressNoWindowHolds : public WorkBehindAHeldWorker,
                                               public ::testing::WithParamInterface<bool> {};

TEST_P(MethodAskedUnderAnAddressNoWindowHolds, NeverRunsForAWindowRegisteredAfterIt) {
    const bool registeredAgain = GetParam();
    ASSERT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    fixtures::ScriptedUserInterface& late = UserInterface(L"Test.Frame");
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    const std::size_t sentBefore = m_transmitter.ReceivedCommands().size();
    EXPECT_EQ(FromInterface([&] { return late.CallMethod(kResetFlagMethod, L"online-1"); }), L"FALSE");
    std::shared_ptr<OwnNotifications> heard;
    if (registeredAgain) {
        fixtures::ScriptedUserInterface& again = Window(CDTMCoreImpl::kOnlineProgId, L"online-1");
        again.AnswerPagesWith([](const std::wstring&) { return std::wstring(L"click ok"); });
        heard = RecordOwn(again);
    }
    EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    if (heard) {
        EXPECT_EQ(OwnHeard(*heard, 5000), Texts{}) << "a page reached the window registered after the call";
        EXPECT_EQ(OwnHeard(*heard, 5001), Texts{}) << "its end reached the window registered after the call";
    }
    ExpectTheMethodNeverRanAndTheReadAfterItGoesOut(sentBefore);
}

INSTANTIATE_TEST_SUITE_P(Windows, MethodAskedUnderAnAddressNoWindowHolds, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "registered_again" : "none");
                         });

// A second window asks to register under the invoke id a window holds
// (ignoring case), as a frame that gives two windows one invoke id would:
// no call could tell the two apart, so it is refused and nothing of it is
// kept. A method asked under that invoke id is the first window's, which
// shows its pages and hears its end once; the refused window hears nothing.
TEST_F(MethodAskedByItsWindowsAddress, IsTheFirstWindowsWhenASecondIsRefusedItsInvokeId) {
    fixtures::ScriptedUserInterface& second = UserInterface(m_asker->ProgId());
    const std::wstring refused = FromInterface([&] { return second.Register(L"ONLINE-1", VARIANT_FALSE); });
    EXPECT_TRUE(refused.starts_with(L"fails")) << WideToUtf8(refused);
    const auto secondHeard = RecordOwn(second);
    auto answered = std::make_shared<std::atomic<int>>(0);
    m_asker->AnswerPagesWith([answered](const std::wstring&) {
        answered->fetch_add(1);
        return std::wstring(L"cancel");
    });
    const auto heard = RecordOwn(*m_asker);
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    ASSERT_EQ(FromInterface([&] { return second.CallMethod(kResetFlagMethod, L"online-1"); }), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return answered->load() > 0; })) << "its page did not reach the first window";
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(OwnHeard(*heard, 5001), Texts{L"5001 "});
    // Not registered, the refused window is told nothing, the marker neither.
    const std::lock_guard guard(secondHeard->lock);
    EXPECT_EQ(secondHeard->texts, Texts{});
}

// A window's post-edit action (the tag's, whose first page waits at the
// online window) runs when the window stops, or closes: it has no method of
// its own, and the edit action a window asked for ends; the edit-action
// page every window shows closes, and the worker is free.
TEST_F(CancelOfAWindow, WithNothingOfItsOwnEndsTheEditActionAWindowAskedFor) {
    constexpr LONG kPostEditAction = 13;
    auto* longTag =
        dynamic_cast<IParameterAction*>(Model()->GetParameters()->GetMemory(2)->GetParameter(kLongTag));
    ASSERT_NE(longTag, nullptr);
    const std::int32_t before = longTag->GetPostEditAction();
    longTag->SetPostEditAction(IdOf(kResetFlagMethod), Model()->GetOperations());
    m_asker->AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
    const struct {
        const char* name;
        bool closes;
    } cases[] = {{"stop", false}, {"close", true}};
    int windows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring invokeId = L"asking-" + std::to_wstring(++windows);
        fixtures::ScriptedUserInterface& asking = Window(L"Test.Asking", invokeId.c_str());
        const std::size_t done = Notifications(kHolder, 1601, 1601).size();
        ASSERT_EQ(FromInterface(
                      [&] { return asking.EditAction(kOnline, kPostEditAction, std::to_wstring(kLongTag)); }),
                  L"TRUE");
        ASSERT_TRUE(WaitUntilAPageAwaitsAnswer());
        EXPECT_EQ(FromInterface([&] { return asking.CancelMethod(true); }), L"TRUE");
        if (c.closes) {
            EXPECT_EQ(FromInterface([&] { return asking.Unregister(invokeId, VARIANT_FALSE); }), L"TRUE");
        }
        const bool ended = WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); });
        // Whatever waits is let go, so that the test ends.
        for (int page = 0; page < 4 && Model()->GetOperations()->IsMethodRunning(); ++page)
            FromInterface([&] { return m_asker->AnswerWaitingPage(L"cancel"); });
        EXPECT_TRUE(ended) << "the edit action the window asked for went on";
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_TRUE(WaitForNotification(kHolder, 1601, done + 1)) << "its page stayed open";
    }
    longTag->SetPostEditAction(before, Model()->GetOperations());
}

// Another window's write runs its action (the tag's pre-write action, whose
// first page waits) when a window with nothing of its own queued or running
// stops, or closes (its stop, then it lets go of the DTM). The action is no
// window's: it goes on, and once its pages are answered the write goes out.
TEST_F(CancelOfAWindow, WithNothingOfItsOwnLeavesAnotherWindowsWriteAction) {
    constexpr std::uint8_t kWriteLongTag = 240;
    auto* longTag =
        dynamic_cast<IParameterAction*>(Model()->GetParameters()->GetMemory(2)->GetParameter(kLongTag));
    ASSERT_NE(longTag, nullptr);
    const std::int32_t padding = longTag->GetPreWriteAction();
    longTag->SetPreWriteAction(IdOf(kResetFlagMethod));
    const struct {
        const char* name;
        bool closes;
        const wchar_t* tag;
    } cases[] = {{"stop", false, L"PAGED TAG ONE"}, {"close", true, L"PAGED TAG TWO"}};
    int windows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring invokeId = L"idle-" + std::to_wstring(++windows);
        fixtures::ScriptedUserInterface& idle = Window(L"Test.Idle", invokeId.c_str());
        m_holder->AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
        const std::size_t shown = Notifications(kHolder, 5000, 5000).size();
        const std::size_t outcomes = Notifications(m_asker->ProgId(), 552, 553).size();
        const auto sentWrites = [&] {
            return std::ranges::count(m_transmitter.ReceivedCommands(), kWriteLongTag);
        };
        const auto writesBefore = sentWrites();
        ASSERT_EQ(FromInterface([&] { return m_asker->SetValue(kOnline, kLongTag, c.tag); }), L"");
        ASSERT_EQ(
            FromInterface([&] { return m_asker->EditAction(kOnline, kWrite, std::to_wstring(kLongTag)); }),
            L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return Notifications(kHolder, 5000, 5000).size() > shown; }));
        ASSERT_TRUE(WaitUntilAPageAwaitsAnswer()) << "the write's action waits on its page";
        EXPECT_EQ(FromInterface([&] { return idle.CancelMethod(true); }), L"TRUE");
        if (c.closes) {
            EXPECT_EQ(FromInterface([&] { return idle.Unregister(invokeId, VARIANT_FALSE); }), L"TRUE");
        }
        EXPECT_TRUE(Model()->GetOperations()->IsAwaitingAnswer()) << "the write's action was cancelled";
        // Its pages answered, the action ends and the write goes out.
        m_holder->AnswerPagesWith([](const std::wstring&) { return std::wstring(L"click ok"); });
        FromInterface([&] { return m_holder->AnswerWaitingPage(L"click ok"); });
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_EQ(sentWrites(), writesBefore + 1);
        const Texts told = Notifications(m_asker->ProgId(), 552, 553);
        ASSERT_EQ(told.size(), outcomes + 1);
        EXPECT_TRUE(told.back().starts_with(L"553 ")) << WideToUtf8(told.back());
    }
    longTag->SetPreWriteAction(padding);
}

// A twin asks for a method by the kind's name, which keeps it for the first
// window, where its pages show; the first goes without a word while the
// method waits behind the held worker, or while it runs on its page there.
// The twin, which may have asked, hears its end once, in words that say what
// ended it: the window that showed it was closed (its user stopped nothing).
// A queued one ends with the loss itself, in one step: the twin hears it
// while the worker is still held, and nothing of it stays queued.
enum class KindsMethodAt { Queued, Running };

class MethodOfATwinEndedByTheFirstsLoss : public WorkBehindAHeldWorker,
                                          public ::testing::WithParamInterface<KindsMethodAt> {};

TEST_P(MethodOfATwinEndedByTheFirstsLoss, TellsTheTwinThatTheWindowShowingItWasClosed) {
    const bool queued = GetParam() == KindsMethodAt::Queued;
    fixtures::ScriptedUserInterface& twin = Window(m_asker->ProgId().c_str(), L"online-2");
    const auto heard = RecordOwn(twin);
    m_asker->AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
    if (queued) {
        ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    }
    ASSERT_EQ(FromInterface([&] { return twin.CallMethod(kResetFlagMethod); }), L"TRUE");
    if (!queued) {
        ASSERT_TRUE(WaitUntilAPageAwaitsAnswer()) << "the method's page waits at the first window";
    }
    EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    const Texts expected{queued ? NotStarted(FailureCause::WindowGone) : Stopped(FailureCause::WindowGone)};
    if (queued) {
        EXPECT_EQ(m_core->GetQueuedRequestCount(), 0u) << "the gone window's method stayed queued";
        EXPECT_EQ(OwnHeard(*heard, 5001), expected) << "the twin did not hear the end with the loss";
        EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
    }
    ASSERT_TRUE(WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(OwnHeard(*heard, 5001), expected);
    const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::ranges::count(sent, kResetFlag), 0) << "the method sent its command";
}

INSTANTIATE_TEST_SUITE_P(Ends, MethodOfATwinEndedByTheFirstsLoss,
                         ::testing::Values(KindsMethodAt::Queued, KindsMethodAt::Running),
                         [](const testing::TestParamInfo<KindsMethodAt>& info) {
                             return std::string(info.param == KindsMethodAt::Queued ? "queued" : "running");
                         });

// A method is asked, behind the held worker, under a text no registered
// window holds: one no window ever held, one a window held and gave up, the
// name of a kind none of whose windows is registered yet, or the empty text
// (while a window without invoke id is registered).
// Whatever the text's history, the call is refused and nothing of it is
// kept: a window that registers under the text afterwards (as its invoke id,
// or as its kind) shows no page of it and hears no end, the method never
// reaches the device, and the read after it goes out.
enum class TextsHistory { NeverHeld, HeldAndGone, KindBeforeItsWindow, Empty };

struct UnheldTextRow {
    const char* name;
    TextsHistory history;
    const wchar_t* text;
};

const UnheldTextRow kUnheldTexts[] = {
    {"never_held", TextsHistory::NeverHeld, L"ord-9"},
    {"held_and_gone", TextsHistory::HeldAndGone, L"ord-9"},
    {"kind_before_its_window", TextsHistory::KindBeforeItsWindow, L"Test.Late"},
    {"empty", TextsHistory::Empty, L""},
};

void PrintTo(const UnheldTextRow& row, std::ostream* out) {
    *out << row.name;
}

class MethodAskedUnderATextNoWindowHolds : public WorkBehindAHeldWorker,
                                           public ::testing::WithParamInterface<UnheldTextRow> {};

TEST_P(MethodAskedUnderATextNoWindowHolds, IsRefusedWhateverItsHistoryAndReachesNoWindowRegisteredAfter) {
    const UnheldTextRow& row = GetParam();
    const std::wstring text = row.text;
    const bool byKind = row.history == TextsHistory::KindBeforeItsWindow;
    if (row.history == TextsHistory::HeldAndGone) {
        fixtures::ScriptedUserInterface& earlier = Window(L"Test.Earlier", row.text);
        ASSERT_EQ(FromInterface([&] { return earlier.Unregister(text, VARIANT_FALSE); }), L"TRUE");
    }
    // A window without invoke id holds no empty address: the empty text names nobody.
    if (row.history == TextsHistory::Empty)
        Window(L"Test.Blank", L"");
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    const std::size_t sentBefore = m_transmitter.ReceivedCommands().size();
    fixtures::ScriptedUserInterface& frameUi = UserInterface(L"Test.Frame");
    EXPECT_EQ(FromInterface([&] { return frameUi.CallMethod(kResetFlagMethod, text); }), L"FALSE");
    EXPECT_EQ(m_core->GetQueuedRequestCount(), 0u) << "the method was kept";
    fixtures::ScriptedUserInterface& later =
        byKind ? Window(row.text, L"late-1") : Window(L"Test.Later", row.text);
    later.AnswerPagesWith([](const std::wstring&) { return std::wstring(L"click ok"); });
    const auto heard = RecordOwn(later);
    EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(OwnHeard(*heard, 5000), Texts{}) << "a page reached the window registered after the call";
    EXPECT_EQ(OwnHeard(*heard, 5001), Texts{}) << "an end reached the window registered after the call";
    ExpectTheMethodNeverRanAndTheReadAfterItGoesOut(sentBefore);
}

INSTANTIATE_TEST_SUITE_P(Windows, MethodAskedUnderATextNoWindowHolds, ::testing::ValuesIn(kUnheldTexts),
                         [](const testing::TestParamInfo<UnheldTextRow>& info) {
                             return std::string(info.param.name);
                         });

// A twin has asked a method of its own under its invoke id, which waits
// behind the held worker or runs on its page at the twin; the frame asks
// another by the kind's name, kept for the first window and queued; then
// the first goes without a word. The kind's method ends with it, but the
// twin waits on its own method: it hears no end until that one ends, and
// then that end alone.
class TwinWithAMethodOfItsOwn : public WorkBehindAHeldWorker,
                                public ::testing::WithParamInterface<KindsMethodAt> {};

TEST_P(TwinWithAMethodOfItsOwn, HearsOnlyItsOwnMethodsEndWhenAKindsMethodEnds) {
    const bool queued = GetParam() == KindsMethodAt::Queued;
    fixtures::ScriptedUserInterface& twin = Window(m_asker->ProgId().c_str(), L"online-2");
    twin.AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
    const auto heard = RecordOwn(twin);
    if (queued) {
        ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    }
    ASSERT_EQ(FromInterface([&] { return twin.CallMethod(kResetFlagMethod, L"online-2"); }), L"TRUE");
    if (!queued) {
        ASSERT_TRUE(WaitUntilAPageAwaitsAnswer()) << "the twin's method waits on its page";
    }
    fixtures::ScriptedUserInterface& frameUi = UserInterface(L"Test.Frame");
    ASSERT_EQ(FromInterface([&] { return frameUi.CallMethod(kResetFlagMethod, m_asker->ProgId()); }),
              L"TRUE");
    EXPECT_EQ(FromInterface([&] { return m_asker->Unregister(L"online-1", VARIANT_FALSE); }), L"TRUE");
    EXPECT_EQ(m_core->GetQueuedRequestCount(), queued ? 1u : 0u) << "the kind's method did not end";
    EXPECT_EQ(OwnHeard(*heard, 5001), Texts{}) << "the twin heard the end of the kind's method";
    if (queued) {
        EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] {
            const std::lock_guard guard(heard->lock);
            return std::ranges::any_of(heard->texts,
                                       [](const std::wstring& text) { return text.starts_with(L"5000 "); });
        })) << "the twin's method's page did not reach it";
    }
    EXPECT_EQ(FromInterface([&] { return twin.AnswerWaitingPage(L"cancel"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); }));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    const std::lock_guard guard(heard->lock);
    EXPECT_EQ(std::ranges::count_if(heard->texts,
                                    [](const std::wstring& text) { return text.starts_with(L"5001 "); }),
              1)
        << testing::PrintToString(heard->texts);
}

INSTANTIATE_TEST_SUITE_P(Stages, TwinWithAMethodOfItsOwn,
                         ::testing::Values(KindsMethodAt::Queued, KindsMethodAt::Running),
                         [](const testing::TestParamInfo<KindsMethodAt>& info) {
                             return std::string(info.param == KindsMethodAt::Queued ? "queued" : "running");
                         });

// The frame asks a method by the kind's name, kept for the first window,
// and the first window then asks one of its own under its invoke id, both
// behind the held worker. The kind's method runs first, its page at the
// first window, which shows it: it hears that end while its own method still
// waits, and then its own method's end.
TEST_F(TwinWithAMethodOfItsOwn, TheWindowShowingAKindsMethodHearsItsEndWhileItsOwnWaits) {
    m_asker->AnswerPagesWith([](const std::wstring&) { return std::wstring(L"cancel"); });
    const auto heard = RecordOwn(*m_asker);
    ASSERT_NO_FATAL_FAILURE(HoldTheWorker());
    fixtures::ScriptedUserInterface& frameUi = UserInterface(L"Test.Frame");
    ASSERT_EQ(FromInterface([&] { return frameUi.CallMethod(kResetFlagMethod, m_asker->ProgId()); }),
              L"TRUE");
    ASSERT_EQ(FromInterface([&] { return m_asker->CallMethod(kResetFlagMethod, L"online-1"); }), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return m_holder->AnswerWaitingPage(L"cancel"); }), L"TRUE");
    ASSERT_TRUE(
        WaitUntil([&] { return m_core->IsSettled() && !Model()->GetOperations()->IsMethodRunning(); }));
    EXPECT_EQ(OwnHeard(*heard, 5001), (Texts{L"5001 ", L"5001 "}));
}

} // namespace
