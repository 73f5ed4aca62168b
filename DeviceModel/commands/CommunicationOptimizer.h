#pragma once
// CCommunicationOptimizer: the ids whose values a queued or running read will
// deliver. The first read request for a parameter claims every parameter its
// read command delivers; later requests for any of them bring nothing new
// until the values arrived, the command was released or a failure cleared
// the set. Whether a read a user interface asks goes to the device is
// answered by the DTM core's asked reads (CAskedReads), which asks this.
// Thread: any: the thread that queues read requests and the worker thread
// that executes them. m_lock guards m_pendingIds; the command table and
// selector are read-only after start-up.
// Owner: the communication service.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "DeviceModel/commands/ICommunicationOptimizer.h"

class CCommandAssembler;
class CCommandSelector;
class CTransactionItem;

class CCommunicationOptimizer : public ICommunicationOptimizer {
public:
    CCommunicationOptimizer(CCommandSelector* selector, CCommandAssembler* assembler)
        : m_selector(selector), m_assembler(assembler) {}

    void Remove(std::int32_t parameterId) override;
    void Remember(std::int32_t parameterId) override;
    bool NeedsCommand(std::int32_t parameterId) override;
    void Clear() override;
    void ReleaseReadCommand(std::int32_t parameterId) override;

    // A copy of the pending ids, ascending.
    std::vector<std::uint32_t> GetPendingIds() const;

private:
    // The reply items of the parameter's read command; null, and nothing
    // logged, for a parameter no command reads: a view may show such a one.
    const std::vector<std::unique_ptr<CTransactionItem>>* ReadCommandItems(std::int32_t parameterId) const;

    CCommandSelector* m_selector;   // not owned
    CCommandAssembler* m_assembler; // not owned
    mutable std::mutex m_lock;
    std::set<std::uint32_t> m_pendingIds;
};
