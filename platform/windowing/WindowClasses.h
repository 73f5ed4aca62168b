#pragma once
// Lookup of registered window classes. Internal to the platform library.
#include "platform/windowing/WindowState.h"

namespace windowing {

// Null for a name nobody registered.
std::shared_ptr<const WindowClassRecord> FindClass(const wchar_t* name);

} // namespace windowing
