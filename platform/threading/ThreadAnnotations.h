#pragma once
// Moved to platform/system, below platform/com, which needs it too; this
// header keeps includes of the old place working.
#include "platform/system/ThreadAnnotations.h"
