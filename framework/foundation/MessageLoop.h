#pragma once
#include "platform/threading/Synchronization.h"

// Dispatches every window message pending for the calling thread and returns
// when none is left; keyboard and mouse input is removed and dropped.
void PumpMessages();

// Waits like WaitForMultipleObjects (INFINITE waits without limit) while
// dispatching the calling thread's window messages as PumpMessages does, so
// that calls marshalled into this thread's apartment go on meanwhile. Returns
// the wait result; WAIT_TIMEOUT also when input kept arriving until the time
// was used. A quit request met while pumping is put back and ends the pumping:
// the rest of the time is waited plainly.
DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds);

// WaitWithMessagePump's result, unchanged.
DWORD WaitWithMessageLoop(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds);

// True when the handle was signalled in time.
bool WaitForSingleHandleWithMessageLoop(HANDLE handle, DWORD milliseconds);
