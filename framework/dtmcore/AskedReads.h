#pragma once
// CAskedReads: the one place that answers whether a read of an online value
// that a user interface (the frame, a window) asks for goes to the device,
// and if not, why. When asked, a read already queued that brings every
// value its command stores covers it (the read optimizer's claim), and
// none is queued. At its turn, a read goes to no device when a reply after
// the newest ask told every value it stores on the connection confirmed
// now (a reply of an upload, a write's own reply, or the read before it):
// what it would bring is known already, and no ask is older than that reply.
// Thread: Asked on the frame's thread (or whichever asks), AtItsTurn on the
// worker; the point is atomic, the optimizer guards its own state. Owner:
// the DTM core, by value.
#include "DeviceModel/parameters/OnlineValueLedger.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ICommunicationOptimizer;

class CAskedReads {
public:
    enum class Goes {
        ToTheDevice,
        CoveredByQueued, // a read queued before brings every value it stores
        ServedSince,     // a reply after the ask told every value it stores
    };

    // A read of the value is asked now. `claims` (null: it claims nothing)
    // takes what the value's read command stores as pending for it.
    Goes Asked(COnlineValueLedger* ledger, ICommunicationOptimizer* claims, std::int32_t parameterId);
    // The read asked, storing `stores` (none: it stores nothing), is next.
    Goes AtItsTurn(COnlineValueLedger& ledger, const std::vector<std::int32_t>& stores) const;

private:
    std::atomic<COnlineValueLedger::ReplyMark> m_newest{0};
};
