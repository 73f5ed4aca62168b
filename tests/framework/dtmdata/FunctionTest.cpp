/*
 * Tests the function objects on their own, without the manager and its XML. The base class derives
 * its enabled answer from the availability mode and the DTM status; the ActiveX function adds that
 * its control must not be registered with the user interface manager. Executing an ActiveX
 * function asks that manager to open the control and passes the answer on to the notification.
 */
#include "framework/dtmdata/FunctionActiveX.h"
#include "framework/foundation/LanguageSupport.h"

#include "framework/dtmdata/DtmDataDoubles.h"

#include <gtest/gtest.h>

namespace {

constexpr EDTMState kAllStates[] = {
    EDTMState::Up,          EDTMState::NewCreated, EDTMState::NewEnabled,       EDTMState::ExistingCreated,
    EDTMState::Running,     EDTMState::Configured, EDTMState::GoingOffline,     EDTMState::Online,
    EDTMState::GoingOnline, EDTMState::Destroyed,  EDTMState::CommunicationSet, EDTMState::Zombie};
// 99 and -1 are included to show that a phase number outside the usual ones changes nothing
// either.
constexpr std::int32_t kPhases[] = {0, 1, 2, 3, 4, 99, -1};

// States the rule a second time, apart from the code under test. The offline mode is its exact
// opposite, so each state belongs to one of the two modes.
bool Communicating(EDTMState state) {
    return state == EDTMState::GoingOffline || state == EDTMState::Online ||
           state == EDTMState::GoingOnline || state == EDTMState::CommunicationSet;
}

TEST(CFunctionBase, EnabledFollowsAvailabilityAndStateInEveryPhase) {
    const struct {
        std::int32_t availability;
        bool (*expected)(EDTMState);
    } cases[] = {
        {FunctionAvailableOnline, [](EDTMState state) { return Communicating(state); }},
        {FunctionAvailableOffline, [](EDTMState state) { return !Communicating(state); }},
        {FunctionAvailableAlways, [](EDTMState) { return true; }},
        {7, [](EDTMState) { return true; }}, // outside the three modes counts as always
    };
    test::StubDTMStatus status;
    for (const auto& c : cases) {
        // A new function for each mode, so that nothing carries over from the case before.
        CFunctionBase function(5);
        function.SetDTMStatus(&status);
        function.SetAvailability(static_cast<EFunctionAvailability>(c.availability));
        for (const EDTMState state : kAllStates) {
            // The function keeps the status pointer, so a change made here must show in the next
            // answer without setting it again.
            status.SetState(state, true, L"");
            // With no phase list every phase answers alike.
            for (const std::int32_t phase : kPhases) {
                EXPECT_EQ(function.IsEnabled(phase), c.expected(state))
                    << "availability " << c.availability << " state " << static_cast<int>(state) << " phase "
                    << phase;
                EXPECT_TRUE(function.IsVisible(phase));
                EXPECT_FALSE(function.IsChecked(phase));
            }
        }
    }
}

TEST(CFunctionBase, StateDependentModesWithoutStatusAreNotOffered) {
    // No status is set, so a mode that depends on the state is answered with disabled. The always
    // mode below does not need the state and stays enabled.
    CFunctionBase online(1);
    online.SetAvailability(FunctionAvailableOnline);
    EXPECT_FALSE(online.IsEnabled(0));
    CFunctionBase always(2);
    EXPECT_TRUE(always.IsEnabled(0));
}

TEST(CFunctionBase, LabelIsTheLanguageTextOrTheKeyItself) {
    GetLanguageSupport().SetText(L"FUNCTION_TEST_LABEL", L"Parameterize");
    CFunctionBase function(3);
    EXPECT_FALSE(function.HasLabel());
    function.SetLabel(L"FUNCTION_TEST_LABEL");
    EXPECT_TRUE(function.HasLabel());
    EXPECT_EQ(function.GetLabel(), L"Parameterize");
    function.SetLabel(L"FUNCTION_TEST_KEY_WITHOUT_TEXT");
    // The fallback makes a missing translation visible as its key instead of as an empty label.
    EXPECT_EQ(function.GetLabel(), L"FUNCTION_TEST_KEY_WITHOUT_TEXT");
}

TEST(CFunctionActiveX, DisabledWhileItsControlIsRegistered) {
    test::StubDTMStatus status;
    status.SetState(EDTMState::Online, true, L"");
    test::RecordingUIManager uiManager;
    CFunctionActiveX function(3, L"Zelmar.Test.UICtrl", &uiManager);
    function.SetDTMStatus(&status);
    function.SetAvailability(FunctionAvailableOnline);
    EXPECT_TRUE(function.IsEnabled(0));
    // Another control must have no effect: the function looks for its own ProgID, not for any open
    // control.
    uiManager.Register(L"Other.UICtrl");
    EXPECT_TRUE(function.IsEnabled(0));
    uiManager.Register(L"Zelmar.Test.UICtrl");
    EXPECT_FALSE(function.IsEnabled(0));
    EXPECT_EQ(function.GetProgId(), L"Zelmar.Test.UICtrl");
    // The base answer still counts: offline it stays disabled.
    status.SetState(EDTMState::Configured, true, L"");
    EXPECT_FALSE(function.IsEnabled(0));
}

TEST(CFunctionActiveX, ExecuteOpensTheControlAndReportsTheAnswer) {
    test::RecordingUIManager uiManager;
    test::FinishedFunctions notification;
    CFunctionActiveX function(10, L"Tamsel.UICtrl", &uiManager);
    function.Execute(L"invoke-1", &notification);
    // A refused opening is no exception; it reaches the notification as false for that invoke id.
    uiManager.m_openAnswer = false;
    function.Execute(L"invoke-2", &notification);
    // Without a notification the control is still opened, hence three open requests but only two
    // reports.
    function.Execute(L"invoke-3", nullptr);
    EXPECT_EQ(uiManager.m_openRequests, (std::vector<std::int32_t>{10, 10, 10}));
    EXPECT_EQ(notification.m_finished,
              (std::vector<std::pair<std::wstring, bool>>{{L"invoke-1", true}, {L"invoke-2", false}}));
}

} // namespace
