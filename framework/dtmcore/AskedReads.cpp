#include "framework/dtmcore/AskedReads.h"

#include <algorithm>

void CAskedReads::Asked(COnlineValueLedger& ledger) {
    const COnlineValueLedger::ReplyMark now = ledger.Replies();
    // Asks on two threads keep the newer point.
    COnlineValueLedger::ReplyMark newest = m_newest.load();
    while (newest < now && !m_newest.compare_exchange_weak(newest, now)) {
    }
}

bool CAskedReads::ServedSince(COnlineValueLedger& ledger, const std::vector<std::int32_t>& stores) const {
    const COnlineValueLedger::ReplyMark asked = m_newest.load();
    return !stores.empty() &&
           std::ranges::all_of(stores, [&](std::int32_t id) { return ledger.ToldSince(id, asked); });
}
