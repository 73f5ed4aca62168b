/*
 * Connects command identifiers with the byte conversions. Each conversion looks up the transaction
 * in the command store, then passes its request items to the data assembler or its response items
 * to the disassembler. An unknown command or transaction ends the call quietly, whereas exceptions
 * from the conversions themselves pass through to the caller.
 */
#include "DeviceModel/commands/CommandAssembler.h"

#include "DeviceModel/commands/Command.h"
#include "DeviceModel/parameters/IParameters.h"
#include "ui/text/Conversions.h"

namespace {
// Given to both the assembler and the disassembler, so that requests and replies reverse the bytes
// of the same value types. Different values would make an enumeration read back differently from
// how it was sent.
constexpr bool kByteOrder = true;
}

CCommandAssembler::CCommandAssembler(ICommunication* service, ICommonServices* commonServices,
                                     IParameters* parameters)
    : m_commandStore(std::make_unique<CCommandStore>(commonServices)),
      m_dataAssembler(std::make_unique<CCommandDataAssembler>(parameters, commonServices, kByteOrder)),
      m_dataDisassembler(
          std::make_unique<CCommandDataDisassembler>(parameters, commonServices, kByteOrder, service)) {}

CCommandAssembler::~CCommandAssembler() = default;

bool CCommandAssembler::AddCommand(std::shared_ptr<const CCommand> command, std::int32_t commandNumber) {
    return m_commandStore->AddCommand(std::move(command), commandNumber);
}

CTransaction* CCommandAssembler::GetTransaction(const CCommandIdentifier& identifier) const {
    const CCommand* command = GetCommand(identifier.GetCommandNumber());
    return command ? command->GetTransaction(identifier.GetTransactionNumber()) : nullptr;
}

std::wstring CCommandAssembler::AssembleRequest(std::int32_t commandNumber, std::int32_t transactionNumber) {
    const CTransaction* transaction = GetTransaction(CCommandIdentifier(commandNumber, transactionNumber));
    if (!transaction || transaction->GetRequestItems().empty())
        return {};
    const std::vector<BYTE> request = m_dataAssembler->Assemble(transaction->GetRequestItems());
    // Items can still add up to no bytes, for instance when their values have size zero; the
    // caller gets the same empty text as for an unknown transaction.
    if (request.empty())
        return {};
    return CConversions::to_string(request.data(), static_cast<ULONG>(request.size()));
}

void CCommandAssembler::DisassembleResponse(const CCommandIdentifier& identifier,
                                            std::span<const std::uint8_t> reply,
                                            std::optional<EditStamp> askedAt) {
    const CTransaction* transaction = GetTransaction(identifier);
    if (!transaction || transaction->GetResponseItems().empty())
        return;
    // A reply that is too short throws from here, but the values that fitted have been processed
    // by then.
    m_dataDisassembler->Disassemble(transaction->GetResponseItems(), reply, askedAt);
}

std::optional<std::vector<std::int32_t>>
CCommandAssembler::StoreResponse(const CCommandIdentifier& identifier, std::span<const std::uint8_t> reply,
                                 std::optional<EditStamp> askedAt) {
    const CTransaction* transaction = GetTransaction(identifier);
    // The empty result is the same as for a complete reply, so a caller can't tell from it that
    // the transaction was unknown or had no response items.
    if (!transaction || transaction->GetResponseItems().empty())
        return std::nullopt;
    return m_dataDisassembler->Store(transaction->GetResponseItems(), reply, askedAt);
}

void CCommandAssembler::InvalidateResponse(const CCommandIdentifier& identifier) {
    if (const CTransaction* transaction = GetTransaction(identifier))
        m_dataDisassembler->Invalidate(transaction->GetResponseItems());
}
