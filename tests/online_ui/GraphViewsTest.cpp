/*
 * Drives the two graph views through real child windows and reads the results back from their
 * controls, their graphs and a fake DTM that records the calls it gets. Typed limits and clicks go
 * in as WM_COMMAND messages, values through AddValue, and time passes when a test advances the
 * manual clock, so polling and plotted seconds come out exact. The limits a view keeps and the
 * range its graph shows are checked apart, because auto range lets the two differ. The last two
 * tests render the graph and examine its pixels.
 */
#include "online_ui/GraphViews.h"
#include "OnlineTesting.h"
#include "platform/threading/Messages.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/Painting.h"
#include "platform/windowing/controls/ButtonControl.h"
#include "platform/windowing/controls/EditControl.h"
#include "ui/framework/FrameTesting.h"

#include "fixtures/NumberCases.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Point = CGraphControl::Point;

// Member order matters here: the views are built from the DTM and their windows are children of
// the parent, so both are declared before the views and are destroyed after them.
class GraphViewsTest : public ::testing::Test {
protected:
    // The current view gets no limits here, so the tests see the ones it sets itself; the PV
    // view's range of 0 to 100 comes from these two calls.
    GraphViewsTest() {
        m_current.Create(m_parent.Hwnd());
        m_pv.Create(m_parent.Hwnd());
        m_pv.SetLowerLimit(0.0);
        m_pv.SetUpperLimit(100.0);
    }
    // The child windows go while the view objects and the parent window still exist, as members
    // are destroyed after this body has run.
    ~GraphViewsTest() override {
        m_current.DestroyWindow();
        m_pv.DestroyWindow();
    }

    static std::wstring Text(CGraphViewBase& view, int id) {
        return Window(::GetDlgItem(view.Hwnd(), id)).GetWindowText();
    }
    // Setting the text does not move the focus, so the EN_KILLFOCUS that makes the view take the
    // text is sent by hand. SendMessage returns after the view has handled it, so the result can
    // be checked at once.
    static void TypeLimit(CGraphViewBase& view, WORD id, const wchar_t* text) {
        ::SetDlgItemText(view.Hwnd(), id, text);
        ::SendMessage(view.Hwnd(), WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), 0);
    }
    // Sends the notification alone and leaves a check box's state as it was. A test that switches
    // auto range must set the check mark first and click afterwards.
    static void Click(CGraphViewBase& view, WORD id) {
        ::SendMessage(view.Hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }

    ManualClock m_clock{10000};
    ScopedClock m_clockScope{m_clock};
    // The counter is driven by the same manual clock as the timers, so advancing the clock moves
    // polling and the plotted time together.
    ClockCounter m_counter{m_clock};
    ScopedPerformanceCounter m_counterScope{&m_counter};
    std::shared_ptr<fixtures::FakeDtm> m_dtm = fixtures::FakeDtm::Create();
    ReflectingParent m_parent;
    CCurrentGraphView m_current{ParameterAccessOf(*m_dtm)};
    CPVGraphView m_pv{ParameterAccessOf(*m_dtm)};
};

TEST_F(GraphViewsTest, StartValues) {
    struct Case {
        CGraphViewBase* view;
        bool autoRange;
        const wchar_t* lower;
        const wchar_t* upper;
        const wchar_t* caption;
        const wchar_t* valueAxis;
    };
    // The value axis joins caption and unit, "PV" and "kPa" giving "PV [kPa]"; the PV unit shown
    // here is the one held before a value brings its own.
    const Case cases[] = {
        {&m_current, false, L"3.5", L"21.5", L"Current", L"Current [mA]"},
        {&m_pv, true, L"0", L"100", L"PV", L"PV [kPa]"},
    };
    for (const Case& c : cases) {
        CGraphControl& graph = c.view->Graph();
        EXPECT_EQ(c.view->IsAutoRange(), c.autoRange) << c.caption;
        EXPECT_EQ(::IsDlgButtonChecked(c.view->Hwnd(), CGraphViewBase::kAutoRangeCheckId) == BST_CHECKED,
                  c.autoRange);
        EXPECT_EQ(Text(*c.view, CGraphViewBase::kLowerLimitEditId), c.lower);
        EXPECT_EQ(Text(*c.view, CGraphViewBase::kUpperLimitEditId), c.upper);
        EXPECT_EQ(graph.GetCaption(), c.caption);
        EXPECT_EQ(graph.GetYAxisCaption(), c.valueAxis);
        EXPECT_EQ(graph.GetNumberFormat(), L"%.0f");
        EXPECT_EQ(graph.GetLineColor(), RGB(0, 255, 0));
        EXPECT_TRUE(graph.Points().empty());
        EXPECT_EQ(::GetDlgCtrlID(graph.Hwnd()), CGraphViewBase::kGraphId);
    }
    EXPECT_EQ(m_current.Graph().GetRanges().yMax, 21.5) << "the current graph starts on its fixed range";
}

// Parameter 16 belongs to the current view and 15 to the PV view. Six seconds at one read every
// two seconds make three reads for each, so the activation itself adds none, and deactivating the
// current view does not stop its reads.
TEST_F(GraphViewsTest, ShownOnceAViewAsksForItsParameterEveryTwoSecondsAlsoWhileHidden) {
    m_current.Activate();
    m_pv.Activate();
    m_current.Deactivate();
    EXPECT_FALSE(m_current.IsActive()) << "graph views never count as active";
    AdvanceClock(m_clock, 6000);
    const auto reads = m_dtm->CallsOf(L"ManageEditSession");
    EXPECT_EQ(std::count(reads.begin(), reads.end(), L"ManageEditSession 2|4|16"), 3);
    EXPECT_EQ(std::count(reads.begin(), reads.end(), L"ManageEditSession 2|4|15"), 3);
    ::SendMessage(m_current.Hwnd(), WM_TIMER, 5, 0);
    EXPECT_EQ(m_dtm->CallsOf(L"ManageEditSession").size(), reads.size()) << "other timers are ignored";
}

// Five seconds pass before the first value, yet it is plotted at 0.0: the first value sets the
// origin, not the creation of the view. The second value, 1500 ms later, lands at 1.5.
TEST_F(GraphViewsTest, ValuesArePlottedOverSecondsSinceTheFirstValueAfterAReset) {
    m_clock.Advance(5000);
    m_current.AddValue(4.0);
    m_clock.Advance(1500);
    m_current.AddValue(12.0);
    EXPECT_EQ(m_current.Graph().Points(), (std::vector<Point>{{0.0, 4.0}, {1.5, 12.0}}));
    EXPECT_EQ(m_current.Graph().GetXAxisCaption(), L"Time [s]");
    // Auto range is off in the current view, so the y range stays at the limits 3.5 and 21.5
    // although the values span 4 to 12; the x range ends at the newest point.
    const CGraphControl::Ranges ranges = m_current.Graph().GetRanges();
    EXPECT_EQ(ranges.xMax, 1.5);
    EXPECT_EQ(ranges.yMin, 3.5);
    EXPECT_EQ(ranges.yMax, 21.5);

    Click(m_current, CGraphViewBase::kResetButtonId);
    EXPECT_TRUE(m_current.Graph().Points().empty());
    // The 800 ms between the reset and the next value must not show: the origin is taken again
    // from that value, which is at 0.0.
    m_clock.Advance(800);
    m_current.AddValue(5.0);
    EXPECT_EQ(m_current.Graph().Points(), (std::vector<Point>{{0.0, 5.0}}));

    m_pv.AddValue(2.5, L"bar");
    EXPECT_EQ(m_pv.Graph().GetYAxisCaption(), L"PV [bar]");
    EXPECT_EQ(m_pv.GetUnit(), L"bar");
}

TEST_F(GraphViewsTest, WithoutACounterEachValueIsOneStepOfACountThatRunsOnAcrossResets) {
    // Replaces the fixture's counter with none until the test ends.
    const ScopedPerformanceCounter none(nullptr);
    m_pv.SetAutoRange(false);
    m_current.AddValue(4.0);
    m_current.AddValue(5.0);
    m_pv.AddValue(50.0, L"kPa");
    // The count starts at 1 and belongs to one view: two values in the current view do not move
    // the PV view's first value from 1.0.
    EXPECT_EQ(m_current.Graph().Points(), (std::vector<Point>{{1.0, 4.0}, {2.0, 5.0}}));
    EXPECT_EQ(m_current.Graph().GetXAxisCaption(), L"Time");
    EXPECT_EQ(m_current.Graph().GetRanges().xMax, 2.0);
    EXPECT_EQ(m_pv.Graph().Points(), (std::vector<Point>{{1.0, 50.0}}));
    m_current.ResetGraph();
    m_current.AddValue(6.0);
    // The reset clears the points but not the count, so the third value stands at 3.0 and not at
    // 1.0.
    EXPECT_EQ(m_current.Graph().GetRanges().xMax, 3.0);
}

TEST_F(GraphViewsTest, TypedLimits) {
    struct Case {
        const wchar_t* typed;
        double lower;
        const wchar_t* shown;
    };
    // The rows run in order on one view, so the 4.5 taken from "4,5" is the limit the next three
    // rows must leave alone. An empty text also keeps the limit, but without the message.
    const Case cases[] = {
        {L"4,5", 4.5, L"4,5"}, {L"Bad", 4.5, L"Bad value!"}, {L"1 2", 4.5, L"Bad value!"},
        {L"", 4.5, L""},       {L"-2.25", -2.25, L"-2.25"},
    };
    for (const Case& c : cases) {
        TypeLimit(m_current, CGraphViewBase::kLowerLimitEditId, c.typed);
        EXPECT_EQ(m_current.GetLowerLimit(), c.lower) << c.typed;
        EXPECT_EQ(Text(m_current, CGraphViewBase::kLowerLimitEditId), c.shown) << c.typed;
    }
    TypeLimit(m_current, CGraphViewBase::kUpperLimitEditId, L"30");
    EXPECT_EQ(m_current.Graph().GetRanges().yMax, 30.0) << "a typed limit rescales";
}

// The table of typed numbers: a limit is a double that takes the decimal
// comma; anything else the rule refuses shows "Bad value!" and keeps the limit.
TEST_F(GraphViewsTest, TypedLimitsFollowTheNumberRuleWithADecimalComma) {
    for (const test::NumberCase& c : test::TypedNumberCases()) {
        // Skipped are rows for other number types, empty text, which stays empty instead of
        // showing the message, and the rows whose fault is the decimal comma, which these edits
        // accept.
        if (c.type != NumberType::Double || c.fault == NumberFault::Empty ||
            c.fault == NumberFault::DecimalComma)
            continue;
        // Taken anew in each pass, because an accepted row moves the limit that a later refused
        // row must keep.
        const double before = m_current.GetLowerLimit();
        TypeLimit(m_current, CGraphViewBase::kLowerLimitEditId, c.text);
        if (c.fault == NumberFault::None) {
            EXPECT_EQ(m_current.GetLowerLimit(), c.value) << testing::PrintToString(std::wstring(c.text));
        } else {
            EXPECT_EQ(m_current.GetLowerLimit(), before) << testing::PrintToString(std::wstring(c.text));
            EXPECT_EQ(Text(m_current, CGraphViewBase::kLowerLimitEditId), L"Bad value!");
        }
    }
    TypeLimit(m_current, CGraphViewBase::kLowerLimitEditId, L"2,5");
    EXPECT_EQ(m_current.GetLowerLimit(), 2.5);
    TypeLimit(m_current, CGraphViewBase::kLowerLimitEditId, L"1,000.5");
    EXPECT_EQ(m_current.GetLowerLimit(), 2.5) << "a comma and a point";
    EXPECT_EQ(Text(m_current, CGraphViewBase::kLowerLimitEditId), L"Bad value!");
}

TEST_F(GraphViewsTest, AutoRangeFitsThePointsUntilSwitchedOffAndLocksTheLimitEdits) {
    m_pv.AddValue(40.0, L"kPa");
    m_clock.Advance(1000);
    m_pv.AddValue(60.0, L"kPa");
    // The typed limit is stored even while auto range is on: GetUpperLimit gives 500 while the
    // graph still ends at 60, its highest point.
    TypeLimit(m_pv, CGraphViewBase::kUpperLimitEditId, L"500");
    EXPECT_EQ(m_pv.GetUpperLimit(), 500.0);
    EXPECT_EQ(m_pv.Graph().GetRanges().yMax, 60.0) << "still scaled to the points";
    EXPECT_TRUE(Window(::GetDlgItem(m_pv.Hwnd(), CGraphViewBase::kLowerLimitEditId)).GetStyle() &
                ES_READONLY);

    ::CheckDlgButton(m_pv.Hwnd(), CGraphViewBase::kAutoRangeCheckId, BST_UNCHECKED);
    // With the mark already cleared, the click makes the view read it: the stored 500 now scales
    // the graph and the edits lose their read-only style.
    Click(m_pv, CGraphViewBase::kAutoRangeCheckId);
    EXPECT_FALSE(m_pv.IsAutoRange());
    EXPECT_EQ(m_pv.Graph().GetRanges().yMax, 500.0);
    EXPECT_FALSE(Window(::GetDlgItem(m_pv.Hwnd(), CGraphViewBase::kLowerLimitEditId)).GetStyle() &
                 ES_READONLY);

    ::CheckDlgButton(m_current.Hwnd(), CGraphViewBase::kAutoRangeCheckId, BST_CHECKED);
    Click(m_current, CGraphViewBase::kAutoRangeCheckId);
    EXPECT_TRUE(m_current.IsAutoRange());
}

TEST_F(GraphViewsTest, TheGraphPaintsItsLineInItsColourAndFollowsTheViewsSize) {
    ::MoveWindow(m_current.Hwnd(), 0, 0, 500, 400, TRUE);
    RECT graph{};
    ::GetClientRect(m_current.Graph().Hwnd(), &graph);
    EXPECT_EQ(graph.right, 500);
    EXPECT_GT(graph.bottom, 200);
    // Two values one second apart give the graph a line to draw; a single point has no length to
    // count pixels on.
    m_current.AddValue(10.0);
    m_clock.Advance(1000);
    m_current.AddValue(12.0);
    const Canvas picture = RenderWindow(m_current.Graph().Hwnd());
    int green = 0;
    // The mask drops the alpha byte, so a pixel counts by its colour alone.
    for (std::uint32_t pixel : picture.Pixels())
        green += (pixel & 0xFFFFFF) == 0x00FF00;
    EXPECT_GT(green, 100);
}

// Each horizontal grid line of the plot carries its value at the left.
TEST_F(GraphViewsTest, EveryGridLineOfTheValueAxisIsLabelled) {
    ::MoveWindow(m_current.Hwnd(), 0, 0, 500, 400, TRUE);
    const Canvas picture = RenderWindow(m_current.Graph().Hwnd());
    constexpr std::uint32_t kPlot = 0xFF000000;
    constexpr std::uint32_t kGrid = 0xFF3C3C3C;
    constexpr std::uint32_t kBackground = 0xFFF0F0F0;
    // Walks the middle row from the left edge to the first pixel in a plot or grid colour; that x
    // is where the plot begins and the label margin ends.
    const int middle = picture.Height() / 2;
    int plotLeft = 0;
    while (plotLeft < picture.Width() && picture.Pixel(plotLeft, middle) != kPlot &&
           picture.Pixel(plotLeft, middle) != kGrid)
        ++plotLeft;
    ASSERT_LT(plotLeft, picture.Width() / 2);
    // The grid lines, found in a column of the plot beside its vertical lines.
    std::vector<int> lines;
    for (int y = 0; y < picture.Height(); ++y)
        if (picture.Pixel(plotLeft + 7, y) == kGrid)
            lines.push_back(y);
    ASSERT_EQ(lines.size(), 3u);
    // Looks for pixels other than background in a band of 13 rows around the line, from the left
    // edge to just short of the plot so that its border does not count as a label.
    for (const int line : lines) {
        int ink = 0;
        for (int y = line - 6; y <= line + 6; ++y)
            for (int x = 0; x < plotLeft - 2; ++x)
                ink += picture.Pixel(x, y) != kBackground;
        EXPECT_GT(ink, 5) << "no value beside the grid line at " << line;
    }
}

} // namespace
