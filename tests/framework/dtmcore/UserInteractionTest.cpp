// Device methods run from a user interface, their pages answered or
// cancelled by it, and messages and questions shown through the frame.
#include "DTMCoreTestBase.h"
#include "fixtures/DocumentText.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/satellite/IUserInteraction.h"

namespace {

using test::DtmCoreOnFrame;

constexpr const wchar_t* kOnline = L"ZelmarOnlineUI.UICtrl";

class UserInteraction : public DtmCoreOnFrame {
protected:
    void SetUp() override {
        DtmCoreOnFrame::SetUp();
        ASSERT_TRUE(Create());
        Configure();
    }
    // The method notifications (5000 pages, 5001 end) the control saw, once `count` arrived.
    std::vector<std::wstring> MethodNotifications(std::size_t count) {
        std::vector<std::wstring> seen;
        for (int round = 0; round < 500 && seen.size() < count; ++round) {
            seen.clear();
            for (const fixtures::ControlCall& call : m_controls->Calls())
                if (call.kind == 5000 || call.kind == 5001) {
                    seen.push_back(std::to_wstring(call.kind) + L" " + call.payload);
                    EXPECT_EQ(call.threadId, m_frame->ThreadId()) << "delivered on the control's thread";
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return seen;
    }
};

TEST_F(UserInteraction, RunsADeviceMethodWhosePagesTheControlAnswersOnItsThread) {
    fixtures::ScriptedUserInterface& ui = UserInterface(kOnline);
    EXPECT_EQ(FromInterface([&] { return ui.Register(L"ui", 1); }), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return ui.CallMethod(L"ask"); }), L"FALSE") << "no worker yet";
    EXPECT_EQ(m_parts->Calls().back().rfind(L"run", 0), std::wstring::npos);

    ASSERT_EQ(SetCommunication(), L"TRUE");
    ui.AnswerPages({L"first", L"second"});
    EXPECT_EQ(FromInterface([&] { return ui.CallMethod(L"ask"); }), L"TRUE");
    EXPECT_EQ(MethodNotifications(3), (std::vector<std::wstring>{L"5000 <MethodPage page='1'/>",
                                                                 L"5000 <MethodPage page='2'/>", L"5001 "}));
    {
        std::lock_guard guard(m_parts->lock);
        EXPECT_EQ(m_parts->answers, (std::vector<std::wstring>{L"first", L"second"}));
    }
    // For the window that asked, by its address: the invoke id it registered with.
    EXPECT_TRUE(m_parts->WaitFor(L"run ask for ui"));

    // A cancel on the waiting page ends the method there.
    ui.AnswerPages({L"cancel"});
    EXPECT_EQ(FromInterface([&] { return ui.CallMethod(L"ask"); }), L"TRUE");
    EXPECT_EQ(MethodNotifications(5).size(), 5u);
    EXPECT_TRUE(m_parts->WaitFor(L"cancel"));
    // Answers and cancels without a running method change nothing.
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] {
        EXPECT_EQ(m_object.As<IMethodInteraction>()->RespondToMethod(Bstr(L"late").Get(), &result), S_OK);
    });
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(FromInterface([&] { return ui.CancelMethod(); }), L"TRUE");
}

// A run that fails before its runner could tell its end (the runner throws)
// still ends told, once, in the words of its failure; the work after it runs.
TEST_F(UserInteraction, AMethodWhoseRunFailsBeforeItsEndWasToldIsToldItsEndOnce) {
    fixtures::ScriptedUserInterface& ui = UserInterface(kOnline);
    EXPECT_EQ(FromInterface([&] { return ui.Register(L"ui", 1); }), L"TRUE");
    ASSERT_EQ(SetCommunication(), L"TRUE");
    // Asked naming nobody, it is refused: nobody would see its pages or hear its end.
    EXPECT_EQ(FromInterface([&] { return ui.CallMethod(L"throw", L""); }), L"FALSE");
    EXPECT_EQ(FromInterface([&] { return ui.CallMethod(L"throw"); }), L"TRUE");
    ui.AnswerPages({L"first", L"second"});
    EXPECT_EQ(FromInterface([&] { return ui.CallMethod(L"ask"); }), L"TRUE");
    EXPECT_TRUE(m_parts->WaitFor(L"run ask for ui"));
    EXPECT_EQ(MethodNotifications(4),
              (std::vector<std::wstring>{L"5001 The method has ended. The exchange with the device failed.",
                                         L"5000 <MethodPage page='1'/>", L"5000 <MethodPage page='2'/>",
                                         L"5001 "}));
}

// A runner that fails with anything but the DTM's own exception ends its
// method told too, once, in the words of a failure; the work after it runs.
TEST_F(UserInteraction, AMethodWhoseRunnerThrowsAForeignExceptionIsToldItsEndOnce) {
    fixtures::ScriptedUserInterface& ui = UserInterface(kOnline);
    EXPECT_EQ(FromInterface([&] { return ui.Register(L"ui", 1); }), L"TRUE");
    ASSERT_EQ(SetCommunication(), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return ui.CallMethod(L"throw_other"); }), L"TRUE");
    ui.AnswerPages({L"first", L"second"});
    EXPECT_EQ(FromInterface([&] { return ui.CallMethod(L"ask"); }), L"TRUE");
    EXPECT_TRUE(m_parts->WaitFor(L"run ask for ui"));
    EXPECT_EQ(MethodNotifications(4),
              (std::vector<std::wstring>{
                  L"5001 " +
                      FormatLanguageText(L"METHOD_ENDED_BECAUSE", WordsOf(Failure{FailureCause::Failed, {}})),
                  L"5000 <MethodPage page='1'/>", L"5000 <MethodPage page='2'/>", L"5001 "}));
}

TEST_F(UserInteraction, ShowsMessagesAndQuestionsThroughTheFramesDialog) {
    const ComPtr<IUserInteraction> dialogs = m_object.As<IUserInteraction>();
    m_frame->Container().Script(L"UserDialog", S_OK,
                                L"<FDT><UserMessageAnswer resultMessage='buttonNo'/></FDT>");
    LONG pressed = -5;
    OnFrame([&] {
        EXPECT_EQ(dialogs->ShowMessage(7, Bstr(L"Title").Get(), Bstr(L"Text").Get()), S_OK);
        EXPECT_EQ(dialogs->ShowDialog(2, Bstr(L"Ask").Get(), Bstr(L"Sure?").Get(), 4, 5, &pressed), S_OK);
        EXPECT_EQ(dialogs->ShowDialog(2, Bstr(L"Ask").Get(), Bstr(L"Sure?").Get(), 4, 5, nullptr), E_POINTER);
    });
    EXPECT_EQ(pressed, 7);
    const auto calls = m_frame->Container().Calls(L"UserDialog");
    ASSERT_EQ(calls.size(), 2u) << "no dialog for a null answer";
    EXPECT_EQ(fixtures::TextAt(calls[0].second, L"//FDTUserMessage/@messageType"), L"messageInformation");
    EXPECT_EQ(fixtures::TextAt(calls[0].second, L"//FDTUserMessage/@messageButtons"), L"buttonsOk");
    EXPECT_EQ(fixtures::TextAt(calls[1].second, L"//FDTUserMessage/@messageType"), L"messageQuestion");
    EXPECT_EQ(fixtures::TextAt(calls[1].second, L"//FDTUserMessage/@messageButtons"), L"buttonsYesNo");
    EXPECT_EQ(fixtures::TextAt(calls[1].second, L"//FDTUserMessage/@messageDefault"), L"buttonYes");
}

} // namespace
