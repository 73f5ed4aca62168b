/*
 * Drives a status bar in a real window, either by notification codes with an XML snippet or by
 * direct setters, and then reads the panes back from the control itself. An icon handle found
 * there is turned back into its shared icon id, so the expectation tables can hold plain numbers.
 * Many checks first fill panes with other content, because a pane that was empty to begin with
 * could not show that it was cleared or left alone. The icons must be loaded and the parent window
 * must exist before the status area is created.
 */
#include "FrameTesting.h"

#include "platform/com/ComError.h"
#include "platform/windowing/controls/StatusBarControl.h"
#include "ui/framework/StatusArea.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <functional>

namespace {

// What one pane displays, used both for the expected value in the tables and for what was read
// back.
struct PaneShows {
    int icon; // shared icon id, 0 for none
    std::wstring text;
    std::wstring tip;
};

// The numbered texts appear in the expectations as T followed by the number, so T25 in a tooltip
// means that text 25 was asked for.
class StatusAreaTest : public ::testing::Test {
protected:
    StatusAreaTest() {
        status.Create(parent.Hwnd());
        status.SetTextResource(&texts);
    }

    // Pane ids run on from the online pane, so the index in the control is the distance from it:
    // 503 is read at index 3.
    PaneShows Pane(int id) const {
        const StatusBarControl bar(status.Hwnd());
        const int index = id - CStatusArea::kOnlinePane;
        const HICON icon = bar.GetIcon(index);
        int iconId = 0;
        // A pane without an icon skips the search through the condition on the handle and keeps id
        // 0. The search does not stop at a match, so if two ids shared one handle the higher id
        // would be reported.
        for (int candidate = CSharedIcons::kFirstIcon; icon && candidate <= CSharedIcons::kLastIcon;
             ++candidate) {
            if (CSharedIcons::GetIcon(candidate) == icon)
                iconId = candidate;
        }
        return {iconId, bar.GetText(index), bar.GetTipText(index)};
    }
    // Every pane as it shows now, to see that a change touched one pane only.
    std::vector<std::wstring> AllPanes() const {
        // Each pane becomes one string of icon id, text and tip, such as "5|T0|", so that a whole
        // bar can be compared at once and a mismatch prints readably.
        std::vector<std::wstring> panes;
        for (int id = CStatusArea::kOnlinePane; id <= CStatusArea::kMessagePane; ++id) {
            const PaneShows shows = Pane(id);
            panes.push_back(std::to_wstring(shows.icon) + L"|" + shows.text + L"|" + shows.tip);
        }
        return panes;
    }

    // The order matters: members are destroyed in reverse, so the status area goes first, while
    // the parent window, the texts whose address it was given and the icons it displays still
    // exist.
    SharedIconsScope icons;
    NumberedTexts texts;
    ReflectingParent parent;
    CStatusArea status;
};

TEST_F(StatusAreaTest, NinePanesWithTheirWidthsAndTheStatusBarId) {
    StatusBarControl bar(status.Hwnd());
    EXPECT_EQ(GetDlgCtrlID(status.Hwnd()), 0xE801);
    // The third border value is the gap between neighbouring panes, which depends on the system
    // and so is asked for instead of assumed.
    int borders[3] = {};
    bar.GetBorders(borders);
    int edges[9] = {};
    ASSERT_EQ(bar.GetParts(9, edges), 9);
    const int widths[] = {120, 24, 140, 24, 24, 24, 24, 24};
    int right = 0;
    for (int i = 0; i < 8; ++i) {
        // With a gap of 2 the first right edges would be 120, then 120 + 24 + 2 = 146, then 146 +
        // 140 + 2 = 288. The first pane has no gap before it.
        right += widths[i] + (i > 0 ? borders[2] : 0);
        EXPECT_EQ(edges[i], right) << i;
    }
    // An edge of -1 lets the last pane reach to the right end of the bar.
    EXPECT_EQ(edges[8], -1);
    EXPECT_GT(status.GetHeight(), 0);
}

struct NotificationCase {
    const wchar_t* snippet;
    int pane;
    PaneShows expected;
};

TEST_F(StatusAreaTest, StatusNotificationsSetTheirPanesOnly) {
    // State names are compared with their case: 'online' gets the same icon 2 and text T1 as
    // 'Configured'. The two flags differ in what they accept: 'true' counts for modifiedInDevice
    // but not for isCommunicating, which needs '1'.
    const NotificationCase cases[] = {
        {L"<DTMInfo state='Online' />", 500, {5, L"T0", L""}},
        {L"<DTMInfo state='GoingOnline' />", 500, {4, L"", L""}},
        {L"<DTMInfo state='GoingOffline' />", 500, {3, L"", L""}},
        {L"<DTMInfo state='Aborted' />", 500, {1, L"T1", L""}}, // its own icon, and no connection
        {L"<DTMInfo state='Configured' />", 500, {2, L"T1", L""}},
        {L"<DTMInfo state='online' />", 500, {2, L"T1", L""}},
        {L"<DTMInfo dataSetState='validModified' />", 503, {31, L"", L"T3"}},
        {L"<DTMInfo dataSetState='invalidModified' />", 503, {30, L"", L"T4"}},
        {L"<DTMInfo dataSetState='allDataLoaded' />", 503, {0, L"", L"T5"}},
        {L"<DTMInfo dataSetState='default' />", 503, {0, L"", L"T6"}},
        {L"<DTMInfo dataSetState='Other' />", 503, {0, L"", L"T6"}},
        {L"<DTMInfo isCommunicating='1' />", 501, {16, L"", L"T7"}},
        {L"<DTMInfo isCommunicating='true' />", 501, {0, L"", L""}},
        {L"<DTMInfo isCommunicating='0' />", 501, {0, L"", L""}},
        {L"<DTMInfo modifiedInDevice='1' />", 504, {37, L"", L"T25"}},
        {L"<DTMInfo modifiedInDevice='true' />", 504, {37, L"", L"T25"}},
        {L"<DTMInfo modifiedInDevice='0' />", 504, {0, L"", L""}},
    };
    for (const auto& c : cases) {
        // A marker in every pane shows what the notification left alone.
        status.SetLockState(2);
        status.SetDeviceStatus(5);
        status.SetDirectMode(true);
        status.SetText(L"message");
        // Taken anew in each round, since the panes that get no marker still show what an earlier
        // case put there.
        std::vector<std::wstring> before = AllPanes();
        status.UpdateUI(1, c.snippet);
        const PaneShows shows = Pane(c.pane);
        EXPECT_EQ(shows.icon, c.expected.icon) << c.snippet;
        EXPECT_EQ(shows.text, c.expected.text) << c.snippet;
        EXPECT_EQ(shows.tip, c.expected.tip) << c.snippet;
        std::vector<std::wstring> after = AllPanes();
        // The pane under test is dropped from both lists, for example index 3 for pane 503, and
        // the other eight must be equal.
        before.erase(before.begin() + (c.pane - 500));
        after.erase(after.begin() + (c.pane - 500));
        EXPECT_EQ(after, before) << c.snippet;
    }
}

// A transfer's success clears the reason an earlier transfer's failure
// showed, never a message of the edit model (what became of a write), which
// the model clears itself; a failure shows its reason over either.
TEST_F(StatusAreaTest, ATransfersSuccessClearsOnlyAnEarlierTransfersReason) {
    const struct {
        const char* name;
        std::function<void()> show;
        const wchar_t* afterSuccess;
    } cases[] = {
        {"a transfer's reason", [&] { status.UpdateUI(503, L"Error: the frame's reason"); }, L""},
        {"the model's message", [&] { status.SetText(L"Not sent."); }, L"Not sent."},
        {"the model's message after a transfer's reason",
         [&] {
             // The order is the point of this case: the model's message replaces the reason, and
             // from then on a transfer's success must no longer clear the text.
             status.UpdateUI(502, L"Error: the frame's reason");
             status.SetText(L"Not sent.");
         },
         L"Not sent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status.SetText(L"");
        c.show();
        // Both transfer codes are tried one after the other. In the first case the reason came
        // from 503 and the success of 502 already clears it, so the reason is not tied to the code
        // that brought it.
        for (const LONG code : {502, 503}) {
            status.UpdateUI(code, L"Success");
            EXPECT_EQ(status.GetText(), c.afterSuccess);
        }
        // The bar shows the reason without its leading "Error: ".
        status.UpdateUI(503, L"Error: another reason");
        EXPECT_EQ(status.GetText(), L"another reason");
        // The text now belongs to a transfer again, so success clears it. The message it covered,
        // such as "Not sent.", does not come back.
        status.UpdateUI(503, L"Success");
        EXPECT_EQ(status.GetText(), L"");
    }
}

TEST_F(StatusAreaTest, OtherCodesChangeNothing) {
    // Gives the online pane a known content, so that the 'Aborted' in the snippet would show up as
    // a change if one of these codes were handled like code 1.
    status.SetOnlineState(0);
    const auto before = AllPanes();
    for (LONG code : {0, 2, 120, 999})
        status.UpdateUI(code,
                        L"<DTMInfo state='Aborted' dataSetState='validModified' isCommunicating='1' />");
    // Must not throw: for code 3 the text is not parsed, while code 1 raises a ComError for
    // malformed XML.
    status.UpdateUI(3, L"not xml");
    EXPECT_EQ(AllPanes(), before);
}

TEST_F(StatusAreaTest, BadNotificationsRaiseAndKeepWhatCameBefore) {
    EXPECT_THROW(status.UpdateUI(1, L"<DTMInfo state='Online'"), ComError);
    status.SetOnlineState(1);
    // The state is applied before modifiedInDevice is converted, and 'maybe' is no boolean. The
    // update is therefore not atomic: the exception leaves the online pane already changed.
    EXPECT_THROW(status.UpdateUI(1, L"<DTMInfo state='Online' modifiedInDevice='maybe' />"), std::exception);
    EXPECT_EQ(Pane(500).icon, 5) << "the pane set before the failure keeps its new state";
}

// The setter is a plain function pointer, so the lambdas in the table cannot capture and get the
// status area as their argument.
struct SetterCase {
    const char* name;
    void (*set)(CStatusArea&);
    int pane;
    PaneShows expected;
};

TEST_F(StatusAreaTest, SettersShowTheirTableAndClearTheirPaneFirst) {
    const SetterCase cases[] = {
        {"lock 1", [](CStatusArea& s) { s.SetLockState(1); }, 502, {6, L"T8", L""}},
        {"lock 2", [](CStatusArea& s) { s.SetLockState(2); }, 502, {7, L"T9", L""}},
        {"lock 3", [](CStatusArea& s) { s.SetLockState(3); }, 502, {8, L"T10", L""}},
        {"lock 4", [](CStatusArea& s) { s.SetLockState(4); }, 502, {9, L"T11", L""}},
        {"lock 0 clears", [](CStatusArea& s) { s.SetLockState(0); }, 502, {0, L"", L""}},
        {"failure", [](CStatusArea& s) { s.SetDeviceStatus(1); }, 506, {12, L"", L"T13"}},
        {"functional check", [](CStatusArea& s) { s.SetDeviceStatus(2); }, 506, {13, L"", L"T14"}},
        {"off specification", [](CStatusArea& s) { s.SetDeviceStatus(3); }, 506, {35, L"", L"T15"}},
        {"maintenance", [](CStatusArea& s) { s.SetDeviceStatus(4); }, 506, {11, L"", L"T16"}},
        {"device OK", [](CStatusArea& s) { s.SetDeviceStatus(5); }, 506, {36, L"", L"T17"}},
        {"device 6 clears", [](CStatusArea& s) { s.SetDeviceStatus(6); }, 506, {0, L"", L""}},
        {"direct mode", [](CStatusArea& s) { s.SetDirectMode(true); }, 505, {15, L"", L"T26"}},
        {"no direct mode", [](CStatusArea& s) { s.SetDirectMode(false); }, 505, {0, L"", L""}},
        {"online -3", [](CStatusArea& s) { s.SetOnlineState(-3); }, 500, {2, L"T1", L""}},
    };
    // Each case starts with its pane filled, so leftovers would be seen. For "lock 0 clears" the
    // pane goes from the icon 9 and T11 of lock state 4 to no icon and no text. An unlisted online
    // state such as -3 gets icon 2 and T1.
    for (const auto& c : cases) {
        status.SetLockState(4);
        status.SetDeviceStatus(1);
        status.SetDirectMode(true);
        status.SetOnlineState(0);
        c.set(status);
        const PaneShows shows = Pane(c.pane);
        EXPECT_EQ(shows.icon, c.expected.icon) << c.name;
        EXPECT_EQ(shows.text, c.expected.text) << c.name;
        EXPECT_EQ(shows.tip, c.expected.tip) << c.name;
    }
}

// No text resource is set here. The setter must cope with that and still show the icon, with an
// empty text beside it.
TEST(StatusAreaWithoutTexts, ShowsIconsWithEmptyTexts) {
    const SharedIconsScope icons;
    ReflectingParent parent;
    CStatusArea status;
    status.Create(parent.Hwnd());
    status.SetOnlineState(0);
    StatusBarControl bar(status.Hwnd());
    EXPECT_EQ(bar.GetIcon(0), CSharedIcons::GetIcon(5));
    EXPECT_EQ(bar.GetText(0), L"");
}

} // namespace
