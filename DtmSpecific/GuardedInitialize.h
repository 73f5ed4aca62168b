#pragma once
// The failure rule every initializer of the device description follows: its
// body runs as one guarded region; the first failure ends the body, is logged
// once at level 1 and goes no further, so the next initializer still runs and
// the device model keeps what was filled until then.
// Thread: the one that builds the device model.
#include <functional>
#include <string>

// location: FormatLocation of the initializer's Initialize.
void RunGuardedInitialize(const std::wstring& location, const std::function<void()>& body);
