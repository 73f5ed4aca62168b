#pragma once
// CCommandStore: every command of the device, by command number. The first
// command stored under a number wins; each command's name is registered in
// the name lookup under the number plus 30000 (below 29999) beside the
// parameter ids.
// Stores filled from one description may share the whole set read-only; a
// change copies it first.
// Thread: filled at start-up, read-only afterwards; a shared set never
// changes. Owner: the command assembler; shares the commands, which never
// change once stored: one built from a description may be stored by many
// DTMs on many threads.
#include <cstdint>
#include <map>
#include <memory>

#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CopyOnWrite.h"

class ICommonServices;

class CCommandStore {
public:
    static constexpr std::int32_t kCommandIdOffset = 30000;
    using Commands = std::map<std::int32_t, std::shared_ptr<const CCommand>>;
    using SharedCommands = CopyOnWrite<Commands>::Shared;

    explicit CCommandStore(ICommonServices* commonServices) : m_commonServices(commonServices) {}
    virtual ~CCommandStore();
    CCommandStore(const CCommandStore&) = delete;
    CCommandStore& operator=(const CCommandStore&) = delete;

    // False (with an error record) when the number is taken: the first
    // command stays and the refused one is destroyed.
    virtual bool AddCommand(std::shared_ptr<const CCommand> command, std::int32_t commandNumber);
    // Null for an unknown number.
    virtual const CCommand* GetCommand(std::int32_t commandNumber) const;
    // The registered name stays in the name lookup.
    virtual void RemoveCommand(std::int32_t commandNumber);
    // Takes another store's whole set in place of its own and registers
    // their names, in command-number order.
    void Share(SharedCommands commands);
    // The set it holds, to share from now on: its next change copies it first.
    SharedCommands GetCommands();
    bool IsEmpty() const { return m_commands->empty(); }

    // The id under which a command number is registered in the name lookup.
    static std::int32_t NameIdOf(std::int32_t commandNumber);

private:
    void RegisterName(const CCommand& command, std::int32_t commandNumber);

    CopyOnWrite<Commands> m_commands;
    ICommonServices* m_commonServices; // not owned; may be null
};
