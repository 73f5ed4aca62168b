#pragma once
// CTransaction: one numbered exchange of a command: the items of its request
// and of its reply, in order. CHARTTransaction adds a response-code table
// that is asked before the command's own.
// Thread: built at start-up, then read by the thread that executes commands.
// Owner: its command; owns its items and response-code entries.
#include <cstdint>
#include <memory>
#include <vector>

#include "DeviceModel/commands/HARTResponseCode.h"
#include "DeviceModel/commands/TransactionItem.h"

class CTransaction {
public:
    using Items = std::vector<std::unique_ptr<CTransactionItem>>;

    explicit CTransaction(std::int32_t number) : m_number(number) {}
    virtual ~CTransaction() = default;
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    std::int32_t GetNumber() const { return m_number; }
    const Items& GetRequestItems() const { return m_requestItems; }
    const Items& GetResponseItems() const { return m_responseItems; }
    void AddRequestItem(std::unique_ptr<CTransactionItem> item) { m_requestItems.push_back(std::move(item)); }
    void AddResponseItem(std::unique_ptr<CTransactionItem> item) {
        m_responseItems.push_back(std::move(item));
    }

private:
    std::int32_t m_number;
    // Declared in this order so that the reply items go first.
    Items m_requestItems;
    Items m_responseItems;
};

class CHARTTransaction : public CTransaction {
public:
    using CTransaction::CTransaction;

    // Replaces an entry of the same code.
    void AddResponseCode(std::unique_ptr<CHARTResponseCode> entry) { m_responseCodes.Add(std::move(entry)); }
    // Null when the table has no entry for the code.
    const CHARTResponseCode* GetResponseCode(std::int32_t code) const { return m_responseCodes.Find(code); }

private:
    CHARTResponseCodeTable m_responseCodes;
};
