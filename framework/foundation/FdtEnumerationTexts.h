#pragma once
// The words that the FDT schemas write for enumerations, and the codes the
// business object keeps for them (FdtEnumerations.h), with the names the
// business object uses for four of them. None of them fails on its input.
// Thread: any (stateless). Owner: none.
#include "ui/text/FdtEnumerations.h"

// The document category words; default "".
std::wstring DeviceGraphicStateToString(std::int32_t state);
// The document kind words; default "".
std::wstring DocumentClassificationToString(std::int32_t classification);
// The completeness words; default "".
std::wstring LevelOfSupportToString(std::int32_t level);
// The status words; default "".
std::wstring StatusFlagToString(std::int32_t flag);
