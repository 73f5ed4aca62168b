// The frame calls the DTM again from inside a wait of one of its calls that
// pumps messages, as a frame's timer or posted message does: every call stays
// sound, a release asked meanwhile is refused as busy, the decoupled last step
// of the release runs only after the outermost call has returned, and the DTM
// goes in the end.
#include "DTMCoreTestBase.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/system/TextConversion.h"

#include <algorithm>

namespace {

using test::DtmCoreOnFrame;

std::wstring Flag(HRESULT result, VARIANT_BOOL flag) {
    return FAILED(result) ? L"fails" : flag == VARIANT_TRUE ? L"TRUE" : L"FALSE";
}

template <HRESULT (IDtm::*kMethod)(VARIANT_BOOL*)> std::wstring Release(IDtm& dtm) {
    VARIANT_BOOL flag = 7;
    const HRESULT result = (dtm.*kMethod)(&flag);
    return Flag(result, flag);
}

// The documentation of the offline function: "document", or "none" when the call gave no text.
std::wstring Documentation(IDtm& dtm) {
    static const Bstr kCall(
        L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
        L"xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall func:functionId='2'/>"
        L"</FDT>");
    Bstr text;
    const HRESULT result =
        ComPtr<IDtm>(&dtm).As<IDtmDocumentation>()->GetDocumentation(kCall.Get(), text.Put());
    if (FAILED(result))
        return L"fails";
    return text.Str().empty() ? L"none" : L"document";
}

struct NamedCall {
    const char* name;
    std::wstring (*call)(IDtm&);
};
constexpr NamedCall kPrepareToRelease{"PrepareToRelease", &Release<&IDtm::PrepareToRelease>};
constexpr NamedCall kPrepareToDelete{"PrepareToDelete", &Release<&IDtm::PrepareToDelete>};
constexpr NamedCall kReleaseCommunication{"ReleaseCommunication", &Release<&IDtm::ReleaseCommunication>};
constexpr NamedCall kPrepareToReleaseCommunication{"PrepareToReleaseCommunication",
                                                   &Release<&IDtm::PrepareToReleaseCommunication>};
constexpr NamedCall kDocumentation{"GetDocumentation", &Documentation};
constexpr NamedCall kSetCommunication{"SetCommunication", nullptr}; // needs the frame's interface

// What keeps the outer call waiting while it pumps.
enum class Wait {
    OpenControl,      // a control that does not close: the release's close-all waits its 100 ms
    WorkerAndControl, // also a running worker, which the release stops while pumping
    HeldDocument,     // the worker holds the document until the inner call has run
    NoWait,           // the outer call does not pump: the inner call runs after it
};

struct Row {
    NamedCall outer;
    NamedCall inner;
    Wait wait;
    const wchar_t* outerAnswer;
    const wchar_t* innerAnswer;
};

// Configured DTMs; a release call while another call runs is refused as busy
// (FALSE), and so is a start-up call while a release runs.
const Row kRows[] = {
    {kPrepareToRelease, kPrepareToRelease, Wait::OpenControl, L"TRUE", L"FALSE"},
    {kPrepareToRelease, kPrepareToDelete, Wait::OpenControl, L"TRUE", L"FALSE"},
    {kPrepareToRelease, kReleaseCommunication, Wait::OpenControl, L"TRUE", L"FALSE"},
    {kPrepareToRelease, kPrepareToReleaseCommunication, Wait::OpenControl, L"TRUE", L"FALSE"},
    {kPrepareToRelease, kSetCommunication, Wait::OpenControl, L"TRUE", L"FALSE"},
    {kPrepareToRelease, kDocumentation, Wait::OpenControl, L"TRUE", L"none"},
    {kPrepareToRelease, kPrepareToRelease, Wait::WorkerAndControl, L"TRUE", L"FALSE"},
    {kDocumentation, kPrepareToRelease, Wait::HeldDocument, L"document", L"FALSE"},
    {kDocumentation, kPrepareToDelete, Wait::HeldDocument, L"document", L"FALSE"},
    {kDocumentation, kReleaseCommunication, Wait::HeldDocument, L"document", L"FALSE"},
    {kDocumentation, kPrepareToReleaseCommunication, Wait::HeldDocument, L"document", L"FALSE"},
    {kSetCommunication, kPrepareToRelease, Wait::NoWait, L"TRUE", L"FALSE"},
    {kPrepareToDelete, kPrepareToRelease, Wait::NoWait, L"TRUE", L"TRUE"},
};

class CallsInsideWaits : public DtmCoreOnFrame, public ::testing::WithParamInterface<Row> {
protected:
    std::wstring Make(const NamedCall& call) {
        if (call.call)
            return call.call(*m_dtm.Get());
        VARIANT_BOOL flag = 7;
        const HRESULT result = m_dtm->SetCommunication(m_frame->GetCommunication().Get(), &flag);
        return Flag(result, flag);
    }
    // Whatever state a row left, the frame's release sequence and its last
    // release let the DTM go.
    void ReleaseToTheEnd() {
        if (Release(&IDtm::PrepareToReleaseCommunication) == L"TRUE") {
            ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
        }
        Release(&IDtm::ReleaseCommunication);
        OnFrame([&] {
            for (auto& ui : m_interfaces)
                ui->Unregister(L"ui");
            m_interfaces.clear();
        });
        Release(&IDtm::PrepareToRelease);
        EXPECT_TRUE(WaitUntilDestroyed());
    }
};

TEST_P(CallsInsideWaits, AnswerAsDocumentedAndTheDtmGoesAtTheEnd) {
    const Row& row = GetParam();
    const LONG locksBefore = ThisModule().LockCount();
    ASSERT_TRUE(Create());
    Configure();
    if (row.wait == Wait::WorkerAndControl) {
        OnFrame([&] { EXPECT_EQ(Documentation(*m_dtm.Get()), L"document"); });
        ASSERT_TRUE(m_core->IsWorkerRunning());
    }
    if (row.wait == Wait::OpenControl || row.wait == Wait::WorkerAndControl) {
        fixtures::ScriptedUserInterface& ui = UserInterface();
        ASSERT_EQ(FromInterface([&] { return ui.Register(L"ui"); }), L"TRUE");
    }
    if (row.wait == Wait::HeldDocument) {
        std::lock_guard guard(m_parts->lock);
        m_parts->holdDocumentation = true;
    }
    std::wstring outer, inner;
    bool innerInside = false;
    bool outerReturned = false;
    OnFrame([&] {
        m_frame->CallInNextWait([&] {
            innerInside = !outerReturned;
            inner = Make(row.inner);
            m_parts->ReleaseDocumentation();
        });
        outer = Make(row.outer);
        outerReturned = true;
    });
    // The inner call has run by now: the frame's loop served its message at the latest.
    OnFrame([] {});
    EXPECT_EQ(outer, row.outerAnswer);
    EXPECT_EQ(inner, row.innerAnswer);
    EXPECT_EQ(innerInside, row.wait != Wait::NoWait) << "the inner call ran inside the outer one's wait";
    ReleaseToTheEnd();
    // The communication's objects go with the threads that hold them.
    for (int round = 0; round < 500 && ThisModule().LockCount() > locksBefore; ++round)
        OnFrame([] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    EXPECT_EQ(ThisModule().LockCount(), locksBefore) << "the DTM's objects are all gone";
}

INSTANTIATE_TEST_SUITE_P(OuterTimesInner, CallsInsideWaits, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.outer.name) + "_" + info.param.inner.name +
                                    (info.param.wait == Wait::WorkerAndControl ? "_WorkerRunning" : "");
                         });

class LastStepOfTheRelease : public DtmCoreOnFrame {};

// A control that the frame closes only after the release unregisters then:
// its unregistration pumps while the release's last step is already posted.
// That step deletes what the unregistration still runs in, so it waits until
// the control's call has returned.
TEST_F(LastStepOfTheRelease, WaitsUntilTheOutermostCallHasReturned) {
    ASSERT_TRUE(Create());
    Configure();
    fixtures::ScriptedUserInterface& ui = UserInterface();
    ASSERT_EQ(FromInterface([&] { return ui.Register(L"late"); }), L"TRUE");
    std::size_t eventsDuringTheCall = 0;
    bool destroyedDuringTheCall = true;
    OnFrame([&] {
        VARIANT_BOOL released = VARIANT_FALSE;
        ASSERT_EQ(m_dtm->PrepareToRelease(&released), S_OK);
        ASSERT_EQ(released, VARIANT_TRUE);
        EXPECT_EQ(ui.Unregister(L"late"), L"TRUE");
        const std::vector<fixtures::FrameEvent> events = m_frame->Events();
        eventsDuringTheCall =
            static_cast<std::size_t>(std::ranges::count_if(events, [](const fixtures::FrameEvent& event) {
                return event.method == L"OnPreparedToRelease";
            }));
        destroyedDuringTheCall = *m_destroyed;
    });
    EXPECT_EQ(eventsDuringTheCall, 0u) << "the last step ran inside the control's call";
    EXPECT_FALSE(destroyedDuringTheCall);
    EXPECT_TRUE(WaitForEvent(L"OnPreparedToRelease"));
    OnFrame([&] { m_interfaces.clear(); });
    EXPECT_TRUE(WaitUntilDestroyed());
}

} // namespace
