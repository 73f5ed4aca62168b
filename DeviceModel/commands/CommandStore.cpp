/*
 * Holds the commands in a map that may be shared with other stores, and enters their names into
 * the lookup of this store's own services. Adding and taking over a shared set both end in
 * RegisterName, because the names are not part of what is shared.
 */
#include "DeviceModel/commands/CommandStore.h"

#include "DeviceModel/commands/Command.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "platform/system/SafeFormat.h"

namespace {}

CCommandStore::~CCommandStore() = default;

std::int32_t CCommandStore::NameIdOf(std::int32_t commandNumber) {
    // Command 3 becomes 30003 and 29998 becomes 59998, while 29999 and above stay as they are.
    return commandNumber < 29999 ? commandNumber + kCommandIdOffset : commandNumber;
}

bool CCommandStore::AddCommand(std::shared_ptr<const CCommand> command, std::int32_t commandNumber) {
    if (!command)
        return false;
    // Checked on the read-only view first, so a refused duplicate does not make the store copy a
    // shared set.
    if (m_commands->contains(commandNumber)) {
        if (m_commonServices && m_commonServices->GetLogger())
            m_commonServices->GetLogger()->Log(
                LogLevel::Error, L"Command initializer failure",
                SafeFormat(L"Command %d is defined twice; the first definition stays", commandNumber));
        return false;
    }
    // The move empties the parameter, so the name is read through the stored command.
    const CCommand& stored = *(m_commands.Writable()[commandNumber] = std::move(command));
    RegisterName(stored, commandNumber);
    return true;
}

void CCommandStore::RegisterName(const CCommand& command, std::int32_t commandNumber) {
    INameLookup* lookup = m_commonServices ? m_commonServices->GetLookupService() : nullptr;
    // A name already present keeps the id it has, so of two commands with the same name only the
    // first gets registered.
    if (lookup && !lookup->HasName(command.GetName()))
        lookup->AddName(NameIdOf(commandNumber), command.GetName());
}

const CCommand* CCommandStore::GetCommand(std::int32_t commandNumber) const {
    const auto found = m_commands->find(commandNumber);
    return found == m_commands->end() ? nullptr : found->second.get();
}

void CCommandStore::RemoveCommand(std::int32_t commandNumber) {
    if (m_commands->contains(commandNumber))
        m_commands.Writable().erase(commandNumber);
}

void CCommandStore::Share(SharedCommands commands) {
    m_commands.Share(std::move(commands));
    for (const auto& [number, command] : *m_commands)
        if (command)
            RegisterName(*command, number);
}

CCommandStore::SharedCommands CCommandStore::GetCommands() {
    return m_commands.GetShared();
}
