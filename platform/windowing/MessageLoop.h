#pragma once
// Message loops for tests and for the picture tools: run the calling thread's
// messages until none is left, and move a manual clock forward so that each
// timer fires at its due time, in due order.
//
// Each message goes the way a frame application sends it: the thread's hooks
// see it as it is removed, then IsDialogMessage of the outermost dialog that
// holds its window gets it (so Tab and Shift+Tab navigate), else
// TranslateMessage and DispatchMessage.
//
// Thread: the calling thread's own queue.
#include "platform/system/Clock.h"
#include "platform/windowing/WindowTypes.h"

// Answers the number of messages handled. Stops after a large number of
// messages, so that a window that keeps posting to itself cannot hang a test.
int RunUntilIdle();

// Advances the clock by the given time in steps: to the due time of each
// timer of the calling thread that falls within it, earliest first, running
// the messages after each step; then to the end.
void AdvanceClock(ManualClock& clock, DWORD milliseconds);
