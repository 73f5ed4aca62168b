/*
 * Drives one combo box control, built with three choices, from two sides. Data fed to it must set
 * the selection, state and icon without raising events, while a selection made by simulated input
 * must raise one. The outcome is read from the real list window by messages, from the control's
 * state and from the event log.
 */
#include "ui/controls/FdtComboBoxControl.h"
#include "ui/controls/FdtControlFactory.h"

#include "ControlTesting.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/controls/SelectionInput.h"
#include "platform/windowing/controls/ComboBoxControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "ui/framework/SharedIcons.h"

#include <memory>

namespace {

// The last choice has an empty tag on purpose, so that an empty value is a match and selects index
// 2.
constexpr const wchar_t* kChoices = L"<ChoiceCollection><Choice caption='Linear' tag='0'/>"
                                    L"<Choice caption='Square root' tag='1'/><Choice caption='None' tag=''/>"
                                    L"</ChoiceCollection>";

class ComboBoxControl : public ControlTest {
protected:
    ComboBoxControl() {
        controller.SetEditModel(&events);
        control = Create(std::wstring(L"<FdtComboBoxControl tag='tf'>") + kChoices + L"</FdtComboBoxControl>");
        // The typed pointer and the window handle are borrowed from the control the fixture owns,
        // so they hold only as long as it is not replaced.
        combo = &dynamic_cast<CFdtComboBoxControl&>(*control);
        list = combo->ListWindow();
    }
    // Detaches the log before it is destroyed, since the controller in the base class lives
    // longer.
    ~ComboBoxControl() override { controller.SetEditModel(nullptr); }

    void Feed(const std::wstring& controlData) {
        control->UpdateFromControlData(Element(L"<ViewData>" + controlData + L"</ViewData>"));
    }
    LRESULT Send(UINT message, WPARAM wParam = 0) { return ::SendMessage(list, message, wParam, 0); }
    HICON Icon() { return reinterpret_cast<HICON>(::SendMessage(combo->IconWindow(), STM_GETICON, 0, 0)); }

    EventLog events;
    std::unique_ptr<IFdtControl> control;
    CFdtComboBoxControl* combo = nullptr;
    HWND list = nullptr;
};

TEST_F(ComboBoxControl, AnEqualListLeavesAnOpenDropDownAloneAndAnEmptyOneEmptiesIt) {
    input::Click(list);
    ASSERT_TRUE(Send(CB_GETDROPPEDSTATE));
    // The same choices arrive again with a new value. The selection moves to index 1, but the list
    // stays open under the user's hand.
    Feed(std::wstring(L"<ControlData value='1'>") + kChoices + L"</ControlData>");
    EXPECT_TRUE(Send(CB_GETDROPPEDSTATE));
    EXPECT_EQ(Send(CB_GETCURSEL), 1);
    Feed(L"<ControlData value='1'><ChoiceCollection/></ControlData>");
    EXPECT_EQ(Send(CB_GETCOUNT), 0);
    // -1 is CB_ERR: with no entries left, value 1 has nothing to select.
    EXPECT_EQ(Send(CB_GETCURSEL), -1);
}

TEST_F(ComboBoxControl, AvailabilityValueAndIconFollowTheData) {
    struct Case {
        const wchar_t* data;
        LRESULT selection;
        EControlState state;
        int icon;
    };
    // Only the value is matched against the tags, so 7 selects nothing. An unavailable control
    // still selects a value it is given, and "false" does not count as unavailable, unlike "0".
    // The rows carry no choices, so the list from the layout stays in use.
    const Case cases[] = {
        {L"<ControlData available='0'/>", -1, eNotAvailable, 29},
        {L"<ControlData available='0' value='1'/>", 1, eNotAvailable, 29},
        {L"<ControlData available='false' value='0'/>", 0, eNormal, 34},
        {L"<ControlData value=''/>", 2, eNormal, 34},
        {L"<ControlData value='7' modified='1'/>", -1, eModified, 31},
        {L"<ControlData value='1' refreshing='1'/>", 1, eRefreshing, 16},
    };
    for (const Case& c : cases) {
        Feed(c.data);
        EXPECT_EQ(Send(CB_GETCURSEL), c.selection) << c.data;
        EXPECT_EQ(combo->GetState(), c.state) << c.data;
        EXPECT_EQ(Icon(), CSharedIcons::GetIcon(c.icon)) << c.data;
    }
    // None of the feeds above may look like a choice made by the user.
    EXPECT_TRUE(events.lines.empty());
}

TEST_F(ComboBoxControl, AUserSelectionRaisesTheIndexAndChoiceAndARefusalShowsItsMessage) {
    Feed(L"<ControlData value='0'/>");
    input::SelectComboItem(list, 1);
    // The refusal is set after the first selection, so the second is the refused one. It is logged
    // all the same, and the list keeps index 0 instead of going back to 1.
    events.errorAnswer = L"Not now";
    input::SelectComboItem(list, 0);
    EXPECT_EQ(events.lines,
              (std::vector<std::wstring>{L"combo 7 tf 1 Square root/1", L"combo 7 tf 0 Linear/0"}));
    EXPECT_EQ(combo->GetState(), eInvalid);
    EXPECT_EQ(Send(CB_GETCURSEL), 0);
}

TEST_F(ComboBoxControl, TheOpenedListHasRoomForSevenFields) {
    ::SendMessage(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 20);
    // Item height -1 addresses the selection field, made 20 pixels high above, so seven fields
    // make 7 * 20 = 140.
    input::Click(list);
    RECT dropped{};
    ::SendMessage(list, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, 140);
}

} // namespace
