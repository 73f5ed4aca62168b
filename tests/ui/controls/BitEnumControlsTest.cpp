/*
 * Builds bit controls from layout text through the factory, feeds them values and clicks their
 * boxes. The results are read from three sides: the check state of the real box windows, the
 * control's own value and state, and the lines the event log records. Feeds set the ticks from the
 * value, while clicks change the value and raise an event through the controller.
 */
#include "ui/controls/FdtBitEnumControls.h"
#include "ui/controls/FdtControlFactory.h"

#include "ControlTesting.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/controls/ButtonControl.h"

#include <memory>

namespace {

class BitEnumControls : public ControlTest {
protected:
    BitEnumControls() { controller.SetEditModel(&events); }
    // The log is a member of this class and dies before the controller in the base class, so the
    // controller must let go of it first.
    ~BitEnumControls() override { controller.SetEditModel(nullptr); }

    // The fixture owns the control, so the returned reference is valid only until the next call
    // replaces it.
    CFdtBitEnumeratedControl& Bits(const std::wstring& element) {
        control = Create(element);
        return dynamic_cast<CFdtBitEnumeratedControl&>(*control);
    }
    void Feed(const std::wstring& controlData) {
        control->UpdateFromControlData(Element(L"<ViewData>" + controlData + L"</ViewData>"));
    }
    // Gives one character per box in box order, x for ticked and a dot for anything else, so
    // ".x.." means only the second box is ticked.
    std::wstring Ticks(const CFdtBitEnumeratedControl& bits) {
        std::wstring marks;
        for (std::size_t i = 0; i < bits.BoxCount(); ++i)
            marks += ::SendMessage(bits.BoxWindow(i), BM_GETCHECK, 0, 0) == BST_CHECKED ? L'x' : L'.';
        return marks;
    }

    EventLog events;
    std::unique_ptr<IFdtControl> control;
};

TEST_F(BitEnumControls, BitNumbersCountModuloThirtyTwoAndANegativeOneTakesNoClicks) {
    auto& bits = Bits(L"<FdtBitEnumControl tag='b'><Bit label='A' value='0'/><Bit label='B' value='3'/>"
                        L"<Bit label='C' value='33'/><Bit label='D' value='-1'/></FdtBitEnumControl>");
    // The values are bit numbers taken modulo 32: 0 and 3 give masks 1 and 8, 33 gives bit 1 and
    // so mask 2, and -1 gives bit 31, mask 2147483648.
    const struct {
        const wchar_t* value;
        const wchar_t* ticks;
    } cases[] = {{L"8", L".x.."}, {L"2", L"..x."}, {L"2147483648", L"...x"}, {L"4294967295", L"xxxx"}, {L"0", L"...."}};
    for (const auto& c : cases) {
        Feed(L"<ControlData value='" + std::wstring(c.value) + L"'/>");
        EXPECT_EQ(Ticks(bits), c.ticks) << c.value;
    }
    input::Click(bits.BoxWindow(3));
    EXPECT_TRUE(events.lines.empty());
    input::Click(bits.BoxWindow(2));
    EXPECT_EQ(events.lines, std::vector<std::wstring>{L"bits 9 b 2"});
    EXPECT_EQ(bits.GetValue(), 2u);
}

// A box is ticked by a feed only when the value holds its whole mask, so 1 ticks One but not Both.
// Clicking Both gives 1 | 3 = 3, and clearing One leaves 2. Both keeps its tick after that click,
// until feeding the same 2 works the ticks out anew.
TEST_F(BitEnumControls, MasksTickWhenCompleteAndClicksKeepWhatTheUserSees) {
    auto& bits = Bits(L"<FdtBitEnumeratedControl tag='e'><BitEnumerator label='Both' value='3'/>"
                        L"<BitEnumerator label='One' value='1'/></FdtBitEnumeratedControl>");
    Feed(L"<ControlData value='1'/>");
    EXPECT_EQ(Ticks(bits), L".x");
    input::Click(bits.BoxWindow(0));
    input::Click(bits.BoxWindow(1));
    EXPECT_EQ(events.lines, (std::vector<std::wstring>{L"bits 9 e 3", L"bits 9 e 2"}));
    EXPECT_EQ(Ticks(bits), L"x.");
    Feed(L"<ControlData value='2'/>");
    EXPECT_EQ(Ticks(bits), L"..");
    // Unavailable data overrides the value it carries: 3 would tick both boxes, yet none is ticked
    // and the value reads 0.
    Feed(L"<ControlData value='3' available='0'/>");
    EXPECT_EQ(Ticks(bits), L"..");
    EXPECT_EQ(bits.GetValue(), 0u);
    EXPECT_EQ(bits.GetState(), eNotAvailable);
}

TEST_F(BitEnumControls, TheTopBitIsAnUnsignedValueForTheValidatorAndTheEvent) {
    auto& bits = Bits(L"<FdtBitEnumeratedControl tag='t'><BitEnumerator label='Top' value='2147483648'/>"
                        L"</FdtBitEnumeratedControl>");
    // Taken as a signed 32-bit number, 2147483648 would be negative and fail the minimum of 0. The
    // event line would then end in "invalid".
    Feed(L"<ControlData value='0' valueType='EUInt32'><Validator type='numericRange' min='0' max='4294967295'/>"
         L"</ControlData>");
    input::Click(bits.BoxWindow(0));
    EXPECT_EQ(events.lines, std::vector<std::wstring>{L"bits 9 t 2147483648"});
    EXPECT_EQ(bits.GetState(), eNormal);
}

TEST_F(BitEnumControls, ARefusedClickShowsItsMessageUntilAnUpdateWithoutInconsistency) {
    auto& bits = Bits(L"<FdtBitEnumeratedControl tag='r'><BitEnumerator label='A' value='4'/>"
                        L"</FdtBitEnumeratedControl>");
    Feed(L"<ControlData value='0'/>");
    events.errorAnswer = L"Refused";
    input::Click(bits.BoxWindow(0));
    EXPECT_EQ(bits.GetState(), eInvalid);
    EXPECT_EQ(Ticks(bits), L"x");
    // The flag keeps the invalid state alive over this update; only the next one, without it,
    // returns the control to normal.
    Feed(L"<ControlData value='0' inconsistentFlag='Inconsistent'/>");
    EXPECT_EQ(bits.GetState(), eInvalid);
    Feed(L"<ControlData value='0'/>");
    EXPECT_EQ(bits.GetState(), eNormal);
}

TEST_F(BitEnumControls, AControlWithoutEntriesMeasuresLabelAndIcon) {
    auto& bits = Bits(L"<FdtBitEnumeratedControl/>");
    const SIZE size = bits.GetSize();
    EXPECT_EQ(size.cy, 32);
    EXPECT_EQ(size.cx, bits.LabelWidth() + 16);
}

} // namespace
