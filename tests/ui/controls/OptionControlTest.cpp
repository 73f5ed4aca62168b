/*
 * Drives an option control with two choices through real button windows: XML view data goes in,
 * mouse clicks follow, and the tick marks and the logged event lines are compared. The fixture
 * sets the choices before it creates the control, then gives it a tag and a view id.
 */
#include "ui/controls/FdtOptionControl.h"

#include "ControlTesting.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/controls/ButtonControl.h"

namespace {

class OptionControl : public ControlTest {
protected:
    OptionControl() {
        controller.SetEditModel(&events);
        CChoiceCollection choices;
        choices.Add(CChoice(L"Linear", L"lin", 0));
        choices.Add(CChoice(L"Square root", L"sqrt", 0));
        option.SetChoices(choices);
        option.Create();
        option.SetTag(L"tf");
        option.SetViewId(3);
    }
    // The log is a member of this fixture and goes before the base class part, so the controller
    // has to let go of it first.
    ~OptionControl() override { controller.SetEditModel(nullptr); }
    void Feed(const std::wstring& controlData) {
        option.UpdateFromControlData(Element(L"<ViewData>" + controlData + L"</ViewData>"));
    }
    std::wstring Ticks() {
        std::wstring marks;
        for (std::size_t i = 0; i < 2; ++i)
            marks += ::SendMessage(option.ButtonWindow(i), BM_GETCHECK, 0, 0) == BST_CHECKED ? L'x' : L'.';
        return marks;
    }

    EventLog events;
    CFdtOptionControl option{5, &view, &controller, false};
};

TEST_F(OptionControl, TheValueTicksItsButtonAndOnlyAnotherButtonRaisesTheEvent) {
    const struct {
        const wchar_t* data;
        const wchar_t* ticks;
    } cases[] = {{L"<ControlData/>", L"x."}, {L"<ControlData value='sqrt'/>", L".x"}, {L"<ControlData value='x'/>", L".."}};
    // No value ticks the first choice, a known one its own button, and an unknown one leaves both
    // clear.
    for (const auto& c : cases) {
        Feed(c.data);
        EXPECT_EQ(Ticks(), c.ticks) << c.data;
    }
    Feed(L"<ControlData value='lin'/>");
    input::Click(option.ButtonWindow(0));
    input::Click(option.ButtonWindow(1));
    EXPECT_EQ(events.lines, std::vector<std::wstring>{L"option 13 tf sqrt"});
    EXPECT_EQ(Ticks(), L".x");
}

} // namespace
