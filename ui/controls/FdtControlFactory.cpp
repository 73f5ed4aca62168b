/*
 * Turns a layout element into a finished control. CreateControl compares the element's name with a
 * table, constructs the matching class and runs the build steps of its recipe; a name outside the
 * table goes to a custom factory if one is set. The settings come from small readers that pair a
 * query with a fallback text, so a missing attribute yields a default. The order of the steps
 * matters: sizes, label lines and bit lists come before Create, which builds the windows from
 * them, while labels, units and positions come after it, because they act on those windows.
 */
#include "ui/controls/FdtControlFactory.h"

#include "platform/xml/XmlNode.h"
#include "ui/controls/FdtButtonControl.h"
#include "ui/controls/FdtCaptionControl.h"
#include "ui/controls/FdtComboBoxControl.h"
#include "ui/controls/FdtImageControl.h"
#include "ui/controls/FdtStaticTextControl.h"
#include "ui/controls/FdtTextControl.h"
#include "ui/controls/ValidatorFactory.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/text/Conversions.h"

#include <atomic>
#include <string_view>

namespace {

// Atomic, so that controls of the library on two threads never share an id.
std::atomic<ULONG> g_nextControlId{CFdtControlFactory::kFirstAutomaticId};

// The fallback is text as well, so a default passes through the same conversion as a written
// attribute.
std::wstring Read(const XmlNode& element, std::wstring_view query, const wchar_t* fallback) {
    return CGlobalUtilities::GetNodeValue(element, query, fallback);
}

LONG ReadLong(const XmlNode& element, std::wstring_view query, const wchar_t* fallback) {
    return CConversions::to_long(Read(element, query, fallback).c_str(), 10);
}

ULONG ReadULong(const XmlNode& element, std::wstring_view query, const wchar_t* fallback) {
    return CGlobalUtilities::ToULong(Read(element, query, fallback));
}

// How each element name is built; the steps differ by class.
enum class Recipe { Text, ComboBox, StaticText, Caption, Button, Image, BitEnum, BitEnumerated };

// Ties an element name to its build steps. Several names may share a recipe, as the two text
// controls do.
struct ElementClass {
    std::wstring_view name;
    Recipe recipe;
};

// In the order the names are compared.
constexpr ElementClass kElementClasses[] = {
    {L"FdtTextControl", Recipe::Text},
    {L"FdtPackedAsciiControl", Recipe::Text},
    {L"FdtButtonControl", Recipe::Button},
    {L"FdtComboBoxControl", Recipe::ComboBox},
    {L"FdtImageControl", Recipe::Image},
    {L"FdtBitEnumControl", Recipe::BitEnum},
    {L"FdtBitEnumeratedControl", Recipe::BitEnumerated},
    {L"FdtCaptionControl", Recipe::Caption},
    {L"FdtStaticTextControl", Recipe::StaticText},
};

// The constructors of the remaining classes take no tooltip switch.
bool TakesIconTooltips(Recipe recipe) {
    return recipe == Recipe::Text || recipe == Recipe::ComboBox || recipe == Recipe::BitEnum ||
           recipe == Recipe::BitEnumerated;
}

// Width and height overrides: the text-like classes take 0, the others ignore it.
void ApplySize(const XmlNode& element, CFdtControlBase& control, LONG smallest) {
    // A missing override reads as -1 and fails the test for either minimum, so the class's own
    // geometry stays. A width of 0 is taken when `smallest` is 0 and ignored when it is 1. Width
    // and height are judged separately.
    const LONG width = CFdtControlFactory::GetOverwriteControlWidth(element);
    if (width >= smallest)
        control.SetControlWidth(width);
    const LONG height = CFdtControlFactory::GetOverwriteControlHeight(element);
    if (height >= smallest)
        control.SetControlHeight(height);
}

void ApplyLabelLines(const XmlNode& element, CFdtControlBase& control) {
    const auto lines = static_cast<ULONG>(CFdtControlFactory::GetOverwriteLabelLines(element));
    // One line is the fallback and keeps the label height of the geometry.
    if (lines > 1)
        control.SetLabelLines(lines);
}

// Has to follow Create: a label is written straight into its window and would be lost without one.
void ApplyLabelAndTag(const XmlNode& element, CFdtControlBase& control) {
    control.SetLabel(CFdtControlFactory::GetLabel(element));
    control.SetTag(CFdtControlFactory::GetTag(element));
}

void ApplyLocation(const XmlNode& element, CFdtControlBase& control) {
    // A missing Location reads as (0, 0), and then the control stays where Create put it. A
    // location with only one coordinate at 0 is still applied.
    const POINT location = CFdtControlFactory::GetLocation(element);
    if (location.x != 0 || location.y != 0)
        control.SetPosition(location.x, location.y);
}

// The steps that the controls showing an editable value with its unit take
// alike, before the settings of their own.
template <class ValueControl>
void BuildValueControl(const XmlNode& element, ValueControl& control, LONG smallest) {
    const bool enabled = CFdtControlFactory::GetEnabled(element);
    // Size and label lines must be known before Create, which reads them once to place the whole
    // row.
    ApplySize(element, control, smallest);
    ApplyLabelLines(element, control);
    control.Create();
    control.EnableValue(enabled);
    // Makes a disabled layout element final. With enabled="0" here, a combo box stays disabled
    // even if later ControlData says enabled="1", because UpdateEditState skips read-only
    // controls.
    control.SetReadOnly(!enabled);
    ApplyLabelAndTag(element, control);
    control.SetUnit(CFdtControlFactory::GetUnit(element));
    // Moves the finished row as a whole, so every window must exist by now.
    ApplyLocation(element, control);
}

void BuildText(const XmlNode& element, CFdtTextControl& control) {
    BuildValueControl(element, control, 0);
    // A missing length reads as -1; like 0, it leaves the control's own limit in place.
    if (const LONG length = CFdtControlFactory::GetStringLength(element); length > 0)
        control.SetStringLength(length);
    control.SetGroupType(CFdtControlFactory::GetGroupType(element));
    control.SetValidator(CValidatorFactory::GetInstance().CreateValidator(element));
}

void BuildStaticText(const XmlNode& element, CFdtStaticTextControl& control) {
    // The minimum of 1 means that an override of 0 keeps the default size. There is no enabled
    // flag or unit to apply, as the text is not an input.
    ApplySize(element, control, 1);
    ApplyLabelLines(element, control);
    control.Create();
    ApplyLabelAndTag(element, control);
    ApplyLocation(element, control);
    control.SetGroupType(CFdtControlFactory::GetGroupType(element));
}

void BuildComboBox(const XmlNode& element, CFdtComboBoxControl& control) {
    BuildValueControl(element, control, 1);
    // The captions are sent to the list window, so this cannot come before Create. Filling selects
    // nothing; the selection arrives with the first ControlData that has a value.
    control.SetChoices(CFdtControlFactory::GetChoices(element));
    control.SetGroupType(CFdtControlFactory::GetGroupType(element));
}

// Serves both bit recipes. The caller must have handed over the bits already, because Create runs
// in here. Size overrides are not read for these controls.
void BuildBits(const XmlNode& element, CFdtBitEnumeratedControl& control) {
    const bool enabled = CFdtControlFactory::GetEnabled(element);
    ApplyLabelLines(element, control);
    control.Create();
    ApplyLabelAndTag(element, control);
    ApplyLocation(element, control);
    control.EnableBoxes(enabled);
    // Set together with the boxes' state, from the same layout flag, as for the other value
    // controls.
    control.SetReadOnly(!enabled);
    control.SetValidator(CValidatorFactory::GetInstance().CreateValidator(element));
    control.SetGroupType(CFdtControlFactory::GetGroupType(element));
}

void BuildCaption(const XmlNode& element, CFdtCaptionControl& control) {
    // Label lines and group type are not read for a caption; only its size, label, tag and
    // location are.
    ApplySize(element, control, 1);
    control.Create();
    ApplyLabelAndTag(element, control);
    ApplyLocation(element, control);
}

void BuildButton(const XmlNode& element, CFdtButtonControl& control) {
    control.Create();
    ::EnableWindow(control.ButtonWindow(), CFdtControlFactory::GetEnabled(element) ? TRUE : FALSE);
    ApplyLabelAndTag(element, control);
    control.TakeKeyboardRole();
    ApplyLocation(element, control);
    // The layout element itself serves as the first ControlData, so the button starts with the
    // state written in the layout.
    control.UpdateFromControlData(element);
    control.SetGroupType(CFdtControlFactory::GetGroupType(element));
}

} // namespace

CFdtControlFactory& CFdtControlFactory::GetInstance() {
    // Built on the first call; the language guarantees a single construction even if two threads
    // arrive together.
    static CFdtControlFactory factory;
    return factory;
}

std::unique_ptr<IFdtControl> CFdtControlFactory::CreateControl(const XmlNode& element, IApplicationView* view,
                                                               IUIController* controller) {
    // Child nodes such as text or comments may be passed in; they give no control rather than an
    // error.
    if (!element || element.Type() != XmlNodeType::Element)
        return nullptr;
    const bool iconTooltips = IsIconTooltipEnabled(element);
    const std::wstring name = element.Name();
    for (const ElementClass& entry : kElementClasses) {
        // Names are compared in full and with case.
        if (name != entry.name)
            continue;
        // The unique owner destroys the half-built control when a reader throws.
        const bool tooltips = TakesIconTooltips(entry.recipe) && iconTooltips;
        if (entry.recipe == Recipe::Text) {
            // Held by the base type, so that both text classes go through the same build steps and
            // differ only in construction.
            std::unique_ptr<CFdtTextControl> control =
                name == L"FdtPackedAsciiControl"
                    ? std::make_unique<CFdtPackedAsciiControl>(GetControlId(element), view, controller,
                                                               tooltips)
                    : std::make_unique<CFdtTextControl>(GetControlId(element), view, controller, tooltips);
            BuildText(element, *control);
            return control;
        }
        if (entry.recipe == Recipe::StaticText) {
            auto control = std::make_unique<CFdtStaticTextControl>(GetControlId(element), view, controller);
            BuildStaticText(element, *control);
            return control;
        }
        if (entry.recipe == Recipe::ComboBox) {
            auto control =
                std::make_unique<CFdtComboBoxControl>(GetControlId(element), view, controller, tooltips);
            BuildComboBox(element, *control);
            return control;
        }
        if (entry.recipe == Recipe::BitEnum) {
            auto control =
                std::make_unique<CFdtBitEnumControl>(GetControlId(element), view, controller, tooltips);
            // Must precede BuildBits, which creates the windows.
            control->SetBits(GetBits(element));
            BuildBits(element, *control);
            return control;
        }
        if (entry.recipe == Recipe::BitEnumerated) {
            auto control =
                std::make_unique<CFdtBitEnumeratedControl>(GetControlId(element), view, controller, tooltips);
            control->SetBitEnumerators(GetBitEnumerators(element));
            BuildBits(element, *control);
            return control;
        }
        if (entry.recipe == Recipe::Caption) {
            auto control = std::make_unique<CFdtCaptionControl>(GetControlId(element), view, controller);
            BuildCaption(element, *control);
            return control;
        }
        if (entry.recipe == Recipe::Button) {
            auto control = std::make_unique<CFdtButtonControl>(GetControlId(element), view, controller);
            BuildButton(element, *control);
            return control;
        }
        // An image whose bitmap cannot be loaded gives no control.
        auto control = std::make_unique<CFdtImageControl>(GetControlId(element), view, controller);
        // Path, resource id, size and action are all set before Create, whose success is then
        // judged by whether a bitmap is present.
        control->SetImagePath(GetImagePath(element));
        control->SetResourceId(static_cast<LONG>(GetResourceId(element)));
        const SIZE size = GetSize(element);
        control->SetImageSize(size.cx, size.cy);
        control->SetActionId(static_cast<LONG>(GetActionId(element)));
        control->Create();
        if (!control->HasBitmap())
            return nullptr;
        ApplyLocation(element, *control);
        control->SetGroupType(GetGroupType(element));
        return control;
    }
    // Reached only when no table name matched, since each recipe returns. A custom factory can
    // therefore add element names but not replace a built-in one.
    ICustomFdtControlFactory* custom = m_custom.Current();
    return custom ? custom->CreateControl(element, view, controller) : nullptr;
}

ULONG CFdtControlFactory::GetControlId(const XmlNode& element) {
    const ULONG id = ReadULong(element, L"./@controlId", L"0");
    // Zero stands for "no id", so controlId="0" and a missing attribute both get the next
    // automatic number.
    return id != 0 ? id : NextControlId();
}

std::wstring CFdtControlFactory::GetLabel(const XmlNode& element) {
    return Read(element, L"./@label", L"");
}

std::wstring CFdtControlFactory::GetTag(const XmlNode& element) {
    return Read(element, L"./@tag", L"");
}

std::wstring CFdtControlFactory::GetUnit(const XmlNode& element) {
    return Read(element, L"./@unit", L"");
}

bool CFdtControlFactory::GetEnabled(const XmlNode& element) {
    // Only the exact text "1" enables; "true" counts as disabled here, unlike the "enabled"
    // attribute of ControlData, which goes through a boolean conversion.
    return Read(element, L"./@enabled", L"1") == L"1";
}

POINT CFdtControlFactory::GetLocation(const XmlNode& element) {
    // The query looks at any depth below the element, not just at its direct children.
    return {static_cast<LONG>(ReadULong(element, L".//Location/@x", L"0")),
            static_cast<LONG>(ReadULong(element, L".//Location/@y", L"0"))};
}

LONG CFdtControlFactory::GetOverwriteControlWidth(const XmlNode& element) {
    // The fallback of -1 lies below both minimum sizes in use, which is how a missing override is
    // told from a written 0.
    return ReadLong(element, L"./OverwriteSize/@controlWidth", L"-1");
}

LONG CFdtControlFactory::GetOverwriteControlHeight(const XmlNode& element) {
    return ReadLong(element, L"./OverwriteSize/@controlHeight", L"-1");
}

LONG CFdtControlFactory::GetOverwriteLabelLines(const XmlNode& element) {
    return ReadLong(element, L"./OverwriteLabelLines/@labelLines", L"1");
}

LONG CFdtControlFactory::GetStringLength(const XmlNode& element) {
    return ReadLong(element, L"./@stringLength", L"-1");
}

LONG CFdtControlFactory::GetGroupType(const XmlNode& element) {
    return ReadLong(element, L"./@groupType", L"0");
}

bool CFdtControlFactory::IsIconTooltipEnabled(const XmlNode& element) {
    // The leading // searches from the document's root, so one switch on ApplicationArea holds for
    // every control of that layout.
    return Read(element, L"//ApplicationArea/@enableIconTooltip", L"0") == L"1";
}

std::wstring CFdtControlFactory::GetImagePath(const XmlNode& element) {
    return Read(element, L"./@imagePath", L"");
}

ULONG CFdtControlFactory::GetResourceId(const XmlNode& element) {
    return ReadULong(element, L"./@resourceId", L"0");
}

SIZE CFdtControlFactory::GetSize(const XmlNode& element) {
    return {static_cast<LONG>(ReadULong(element, L"./@width", L"0")),
            static_cast<LONG>(ReadULong(element, L"./@height", L"0"))};
}

ULONG CFdtControlFactory::GetActionId(const XmlNode& element) {
    return ReadULong(element, L"./@actionId", L"-1");
}

CChoiceCollection CFdtControlFactory::GetChoices(const XmlNode& element) {
    CChoiceCollection choices;
    // Choices are found at any depth, so this works for a layout element as well as for
    // ControlData with its ChoiceCollection. Their order in the document becomes the order in the
    // list, and no match gives an empty collection.
    for (const XmlNode& choice : element.SelectNodes(L".//Choice"))
        choices.Add(CChoice(Read(choice, L"./@caption", L""), Read(choice, L"./@tag", L""), 0));
    return choices;
}

std::vector<CFdtBitEnumControl::Bit> CFdtControlFactory::GetBits(const XmlNode& element) {
    std::vector<CFdtBitEnumControl::Bit> bits;
    // Bits keep the order of the document; an element without any gives an empty list.
    for (const XmlNode& bit : element.SelectNodes(L".//Bit"))
        bits.push_back({Read(bit, L"./@label", L""), static_cast<LONG>(ReadULong(bit, L"./@value", L""))});
    return bits;
}

std::vector<CBitEnumerator> CFdtControlFactory::GetBitEnumerators(const XmlNode& element) {
    std::vector<CBitEnumerator> bits;
    // Differs from GetBits in the element name, the extra tooltip and a value that stays unsigned.
    for (const XmlNode& bit : element.SelectNodes(L".//BitEnumerator"))
        bits.push_back(
            {Read(bit, L"./@label", L""), Read(bit, L"./@tooltip", L""), ReadULong(bit, L"./@value", L"")});
    return bits;
}

ULONG CFdtControlFactory::NextControlId() {
    // Reading and counting up are one atomic step that gives the old value, so the first caller
    // gets kFirstAutomaticId itself and the second the number after it.
    return g_nextControlId++;
}
