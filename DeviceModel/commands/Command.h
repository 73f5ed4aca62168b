#pragma once
// CCommand: a device command with its numbered transactions. CHARTCommand is
// a HART command: named after its number, with transaction 0 from the start
// and a response-code table for all its transactions.
// Thread: built at start-up by the command initializer, then read by the
// thread that executes commands. Owner: the command store; owns its
// transactions and response-code entries.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/commands/HARTResponseCode.h"
#include "DeviceModel/commands/Transaction.h"

class CCommand {
public:
    explicit CCommand(std::wstring name) : m_name(std::move(name)) {}
    virtual ~CCommand() = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    const std::wstring& GetName() const { return m_name; }
    // Null when the command has no such transaction.
    CTransaction* GetTransaction(std::int32_t number) const;

    // Each adder appends one item to the named transaction; a transaction the
    // command does not have throws CBaseException and adds nothing.
    void AddRequestParameter(std::int32_t parameterId, std::int32_t transaction, std::uint32_t bitMask,
                             std::int32_t indexParameterId);
    void AddResponseParameter(std::int32_t parameterId, std::int32_t transaction, std::uint32_t bitMask,
                              std::int32_t indexParameterId);
    void AddRequestConstant(BYTE constant, std::int32_t transaction);
    void AddResponseConstant(BYTE constant, std::int32_t transaction);
    void AddRequestIndexedParameter(std::int32_t parameterId, std::int32_t transaction, std::uint32_t bitMask,
                                    std::vector<IndexEntry> indexList);
    void AddResponseIndexedParameter(std::int32_t parameterId, std::int32_t transaction,
                                     std::uint32_t bitMask, std::vector<IndexEntry> indexList);

protected:
    // Stores the transaction under its number, replacing one of the same number.
    void StoreTransaction(std::unique_ptr<CTransaction> transaction);

    std::int32_t m_nextTransactionNumber = 0;

private:
    CTransaction& RequireTransaction(std::int32_t number) const;

    std::map<std::int32_t, std::unique_ptr<CTransaction>> m_transactions;
    std::wstring m_name;
};

class CHARTCommand : public CCommand {
public:
    explicit CHARTCommand(std::int32_t commandNumber);

    // Number 0 adds a transaction under the next free number and returns it;
    // any other number adds (or replaces) that transaction and returns it.
    std::int32_t AddTransaction(std::int32_t number);
    // Replaces an entry of the same code.
    void AddResponseCode(std::unique_ptr<CHARTResponseCode> entry) { m_responseCodes.Add(std::move(entry)); }
    // Null when the command's own table has no entry for the code.
    const CHARTResponseCode* GetResponseCode(std::int32_t code) const { return m_responseCodes.Find(code); }
    const CHARTResponseCodeTable& GetResponseCodes() const { return m_responseCodes; }
    // The entry of the transaction's table, else of the command's; null when neither has one.
    const CHARTResponseCode* FindResponseCode(std::int32_t transaction, std::int32_t code) const;
    std::int32_t GetCommandNumber() const { return m_commandNumber; }

private:
    std::int32_t m_commandNumber;
    CHARTResponseCodeTable m_responseCodes;
};
