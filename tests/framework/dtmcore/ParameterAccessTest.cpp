// IParameterAccess as the user interfaces use it: descriptions of the UI
// service, reads queued for views and their removal, and the parameter set
// of a function call.
#include "DTMCoreTestBase.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "platform/satellite/IParameterAccess.h"

namespace {

using test::DtmCoreOnFrame;

constexpr const wchar_t* kOnline = L"ZelmarOnlineUI.UICtrl";

// Every call on the object under test goes through OnFrame, and results come back through
// variables captured by reference. Each helper therefore finishes its call before the test body
// reads the outcome.
class ParameterAccess : public DtmCoreOnFrame {
protected:
    void SetUp() override {
        DtmCoreOnFrame::SetUp();
        ASSERT_TRUE(Create());
    }
    ComPtr<IParameterAccess> Access() { return m_object.As<IParameterAccess>(); }
    // Uses the last entry of m_interfaces, so a test needs a user interface before it calls this.
    // The base version is called by its qualified name because this overload hides it.
    void HoldWorker() {
        ASSERT_EQ(SetCommunication(), L"TRUE");
        DtmCoreOnFrame::HoldWorker(*m_interfaces.back());
    }
    // Cancels the method on the same last interface that HoldWorker used, so no further interface
    // may be added between the two calls.
    void ReleaseWorker() {
        OnFrame([&] { EXPECT_EQ(m_interfaces.back()->CancelMethod(), L"TRUE"); });
    }
    std::size_t Queued() { return m_core->GetQueuedRequestCount(); }
    // Expects S_OK even when nothing ends up in the queue, so tests check Queued() to see the
    // effect.
    void Read(LONG set, const wchar_t* view, LONG id) {
        OnFrame([&] { EXPECT_EQ(Access()->RequestParameterRead(set, Bstr(view).Get(), id, 0, 0), S_OK); });
    }
    // Folds the HRESULT and the out flag into one word. Both start as failures, so a call that
    // returns S_OK but leaves the flag alone still gives "not done".
    std::wstring Cancel(const wchar_t* view, VARIANT_BOOL all, bool writes = false) {
        VARIANT_BOOL done = VARIANT_FALSE;
        HRESULT result = E_FAIL;
        OnFrame([&] {
            result = writes ? Access()->CancelParameterWrites(Bstr(view).Get(), all, &done)
                            : Access()->CancelParameterReads(Bstr(view).Get(), all, &done);
        });
        return result == S_OK && done == VARIANT_TRUE ? L"done" : L"not done";
    }
};

TEST_F(ParameterAccess, DescribesWhatTheUIServiceAnswersAndFailsWithoutIt) {
    struct Case {
        const char* what;
        std::function<HRESULT(IParameterAccess&, BSTR*)> call;
        HRESULT result;
        std::wstring text;
    };
    // Written only by the "description" case through the captured reference. The -1 start shows
    // that the 7 checked after the loop came from the call.
    LONG kind = -1;
    const Bstr progId(kOnline);
    const Case cases[] = {
        {"layout",
         [&](IParameterAccess& a, BSTR* out) { return a.GetLayoutDescription(progId.Get(), 2, out); }, S_OK,
         L"<UILayoutDescription progId='ZelmarOnlineUI.UICtrl' set='2' user='2'/>"},
        {"menu layout",
         [&](IParameterAccess& a, BSTR* out) { return a.GetMenuLayoutDescription(progId.Get(), 2, 40, out); },
         S_OK, L"<UILayoutDescription menu='40' progId='ZelmarOnlineUI.UICtrl' set='2' user='2'/>"},
        {"menu view data",
         [&](IParameterAccess& a, BSTR* out) { return a.GetMenuViewData(progId.Get(), 1, 41, out); }, S_OK,
         L"<ViewData menu='41' progId='ZelmarOnlineUI.UICtrl' set='1' user='2'/>"},
        {"view data of a control list",
         [&](IParameterAccess& a, BSTR* out) {
             return a.GetViewData(2, Bstr(L"<ListOfControls><Control tag='pre'/></ListOfControls>").Get(),
                                  out);
         },
         S_OK, L"<ViewData preEditActionFlag='1' set='2'/>"},
        {"description",
         [&](IParameterAccess& a, BSTR* out) { return a.GetParameterDescription(2, 17, &kind, out); }, S_OK,
         L"<ControlData set='2' id='17'/>"},
        {"description without type",
         [&](IParameterAccess& a, BSTR* out) { return a.GetParameterDescription(2, 17, nullptr, out); }, S_OK,
         L"<ControlData />"},
        {"value with an error text",
         [&](IParameterAccess& a, BSTR* out) {
             // The refusal travels in the out text while the HRESULT stays S_OK. The value is
             // still passed on, which the WaitFor at the end of the test confirms.
             return a.SetEngineeringValue(1, 999, Bstr(L"1.5").Get(), out);
         },
         S_OK, L"UISERVICE_NONEXISTENT_PARAM"},
        {"null out",
         [&](IParameterAccess& a, BSTR*) { return a.GetLayoutDescription(progId.Get(), 2, nullptr); },
         E_POINTER, L"untouched"},
    };
    // Seeds the out parameter with a known string and compares pointers afterwards, not text. Only
    // a replaced pointer is adopted; adopting the seed would free it twice, since untouched
    // already owns it.
    const auto run = [&](const Case& c) {
        const Bstr untouched(L"untouched");
        Bstr text;
        HRESULT result = S_OK;
        OnFrame([&] {
            BSTR out = untouched.Get();
            result = c.call(*Access().Get(), &out);
            if (out != untouched.Get())
                text = Bstr::Adopt(out);
        });
        return std::make_pair(result, text.IsNull() ? untouched.Str() : text.Str());
    };
    EXPECT_EQ(run(cases[0]), std::make_pair(static_cast<HRESULT>(E_FAIL), std::wstring(L"untouched")))
        << "no UI service before the device type";
    Configure();
    // Runs cases[0] again: the same call that gave E_FAIL before Configure() must now return S_OK
    // and the layout.
    for (const Case& c : cases)
        EXPECT_EQ(run(c), std::make_pair(c.result, c.text)) << c.what;
    EXPECT_EQ(kind, 7);
    EXPECT_TRUE(m_parts->WaitFor(L"Value 1 999 1.5"));
}

TEST_F(ParameterAccess, QueuesOneReadPerCommandAndCancelsPerViewOrForAllViews) {
    // Before any communication there is no worker: nothing is queued, and
    // cancelling is done all the same.
    Configure();
    UserInterface(kOnline);
    Read(2, L"v1", 11);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(Cancel(L"v1", VARIANT_FALSE), L"done");

    // With the worker held, queued reads stay put and the counts below are exact. The reads of 11
    // and 12 for v1 share one entry, so four calls give 3; cancelling v1 leaves 2.
    HoldWorker();
    Read(2, L"v1", 11);
    Read(2, L"v1", 12); // same command: covered
    Read(2, L"v2", 21);
    Read(2, L"v3", 31);
    EXPECT_EQ(Queued(), 3u);
    EXPECT_EQ(Cancel(L"v1", VARIANT_FALSE), L"done");
    EXPECT_EQ(Queued(), 2u);
    EXPECT_EQ(Cancel(L"v2", VARIANT_FALSE, true), L"done");
    EXPECT_EQ(Queued(), 2u) << "writes only";
    Read(2, L"v1", 12); // the cancel cleared the optimizer
    EXPECT_EQ(Queued(), 3u);
    EXPECT_EQ(Cancel(L"", VARIANT_TRUE), L"done");
    EXPECT_EQ(Queued(), 0u);
    // Id 22 appears nowhere earlier, so the awaited "Read 22" can only come from this request and
    // not from a cancelled one.
    Read(2, L"v2", 22);
    ReleaseWorker();
    EXPECT_TRUE(m_parts->WaitFor(L"Read 22")) << "the read reaches the device after the identity check";
}

TEST_F(ParameterAccess, FindsTheParameterSetOfAFunctionCall) {
    const auto call = [](const std::wstring& id) {
        return L"<FDT xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall func:functionId='" + id +
               L"'/></FDT>";
    };
    struct Case {
        std::wstring document;
        HRESULT result;
        LONG set;
    };
    // Where a set is found it is one below the function id: 3 gives 2 and 2 gives 1. Id 10
    // succeeds yet leaves the caller's 77 in place, as do the failures: a non-numeric id, a
    // missing id and truncated XML.
    const Case cases[] = {
        {call(L"3"), S_OK, 2},
        {call(L"2"), S_OK, 1},
        {call(L"10"), S_OK, 77},
        {call(L"x"), E_FAIL, 77},
        {L"<FDT><FDTFunctionCall/></FDT>", E_FAIL, 77},
        {L"<FDT", E_FAIL, 77},
    };
    OnFrame([&] {
        for (const Case& c : cases) {
            // Reset for each document, so a value left by the previous case cannot pass for an
            // untouched one.
            LONG set = 77;
            EXPECT_EQ(Access()->GetParameterSetId(Bstr(c.document).Get(), &set), c.result) << c.document;
            EXPECT_EQ(set, c.set) << c.document;
        }
    });
}

} // namespace
