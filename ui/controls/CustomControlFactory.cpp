/*
 * Builds one of three kinds of control from a layout element, chosen by the element's name.
 * CreateControl checks the node, then passes it to the helper for that kind, which constructs the
 * control, creates its windows and only then applies label, tag and state. Attributes are read
 * through static readers of the general factory or by path from the node. The caller receives the
 * finished control as its only owner.
 */
#include "ui/controls/CustomControlFactory.h"

#include "platform/windowing/controls/EditControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/FdtDatePickerControl.h"
#include "ui/controls/FdtNumericControl.h"
#include "ui/controls/FdtStaticControl.h"
#include "ui/controls/ValidatorFactory.h"
#include "ui/framework/GlobalUtilities.h"

namespace {

// A location of (0, 0) counts as none given, and the control stays where Create put it. One
// non-zero coordinate is enough to move it, so (0, 25) is applied.
void PlaceAtLocation(const XmlNode& element, ILayoutItem& item) {
    const POINT location = CFdtControlFactory::GetLocation(element);
    if (location.x != 0 || location.y != 0)
        item.SetPosition(location.x, location.y);
}

std::unique_ptr<IFdtControl> MakeStatic(const XmlNode& element, IApplicationView* view, IUIController* controller) {
    auto control = std::make_unique<CFdtStaticControl>(CFdtControlFactory::GetControlId(element), view, controller);
    control->Create();
    const std::wstring label = CFdtControlFactory::GetLabel(element);
    control->SetLabel(label);
    // The label text serves as the tag as well; no separate tag is read for a static.
    control->SetTag(label);
    PlaceAtLocation(element, *control);
    return control;
}

std::unique_ptr<IFdtControl> MakeDatePicker(const XmlNode& element, IApplicationView* view,
                                            IUIController* controller, bool tooltips, bool enabled) {
    auto control = std::make_unique<CFdtDatePickerControl>(CFdtControlFactory::GetControlId(element), view,
                                                           controller, tooltips);
    // Size overrides are set before Create makes the windows. A zero or negative width or height
    // is skipped, so the control keeps its own default.
    if (const LONG width = CFdtControlFactory::GetOverwriteControlWidth(element); width > 0)
        control->SetControlWidth(width);
    if (const LONG height = CFdtControlFactory::GetOverwriteControlHeight(element); height > 0)
        control->SetControlHeight(height);
    control->Create();
    control->SetLabel(CFdtControlFactory::GetLabel(element));
    control->SetTag(CFdtControlFactory::GetTag(element));
    ::EnableWindow(control->PickerWindow(), enabled ? TRUE : FALSE);
    // The picker window and the read-only flag are set from the same value, so the two always
    // start out in agreement.
    control->SetReadOnly(!enabled);
    PlaceAtLocation(element, *control);
    return control;
}

std::unique_ptr<IFdtControl> MakeNumeric(const XmlNode& element, IApplicationView* view, IUIController* controller,
                                         bool tooltips, bool enabled) {
    auto control = std::make_unique<CFdtNumericControl>(CFdtControlFactory::GetControlId(element), view,
                                                        controller, tooltips);
    control->Create();
    control->SetLabel(CGlobalUtilities::GetNodeValue(element, L"./@label", L""));
    control->SetTag(CGlobalUtilities::GetNodeValue(element, L"./@tag", L""));
    // An empty or missing format is not passed on, which leaves the control's own format in force.
    if (const std::wstring format = CGlobalUtilities::GetNodeValue(element, L"./@editFormat", L"");
        !format.empty())
        control->SetEditFormat(format);
    // This call only ever switches the value off; an enabled field stays as Create made it.
    if (!enabled)
        control->EnableValue(false);
    control->SetReadOnly(!enabled);
    control->SetValidator(CValidatorFactory::GetInstance().CreateValidator(element));
    return control;
}

} // namespace

bool CCustomControlFactory::IsEnabled(const XmlNode& element) {
    // The comparison is exact. A missing attribute falls back to "1" and enables the control,
    // while any other text, "0" and "true" alike, disables it.
    return CGlobalUtilities::GetNodeValue(element, L"./@enabled", L"1") == L"1";
}

std::unique_ptr<IFdtControl> CCustomControlFactory::CreateControl(const XmlNode& element, IApplicationView* view,
                                                                  IUIController* controller) {
    // The null test has to come first, because the type can be asked only of a node that exists.
    if (!element || element.Type() != XmlNodeType::Element)
        return nullptr;
    const bool tooltips = CFdtControlFactory::IsIconTooltipEnabled(element);
    const std::wstring name = element.Name();
    if (name == L"FdtStaticControl")
        return MakeStatic(element, view, controller);
    if (name == L"FdtDatePickerControl")
        return MakeDatePicker(element, view, controller, tooltips, IsEnabled(element));
    if (name == L"FdtNumericControl")
        return MakeNumeric(element, view, controller, tooltips, IsEnabled(element));
    return nullptr;
}
