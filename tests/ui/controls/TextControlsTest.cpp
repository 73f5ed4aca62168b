#include "ui/controls/FdtControlFactory.h"
#include "ui/controls/FdtNumericControl.h"
#include "ui/controls/FdtStaticTextControl.h"
#include "ui/controls/FdtTextControl.h"

#include "ControlTesting.h"
#include "fixtures/NumberCases.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/controls/EditControl.h"

#include <functional>
#include <memory>
#include <utility>

namespace {

class TextControls : public ControlTest {
protected:
    TextControls() {
        iconTooltips = true;
        controller.SetEditModel(&events);
    }
    ~TextControls() override { controller.SetEditModel(nullptr); }

    void Feed(IFdtControl& control, const std::wstring& controlData) {
        control.UpdateFromControlData(Element(L"<ViewData>" + controlData + L"</ViewData>"));
    }

    EventLog events;
};

// What a user does to a field, one step at a time.
enum class Act { Type, Enter, Tab, Data };
struct Step {
    Act act;
    const wchar_t* text = L"";
};

TEST_F(TextControls, CommitWhatTheUserTypedOnceOnEnterOrLeaving) {
    struct Case {
        const wchar_t* element;
        std::vector<Step> steps;
        std::vector<std::wstring> lines;
        std::wstring shown;
    };
    const wchar_t* text = L"<FdtTextControl tag='7'/>";
    const wchar_t* packed = L"<FdtPackedAsciiControl tag='7'/>";
    const Case cases[] = {
        {text, {{Act::Type, L"12"}, {Act::Enter}, {Act::Enter}}, {L"text 7 12"}, L"12"},
        {text, {{Act::Type, L"12"}, {Act::Tab}}, {L"text 7 12"}, L"12"},
        {text,
         {{Act::Type, L"1"}, {Act::Enter}, {Act::Type, L"2"}, {Act::Tab}},
         {L"text 7 1", L"text 7 12"},
         L"12"},
        {text, {{Act::Data, L"<ControlData value='5'/>"}, {Act::Tab}, {Act::Enter}}, {}, L"5"},
        {text, {{Act::Type, L"ab"}, {Act::Data, L"<ControlData value='9'/>"}, {Act::Enter}}, {}, L"9"},
        // A refresh that brings the shown value again leaves what is being typed; a new value replaces it.
        {text,
         {{Act::Data, L"<ControlData value='9'/>"},
          {Act::Type, L"1"},
          {Act::Data, L"<ControlData value='9'/>"},
          {Act::Type, L"2"},
          {Act::Enter}},
         {L"text 7 129"},
         L"129"},
        {text,
         {{Act::Data, L"<ControlData value='9'/>"},
          {Act::Type, L"1"},
          {Act::Data, L"<ControlData value='8'/>"},
          {Act::Enter}},
         {},
         L"8"},
        // A taken commit is what the field shows, as a value the model brought is.
        {text,
         {{Act::Type, L"1"},
          {Act::Enter},
          {Act::Type, L"2"},
          {Act::Data, L"<ControlData value='1'/>"},
          {Act::Enter}},
         {L"text 7 1", L"text 7 12"},
         L"12"},
        // A shorter limit cuts what is being typed, which stays to be committed.
        {text,
         {{Act::Data, L"<ControlData value=''/>"},
          {Act::Type, L"12345"},
          {Act::Data, L"<ControlData value='' stringLength='3'/>"},
          {Act::Enter}},
         {L"text 7 123"},
         L"123"},
        {text,
         {{Act::Data, L"<ControlData value='12345678' stringLength='5'/>"}, {Act::Type, L"x"}, {Act::Enter}},
         {},
         L"12345"},
        {text,
         {{Act::Data, L"<ControlData value='' stringLength='3'/>"}, {Act::Type, L"12345"}, {Act::Enter}},
         {L"text 7 123"},
         L"123"},
        {text, {{Act::Data, L"<ControlData value='abc' stringLength='0'/>"}}, {}, L""},
        {L"<FdtTextControl tag='7'><Validator type='numericRange' min='0' max='9'/></FdtTextControl>",
         {{Act::Type, L"12"}, {Act::Enter}},
         {L"text 7 12 invalid"},
         L"12"},
        {packed, {{Act::Type, L"ab_Z"}, {Act::Enter}}, {L"text 7 AB_Z"}, L"AB_Z"},
        // What the packed set lacks reaches the model, which refuses it by name; nothing vanishes.
        {packed, {{Act::Type, L"a`{}~b"}, {Act::Enter}}, {L"text 7 A`{}~B"}, L"A`{}~B"},
    };
    for (const Case& c : cases) {
        events.lines.clear();
        auto control = Create(c.element);
        auto other = Create(L"<FdtTextControl tag='8'/>");
        dynamic_cast<ILayoutItem&>(*other).SetPosition(0, 60);
        auto& field = dynamic_cast<CFdtTextControl&>(*control);
        input::Click(field.EditWindow());
        for (const Step& step : c.steps) {
            switch (step.act) {
            case Act::Type:
                input::Type(step.text);
                break;
            case Act::Enter:
                input::Press(VK_RETURN);
                break;
            case Act::Tab:
                input::Click(dynamic_cast<CFdtTextControl&>(*other).EditWindow());
                break;
            case Act::Data:
                Feed(field, step.text);
                break;
            }
        }
        EXPECT_EQ(events.lines, c.lines) << c.element << " " << c.steps.size();
        EXPECT_EQ(field.Text(), c.shown) << c.element;
    }
}

// A refresh while the engineer works in the field leaves the caret where it
// was put: the same text changes nothing, a new one keeps caret and selection
// within its length. A field without the focus takes the text as before.
TEST_F(TextControls, ARefreshLeavesTheCaretWhereTheEngineerPutIt) {
    struct Key {
        UINT key;
        bool shift = false;
    };
    struct Case {
        const char* name;
        bool focused;
        std::vector<Key> keys; // after End
        const wchar_t* refreshed;
        DWORD from;
        DWORD to;
    };
    const Case cases[] = {
        {"same text, caret at the end", true, {}, L"0.500", 5, 5},
        {"same text, a selection", true, {{VK_LEFT}, {VK_LEFT, true}, {VK_LEFT, true}}, L"0.500", 2, 4},
        {"a new text, caret kept", true, {{VK_HOME}, {VK_RIGHT}, {VK_RIGHT}}, L"12.500", 2, 2},
        {"a shorter text, caret cut to it", true, {}, L"2.5", 3, 3},
        {"a shorter text, selection cut to it", true, {{VK_HOME, true}, {VK_RIGHT, true}}, L"2.5", 1, 3},
        {"no focus, a new text", false, {}, L"2.5", 0, 0},
    };
    const std::function<std::unique_ptr<IFdtControl>()> makers[] = {
        [&] { return Create(L"<FdtTextControl tag='7'/>"); },
        [&] {
            auto numeric = std::make_unique<CFdtNumericControl>(9, &view, &controller, false);
            numeric->Create();
            return std::unique_ptr<IFdtControl>(std::move(numeric));
        },
    };
    for (const auto& make : makers) {
        for (const Case& c : cases) {
            auto control = make();
            auto other = Create(L"<FdtTextControl tag='8'/>");
            dynamic_cast<ILayoutItem&>(*other).SetPosition(0, 60);
            auto& field = dynamic_cast<CFdtTextControl&>(*control);
            Feed(field, L"<ControlData value='0.500' valueType='EFloat'/>");
            input::Click(field.EditWindow());
            input::Press(VK_END);
            for (const Key& key : c.keys)
                input::Press(key.key, {.shift = key.shift});
            if (!c.focused)
                input::Click(dynamic_cast<CFdtTextControl&>(*other).EditWindow());
            Feed(field, L"<ControlData value='" + std::wstring(c.refreshed) + L"' valueType='EFloat'/>");
            DWORD from = 99;
            DWORD to = 99;
            ::SendMessage(field.EditWindow(), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                          reinterpret_cast<LPARAM>(&to));
            EXPECT_EQ(field.Text(), c.refreshed) << field.GetTypeName() << ": " << c.name;
            EXPECT_EQ(std::pair(from, to), std::pair(c.from, c.to)) << field.GetTypeName() << ": " << c.name;
        }
    }
}

TEST_F(TextControls, ControlDataSetsStateEditabilityAndVisibility) {
    auto control = Create(L"<FdtTextControl tag='7'/>");
    auto& field = dynamic_cast<CFdtTextControl&>(*control);
    const auto readOnly = [&] { return (Window(field.EditWindow()).GetStyle() & ES_READONLY) != 0; };
    const auto visible = [&] {
        int shown = 0;
        for (HWND window : {field.LabelWindow(), field.IconWindow(), field.EditWindow(), field.UnitWindow()})
            shown += (Window(window).GetStyle() & WS_VISIBLE) ? 1 : 0;
        return shown;
    };
    Feed(field, L"<ControlData value='1' enabled='false' modified='1'/>");
    EXPECT_TRUE(readOnly());
    EXPECT_EQ(field.GetState(), eModified);
    EXPECT_EQ(visible(), 4);
    Feed(field, L"<ControlData value='1' visible='0' available='0'/>");
    EXPECT_FALSE(readOnly());
    EXPECT_EQ(visible(), 0);
    EXPECT_EQ(field.GetState(), eNotAvailable);
    // A flag that is no boolean text ends the update before edit state, visibility and icon.
    Feed(field, L"<ControlData value='2' enabled='maybe' visible='1'/>");
    EXPECT_EQ(field.Text(), L"2");
    EXPECT_EQ(visible(), 0);
    EXPECT_EQ(field.GetState(), eNotAvailable);
}

TEST_F(TextControls, ARejectedEntryKeepsItsTextAndMessageUntilACommitIsTaken) {
    auto control = Create(L"<FdtTextControl tag='7'/>");
    auto& field = dynamic_cast<CFdtTextControl&>(*control);
    events.errorAnswer = L"Out of range";
    input::Click(field.EditWindow());
    input::Type(L"99");
    input::Press(VK_RETURN);
    EXPECT_EQ(field.GetState(), eInvalid);
    EXPECT_EQ(ToolText(field.IconWindow()), L"Out of range");
    // The model's refresh shows the value it holds; the engineer still sees what was refused and why.
    Feed(field, L"<ControlData value='5'/>");
    EXPECT_EQ(field.Text(), L"99");
    EXPECT_EQ(field.GetState(), eInvalid);
    EXPECT_EQ(ToolText(field.IconWindow()), L"Out of range");
    events.errorAnswer.clear();
    input::Press(VK_BACK);
    input::Press(VK_RETURN);
    EXPECT_EQ(events.lines.back(), L"text 7 9");
    // The taken entry is answered by itself, before any refresh: the earlier refusal is gone.
    EXPECT_NE(field.GetState(), eInvalid);
    EXPECT_EQ(ToolText(field.IconWindow()), std::nullopt);
    Feed(field, L"<ControlData value='5'/>");
    EXPECT_EQ(field.Text(), L"5");
    EXPECT_EQ(field.GetState(), eNormal);
}

TEST_F(TextControls, AControlDestroyedByItsOwnEventTouchesNothingAfterwards) {
    for (const UINT key : {VK_RETURN, VK_TAB}) {
        auto control = Create(L"<FdtTextControl tag='7'/>");
        const HWND edit = dynamic_cast<CFdtTextControl&>(*control).EditWindow();
        events.errorAnswer = L"Refused";
        events.during = [&] { control.reset(); };
        input::Click(edit);
        input::Type(L"4");
        if (key == VK_RETURN)
            input::Press(VK_RETURN);
        else
            ::SetFocus(frame.Hwnd());
        EXPECT_EQ(control, nullptr);
        EXPECT_FALSE(::IsWindow(edit));
        events.during = nullptr;
    }
    EXPECT_EQ(events.lines.size(), 2u);
}

TEST_F(TextControls, AStaticTextShowsOnlyItsLabelAndRaisesNothing) {
    auto control = Create(L"<FdtStaticTextControl label='Sensor'/>");
    auto& text = dynamic_cast<CFdtStaticTextControl&>(*control);
    EXPECT_EQ(Window(text.TextWindow()).WindowRect().right - Window(text.TextWindow()).WindowRect().left,
              400);
    Feed(text, L"<ControlData value='9' visible='0' enabled='0' available='0'/>");
    EXPECT_EQ(CFdtControlBase::GetWindowText(text.TextWindow()), L"Sensor");
    EXPECT_TRUE(Window(text.TextWindow()).GetStyle() & WS_VISIBLE);
    Feed(text, L"<ControlData label='Housing'/>");
    EXPECT_EQ(CFdtControlBase::GetWindowText(text.TextWindow()), L"Housing");
    input::Click(text.TextWindow());
    input::Type(L"1");
    input::Press(VK_RETURN);
    EXPECT_TRUE(events.lines.empty());
}

// The filter holds the edit format's widths and the type's length for a text
// in the form of a number; whatever takes the text out of that form is let
// through, for the check to name.
TEST_F(TextControls, TheNumericFilterHoldsTheFormatAndDropsNothingElse) {
    struct Case {
        const wchar_t* valueType;
        const wchar_t* format;
        const wchar_t* typed;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"EUInt8", L"", L"2559", L"255"},
        {L"EUInt8", L"", L"256", L"256"},
        {L"EUInt8", L"", L"-1", L"-1"},
        {L"EUInt8", L"", L"0x10", L"0x10"},
        {L"EUInt32", L"", L"4294967296", L"4294967296"},
        {L"EInt8", L"", L"-1289", L"-128"},
        {L"EInt8", L"", L"1-2", L"1-2"},
        {L"EInt16", L"%3d", L"1234", L"123"},
        {L"EFloat", L"%3.2f", L"123.456", L"123.45"},
        {L"EFloat", L"%3.2f", L"1234", L"123"},
        {L"EFloat", L"%.2f", L"12345.678", L"12345.67"},
        {L"EFloat", L"%.2f", L"2,5", L"2,5"},
        {L"EFloat", L"%3.2f", L"1,000", L"1,000"},
        {L"EFloat", L"%8.3e", L"1.2345", L"1.2345"},
        {L"EFloat", L"", L"1e-456", L"1e-456"},
        {L"EDouble", L"", L"1e-5e", L"1e-5e"},
        {L"EDouble", L"", L"-1.5E308", L"-1.5E308"},
        {L"EDouble", L"", L"1.2.3", L"1.2.3"},
        {L"EBoolean", L"", L"12", L"12"},
    };
    for (const Case& c : cases) {
        CFdtNumericControl field(9, &view, &controller, false);
        field.Create();
        field.SetEditFormat(c.format);
        Feed(field, L"<ControlData value='' valueType='" + std::wstring(c.valueType) + L"'/>");
        input::Click(field.EditWindow());
        input::Type(c.typed);
        EXPECT_EQ(field.Text(), c.shown) << c.valueType << " " << c.format << " " << c.typed;
    }
}

// The table of typed numbers through the numeric field: a number of its
// type is committed valid; any other text stays shown with the fault's
// message at the icon and is committed invalid, so that nothing is written.
TEST_F(TextControls, TheNumericFieldChecksEveryTypedNumberByTheRule) {
    const struct {
        NumberType type;
        const wchar_t* name;
    } types[] = {{NumberType::Float, L"EFloat"},   {NumberType::Double, L"EDouble"},
                 {NumberType::UInt8, L"EUInt8"},   {NumberType::Int8, L"EInt8"},
                 {NumberType::UInt16, L"EUInt16"}, {NumberType::UInt32, L"EUInt32"},
                 {NumberType::Int32, L"EInt32"}};
    const auto nameOf = [&](NumberType type) -> const wchar_t* {
        for (const auto& known : types)
            if (known.type == type)
                return known.name;
        return nullptr;
    };
    for (const test::NumberCase& c : test::TypedNumberCases()) {
        const wchar_t* valueType = nameOf(c.type);
        // A tab moves the focus on: it is never typed into a field.
        if (!valueType || c.fault == NumberFault::Empty ||
            std::wstring_view(c.text).find(L'\t') != std::wstring_view::npos)
            continue;
        const std::string shown = testing::PrintToString(std::wstring(c.text));
        events.lines.clear();
        CFdtNumericControl field(9, &view, &controller, true);
        field.Create();
        Feed(field, L"<ControlData value='' valueType='" + std::wstring(valueType) + L"'/>");
        input::Click(field.EditWindow());
        input::Type(c.text);
        input::Press(VK_RETURN);
        EXPECT_EQ(field.Text(), c.text) << shown;
        const std::wstring line = L"text " + field.GetTag() + L" " + std::wstring(c.text);
        if (c.fault == NumberFault::None) {
            EXPECT_EQ(events.lines, std::vector<std::wstring>{line}) << shown;
            EXPECT_NE(field.GetState(), eInvalid) << shown;
            continue;
        }
        EXPECT_EQ(events.lines, std::vector<std::wstring>{line + L" invalid"}) << shown;
        EXPECT_EQ(field.GetState(), eInvalid) << shown;
        const std::wstring message = ToolText(field.IconWindow()).value_or(L"");
        const bool floating = c.type == NumberType::Float || c.type == NumberType::Double;
        // A number followed by blanks is refused for the blanks, by name.
        const bool blanksAfter =
            c.fault == NumberFault::Format && CNumberReader::ReadInDocument(c.text, c.type).ok();
        const wchar_t* expected = c.fault == NumberFault::DecimalComma ? L"use \".\" as the decimal separator"
                                  : c.fault == NumberFault::Range      ? L"Numeric value must be within"
                                  : c.fault == NumberFault::TooSmall   ? L"too small"
                                  : blanksAfter ? L"Blanks after the number are not taken"
                                  : floating    ? L"Input is not a valid floating number"
                                                : L"Input is not a valid whole number";
        EXPECT_NE(message.find(expected), std::wstring::npos)
            << shown << " " << testing::PrintToString(message);
        // The model's refresh does not take the refused text away.
        Feed(field, L"<ControlData value='1'/>");
        EXPECT_EQ(field.Text(), c.text) << shown;
    }
}

// A number beyond its type is refused with the parameter's range, as any
// other number outside it, the type's limits in their short form; one that
// its type would store as zero is refused as too small for it; a zero with a
// sign is a zero.
TEST_F(TextControls, ANumberBeyondItsTypeIsRefusedWithTheParametersRange) {
    const wchar_t* const tooSmall =
        L"Numeric value is too small for the device's floating-point format: it would be stored as 0";
    const struct {
        const wchar_t* valueType;
        const wchar_t* range; // the Validator's bounds
        const wchar_t* typed;
        const wchar_t* message; // empty: taken
    } cases[] = {
        {L"EFloat", L"min='0' max='60'", L"1e-50", tooSmall},
        {L"EFloat", L"min='0' max='60'", L"1e+50", L"Numeric value must be within 0 and 60"},
        {L"EFloat", L"min='0' max='60'", L"-1e+50", L"Numeric value must be within 0 and 60"},
        {L"EDouble", L"min='0' max='60'", L"1e-400", tooSmall},
        {L"EFloat", L"min='0' max='60'", L"-0", L""},
        {L"EDouble", L"min='0' max='60'", L"-0.0", L""},
        // A parameter without bounds has the type's.
        {L"EFloat", L"", L"1e39", L"Numeric value must be within -3.4028235e+38 and 3.4028235e+38"},
        {L"EFloat", L"", L"-1e-50", tooSmall},
        // A bound beyond the type is the type's limit.
        {L"EFloat", L"min='-1e300' max='5'", L"-1e39", L"Numeric value must be within -3.4028235e+38 and 5"},
    };
    for (const auto& c : cases) {
        const std::string shown = testing::PrintToString(std::wstring(c.valueType) + L" " + c.typed);
        events.lines.clear();
        CFdtNumericControl field(9, &view, &controller, true);
        field.Create();
        Feed(field, L"<ControlData value='' valueType='" + std::wstring(c.valueType) +
                        L"'><Validator type='numericRange_double' " + c.range + L"/></ControlData>");
        input::Click(field.EditWindow());
        input::Type(c.typed);
        input::Press(VK_RETURN);
        EXPECT_EQ(field.Text(), c.typed) << shown;
        const std::wstring line = L"text " + field.GetTag() + L" " + c.typed;
        const bool taken = *c.message == L'\0';
        EXPECT_EQ(events.lines, std::vector<std::wstring>{taken ? line : line + L" invalid"}) << shown;
        EXPECT_EQ(ToolText(field.IconWindow()).value_or(L""), c.message) << shown;
    }
}

TEST_F(TextControls, TheNumericValueIsTrimmedAndASelectionIsReplacedWhenChecked) {
    CFdtNumericControl field(9, &view, &controller, false);
    field.Create();
    Feed(field, L"<ControlData value='  12 ' valueType='EUInt8'/>");
    EXPECT_EQ(field.Text(), L"12");
    input::DoubleClick(field.EditWindow(), {5, 5});
    input::Type(L"3");
    EXPECT_EQ(field.Text(), L"3");
    Feed(field, L"<ControlData/>");
    EXPECT_EQ(field.Text(), L"");
    // A sign is no unsigned number: it stays typed, and the field says so.
    input::Type(L"-");
    EXPECT_EQ(field.Text(), L"-");
    EXPECT_EQ(field.GetState(), eInvalid);
}

} // namespace
