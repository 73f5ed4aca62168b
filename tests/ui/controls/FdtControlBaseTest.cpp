#include "ui/controls/FdtControlBase.h"

#include "ControlTesting.h"
#include "ui/controls/FdtStandInControl.h"

#include "platform/windowing/Gdi.h"

namespace {

class ControlBase : public ControlTest {
protected:
    std::unique_ptr<CFdtStandInControl> Make(bool iconTooltips) {
        auto control = CFdtStandInControl::Make(L"FdtTextControl", 1, &view, &controller, iconTooltips);
        control->Create();
        return control;
    }
};

TEST_F(ControlBase, ControlDataAttributesGiveTheStateAndTheIconTooltip) {
    struct Case {
        const wchar_t* attributes;
        EControlState state;
        const wchar_t* tooltipOn;  // with icon tooltips; null: none
        const wchar_t* tooltipOff; // without
    };
    // The flags react to digits, not words: available='0' and modified='1' count, while
    // available='false' and modified='true' leave eNormal. Where attributes compete, available='0'
    // wins over semanticError, which wins over modified. An empty semanticError still gives
    // eInvalid, but there is no text to show. With icon tooltips off, the T texts disappear and
    // the error texts stay.
    const Case cases[] = {
        {L"", eNormal, nullptr, nullptr},
        {L"available='false'", eNormal, nullptr, nullptr},
        {L"available='0'", eNotAvailable, L"T28", nullptr},
        {L"modified='true'", eNormal, nullptr, nullptr},
        {L"modified='1'", eModified, L"T30", nullptr},
        {L"refreshing='1'", eRefreshing, L"T29", nullptr},
        {L"refreshing='true'", eNormal, nullptr, nullptr},
        {L"semanticError=''", eInvalid, nullptr, nullptr},
        {L"semanticError='Too high' modified='1'", eInvalid, L"Too high", L"Too high"},
        {L"available='0' semanticError='Too high'", eNotAvailable, L"T28", nullptr},
        // No text source is registered with the validators here: the built-in text.
        {L"value='7'><Validator type='numericRange' min='0' max='5'/></ControlData", eInvalid,
         L"Numeric value must be within 0 and 5", L"Numeric value must be within 0 and 5"},
    };
    for (const bool iconTooltips : {true, false}) {
        for (const Case& c : cases) {
            auto control = Make(iconTooltips);
            // The validator case closes its own start tag and ends in an unfinished
            // "</ControlData", so it needs just ">". The other cases are plain attributes, and
            // "/>" ends the element.
            const std::wstring xml = std::wstring(L"<ViewData><ControlData tag='1' ") + c.attributes +
                                     (std::wstring(c.attributes).ends_with(L"ControlData") ? L">" : L"/>") +
                                     L"</ViewData>";
            control->UpdateFromControlData(Element(xml));
            EXPECT_EQ(control->GetState(), c.state) << c.attributes;
            const wchar_t* tooltip = iconTooltips ? c.tooltipOn : c.tooltipOff;
            EXPECT_EQ(ToolText(control->IconWindow()),
                      tooltip ? std::optional<std::wstring>(tooltip) : std::nullopt)
                << c.attributes << " icon tooltips " << iconTooltips;
        }
    }
}

TEST_F(ControlBase, TheTooltipIsKeptWhenMissingAndRemovedWhenEmpty) {
    auto control = Make(true);
    control->UpdateFromControlData(
        Element(L"<V><ControlData tooltip='Explains' label='Lower' unit='bar'/></V>"));
    EXPECT_EQ(ToolText(control->ValueWindow()), L"Explains");
    EXPECT_EQ(control->Label(), L"Lower");
    EXPECT_EQ(control->Unit(), L"bar");
    // An element without the attributes must change nothing, so the values from the first update
    // still stand. Only the empty tooltip further down removes the tooltip.
    control->UpdateFromControlData(Element(L"<V><ControlData/></V>"));
    EXPECT_EQ(ToolText(control->ValueWindow()), L"Explains");
    EXPECT_EQ(control->Label(), L"Lower");
    EXPECT_EQ(control->Unit(), L"bar");
    control->UpdateFromControlData(Element(L"<V><ControlData tooltip=''/></V>"));
    EXPECT_EQ(ToolText(control->ValueWindow()), std::nullopt);
}

TEST_F(ControlBase, LabelLinesAboveOneMeasureTheLabelHeight) {
    auto control = Make(false);
    control->SetLabelLines(1);
    EXPECT_EQ(control->LabelHeight(), 32);
    // The text height depends on the font in use, so the expected value is measured on the view's
    // own DC instead of being written as a number.
    const HDC dc = GetDC(view.Hwnd());
    SIZE bracket{0, 0};
    GetTextExtentPoint32(dc, L"(", 1, &bracket);
    ReleaseDC(view.Hwnd(), dc);
    ASSERT_GT(bracket.cy, 0);
    control->SetLabelLines(3);
    EXPECT_EQ(control->LabelHeight(), 3 * bracket.cy);
}

TEST_F(ControlBase, TheRowLiesLeftToRightAndMovesAsOne) {
    auto control = Make(false);
    // Summed from left to right, the parts and the gaps between them make 416.
    EXPECT_EQ(control->GetSize().cx, 160 + 16 + 10 + 150 + 10 + 70);
    EXPECT_EQ(control->GetSize().cy, 32);
    control->SetPosition(22, 40);
    EXPECT_EQ(control->GetPosition().x, 22);
    EXPECT_EQ(control->GetPosition().y, 40);
    RECT icon = Window(control->IconWindow()).WindowRect();
    // WindowRect is in screen coordinates, while SetPosition works in those of the view. After
    // mapping, the icon starts at 22 + 160 = 182, right behind the label.
    MapWindowPoints(nullptr, view.Hwnd(), &icon);
    EXPECT_EQ(icon.left, 22 + 160);
    EXPECT_EQ(icon.top, 40);
}

TEST_F(ControlBase, TheValueIsEditableOnlyWhenEnabledPermittedAndNotLockedByTheLayout) {
    struct Case {
        const wchar_t* enabled;
        bool controllerPermits;
        bool readOnlyByLayout;
        bool locked;
    };
    // One objection is enough to lock the value: enabled='0', a controller that refuses, or a
    // layout that says read-only. Here enabled='true' does not lock.
    const Case cases[] = {{L"1", true, false, false},
                          {L"0", true, false, true},
                          {L"true", true, false, false},
                          {L"1", false, false, true},
                          {L"1", true, true, true}};
    for (const Case& c : cases) {
        auto control = Make(false);
        controller.editable = c.controllerPermits;
        control->SetReadOnly(c.readOnlyByLayout);
        control->UpdateFromControlData(
            Element(std::wstring(L"<V><ControlData enabled='") + c.enabled + L"'/></V>"));
        EXPECT_EQ(control->ValueLocked(), c.locked) << c.enabled << c.controllerPermits << c.readOnlyByLayout;
    }
}

} // namespace
