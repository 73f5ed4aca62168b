#pragma once
#include "platform/threading/Synchronization.h"

// Dispatches every window message pending for the calling thread and returns
// when none is left; keyboard and mouse input is removed and dropped. A quit
// request met on the way is posted again at the end.
void PumpMessages();

// Waits like WaitForMultipleObjects (INFINITE waits without limit) while
// dispatching the calling thread's window messages as PumpMessages does, so
// that calls marshalled into this thread's apartment go on meanwhile. Returns
// the wait result; WAIT_TIMEOUT also when input kept arriving until the time
// was used. A quit request met while pumping does not end the pumping; it is
// posted again when the wait ends.
DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds);

// WaitWithMessagePump's result, unchanged.
DWORD WaitWithMessageLoop(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds);

// True when the handle was signalled in time.
bool WaitForSingleHandleWithMessageLoop(HANDLE handle, DWORD milliseconds);

// Waits for the thread's end; an apartment thread serves the calls made into
// it meanwhile (the thread waited for may call it back), another waits plainly.
void JoinThread(HANDLE thread);
