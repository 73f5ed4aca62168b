// The execution frame of device methods: start page, body, outcomes, abort
// methods, notifications, local variables per run, and pages answered,
// cancelled or answered at odd times.
#include "DeviceModel/methods/MethodTestBench.h"

#include "DeviceModel/WorkerThread.h"
#include "DeviceModel/methods/BuiltInAbortException.h"
#include "DeviceModel/methods/MethodExceptions.h"
#include "DeviceModel/methods/MethodVariableVM.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace {

using test::kCaller;
using test::ScriptedUserInterface;
using test::TestMethod;

class MethodFrame : public test::MethodTestBench {};

// The slot a virtual operation takes in its class's table. Under the Itanium
// C++ ABI a pointer to a virtual member holds one plus the slot's byte
// offset, and the destructor fills two entries (complete and deleting) where
// the slot order counts one.
template <class Member> std::ptrdiff_t SlotOf(Member member) {
    static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)) - 1;
}

// Reaches the body's slot, which the frame keeps to its derived classes.
struct BodySlot : TestMethod {
    static std::ptrdiff_t Get() { return SlotOf(&BodySlot::DoExecute); }
};

// The operations keep their fixed slots, the body last; whatever the frame
// adds comes after them.
TEST(MethodSlots, TheOperationsKeepTheirFixedSlotsAndTheBodyComesLast) {
    const struct {
        const char* name;
        std::ptrdiff_t slot;
        std::ptrdiff_t fixed;
    } slots[] = {
        {"Execute", SlotOf(&IMethod::Execute), 1},
        {"Cancel", SlotOf(&IMethod::Cancel), 2},
        {"GetParent", SlotOf(&IMethod::GetParent), 3},
        {"GetRunningAbortMethod", SlotOf(&IMethod::GetRunningAbortMethod), 4},
        {"HandleResponse", SlotOf(&IMethod::HandleResponse), 5},
        {"GetId", SlotOf(&IMethod::GetId), 6},
        {"GetName", SlotOf(&IMethod::GetName), 7},
        {"GetLabel", SlotOf(&IMethod::GetLabel), 8},
        {"SetLabel", SlotOf(&IMethod::SetLabel), 9},
        {"GetHelp", SlotOf(&IMethod::GetHelp), 10},
        {"SetHelp", SlotOf(&IMethod::SetHelp), 11},
        {"AddAbortMethod", SlotOf(&IMethod::AddAbortMethod), 12},
        {"HasAbortMethods", SlotOf(&IMethod::HasAbortMethods), 13},
        {"GetOption", SlotOf(&IMethod::GetOption), 14},
        {"SetOption", SlotOf(&IMethod::SetOption), 15},
        {"GetCaller", SlotOf(&IMethod::GetCaller), 16},
        {"IsAbortMethodRun", SlotOf(&IMethod::IsAbortMethodRun), 17},
        {"SetAbortMethodRun", SlotOf(&IMethod::SetAbortMethodRun), 18},
        {"DoExecute", BodySlot::Get(), 19},
    };
    for (const auto& s : slots)
        EXPECT_EQ(s.slot, s.fixed) << s.name;
}

TEST_F(MethodFrame, ACallerSeesTheStartPageAndTheEndButARunWithoutCallerSeesNeither) {
    TestMethod& method = AddMethod(1, L"zero", [](TestMethod&) { return std::wstring(L"done"); });
    method.SetHelp(L"zero_Help");
    m_ui.Script({ScriptedUserInterface::Click(L"ok")});
    EXPECT_EQ(Run(method), L"done");
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_EQ(At(Pages()[0], L"//ControlData/@label"), L"##zero_Help\n\nPress OK to start.");
    EXPECT_EQ(At(Pages()[0], L"//FdtCaptionControl/@label"), L"Zero trim");
    EXPECT_EQ(m_ui.Snapshot().back(), (test::Notification{kCaller, 5001, L""}));
    EXPECT_TRUE(method.IsLastRunCompleted());

    EXPECT_EQ(Run(method, L""), L"done");
    EXPECT_EQ(Pages().size(), 1u);
    EXPECT_EQ(Finished(), 1u);
    EXPECT_EQ(method.runs, 2);
}

TEST_F(MethodFrame, EachWayOfEndingARunDecidesWhetherTheAbortMethodsRun) {
    struct Case {
        const char* name;
        std::function<void(TestMethod&)> end;
        bool completed;
    };
    const Case cases[] = {
        {"return", [](TestMethod&) {}, true},
        {"method abort", [](TestMethod&) { CMethodBase::MethodAbort(); }, false},
        {"cancel", [](TestMethod&) { throw cancel_exception(); }, false},
        {"send abort", [](TestMethod&) { throw CBuiltInAbortException(L"mask", 2); }, false},
        {"failure", [](TestMethod&) { throw std::runtime_error("broken"); }, false},
        {"refused text", [](TestMethod& m) { m.Library().PutMessage(L"%{nothing}", {}); }, false},
    };
    TestMethod& cleanup = AddMethod(2, L"cleanup");
    for (const Case& c : cases) {
        const int before = cleanup.runs;
        TestMethod& method = AddMethod(1, L"body", [&](TestMethod& m) {
            m.AddAbortMethod(&cleanup);
            c.end(m);
            return std::wstring(L"result");
        });
        EXPECT_EQ(Run(method, L""), c.completed ? L"result" : L"") << c.name;
        EXPECT_EQ(method.IsLastRunCompleted(), c.completed) << c.name;
        EXPECT_EQ(cleanup.runs - before, c.completed ? 0 : 1) << c.name;
        EXPECT_FALSE(method.HasAbortMethods()) << c.name;
    }
}

TEST_F(MethodFrame, AbortMethodsRunInOrderAsChildrenWithoutPagesOfTheirOwn) {
    std::vector<std::wstring> order;
    auto record = [&order](TestMethod& m) {
        order.push_back(m.GetName() + L"@" + m.GetCaller() + (m.GetParent() ? L"+parent" : L""));
        return std::wstring();
    };
    TestMethod& first = AddMethod(2, L"first", record);
    TestMethod& second = AddMethod(3, L"second", record);
    TestMethod& method = AddMethod(1, L"zero", [&](TestMethod& m) {
        EXPECT_EQ(m.AddAbortMethod(&first), 0);
        EXPECT_EQ(m.AddAbortMethod(&second), 0);
        CMethodBase::MethodAbort();
        return std::wstring();
    });
    m_ui.Script({ScriptedUserInterface::Click(L"ok")});
    Run(method);
    EXPECT_EQ(order, (std::vector<std::wstring>{L"first@online-ui+parent", L"second@online-ui+parent"}));
    EXPECT_EQ(Pages().size(), 1u); // the parent's start page only
    EXPECT_EQ(Finished(), 1u);
    EXPECT_FALSE(first.IsAbortMethodRun());
    EXPECT_EQ(method.GetRunningAbortMethod(), nullptr);
}

TEST_F(MethodFrame, TheAbortListHoldsTwentyAndRemovesTheFirstOfTwins) {
    TestMethod& other = AddMethod(2, L"other");
    TestMethod& twin = AddMethod(3, L"twin");
    TestMethod& method = AddMethod(1, L"zero", [&](TestMethod& m) {
        EXPECT_EQ(m.AddAbortMethod(&m), CMethodBase::kAbortListFull); // never its own
        m.AddAbortMethod(&twin);
        m.AddAbortMethod(&other);
        m.AddAbortMethod(&twin);
        m.RemoveAbortMethod(3);
        m.RemoveAbortMethod(99);
        for (int i = 2; i < 20; ++i)
            EXPECT_EQ(m.AddAbortMethod(&other), 0);
        EXPECT_EQ(m.AddAbortMethod(&other), CMethodBase::kAbortListFull);
        throw cancel_exception();
        return std::wstring();
    });
    Run(method, L"");
    // 20 entries: the twin left after the removal, and other 19 times.
    EXPECT_EQ(other.runs, 19);
    EXPECT_EQ(twin.runs, 1);
}

TEST_F(MethodFrame, AMethodThatLeadsBackToItselfIsNotRunAgain) {
    TestMethod* second = nullptr;
    TestMethod& first = AddMethod(1, L"first", [&](TestMethod& m) {
        m.AddAbortMethod(second);
        CMethodBase::MethodAbort();
        return std::wstring();
    });
    second = &AddMethod(2, L"second", [&](TestMethod& m) {
        m.AddAbortMethod(&first);
        CMethodBase::MethodAbort();
        return std::wstring();
    });
    Run(first, L"");
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second->runs, 1);
    EXPECT_EQ(m_device.m_common.logger.Count(LogLevel::Error,
                                             L"Possible endless recursion in Method Layer. The Method is not "
                                             L"executed!"),
              1u);
}

TEST_F(MethodFrame, CancelOnTheStartPageSkipsTheBodyButEndsTheRun) {
    TestMethod& method = AddMethod(1, L"zero");
    m_ui.Script({ScriptedUserInterface::Click(L"cancel")});
    Run(method);
    EXPECT_EQ(method.runs, 0);
    EXPECT_FALSE(method.IsLastRunCompleted());
    EXPECT_EQ(Finished(), 1u);
}

TEST_F(MethodFrame, LocalVariablesLiveForOneRunAndKeepTheirNames) {
    int run = 0;
    TestMethod& method = AddMethod(1, L"zero", [&](TestMethod& m) {
        CMethodVariableVM& locals = *m.GetLocalVariables();
        if (++run == 1) {
            CParameterFactory factory(&locals, nullptr);
            factory.CreateNumericParameter(1, L"trim_point", EFloat)->SetFloat(4.5f);
            factory.CreateNumericParameter(2, L"Trim_Point", EInt16)->SetInt16(-3);
            factory.CreateNumericParameter(3, L"trim_point", EInt8); // name taken: not added
            factory.CreateNumericParameter(1, L"other", EInt8);      // id taken: refused
            EXPECT_FLOAT_EQ(locals.GetVariable(L"trim_point")->GetFloat(), 4.5f);
            EXPECT_EQ(locals.GetNumericVariable(L"Trim_Point")->GetInt16(), -3);
            EXPECT_EQ(locals.GetVariable(L"other"), nullptr);
            EXPECT_FALSE(locals.HasParameter(3));
        } else {
            EXPECT_EQ(locals.GetVariable(L"trim_point"), nullptr);
        }
        return std::wstring();
    });
    Run(method, L"");
    Run(method, L"");
    const auto& logger = m_device.m_common.logger;
    // The refused id, the unknown name, and the first run's variable looked up in the second.
    EXPECT_EQ(logger.Count(LogLevel::Error, L"Access violation!"), 3u);
    EXPECT_EQ(method.GetLocalVariables(), nullptr);
}

TEST_F(MethodFrame, PagesEndOnAnswerOrCancelAndAnswersWithoutAPageAreDropped) {
    struct Case {
        const char* name;
        ScriptedUserInterface::Step step;
        bool completed;
    };
    auto answerTwice = [](ScriptedUserInterface& ui, const std::wstring& page) {
        ui.respond(ScriptedUserInterface::Answer(page, L"ok"));
        ui.respond(ScriptedUserInterface::Answer(page, L"cancel"));
    };
    auto notXml = [](ScriptedUserInterface& ui, const std::wstring& page) {
        EXPECT_THROW(ui.respond(L"<MethodPage"), CBaseException);
        ui.respond(ScriptedUserInterface::Answer(page, L"ok"));
    };
    const Case cases[] = {
        {"ok", ScriptedUserInterface::Click(L"ok"), true},
        {"button cancel", ScriptedUserInterface::Click(L"cancel"), false},
        {"method cancel", ScriptedUserInterface::CancelMethod(), false},
        {"other word", ScriptedUserInterface::Click(L"No"), true},
        {"not XML first", notXml, true},
        // Last: its second answer may come after the run, when no page waits.
        {"answered twice", answerTwice, true},
    };
    TestMethod& method = AddMethod(1, L"zero", [](TestMethod& m) {
        m.Library().Acknowledge(L"Apply 4 mA", {});
        return std::wstring();
    });
    for (const Case& c : cases) {
        m_ui.Script({c.step});
        Run(method, L"");
        EXPECT_EQ(method.IsLastRunCompleted(), c.completed) << c.name;
    }
    EXPECT_TRUE(test::WaitUntil([&] { return m_ui.Served() == std::size(cases); }));
}

TEST_F(MethodFrame, AnAnswerBeforeTheWaitEndsItAndACancelNeverOutlivesItsRun) {
    // The answer arrives while the page is posted, before the worker waits.
    m_ui.respond = {};
    TestMethod* running = nullptr;
    class InlineAnswer : public test::RecordingUIManager {
    public:
        std::function<void(const std::wstring&)> answer;
        void Notify(const std::wstring& c, std::int32_t code, const std::wstring& text) override {
            RecordingUIManager::Notify(c, code, text);
            if (code == 5000)
                answer(ScriptedUserInterface::Answer(text, L"ok"));
        }
    } inlineUi;
    inlineUi.answer = [&running](const std::wstring& answer) { running->HandleResponse(answer); };
    CBaseLibraryInterfaces bundle{nullptr, &inlineUi, L"./", nullptr, nullptr, nullptr, nullptr, nullptr};
    CHARTMethodEnvironment environment{&bundle, &m_device.m_parameters, &m_device.m_service,
                                       &m_device.m_common, nullptr};
    int run = 0;
    TestMethod method(&environment, 1, L"zero", [&run](TestMethod& m) {
        // A cancel with no page waiting: it takes the next page of this run only.
        if (++run == 1)
            m.Cancel();
        else
            m.Library().Acknowledge(L"second run", {});
        return std::wstring();
    });
    running = &method;
    method.Execute(L"", L"", nullptr);
    EXPECT_TRUE(method.IsLastRunCompleted());
    method.Execute(L"", L"", nullptr);
    EXPECT_TRUE(method.IsLastRunCompleted());
    EXPECT_EQ(inlineUi.Texts(5000).size(), 1u);
}

TEST_F(MethodFrame, ACancelDuringAnAbortMethodsPageEndsThatPage) {
    TestMethod& cleanup = AddMethod(2, L"cleanup", [](TestMethod& m) {
        m.Library().Acknowledge(L"Return the loop to automatic control", {});
        return std::wstring(L"not reached");
    });
    TestMethod& after = AddMethod(3, L"after");
    TestMethod& method = AddMethod(1, L"loop_test", [&](TestMethod& m) {
        m.AddAbortMethod(&cleanup);
        m.AddAbortMethod(&after);
        m.Library().Acknowledge(L"Set the loop to manual", {});
        return std::wstring();
    });
    m_ui.Script({ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::CancelMethod(),
                 ScriptedUserInterface::CancelMethod()});
    Run(method);
    EXPECT_EQ(cleanup.runs, 1);
    EXPECT_FALSE(cleanup.IsLastRunCompleted());
    EXPECT_EQ(after.runs, 1); // the parent goes on with the next entry
    EXPECT_EQ(Pages().size(), 3u);
    EXPECT_EQ(Finished(), 1u);
}

// Each page is answered only once the run says it waits for the answer, the
// abort method's page too; before and after the run it waits for nothing.
TEST_F(MethodFrame, TheRunSaysWhileItWaitsForTheUsersAnswer) {
    const auto once = [this](ScriptedUserInterface::Step step) -> ScriptedUserInterface::Step {
        return [this, step](ScriptedUserInterface& ui, const std::wstring& page) {
            EXPECT_TRUE(test::WaitUntil([&] { return CMethodBase::AwaitsAnswer(m_started.load()); }));
            step(ui, page);
        };
    };
    TestMethod& cleanup = AddMethod(2, L"cleanup", [](TestMethod& m) {
        m.Library().Acknowledge(L"Return the loop to automatic control", {});
        return std::wstring();
    });
    TestMethod& method = AddMethod(1, L"loop_test", [&](TestMethod& m) {
        m.AddAbortMethod(&cleanup);
        m.Library().Acknowledge(L"Set the loop to manual", {});
        return std::wstring();
    });
    m_ui.Script({once(ScriptedUserInterface::Click(L"ok")), once(ScriptedUserInterface::CancelMethod()),
                 once(ScriptedUserInterface::Click(L"ok"))});
    EXPECT_FALSE(method.IsAwaitingAnswer());
    Run(method);
    // The last answer ends the run before its step has returned.
    EXPECT_TRUE(test::WaitUntil([&] { return m_ui.Served() == 3u; }));
    EXPECT_TRUE(cleanup.IsLastRunCompleted());
    EXPECT_FALSE(method.IsAwaitingAnswer());
}

// A run stops saying it waits the moment its answer or cancel is taken, not
// once its thread has woken to it: whoever waits for the DTM to settle must
// not take the moment in between for quiet.
TEST_F(MethodFrame, ARunStopsWaitingTheMomentItsAnswerIsTaken) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "answer");
        const std::size_t served = m_ui.Served();
        std::atomic<bool> checked{false};
        TestMethod& method = AddMethod(1, L"loop_test", [&](TestMethod& m) {
            m.Library().Acknowledge(L"Set the loop to manual", {});
            // Nothing else is posted or waited for before the check.
            EXPECT_TRUE(test::WaitUntil([&] { return checked.load(); }));
            return std::wstring();
        });
        const ScriptedUserInterface::Step last =
            cancel ? ScriptedUserInterface::CancelMethod() : ScriptedUserInterface::Click(L"ok");
        m_ui.Script({ScriptedUserInterface::Click(L"ok"),
                     [&, last](ScriptedUserInterface& ui, const std::wstring& page) {
                         EXPECT_TRUE(test::WaitUntil([&] { return method.IsAwaitingAnswer(); }));
                         last(ui, page);
                         EXPECT_FALSE(method.IsAwaitingAnswer());
                         checked = true;
                     }});
        Run(method);
        // A cancel ends the run while its step still looks at the method.
        EXPECT_TRUE(test::WaitUntil([&] { return m_ui.Served() == served + 2; }));
        EXPECT_EQ(method.IsLastRunCompleted(), !cancel);
    }
}

// A cancel nobody will answer (the release, the window's loss): the abort
// methods run, their sends go, none of their pages is shown or waited on.
class UnattendedCancel : public test::MethodTestBench {
protected:
    void SetUp() override {
        test::MethodTestBench::SetUp();
        // Each abort method sends, then shows a page that waits for its
        // answer; the first, and the method, show one more once cancelled.
        m_first = &AddMethod(2, L"restore_loop", [](TestMethod& m) {
            m.Library().SendCommand({1, 0});
            ShowsAfterACancel(m, L"Loop returned to automatic control", L"Loop may still be fixed");
            return std::wstring();
        });
        m_second = &AddMethod(3, L"leave_trim", [](TestMethod& m) {
            m.Library().SendCommand({3, 0});
            m.Library().PutMessage(L"Trim mode left", {});
            return std::wstring();
        });
        m_method = &AddMethod(1, L"loop_test", [this](TestMethod& m) {
            m.AddAbortMethod(m_first);
            m.AddAbortMethod(m_second);
            ShowsAfterACancel(m, L"Set the loop to manual", L"Cancelled at the loop");
            return std::wstring();
        });
    }
    // The page, and once it is cancelled a message, as a method says that
    // its way back may not have come through.
    static void ShowsAfterACancel(TestMethod& m, const wchar_t* page, const wchar_t* afterCancel) {
        try {
            m.Library().Acknowledge(page, {});
        } catch (const cancel_exception&) {
            m.Library().PutMessage(afterCancel, {});
            throw;
        }
    }
    // The step that cancels the run as the release does.
    ScriptedUserInterface::Step CancelUnattended() {
        return [this](ScriptedUserInterface&, const std::wstring&) {
            CMethodBase::CancelUnattendedOf(m_started.load(), FailureCause::Released);
        };
    }
    // The commands the device received after the first `from`.
    std::vector<std::uint8_t> Sent(std::size_t from = 0) const {
        const std::vector<std::uint8_t> all = m_link.m_transmitter.ReceivedCommands();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    std::vector<std::wstring> Labels(std::size_t from) const {
        std::vector<std::wstring> labels;
        const auto pages = Pages();
        for (std::size_t page = from; page < pages.size(); ++page)
            labels.push_back(At(pages[page], L"//ControlData/@label"));
        return labels;
    }

    TestMethod* m_first = nullptr;
    TestMethod* m_second = nullptr;
    TestMethod* m_method = nullptr;
};

// Cancelled unattended, every abort method runs and sends, no page of
// theirs is shown, and the method ends once; cancelled by the user, the
// abort methods' pages are shown to that user and wait for the answers. The
// answers past the script's cancel answer pages that should not be shown.
// The rows run one method one after the other, as the runner runs it: the
// user's cancel after an unattended one is attended again, and its end says
// no cause, the release's of the run before forgotten.
TEST_F(UnattendedCancel, RunsTheAbortMethodsWithoutTheirPagesWhereTheUsersCancelShowsThem) {
    const std::wstring body = L"Set the loop to manual";
    const std::wstring start = L"No help.\n\nPress OK to start.";
    struct Case {
        const char* name;
        bool unattended;
        std::vector<std::wstring> labels;
        bool abortMethodsCompleted;
        bool endSaysTheCause;
    };
    const Case cases[] = {
        {"unattended", true, {start, body}, false, true},
        {"by the user",
         false,
         {start, body, L"Cancelled at the loop", L"Loop returned to automatic control", L"Trim mode left"},
         true,
         false},
    };
    for (const Case& c : cases) {
        const std::size_t pages = Pages().size();
        const std::size_t finished = Finished();
        const std::size_t sent = Sent().size();
        m_ui.Script({ScriptedUserInterface::Click(L"ok"),
                     c.unattended ? CancelUnattended() : ScriptedUserInterface::CancelMethod(),
                     ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::Click(L"ok"),
                     ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::Click(L"ok")});
        EXPECT_TRUE(RunsToItsEnd(*m_method)) << c.name;
        EXPECT_EQ(Labels(pages), c.labels) << c.name;
        EXPECT_EQ(Sent(sent), (std::vector<std::uint8_t>{1, 3})) << c.name;
        EXPECT_EQ(m_first->runs, m_second->runs) << c.name;
        EXPECT_EQ(m_first->IsLastRunCompleted(), c.abortMethodsCompleted) << c.name;
        EXPECT_EQ(m_second->IsLastRunCompleted(), c.abortMethodsCompleted) << c.name;
        EXPECT_FALSE(m_method->IsLastRunCompleted()) << c.name;
        EXPECT_EQ(Finished(), finished + 1) << c.name;
        EXPECT_EQ(!m_ui.Texts(5001).back().empty(), c.endSaysTheCause) << WideToUtf8(m_ui.Texts(5001).back());
        // As the runner does when it makes the method the running one again.
        m_method->ForgetCancel();
    }
    EXPECT_EQ(m_first->runs, 2);
}

// The user cancelled and the first abort method waits on its page when the
// cancel nobody answers comes: it ends that page, the rest of that abort
// method, and the later abort methods run unattended.
TEST_F(UnattendedCancel, ArrivingWhileAnAbortMethodWaitsEndsThatPageAndTheLaterOnesRunUnattended) {
    m_ui.Script({ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::CancelMethod(),
                 ScriptedUserInterface::Click(L"ok"),
                 [this](ScriptedUserInterface& ui, const std::wstring& page) {
                     EXPECT_TRUE(test::WaitUntil([&] { return m_method->IsAwaitingAnswer(); }));
                     CancelUnattended()(ui, page);
                 },
                 ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::Click(L"ok"),
                 ScriptedUserInterface::Click(L"ok")});
    EXPECT_TRUE(RunsToItsEnd(*m_method));
    EXPECT_EQ(Labels(1), (std::vector<std::wstring>{L"Set the loop to manual", L"Cancelled at the loop",
                                                    L"Loop returned to automatic control"}));
    EXPECT_EQ(Sent(), (std::vector<std::uint8_t>{1, 3}));
    EXPECT_FALSE(m_first->IsLastRunCompleted());
    EXPECT_EQ(m_second->runs, 1);
    EXPECT_FALSE(m_second->IsLastRunCompleted());
    EXPECT_EQ(Finished(), 1u);
}

// An abort method that lists its own abort method: nobody is left for that
// one either, however deep; it still sends.
TEST_F(UnattendedCancel, ReachesTheAbortMethodsOfAnAbortMethod) {
    TestMethod& lastResort = AddMethod(5, L"last_resort", [](TestMethod& m) {
        m.Library().SendCommand({3, 0});
        m.Library().PutMessage(L"Last resort taken", {});
        return std::wstring();
    });
    TestMethod& wayBack = AddMethod(4, L"way_back", [&lastResort](TestMethod& m) {
        m.AddAbortMethod(&lastResort);
        m.Library().Acknowledge(L"Way back", {});
        return std::wstring();
    });
    TestMethod& outer = AddMethod(6, L"outer", [&wayBack](TestMethod& m) {
        m.AddAbortMethod(&wayBack);
        m.Library().Acknowledge(L"Outer page", {});
        return std::wstring();
    });
    m_ui.Script({ScriptedUserInterface::Click(L"ok"), CancelUnattended(), ScriptedUserInterface::Click(L"ok"),
                 ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::Click(L"ok")});
    EXPECT_TRUE(RunsToItsEnd(outer));
    EXPECT_EQ(Labels(1), std::vector<std::wstring>{L"Outer page"});
    EXPECT_EQ(Sent(), std::vector<std::uint8_t>{3});
    EXPECT_EQ(lastResort.runs, 1);
    EXPECT_EQ(Finished(), 1u);
}

// A way back to the device's own control whose command failed says what it
// may have left, at the end of the run it serves: after that run's own
// failure too, which stays the one its end names. A way back that went, one
// the device carried out though a status it reported ended it, or an
// ordinary abort method that failed, adds nothing.
TEST_F(MethodFrame, AWayBackWhoseCommandFailedSaysWhatItMayHaveLeft) {
    // Both send one command; the device refuses the run's own with 98, the way back's with 99.
    constexpr std::uint8_t kCommand = 3;
    constexpr std::uint8_t kOwnRefusal = 98;
    constexpr std::uint8_t kWayBackRefusal = 99;
    constexpr std::uint8_t kMalfunction = 0x80;
    GetLanguageSupport().SetText(L"METHOD_ENDED_BECAUSE", L"Ended. %s");
    GetLanguageSupport().SetText(L"left_fixed", L"The loop may still be fixed.");
    GetLanguageSupport().SetText(L"HART_RESPONSE_CODE_NOT_LISTED", L"Code %d, command %d.");
    const std::wstring left = L" The loop may still be fixed.";
    enum class WayBack { Goes, Refused, RanWithAMalfunction };
    struct Case {
        const char* name;
        bool givesBack;
        bool ownFails;
        WayBack wayBack;
        bool tellsLeft;
        bool failed;
        std::uint8_t named; // the refusal the end names; 0: none
    };
    const Case cases[] = {
        {"the way back failed after the run's own failure", true, true, WayBack::Refused, true, true,
         kOwnRefusal},
        {"the way back failed alone", true, false, WayBack::Refused, true, true, kWayBackRefusal},
        {"the way back went", true, false, WayBack::Goes, false, false, 0},
        {"the way back ran, a status ended it", true, false, WayBack::RanWithAMalfunction, false, true, 0},
        {"an ordinary abort method failed", false, false, WayBack::Refused, false, true, kWayBackRefusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMethod& wayBack = AddMethod(2, L"way_back", [](TestMethod& m) {
            m.Library().SendCommand({kCommand, 0});
            return std::wstring();
        });
        if (c.givesBack)
            wayBack.SetGivesTheDeviceBack(L"left_fixed");
        TestMethod& method = AddMethod(1, L"loop_test", [&](TestMethod& m) {
            m.AddAbortMethod(&wayBack);
            if (c.ownFails)
                m.Library().SendCommand({kCommand, 0});
            CMethodBase::MethodAbort();
            return std::wstring();
        });
        // The replies to the command, in order: a code, and a device status.
        std::vector<std::pair<std::uint8_t, std::uint8_t>> replies;
        if (c.ownFails)
            replies.push_back({kOwnRefusal, 0});
        replies.push_back({c.wayBack == WayBack::Refused ? kWayBackRefusal : 0,
                           c.wayBack == WayBack::RanWithAMalfunction ? kMalfunction : 0});
        m_link.m_transmitter.SetReplyFilter([replies, next = std::make_shared<std::size_t>(0)](
                                                std::uint8_t sent, fixtures::HartReply& reply) {
            if (sent != kCommand || *next >= replies.size())
                return;
            const auto [code, status] = replies[(*next)++];
            reply.deviceStatus = status;
            if (code != 0) {
                reply.status = code;
                reply.data.clear();
            }
        });
        m_ui.Script({ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::Click(L"ok")});
        Run(method);
        m_link.m_transmitter.SetReplyFilter(nullptr);
        const std::wstring end = m_ui.Texts(5001).back();
        EXPECT_EQ(end.ends_with(left), c.tellsLeft) << WideToUtf8(end);
        EXPECT_EQ(end.empty(), !c.failed) << WideToUtf8(end);
        const std::wstring reason = method.GetLastRunCommandFailure().why.reason;
        EXPECT_EQ(reason.find(L"Code " + std::to_wstring(c.named) + L",") != std::wstring::npos, c.named != 0)
            << WideToUtf8(reason);
    }
}

TEST_F(MethodFrame, TheStoreFindsMethodsByIdAndNameAndLogsWhatItLacks) {
    AddMethod(7, L"zero");
    AddMethod(7, L"span");
    EXPECT_EQ(m_store.GetMethod(7)->GetName(), L"span");
    EXPECT_EQ(m_store.GetMethod(8), nullptr);
    EXPECT_EQ(m_device.m_lookup.GetIDForName(L"zero"), 7);
    const auto& records = m_device.m_common.logger.records;
    EXPECT_EQ(records[records.size() - 2].detail,
              L"There is already a method with id 7 ! The old one was overwritten.");
    EXPECT_EQ(records.back().detail, L"Method with id 8 does not exist");
    CMethodEnvironment bare(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_THROW(bare.GetMethodStore(), std::runtime_error);
}

} // namespace
