#pragma once
// CAskedReads: the newest point in the device's replies at which a user
// interface asked for a read of an online value, queued or covered by one
// queued. A queued read is served by the replies told since, without the
// device, only when every value it stores was told after that point on the
// connection confirmed now (a write's own reply, or the read before it, told
// them): what it would bring is known already, and no ask is older than it.
// Thread: Asked on the frame's thread (or whichever asks), ServedSince on the
// worker; the point is atomic. Owner: the DTM core, by value.
#include "DeviceModel/parameters/OnlineValueLedger.h"

#include <atomic>
#include <vector>

class CAskedReads {
public:
    // A read is asked now.
    void Asked(COnlineValueLedger& ledger);
    // Whether every value of `stores` (none: the read stores nothing) was
    // told since the newest read was asked.
    bool ServedSince(COnlineValueLedger& ledger, const std::vector<std::int32_t>& stores) const;

private:
    std::atomic<COnlineValueLedger::ReplyMark> m_newest{0};
};
