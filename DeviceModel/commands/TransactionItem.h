#pragma once
// CTransactionItem: one entry of a transaction's request or reply: a
// parameter (optionally restricted to the bits of a mask), a constant byte,
// or a parameter reached through an index list (an element of an index array
// or a member of a collection).
// Thread: built at start-up, then read by the threads that execute commands,
// one per DTM, as the command table is shared by every DTM of the process;
// only a reply constant changes afterwards (it keeps the byte received, from
// whichever DTM received it last).
// Owner: its transaction.
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/system/Types.h"

class CParameterBase;
class IVirtualMemory;

enum TransactionItemKind : std::int32_t { ItemParameter = 0, ItemConstant = 1, ItemIndexedParameter = 2 };

// One step of an index list: with isParameter set and a value other than -1
// the value names the parameter whose current value is the index, otherwise
// the value is the index.
struct IndexEntry {
    std::int32_t value = 0;
    BYTE isParameter = 0;
};

class CTransactionItem {
public:
    static constexpr std::int32_t kNoIndexParameter = -1;

    // A whole parameter (mask 0) or the bits of the mask.
    CTransactionItem(std::int32_t parameterId, std::uint32_t bitMask, std::int32_t indexParameterId);
    explicit CTransactionItem(BYTE constant);
    // A parameter reached from parameterId through the index list.
    CTransactionItem(std::int32_t parameterId, std::uint32_t bitMask, std::vector<IndexEntry> indexList);
    virtual ~CTransactionItem() = default;

    TransactionItemKind GetKind() const { return m_kind; }
    std::int32_t GetParameterId() const { return m_parameterId; }
    std::uint32_t GetBitMask() const { return m_bitMask; }
    std::int32_t GetIndexParameterId() const { return m_indexParameterId; }
    BYTE GetConstant() const { return static_cast<BYTE>(m_constant.load(std::memory_order_relaxed) & 0xFF); }
    void SetConstant(BYTE constant) { m_constant.store(constant, std::memory_order_relaxed); }
    const std::vector<IndexEntry>& GetIndexList() const { return m_indexList; }

private:
    std::int32_t m_parameterId = 0;
    std::atomic<std::uint32_t> m_constant{0};
    TransactionItemKind m_kind;
    std::int32_t m_indexParameterId = kNoIndexParameter;
    std::uint32_t m_bitMask = 0;
    std::vector<IndexEntry> m_indexList;
};

// Walks the index list from the parameter: while the parameter reached is an
// index array or a collection, the next entry's index selects its element or
// member. Returns the last parameter reached, which is not primitive when the
// list ran out too early; null for an unknown id (after the data set's log
// record). Lookups of missing elements or members throw.
CParameterBase* ResolveIndexedParameter(std::int32_t parameterId, IVirtualMemory& dataSet,
                                        const std::vector<IndexEntry>& indexList);
