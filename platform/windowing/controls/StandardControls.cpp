/*
 * Takes a class registrar and returns without using it.
 */
#include "platform/windowing/controls/StandardControls.h"

namespace windowing {

void RegisterStandardControls(ClassRegistrar) {}

} // namespace windowing
