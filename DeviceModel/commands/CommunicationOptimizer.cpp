/*
 * Keeps a set of parameter ids so that one device read serves every value its reply carries.
 * NeedsCommand looks up the reply items of a parameter's read command and claims their ids;
 * ReleaseReadCommand walks the same items to give them back. Remember and Remove handle the single
 * id asked for, which the reply need not list as a plain parameter. The command lookup runs before
 * m_lock is taken, so the lock covers only the set.
 */
#include "DeviceModel/commands/CommunicationOptimizer.h"

#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/SourceLocation.h"

namespace {
// A negative id wraps: -1 becomes 4294967295 and sorts last.
std::uint32_t Key(std::int32_t parameterId) {
    return static_cast<std::uint32_t>(parameterId);
}
} // namespace

const CTransaction::Items* CCommunicationOptimizer::ReadCommandItems(std::int32_t parameterId) const {
    if (!m_selector->HasReadCommand(parameterId))
        return nullptr;
    const CCommandIdentifier identifier = m_selector->GetCommandIdentifierForParameter(parameterId, false);
    const CTransaction* transaction = m_assembler->GetTransaction(identifier);
    if (!transaction)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kItemNotFound, L"read command without transaction");
    return &transaction->GetResponseItems();
}

void CCommunicationOptimizer::Remove(std::int32_t parameterId) {
    std::lock_guard lock(m_lock);
    m_pendingIds.erase(Key(parameterId));
}

void CCommunicationOptimizer::Remember(std::int32_t parameterId) {
    try {
        std::lock_guard lock(m_lock);
        m_pendingIds.insert(Key(parameterId));
    } catch (...) {
        // Remembering is an optimisation: without it the read is only made twice.
    }
}

bool CCommunicationOptimizer::NeedsCommand(std::int32_t parameterId) {
    try {
        const CTransaction::Items* items = ReadCommandItems(parameterId);
        if (items == nullptr)
            return false;
        // True once at least one id is new. With 5 pending and a reply of 5 and 6, 6 is claimed
        // and the answer is true; asked again, it is false. Indexed items are never recorded, so a
        // reply with one always needs its command.
        bool needed = false;
        std::lock_guard lock(m_lock);
        for (const auto& item : *items) {
            if (item->GetKind() == ItemParameter)
                needed |= m_pendingIds.insert(Key(item->GetParameterId())).second;
            else if (item->GetKind() == ItemIndexedParameter)
                needed = true;
        }
        return needed;
    } catch (...) {
        // A failed lookup, such as a read command without a transaction, counts as no read needed.
        return false;
    }
}

void CCommunicationOptimizer::Clear() {
    std::lock_guard lock(m_lock);
    m_pendingIds.clear();
}

void CCommunicationOptimizer::ReleaseReadCommand(std::int32_t parameterId) {
    try {
        const CTransaction::Items* items = ReadCommandItems(parameterId);
        if (items == nullptr)
            return;
        std::lock_guard lock(m_lock);
        for (const auto& item : *items)
            if (item->GetKind() == ItemParameter)
                m_pendingIds.erase(Key(item->GetParameterId()));
    } catch (...) {
        // Nothing to release when the parameter has no read command.
    }
}

std::vector<std::uint32_t> CCommunicationOptimizer::GetPendingIds() const {
    std::lock_guard lock(m_lock);
    // The copy is built before the lock is released.
    return {m_pendingIds.begin(), m_pendingIds.end()};
}
