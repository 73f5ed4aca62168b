#pragma once
// Kernel objects behind handles: events, mutexes and threads, and the waits on
// them. A handle holds one reference to its object; CloseHandle drops it. An
// unknown or closed handle makes every call fail cleanly (FALSE, WAIT_FAILED).
#include "platform/system/Clock.h"

#include <cstdint>

using HANDLE = void*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Security attributes and object names are not supported: attributes are
// ignored, and a name makes the creation fail (null handle).
HANDLE CreateEvent(void* attributes, BOOL manualReset, BOOL initialState, const wchar_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// A mutex is recursive per thread. When its owner ends without releasing it,
// the next thread to obtain it gets WAIT_ABANDONED_0 (+ index) and owns it.
HANDLE CreateMutex(void* attributes, BOOL initialOwner, const wchar_t* name);
// FALSE without effect when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

BOOL CloseHandle(HANDLE handle);

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// "Any" mode: the lowest signalled index wins, and only that object is taken
// (an auto-reset event reset, a mutex acquired). "All" mode takes every object
// at once or none. More than MAXIMUM_WAIT_OBJECTS handles, a null array, an
// invalid handle, or a handle repeated in "all" mode give WAIT_FAILED.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
