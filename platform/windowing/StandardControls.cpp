/*
 * Calls each control's class function in table order and hands the result straight to the
 * registrar, as a temporary that lives only until that registrar call returns.
 */
#include "platform/windowing/StandardControls.h"

namespace windowing {

void RegisterStandardControls(ClassRegistrar registrar) {
    using ClassOf = WNDCLASSEX (*)();
    static constexpr ClassOf kClasses[] = {
        &StaticClass,         &ButtonClass,    &EditClass,       &ComboBoxClass,  &DialogClass,
        &TreeViewClass,       &ToolBarClass,   &ToolTipClass,    &StatusBarClass, &ProgressBarClass,
        &DateTimePickerClass, &IpAddressClass, &TabControlClass,
    };
    for (const ClassOf windowClass : kClasses)
        registrar(windowClass());
}

} // namespace windowing
