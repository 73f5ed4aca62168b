/*
 * Decides whether a wanted read goes to the device, once when it is asked for and again when it is
 * about to run. The two steps share one atomic reply mark: Asked raises it, and AtItsTurn compares
 * the ledger with it.
 */
#include "framework/dtmcore/AskedReads.h"

#include "DeviceModel/commands/ICommunicationOptimizer.h"

#include <algorithm>

CAskedReads::Goes CAskedReads::Asked(COnlineValueLedger* ledger, ICommunicationOptimizer* claims,
                                     std::int32_t parameterId) {
    if (ledger) {
        const COnlineValueLedger::ReplyMark now = ledger->Replies();
        // Asks on two threads keep the newer point.
        COnlineValueLedger::ReplyMark newest = m_newest.load();
        // A failed exchange reloads newest, so the loop also ends when another thread has stored
        // an equal or newer mark: with 5 stored, an ask at 3 leaves 5.
        while (newest < now && !m_newest.compare_exchange_weak(newest, now)) {
        }
    }
    return claims && !claims->NeedsCommand(parameterId) ? Goes::CoveredByQueued : Goes::ToTheDevice;
}

CAskedReads::Goes CAskedReads::AtItsTurn(COnlineValueLedger& ledger,
                                         const std::vector<std::int32_t>& stores) const {
    const COnlineValueLedger::ReplyMark asked = m_newest.load();
    // all_of is true for an empty list, so without the first test a read that stores nothing would
    // count as served.
    const bool served = !stores.empty() && std::ranges::all_of(stores, [&](std::int32_t id) {
        return ledger.ToldSince(id, asked);
    });
    return served ? Goes::ServedSince : Goes::ToTheDevice;
}
