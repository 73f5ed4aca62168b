#pragma once
// Registration of the standard control classes. Internal to the platform library.
#include "platform/windowing/WindowApi.h"

namespace windowing {

using ClassRegistrar = void (*)(const WNDCLASSEX& windowClass);
// Registers every standard class (static, button, edit, combo box, the
// common controls, the dialog class) through the registrar.
void RegisterStandardControls(ClassRegistrar registrar);

// The class of each standard control, from the control's own source.
WNDCLASSEX StaticClass();
WNDCLASSEX ButtonClass();
WNDCLASSEX EditClass();
WNDCLASSEX ComboBoxClass();
WNDCLASSEX DialogClass();
WNDCLASSEX TreeViewClass();
WNDCLASSEX ToolBarClass();
WNDCLASSEX ToolTipClass();
WNDCLASSEX StatusBarClass();
WNDCLASSEX ProgressBarClass();
WNDCLASSEX DateTimePickerClass();
WNDCLASSEX IpAddressClass();
WNDCLASSEX TabControlClass();

} // namespace windowing
