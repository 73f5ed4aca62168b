/*
 * Keeps the numbered transactions of a command and fills them with request and response items.
 * Every adder first finds its transaction through RequireTransaction, so the transaction has to be
 * stored before its items are added. A HART command starts with transaction 0, numbers further
 * ones from a counter, and looks response codes up in the transaction first and in its own table
 * second.
 */
#include "DeviceModel/commands/Command.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/system/SafeFormat.h"

// Uses find instead of operator[], which would insert an empty entry for an unknown number.
CTransaction* CCommand::GetTransaction(std::int32_t number) const {
    const auto found = m_transactions.find(number);
    return found == m_transactions.end() ? nullptr : found->second.get();
}

CTransaction& CCommand::RequireTransaction(std::int32_t number) const {
    if (CTransaction* transaction = GetTransaction(number))
        return *transaction;
    // A configuration error of the command table: refuse the item, never guess a transaction.
    throw CBaseException(ZELMAR_HERE(), SafeFormat(L"Command %s has no transaction %d", m_name, number), L"");
}

// Assigning over an existing entry destroys the transaction stored there, so pointers obtained
// earlier from GetTransaction for that number become invalid. The argument must not be null,
// because its number is read first.
void CCommand::StoreTransaction(std::unique_ptr<CTransaction> transaction) {
    const std::int32_t number = transaction->GetNumber();
    m_transactions[number] = std::move(transaction);
}

void CCommand::AddRequestParameter(std::int32_t parameterId, std::int32_t transaction, std::uint32_t bitMask,
                                   std::int32_t indexParameterId) {
    RequireTransaction(transaction)
        .AddRequestItem(std::make_unique<CTransactionItem>(parameterId, bitMask, indexParameterId));
}

void CCommand::AddResponseParameter(std::int32_t parameterId, std::int32_t transaction, std::uint32_t bitMask,
                                    std::int32_t indexParameterId) {
    RequireTransaction(transaction)
        .AddResponseItem(std::make_unique<CTransactionItem>(parameterId, bitMask, indexParameterId));
}

void CCommand::AddRequestConstant(BYTE constant, std::int32_t transaction) {
    RequireTransaction(transaction).AddRequestItem(std::make_unique<CTransactionItem>(constant));
}

void CCommand::AddResponseConstant(BYTE constant, std::int32_t transaction) {
    RequireTransaction(transaction).AddResponseItem(std::make_unique<CTransactionItem>(constant));
}

void CCommand::AddRequestIndexedParameter(std::int32_t parameterId, std::int32_t transaction,
                                          std::uint32_t bitMask, std::vector<IndexEntry> indexList) {
    RequireTransaction(transaction)
        .AddRequestItem(std::make_unique<CTransactionItem>(parameterId, bitMask, std::move(indexList)));
}

void CCommand::AddResponseIndexedParameter(std::int32_t parameterId, std::int32_t transaction,
                                           std::uint32_t bitMask, std::vector<IndexEntry> indexList) {
    RequireTransaction(transaction)
        .AddResponseItem(std::make_unique<CTransactionItem>(parameterId, bitMask, std::move(indexList)));
}

CHARTCommand::CHARTCommand(std::int32_t commandNumber)
    : CCommand(SafeFormat(L"%u", static_cast<std::uint32_t>(commandNumber))), m_commandNumber(commandNumber) {
    StoreTransaction(std::make_unique<CHARTTransaction>(0));
    // Zero is taken by the transaction stored above; with the counter left at 0, the first
    // automatically numbered transaction would replace it.
    m_nextTransactionNumber = 1;
}

std::int32_t CHARTCommand::AddTransaction(std::int32_t number) {
    // Zero asks for a number from the counter: on a new command two such calls return 1 and 2.
    // Transaction 0 therefore can't be replaced through this method.
    if (number == 0)
        number = m_nextTransactionNumber++;
    StoreTransaction(std::make_unique<CHARTTransaction>(number));
    return number;
}

const CHARTResponseCode* CHARTCommand::FindResponseCode(std::int32_t transaction, std::int32_t code) const {
    // The cast gives null both for an unknown transaction and for one that is not a HART
    // transaction; either way, as with a code the transaction lacks, the command's own table
    // decides.
    if (const auto* hartTransaction = dynamic_cast<const CHARTTransaction*>(GetTransaction(transaction)))
        if (const CHARTResponseCode* entry = hartTransaction->GetResponseCode(code))
            return entry;
    return GetResponseCode(code);
}
