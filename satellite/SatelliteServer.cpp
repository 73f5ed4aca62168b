// The satellite library's exports: the channel dictionary as a registered class.
#include "platform/com/ClassFactory.h"
#include "platform/com/InProcessServer.h"
#include "satellite/ChannelDictionary.h"

namespace {
constexpr ServerClass kClasses[] = {
    {CChannelDictionary::kClsid,
     &ClassFactory<CChannelDictionary>::GetClassObject,
     L"ChannelDictionary Class",
     L"KorvelSatellite.ChannelDictionary.1",
     L"KorvelSatellite.ChannelDictionary",
     L"Both",
     {}},
};
} // namespace

ZELMAR_IN_PROCESS_SERVER(kClasses)
