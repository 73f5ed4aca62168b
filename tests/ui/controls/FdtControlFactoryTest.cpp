/*
 * Checks how the factory turns a layout element into a control: the element name picks the class,
 * and attributes and child elements set id, size, position, label lines, validator, choices and
 * bits. Tests build through the fixture's Create and inspect the real windows, or cast the result
 * to the expected class. Names that no class serves give null unless a custom factory is
 * registered, while malformed numbers throw and must leave no window behind. A custom factory
 * serves as long as its registration is held.
 */
#include "ui/controls/FdtControlFactory.h"
#include "ui/controls/FdtButtonControl.h"
#include "ui/controls/FdtCaptionControl.h"
#include "ui/controls/FdtComboBoxControl.h"
#include "ui/controls/FdtStaticTextControl.h"
#include "ui/controls/FdtTextControl.h"

#include "ControlTesting.h"
#include "platform/windowing/WindowDump.h"
#include "platform/windowing/controls/EditControl.h"

#include <stdexcept>

namespace {

class ControlFactory : public ControlTest {
protected:
    // Switched on here so that the tests can tell which classes take the flag over: a text control
    // reports it, a button still reports false.
    ControlFactory() { iconTooltips = true; }

    // The window that shows the value (or the text) of whichever class was built.
    static HWND ValueWindow(const std::unique_ptr<IFdtControl>& control) {
        // The classes keep the value in different windows, so the casts are tried in turn. A class
        // that matches none of them, such as a button, gives null.
        if (auto* text = dynamic_cast<CFdtTextControl*>(control.get()))
            return text->EditWindow();
        if (auto* text = dynamic_cast<CFdtStaticTextControl*>(control.get()))
            return text->TextWindow();
        if (auto* caption = dynamic_cast<CFdtCaptionControl*>(control.get()))
            return caption->CaptionWindow();
        if (auto* combo = dynamic_cast<CFdtComboBoxControl*>(control.get()))
            return combo->ListWindow();
        return nullptr;
    }
    // A text control locks by the read-only style of its edit window, a button or combo box by
    // disabling its window. Any other class gives false, so false says nothing about a caption,
    // for example.
    static bool ValueLocked(const std::unique_ptr<IFdtControl>& control) {
        if (auto* text = dynamic_cast<CFdtTextControl*>(control.get()))
            return (Window(text->EditWindow()).GetStyle() & ES_READONLY) != 0;
        if (auto* button = dynamic_cast<CFdtButtonControl*>(control.get()))
            return !::IsWindowEnabled(button->ButtonWindow());
        if (auto* combo = dynamic_cast<CFdtComboBoxControl*>(control.get()))
            return !::IsWindowEnabled(combo->ListWindow());
        return false;
    }
};

TEST_F(ControlFactory, ElementsWithoutAUsableIdTakeTheNextAutomaticId) {
    // The first id is read instead of assumed, because the counter belongs to the shared factory
    // and may have moved on already. A controlId of '0' or 'abc' takes the next number, whereas
    // '12x' is read up to the first non-digit and gives 12.
    const ULONG first = Create(L"<FdtTextControl/>")->GetControlId();
    EXPECT_GE(first, CFdtControlFactory::kFirstAutomaticId);
    EXPECT_EQ(Create(L"<FdtTextControl controlId='0'/>")->GetControlId(), first + 1);
    EXPECT_EQ(Create(L"<FdtTextControl controlId='abc'/>")->GetControlId(), first + 2);
    EXPECT_EQ(Create(L"<FdtTextControl controlId='12x'/>")->GetControlId(), 12u);
}

TEST_F(ControlFactory, AppliesTheLayoutAttributesOfATextControl) {
    auto control =
        Create(L"<FdtTextControl controlId='4' label='Upper range' tag='17' unit='bar' stringLength='8' "
               L"groupType='2'><Validator type='numericRange' min='0' max='9'/></FdtTextControl>");
    // Casting to a reference throws when the factory built another class, so the checks below
    // cannot run on the wrong type.
    auto& text = dynamic_cast<CFdtTextControl&>(*control);
    EXPECT_EQ(text.GetTypeName(), L"FdtTextControl");
    EXPECT_EQ(text.GetControlId(), 4u);
    EXPECT_EQ(CFdtControlBase::GetWindowText(text.LabelWindow()), L"Upper range");
    EXPECT_EQ(text.GetTag(), L"17");
    EXPECT_EQ(CFdtControlBase::GetWindowText(text.UnitWindow()), L"bar");
    EXPECT_EQ(text.StringLength(), 8);
    EXPECT_EQ(text.GetGroupType(), 2);
    ASSERT_NE(text.Validator(), nullptr);
    // 10 lies just above the max of 9, which shows that the range of the nested Validator element
    // arrived.
    EXPECT_FALSE(text.Validator()->Validate(L"10"));
    EXPECT_TRUE(text.IconTooltips());
    EXPECT_FALSE(ValueLocked(control));
}

TEST_F(ControlFactory, PlacesAControlOnlyAtALocationOtherThanTheOrigin) {
    struct Case {
        const wchar_t* element;
        POINT expected;
    };
    // The Location may sit deeper than a direct child, as the Inner case shows. One coordinate
    // other than zero is enough to place the control: x='7' y='0' gives {7, 0}.
    const Case cases[] = {
        {L"<FdtCaptionControl><Location x='0' y='0'/></FdtCaptionControl>", {0, 0}},
        {L"<FdtCaptionControl><Location x='30' y='40'/></FdtCaptionControl>", {30, 40}},
        {L"<FdtCaptionControl><Inner><Location x='5' y='6'/></Inner></FdtCaptionControl>", {5, 6}},
        {L"<FdtButtonControl label='Go'><Location x='7' y='0'/></FdtButtonControl>", {7, 0}},
    };
    for (const Case& c : cases) {
        auto control = Create(c.element);
        const POINT position = dynamic_cast<ILayoutItem&>(*control).GetPosition();
        EXPECT_EQ(position.x, c.expected.x) << c.element;
        EXPECT_EQ(position.y, c.expected.y) << c.element;
    }
}

TEST_F(ControlFactory, SizeOverridesOfZeroCountOnlyForTheTextLikeControls) {
    struct Case {
        const wchar_t* element;
        int width;
        int height; // -1: the class's own (a combo box sizes its selection field)
    };
    // A width or height of 0 is taken literally by the text and packed ASCII controls, which end
    // up 0 wide or 0 high. For a combo box or a caption it means no override, so they keep their
    // own 150 and 400. A dimension that is not named also stays at the class's own value, such as
    // the text control's height of 24.
    const Case cases[] = {
        {L"<FdtTextControl><OverwriteSize controlWidth='0'/></FdtTextControl>", 0, 24},
        {L"<FdtPackedAsciiControl><OverwriteSize controlWidth='90' "
         L"controlHeight='0'/></FdtPackedAsciiControl>",
         90, 0},
        {L"<FdtComboBoxControl><OverwriteSize controlWidth='0' controlHeight='0'/></FdtComboBoxControl>", 150,
         -1},
        {L"<FdtComboBoxControl><OverwriteSize controlWidth='99'/></FdtComboBoxControl>", 99, -1},
        {L"<FdtCaptionControl><OverwriteSize controlWidth='0'/></FdtCaptionControl>", 400, 20},
        {L"<FdtStaticTextControl><OverwriteSize controlHeight='44'/></FdtStaticTextControl>", 400, 44},
    };
    for (const Case& c : cases) {
        auto control = Create(c.element);
        const RECT value = Window(ValueWindow(control)).WindowRect();
        EXPECT_EQ(value.right - value.left, c.width) << c.element;
        if (c.height >= 0) {
            EXPECT_EQ(value.bottom - value.top, c.height) << c.element;
        }
    }
}

TEST_F(ControlFactory, OnlyTheEnabledTextOneLeavesTheValueEditable) {
    struct Case {
        const wchar_t* element;
        bool locked;
    };
    // A missing enabled attribute leaves the value editable, but once it is present just '1' does.
    // Even 'true' locks the value here, unlike enabled='true' in a ControlData update.
    const Case cases[] = {
        {L"<FdtTextControl/>", false},
        {L"<FdtTextControl enabled='1'/>", false},
        {L"<FdtTextControl enabled='0'/>", true},
        {L"<FdtTextControl enabled='false'/>", true},
        {L"<FdtTextControl enabled='true'/>", true},
        {L"<FdtComboBoxControl enabled='true'/>", true},
        {L"<FdtButtonControl enabled='0'/>", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueLocked(Create(c.element)), c.locked) << c.element;
}

TEST_F(ControlFactory, ClassDataAndGroupTypesFollowEachClass) {
    // A caption ignores groupType and stays at 0, while a static text takes it over. The created
    // control is a temporary that lives to the end of the full expression, so the cast reference
    // must not be kept beyond it.
    EXPECT_EQ(dynamic_cast<ILayoutItem&>(*Create(L"<FdtCaptionControl groupType='1'/>")).GetGroupType(), 0);
    EXPECT_EQ(dynamic_cast<ILayoutItem&>(*Create(L"<FdtStaticTextControl groupType='1'/>")).GetGroupType(),
              1);
    auto combo = Create(L"<FdtComboBoxControl><ChoiceCollection><Choice caption='Linear' tag='0'/>"
                        L"<Choice caption='Square root' tag='1'/></ChoiceCollection></FdtComboBoxControl>");
    CChoiceCollection choices;
    choices.Add(CChoice(L"Linear", L"0", 0));
    choices.Add(CChoice(L"Square root", L"1", 0));
    EXPECT_TRUE(dynamic_cast<CFdtComboBoxControl&>(*combo).Choices() == choices);
    auto bits =
        Create(L"<FdtBitEnumeratedControl><BitEnumeratorList><BitEnumerator label='Fault' value='128' "
               L"tooltip='Device fault' status='error'/></BitEnumeratorList></FdtBitEnumeratedControl>");
    auto& enumerated = dynamic_cast<CFdtBitEnumeratedControl&>(*bits);
    ASSERT_EQ(enumerated.BoxCount(), 1u);
    EXPECT_EQ(CFdtControlBase::GetWindowText(enumerated.BoxWindow(0)), L"Fault");
    // The enumerators are found below the intermediate E element too. The expected fields come in
    // the order label, tooltip, value, which differs from the order of the attributes.
    EXPECT_EQ(CFdtControlFactory::GetBitEnumerators(
                  Element(L"<R><E><BitEnumerator label='Fault' value='128' tooltip='Device fault'/></E></R>")),
              (std::vector<CBitEnumerator>{{L"Fault", L"Device fault", 128}}));
    // A picture that cannot be loaded gives null instead of an exception, so callers have to check
    // the result.
    EXPECT_EQ(Create(L"<FdtImageControl imagePath='no-such-logo.bmp'/>"), nullptr);
    EXPECT_FALSE(dynamic_cast<CFdtControlBase&>(*Create(L"<FdtButtonControl/>")).IconTooltips());
}

TEST_F(ControlFactory, LabelLinesAboveOneMakeTheLabelTaller) {
    EXPECT_EQ(dynamic_cast<CFdtControlBase&>(
                  *Create(L"<FdtTextControl><OverwriteLabelLines labelLines='1'/></FdtTextControl>"))
                  .LabelHeight(),
              32);
    const int three =
        dynamic_cast<CFdtControlBase&>(
            *Create(L"<FdtTextControl><OverwriteLabelLines labelLines='3'/></FdtTextControl>"))
            .LabelHeight();
    // The exact height depends on the font, so the test settles for a multiple of three. The
    // one-line height of 32 is no such multiple, so it could not pass by accident.
    EXPECT_NE(three, 32);
    EXPECT_EQ(three % 3, 0);
}

TEST_F(ControlFactory, NodesNobodyBuildsGiveNull) {
    // Names are matched by case, so fdtTextControl is unknown although FdtTextControl is built.
    // Comment and text nodes also come back as null rather than failing.
    for (const wchar_t* element :
         {L"<FdtLEDControl/>", L"<FdtNumericControl/>", L"<!-- note -->", L"text", L"<fdtTextControl/>"})
        EXPECT_EQ(Create(element), nullptr) << element;
    EXPECT_EQ(CFdtControlFactory::GetInstance().CreateControl(XmlNode(), &view, &controller), nullptr);
}

TEST_F(ControlFactory, AMalformedNumberFailsTheElementAndLeavesNoWindow) {
    // The dump taken beforehand is the reference: after each exception the view must look the
    // same, so a half-built control has to take its windows with it. Unlike controlId, these
    // numbers allow no trailing characters ('9x'), no empty text and no value as large as
    // 99999999999.
    const std::wstring before = DumpWindow(view.Hwnd());
    for (const wchar_t* element :
         {L"<FdtTextControl stringLength='abc'/>", L"<FdtTextControl groupType=''/>",
          L"<FdtComboBoxControl><OverwriteSize controlWidth='9x'/></FdtComboBoxControl>",
          L"<FdtStaticTextControl><OverwriteLabelLines labelLines='99999999999'/></FdtStaticTextControl>"}) {
        EXPECT_THROW(Create(element), std::exception) << element;
        EXPECT_EQ(DumpWindow(view.Hwnd()), before) << element;
    }
    // EXPECT_THROW does not hand over the exception, so the message needs a second attempt. The
    // loop above has already established that this element throws.
    try {
        Create(L"<FdtTextControl stringLength='abc'/>");
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Input format is not valid");
    }
}

// A custom factory that builds every name it is given as a caption.
class CaptionFactory final : public ICustomFdtControlFactory {
public:
    std::unique_ptr<IFdtControl> CreateControl(const XmlNode&, IApplicationView* view,
                                               IUIController* controller) override {
        // The node is ignored; the count tells the test which of several registered factories was
        // asked.
        ++calls;
        return std::make_unique<CFdtCaptionControl>(1, view, controller);
    }
    int calls = 0;
};

TEST_F(ControlFactory, ACustomFactoryServesOnlyWhileItsOwnerRuns) {
    CFdtControlFactory& factory = CFdtControlFactory::GetInstance();
    CaptionFactory earlier;
    // The registration keeps the factory in service until it is reset or destroyed. The factory
    // must outlive it, which holds here because earlier is declared first and so is destroyed
    // last.
    auto earlierRegistration = factory.SetCustomFactory(&earlier);
    {
        // The later owner goes: its factory is freed, and nothing may call it.
        auto later = std::make_unique<CaptionFactory>();
        auto registration = factory.SetCustomFactory(later.get());
        EXPECT_NE(Create(L"<FdtNumericControl/>"), nullptr);
        EXPECT_EQ(later->calls, 1);
        // Registering null does not push the current factory aside: the next unknown name still
        // goes to later, whose count rises to 2.
        auto none = factory.SetCustomFactory(nullptr);
        EXPECT_NE(Create(L"<FdtNumericControl/>"), nullptr);
        EXPECT_EQ(later->calls, 2);
        // The registration has to end before the object is freed; the other way round, the shared
        // factory would still hold a pointer to a destroyed object.
        registration.Reset();
        later.reset();
    }
    EXPECT_NE(Create(L"<FdtNumericControl/>"), nullptr);
    // Exactly one call: the earlier factory was passed over while the later one was registered,
    // and took its place again afterwards.
    EXPECT_EQ(earlier.calls, 1);
    earlierRegistration.Reset();
    // With both registrations gone, FdtNumericControl has nobody to build it and gives null again.
    EXPECT_EQ(Create(L"<FdtNumericControl/>"), nullptr);
    EXPECT_EQ(earlier.calls, 1);
}

} // namespace
