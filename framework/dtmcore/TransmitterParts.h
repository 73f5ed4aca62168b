#pragma once
// The product's parts of the DTM core: this transmitter's HART device model
// and the branding data of the installation's branding file.
#include "framework/dtmcore/DTMCoreParts.h"

// installFolder empty: the library's own folder.
DTMCoreParts TransmitterParts(std::wstring installFolder = {});
