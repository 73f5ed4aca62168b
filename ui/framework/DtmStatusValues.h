#pragma once
// The DTM's status texts as the status area shows them.
// Thread: any; pure functions.
#include "platform/system/Types.h"

#include <string>

// "Online" 0, "GoingOnline" 2, "GoingOffline" 3, "Aborted" 4, any other text 1.
LONG OnlineStateFromText(const std::wstring& state);
// "default" 0, "validModified" 1, "invalidModified" 2, "allDataLoaded" 3, any other text 0.
LONG DataSetStateFromText(const std::wstring& state);
