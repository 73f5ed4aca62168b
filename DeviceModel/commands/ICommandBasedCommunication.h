#pragma once
// ICommandBasedCommunication: the command face of a communication service:
// its command table and the execution of one command with the actions of
// the parameters it carries.
// Thread: the DTM core's worker thread. Owner: the device model.
#include <cstdint>

#include "DeviceModel/commands/CommandIdentifier.h"

class CCommandAssembler;
class CCommandSelector;

class ICommandBasedCommunication {
public:
    virtual ~ICommandBasedCommunication() = default;
    virtual CCommandAssembler* GetCommandAssembler() = 0;
    virtual CCommandSelector* GetCommandSelector() = 0;
    // Both throw CBaseException when the command fails.
    virtual void ExecuteCommandWithActions(const CCommandIdentifier& identifier) = 0;
    virtual void ExecuteWriteCommandWithActions(const CCommandIdentifier& identifier) = 0;
    virtual CCommandIdentifier GetCommandIdentifierForParameterRead(std::int32_t parameterId) = 0;
    virtual CCommandIdentifier GetCommandIdentifierForParameterWrite(std::int32_t parameterId) = 0;
};
