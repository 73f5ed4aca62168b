#pragma once
// CCommandAssembler: the device's command table and the conversions between a
// transaction and its bytes: request bytes from the current parameter values,
// reply bytes into the parameters, and the reply parameters marked unavailable
// after a failed exchange. Request bytes cross to the device access as
// upper-case hexadecimal text, two characters per byte; reply bytes come back
// as bytes.
// Thread: filled at start-up; then used by the thread that executes commands.
// Owner: the communication service; owns the command store and both byte rules.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "DeviceModel/commands/CommandData.h"
#include "DeviceModel/commands/CommandIdentifier.h"
#include "DeviceModel/commands/CommandStore.h"

class CCommand;
class CTransaction;

class CCommandAssembler {
public:
    CCommandAssembler(ICommunication* service, ICommonServices* commonServices, IParameters* parameters);
    virtual ~CCommandAssembler();
    CCommandAssembler(const CCommandAssembler&) = delete;
    CCommandAssembler& operator=(const CCommandAssembler&) = delete;

    // The store's first-wins rule: false when the number is taken.
    bool AddCommand(std::shared_ptr<const CCommand> command, std::int32_t commandNumber);
    // The whole command table of another assembler, shared read-only in place
    // of its own; the store registers the names.
    void ShareCommands(CCommandStore::SharedCommands commands) { m_commandStore->Share(std::move(commands)); }
    CCommandStore::SharedCommands GetCommands() { return m_commandStore->GetCommands(); }
    bool HasCommands() const { return !m_commandStore->IsEmpty(); }
    const CCommand* GetCommand(std::int32_t commandNumber) const {
        return m_commandStore->GetCommand(commandNumber);
    }
    // Null when the command or its transaction is unknown.
    CTransaction* GetTransaction(const CCommandIdentifier& identifier) const;

    // Empty text for an unknown command, transaction or empty request.
    std::wstring AssembleRequest(std::int32_t commandNumber, std::int32_t transactionNumber);
    // Nothing happens for an unknown transaction or one without reply items;
    // see CCommandDataDisassembler for replies that do not fit and for the
    // stamp of the work the reply serves.
    void DisassembleResponse(const CCommandIdentifier& identifier, std::span<const std::uint8_t> reply,
                             std::optional<EditStamp> askedAt = std::nullopt);
    // The same, returning for a reply cut short the values it lacks in place
    // of throwing (CCommandDataDisassembler::Store); none for a whole one.
    std::optional<std::vector<std::int32_t>> StoreResponse(const CCommandIdentifier& identifier,
                                                           std::span<const std::uint8_t> reply,
                                                           std::optional<EditStamp> askedAt);
    // Marks the reply parameters unavailable and tells their controls (notification 100).
    void InvalidateResponse(const CCommandIdentifier& identifier);

private:
    std::unique_ptr<CCommandStore> m_commandStore;
    std::unique_ptr<CCommandDataAssembler> m_dataAssembler;
    std::unique_ptr<CCommandDataDisassembler> m_dataDisassembler;
};
