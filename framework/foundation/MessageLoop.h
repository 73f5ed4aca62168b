#pragma once
#include "platform/threading/Synchronization.h"

// Dispatches every window message pending for the calling thread and returns
// when none is left; keyboard and mouse input is removed and dropped.
void PumpMessages();

// Waits until the handle is signalled (true) or the time-out ends (false;
// INFINITE waits without limit), dispatching the calling thread's window
// messages meanwhile as PumpMessages does.
bool WaitForSingleHandleWithMessageLoop(HANDLE handle, DWORD milliseconds);
