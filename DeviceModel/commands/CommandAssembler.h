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
    // The same, and with it, under the same hold of the parameters' lock,
    // what the online data set holds for each value the reply carries.
    std::wstring AssembleRequest(const CCommandIdentifier& identifier, ReplyBasis& basis);
    // Nothing happens for an unknown transaction or one without reply items;
    // see CCommandDataDisassembler for replies that do not fit and the basis.
    void DisassembleResponse(const CCommandIdentifier& identifier, std::span<const std::uint8_t> reply,
                             const ReplyBasis* basis = nullptr);
    // Hears every value a reply carries for the online data set; null for none.
    void SetReplyListener(IReplyListener* listener) { m_dataDisassembler->SetListener(listener); }

    // While it lives, the replies of the requests built store the parameter's
    // value only over `bytes` (the value a write sent that a read-back follows),
    // whatever the online set held when the request was built.
    class StoreOnlyOver {
    public:
        StoreOnlyOver(CCommandAssembler& assembler, std::int32_t parameterId, std::vector<BYTE> bytes);
        ~StoreOnlyOver();
        StoreOnlyOver(const StoreOnlyOver&) = delete;
        StoreOnlyOver& operator=(const StoreOnlyOver&) = delete;

    private:
        CCommandAssembler& m_assembler;
    };
    // Marks the reply parameters unavailable and tells their controls (notification 100).
    void InvalidateResponse(const CCommandIdentifier& identifier);

private:
    IParameters* m_parameters; // not owned
    std::optional<HeldValue> m_expected;
    std::unique_ptr<CCommandStore> m_commandStore;
    std::unique_ptr<CCommandDataAssembler> m_dataAssembler;
    std::unique_ptr<CCommandDataDisassembler> m_dataDisassembler;
};
