/*
 * Checks button and caption controls built by the factory. Button tests click the real window and
 * read the event log, or compare its enabled state with the controller's edit permission. The
 * caption test measures the window rectangles of text and separator, then renders the separator
 * and compares single pixels with the system colours, so it holds under any colour scheme.
 */
#include "ui/controls/FdtButtonControl.h"
#include "ui/controls/FdtCaptionControl.h"
#include "ui/controls/FdtControlFactory.h"

#include "ControlTesting.h"
#include "platform/windowing/Gdi.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/Painting.h"

#include <memory>

namespace {

class ButtonAndCaption : public ControlTest {
protected:
    ButtonAndCaption() { controller.SetEditModel(&events); }
    // The controller outlives the log, which is a member of this class, so the pointer is taken
    // back here.
    ~ButtonAndCaption() override { controller.SetEditModel(nullptr); }

    // A COLORREF keeps red in its lowest byte, while ArgbOf takes red first: 0x00112233 is red
    // 0x33, green 0x22 and blue 0x11.
    static std::uint32_t Colour(int index) {
        const COLORREF c = ::GetSysColor(index);
        return ArgbOf(0xFF, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }

    EventLog events;
};

TEST_F(ButtonAndCaption, AClickRaisesOneCommandWithTheTagWhateverTheAnswer) {
    auto control = Create(L"<FdtButtonControl label='Zero trim' tag='zero'/>");
    const HWND button = dynamic_cast<CFdtButtonControl&>(*control).ButtonWindow();
    EXPECT_EQ(CFdtControlBase::GetWindowText(button), L"Zero trim");
    input::Click(button);
    // Only the second click is refused, and both must log the same single line.
    events.errorAnswer = L"Refused";
    input::Click(button);
    EXPECT_EQ(events.lines, (std::vector<std::wstring>{L"command 3 zero", L"command 3 zero"}));
}

TEST_F(ButtonAndCaption, AButtonFollowsTheEditPermissionUnlessItsElementDisablesIt) {
    struct Case {
        const wchar_t* element;
        bool editable;
        bool enabled;
    };
    const Case cases[] = {
        {L"<FdtButtonControl/>", true, true},
        {L"<FdtButtonControl/>", false, false},
        {L"<FdtButtonControl enabled='1'/>", true, true},
        {L"<FdtButtonControl enabled='0'/>", true, false},
    };
    for (const Case& c : cases) {
        // The permission is set before the control is built, because the enabled state is read
        // straight after creation with no update between.
        controller.editable = c.editable;
        auto control = Create(c.element);
        EXPECT_EQ(::IsWindowEnabled(dynamic_cast<CFdtButtonControl&>(*control).ButtonWindow()) != FALSE,
                  c.enabled)
            << c.element << " " << c.editable;
    }
}

TEST_F(ButtonAndCaption, TheSeparatorFollowsTheTextWithAnEtchedLineAtTheMiddle) {
    auto control = Create(L"<FdtCaptionControl label='Sensor'/>");
    auto& caption = dynamic_cast<CFdtCaptionControl&>(*control);
    const RECT separator = Window(caption.SeparatorWindow()).WindowRect();
    const RECT whole = Window(caption.CaptionWindow()).WindowRect();
    EXPECT_GT(separator.left, whole.left);
    EXPECT_EQ(separator.right, whole.right);
    EXPECT_EQ(whole.bottom - whole.top, 20);
    const Canvas picture = RenderWindow(caption.SeparatorWindow());
    // The line is inset by two pixels at both ends. With a width of 100, right is 99: columns 2
    // and 97 carry the line, while 1 and 98 still show the face colour. Rows 9 and 10 are the
    // middle of the 20 pixel height.
    const int right = picture.Width() - 1;
    for (const int x : {2, right - 2}) {
        EXPECT_EQ(picture.Pixel(x, 9), Colour(COLOR_BTNSHADOW)) << x;
        EXPECT_EQ(picture.Pixel(x, 10), Colour(COLOR_BTNHIGHLIGHT)) << x;
        EXPECT_EQ(picture.Pixel(x, 8), Colour(COLOR_BTNFACE)) << x;
    }
    for (const int x : {1, right - 1})
        EXPECT_EQ(picture.Pixel(x, 9), Colour(COLOR_BTNFACE)) << x;

    caption.SetPosition(40, 50);
    const RECT moved = Window(caption.SeparatorWindow()).WindowRect();
    EXPECT_EQ(moved.left - separator.left, 40);
    // Moving the caption shifts the separator without stretching it.
    EXPECT_EQ(moved.right - moved.left, separator.right - separator.left);

    // With no text to follow, the separator starts at the caption's own left edge.
    caption.SetLabel(L"");
    EXPECT_EQ(Window(caption.SeparatorWindow()).WindowRect().left, Window(caption.CaptionWindow()).WindowRect().left);
}

} // namespace
