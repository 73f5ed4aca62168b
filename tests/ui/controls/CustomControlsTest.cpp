/*
 * Tests the controls that a custom factory adds to the general one: a static bar, a date picker
 * and a numeric field. The fixture registers the factory for its own lifetime, so Create reaches
 * it through the general factory. Picker tests simulate picking and focus changes and read the
 * event log; the bar and its gradient painter are rendered and checked pixel by pixel.
 */
#include "ui/controls/CustomControlFactory.h"
#include "ui/controls/FdtDatePickerControl.h"
#include "ui/controls/FdtNumericControl.h"
#include "ui/controls/FdtStaticControl.h"

#include "ControlTesting.h"
#include "platform/windowing/Gdi.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/controls/SelectionInput.h"
#include "platform/windowing/Painting.h"
#include "platform/windowing/controls/EditControl.h"

#include <memory>

namespace {

class CustomControls : public ControlTest {
protected:
    // Built through the general factory, which hands these names to the registered one.
    CustomControls() {
        // Create reads this flag when it builds the layout, so setting it here puts the icon
        // tooltip setting into the layout of each control the tests build.
        iconTooltips = true;
        controller.SetEditModel(&events);
    }
    ~CustomControls() override { controller.SetEditModel(nullptr); }

    void Feed(IFdtControl& control, const std::wstring& controlData) {
        control.UpdateFromControlData(Element(L"<ViewData>" + controlData + L"</ViewData>"));
    }
    // Clicking another edit field takes the focus away, which is the moment a picker sends its
    // changed date.
    void Leave() { input::Click(elsewhere); }

    EventLog events;
    CCustomControlFactory factory;
    // Declared after the factory, so it is destroyed first and the registration ends while the
    // factory still exists.
    CFdtControlFactory::CustomRegistration registration = factory.Register();
    HWND elsewhere = CreateWindowEx(0, kEditClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 400, 300, 100, 20,
                                    frame.Hwnd(), nullptr, nullptr, nullptr);
};

TEST_F(CustomControls, TheFactoryBuildsItsThreeNamesWithTheirAttributes) {
    auto bar = Create(L"<FdtStaticControl label='Sensor'><Location x='5' y='7'/></FdtStaticControl>");
    auto& staticBar = dynamic_cast<CFdtStaticControl&>(*bar);
    // The element has no tag attribute, and the bar reports its label as the tag.
    EXPECT_EQ(staticBar.GetTag(), L"Sensor");
    EXPECT_EQ(staticBar.GetPosition().x, 5);
    auto date = Create(L"<FdtDatePickerControl tag='d' enabled='0'><OverwriteSize controlWidth='99'/>"
                       L"</FdtDatePickerControl>");
    auto& picker = dynamic_cast<CFdtDatePickerControl&>(*date);
    EXPECT_FALSE(::IsWindowEnabled(picker.PickerWindow()));
    EXPECT_EQ(Window(picker.PickerWindow()).WindowRect().right - Window(picker.PickerWindow()).WindowRect().left,
              99);
    // Fresh data must not switch on a picker that its element disabled.
    Feed(picker, L"<ControlData value='2024-03-05'/>");
    EXPECT_FALSE(::IsWindowEnabled(picker.PickerWindow()));
    auto number = Create(L"<FdtNumericControl tag='n' enabled='true' editFormat='%2d'>"
                         L"<Validator type='numericRange' min='0' max='9'/></FdtNumericControl>");
    auto& numeric = dynamic_cast<CFdtNumericControl&>(*number);
    // The edit is read-only although the element says enabled='true'.
    EXPECT_TRUE(Window(numeric.EditWindow()).GetStyle() & ES_READONLY);
    ASSERT_NE(numeric.Validator(), nullptr);
    EXPECT_EQ(Create(L"<FdtLEDControl/>"), nullptr);
    // Assigning an empty registration ends the old one, after which the general factory no longer
    // knows the name it built just before.
    registration = {};
    EXPECT_EQ(Create(L"<FdtNumericControl/>"), nullptr);
}

TEST_F(CustomControls, ADatePickerCommitsPickedDatesOnly) {
    auto control = Create(L"<FdtDatePickerControl tag='cal'/>");
    auto& picker = dynamic_cast<CFdtDatePickerControl&>(*control);
    Feed(picker, L"<ControlData value='2024-03-05'/>");
    EXPECT_EQ(picker.ShownDate(), L"2024-03-05");
    // Taking and losing the focus without a pick sends nothing, even though a date is shown.
    input::Click(picker.PickerWindow(), {5, 5});
    Leave();
    EXPECT_TRUE(events.lines.empty());
    // The third SYSTEMTIME field is the day of the week, left at 0 here; the day of the month
    // comes fourth.
    input::PickDate(picker.PickerWindow(), SYSTEMTIME{2024, 3, 0, 6});
    Leave();
    EXPECT_EQ(events.lines, std::vector<std::wstring>{L"generic 11 cal 2024-03-06"});
    // Once changed, each later focus loss sends the date again.
    input::Click(picker.PickerWindow(), {5, 5});
    Leave();
    EXPECT_EQ(events.lines.size(), 2u);
}

TEST_F(CustomControls, ADatePickerShowsTodayForNoDateAndHoldsBackARefusedDate) {
    auto control = Create(L"<FdtDatePickerControl tag='cal'/>");
    auto& picker = dynamic_cast<CFdtDatePickerControl&>(*control);
    // A fixed clock makes the fallback predictable: empty text, a word and a date without its day
    // all show 2031-07-09.
    picker.SetClock([] { return SYSTEMTIME{2031, 7, 0, 9, 10, 11, 12, 0}; });
    for (const wchar_t* text : {L"", L"soon", L"2024-03"}) {
        Feed(picker, L"<ControlData value='" + std::wstring(text) + L"'/>");
        EXPECT_EQ(picker.ShownDate(), L"2031-07-09") << text;
    }
    // A date is no number from 0 to 9, so this validator refuses the pick. Neither Enter nor the
    // focus loss may then send it.
    Feed(picker, L"<ControlData value='2024-03-05'><Validator type='numericRange' min='0' max='9'/></ControlData>");
    input::PickDate(picker.PickerWindow(), SYSTEMTIME{2024, 3, 0, 6});
    input::Press(VK_RETURN);
    Leave();
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(picker.GetState(), eInvalid);
}

TEST_F(CustomControls, TheStaticBarStartsWithExactlyItsStartColour) {
    auto control = Create(L"<FdtStaticControl label=''/>");
    const Canvas picture = RenderWindow(dynamic_cast<CFdtStaticControl&>(*control).BarWindow());
    // Pins the width, so that column 399 below is the last one.
    ASSERT_EQ(picture.Width(), 400);
    for (int y = 0; y < picture.Height(); ++y)
        EXPECT_EQ(picture.Pixel(0, y), ArgbOf(0xFF, 32, 151, 64)) << y;
    // The last column stops short of the end colour, as the band test below shows with numbers.
    EXPECT_NE(picture.Pixel(399, 10), ArgbOf(0xFF, 140, 200, 90));
}

TEST_F(CustomControls, TheGradientHasTwoHundredFiftyFiveBandsOfOneOrTwoPixels) {
    const HWND window = CreateWindowEx(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 100, 400, 20, frame.Hwnd(),
                                       nullptr, nullptr, nullptr);
    CGradientStatic painter;
    painter.SubclassWindow(window);
    painter.SetStartColor(RGB(0, 0, 0));
    painter.SetEndColor(RGB(255, 255, 255));
    const Canvas picture = RenderWindow(window);
    // Counts runs of equal colour along one row, starting with a run of one for column 0; a change
    // of colour opens the next run.
    std::vector<int> widths{1};
    for (int x = 1; x < picture.Width(); ++x) {
        if (picture.Pixel(x, 5) == picture.Pixel(x - 1, 5))
            ++widths.back();
        else
            widths.push_back(1);
    }
    // 400 pixels over 255 bands is about 1.57 each, so widths of one and two must mix: 145 bands
    // of two and 110 of one. From black to white the last band is 254, one step before the end
    // colour.
    EXPECT_EQ(widths.size(), 255u);
    for (const int width : widths)
        EXPECT_TRUE(width == 1 || width == 2) << width;
    EXPECT_EQ(picture.Pixel(399, 5), ArgbOf(0xFF, 254, 254, 254));
    ::DestroyWindow(window);
}

} // namespace
