#pragma once
// IHARTCommunication: the execution of one HART command, for the upload
// service and the send built-ins that speak HART directly.
// Thread: the DTM core's worker thread. Owner: the device model.
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceModel/commands/CommandIdentifier.h"
#include "HART/HARTResponseStatus.h"
#include "framework/foundation/FailureCause.h"

class IHARTCommunication {
public:
    virtual ~IHARTCommunication() = default;
    // The outcome of the exchange (after busy retries); throws CBaseException
    // when no exchange took place.
    virtual HARTResponseStatus ExecuteCommand(const CCommandIdentifier& identifier) = 0;
    virtual void SetSuppressResponseCodeAnalysis(bool suppress) = 0;
    // The reply bytes: no busy retry, no analysis.
    virtual std::vector<std::uint8_t> ExecuteCommandWithReply(const CCommandIdentifier& identifier,
                                                              HARTResponseStatus& status) = 0;
    // The failure a reply of the command tells, decided as on every road (a
    // communication status, a code the command does not list, an error
    // code, busy to the last retry); cause None for a reply that tells none.
    virtual Failure FailureOfReply(const HARTResponseStatus& status,
                                   const CCommandIdentifier& identifier) const = 0;
    // Device-status bits in the words the device's status gives them (the
    // description's names of its bits, in the user's language), for a reply
    // whose status ends a method.
    virtual std::wstring DeviceStatusNames(std::uint8_t bits) const = 0;
};
