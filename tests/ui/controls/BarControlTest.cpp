/*
 * Feeds control data to a bar control and checks both what it reports and what it paints. One bar
 * lives for a whole test, so a feed acts on the state the previous one left behind. Painting is
 * judged by rendering the bar window and counting pure green pixels down one column.
 */
#include "ui/controls/FdtBarControl.h"

#include "ControlTesting.h"
#include "platform/windowing/Painting.h"

namespace {

class BarControl : public ControlTest {
protected:
    BarControl() { bar.Create(); }
    void Feed(const std::wstring& controlData) {
        // Element returns the first child of the root, so the data needs the ViewData wrapper to
        // be found.
        bar.UpdateFromControlData(Element(L"<ViewData>" + controlData + L"</ViewData>"));
    }
    // Bright pixels in the bar's middle column.
    int BrightRows() {
        const Canvas picture = RenderWindow(bar.BarWindow());
        int rows = 0;
        for (int y = 0; y < picture.Height() - 60; ++y)
            rows += picture.Pixel(picture.Width() / 2, y) == ArgbOf(0xFF, 0, 255, 0) ? 1 : 0;
        return rows;
    }

    CFdtBarControl bar{7, &view, &controller};
};

TEST_F(BarControl, TakesRangeValueAndUnitFromTheData) {
    // The order of the rows matters. 42.456 becomes 42.46, shown with 18 significant digits. Value
    // 1 lies below min 2 and sets the error, which the next row clears. The last row, with min
    // 0.5, leaves value 0 and text "abc" from the row before.
    const struct {
        const wchar_t* data;
        double value;
        const wchar_t* text;
        bool outOfRange;
    } cases[] = {
        {L"<ControlData value='42.456' unit='bar'/>", 42.46, L"42.4600000000000009", false},
        {L"<ControlData max='10' min='2' value='1'/>", 1, L"1", true},
        {L"<ControlData max='10' min='0' value='abc'/>", 0, L"abc", false},
        {L"<ControlData max='10' min='0.5' value='3'/>", 0, L"abc", false},
    };
    for (const auto& c : cases) {
        Feed(c.data);
        EXPECT_DOUBLE_EQ(bar.GetValue(), c.value) << c.data;
        EXPECT_EQ(bar.GetDisplayText(), c.text) << c.data;
        EXPECT_EQ(bar.HasSemanticError(), c.outOfRange) << c.data;
    }
}

TEST_F(BarControl, AnEmptyScaleOrAHugeLevelDrawsAtOnceWithinTheBar) {
    Feed(L"<ControlData max='0' min='0' value='5'/>");
    EXPECT_EQ(BrightRows(), 0);
    Feed(L"<ControlData max='100' min='0' value='1000000000'/>");
    // The full height must be above zero, or the comparison below would also hold for a bar that
    // paints nothing.
    const int full = BrightRows();
    EXPECT_GT(full, 0);
    Feed(L"<ControlData max='100' min='0' value='100'/>");
    EXPECT_EQ(BrightRows(), full);
    Feed(L"<ControlData max='100' min='0' value='-1000000000'/>");
    EXPECT_LE(BrightRows(), 1);
}

} // namespace
