#pragma once
// Periodic timers that call back on a thread of their own, as the multimedia
// timers of the original platform do. Each timer counts on the runtime's clock
// (Clock.h), so a test that installs a manual clock decides when ticks come:
// advancing the clock by n periods gives n ticks. The resolution argument is
// accepted and ignored; only periodic timers exist.
// Thread: any thread may set and kill a timer; the callback runs on the
// timer's thread, one tick after the other, never two at once.
#include "platform/threading/Synchronization.h"

#include <cstdint>

using MMRESULT = UINT;
using DWORD_PTR = std::uintptr_t;
// (timer id, message (always 0), user value, 0, 0)
using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

inline constexpr UINT TIME_PERIODIC = 0x0001;
// The callback is a function taking the user value.
inline constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
// The callback argument is an event HANDLE, set at every tick.
inline constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;

inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

// Starts a periodic timer whose first tick comes `delay` ms after this call;
// returns its id, or 0 when the flags lack TIME_PERIODIC, the delay is 0, the
// callback is missing or no thread could be started.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Overload for TIME_CALLBACK_EVENT_SET: the event is set at every tick.
MMRESULT timeSetEvent(UINT delay, UINT resolution, HANDLE event, UINT flags);

// Stops the timer: no tick starts after it returns. Called from another
// thread it also waits for a running tick to end; called from the timer's own
// callback it returns at once and the tick ends as it will.
// MMSYSERR_INVALPARAM for an unknown id.
MMRESULT timeKillEvent(UINT timerId);
