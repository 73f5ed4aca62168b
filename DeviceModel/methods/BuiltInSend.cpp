#include "DeviceModel/methods/BuiltInSend.h"

#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/ICommandBasedCommunication.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/IHARTCommunication.h"
#include "DeviceModel/methods/BuiltInAbortException.h"
#include "DeviceModel/methods/HARTBuiltInMasks.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "platform/system/SafeFormat.h"
#include "platform/threading/Thread.h"

namespace {

constexpr std::int32_t kWrongProtocol = CBuiltInAbortException::kWrongProtocol;
constexpr std::int32_t kMaskHit = CBuiltInAbortException::kMaskHit;
constexpr std::int32_t kRetriesExceeded = CBuiltInAbortException::kRetriesExceeded;
constexpr std::int32_t kExecutionFailed = CBuiltInAbortException::kExecutionFailed;
constexpr std::int32_t kResultAborted = 2;
constexpr std::uint8_t kMoreStatusAvailable = 0x10;
const CCommandIdentifier kMoreStatusCommand{48, 0};

// The road a failure of the command is told on, as the device's table says what it does.
FailureRoad RoadOf(ICommunication* communication, std::int32_t command) {
    auto* commands = dynamic_cast<ICommandBasedCommunication*>(communication);
    const CCommandSelector* selector = commands ? commands->GetCommandSelector() : nullptr;
    return selector ? selector->RoadOf(command, FailureRoad::Method) : FailureRoad::Method;
}

} // namespace

CommandFailure CBuiltInSend::FailureOfReply(const Reply& reply) const {
    // As every road tells it; None for a reply that tells no failure (a device status alone, a warning).
    const auto* hart = dynamic_cast<const IHARTCommunication*>(m_communication);
    if (!hart)
        return {};
    return {hart->FailureOfReply(reply.status, reply.identifier),
            RoadOf(m_communication, reply.identifier.GetCommandNumber())};
}

void CBuiltInSend::AbortOnMask(const Reply& reply) const {
    // The answer that hit the mask is why the method ends.
    throw CBuiltInAbortException(L"", kMaskHit, FailureOfReply(reply));
}

void CBuiltInSend::Execute() {
    const BYTE limit = m_masks.Get(CHARTBuiltInMasks::kRetryLimit);
    if (m_retryCount > limit) {
        m_resultCode = kResultAborted;
        // The answer the last retry was for ends the method.
        throw CBuiltInAbortException(SafeFormat(L"The number of retries is %d, it is exceeded", int{limit}),
                                     kRetriesExceeded,
                                     m_retriedFor ? FailureOfReply(*m_retriedFor) : CommandFailure{});
    }
    ++m_retryCount;
    if (!dynamic_cast<IHARTCommunication*>(m_communication))
        throw CBuiltInAbortException(L"Wrong communication protocol selected", kWrongProtocol);
    try {
        Send();
    } catch (const CBuiltInAbortException&) {
        throw;
    } catch (...) {
        const CBaseException error = ConvertCurrentException(ZELMAR_LOCATION(Location()));
        m_resultCode = kResultAborted;
        throw CBuiltInAbortException(error.GetText(), kExecutionFailed,
                                     {FailureOf(error), RoadOf(m_communication, m_inHand)});
    }
}

void CBuiltInSend::Send() {
    auto& hart = dynamic_cast<IHARTCommunication&>(*m_communication);
    m_inHand = m_identifier.GetCommandNumber();
    const HARTResponseStatus status = hart.ExecuteCommand(m_identifier);

    const bool commandResponse = status.kind == HARTResponseStatus::kCommandResponse;
    if ((status.deviceStatus & m_masks.Get(CHARTBuiltInMasks::kDeviceStatusAbort)) ||
        (status.value & m_masks.Get(commandResponse ? CHARTBuiltInMasks::kResponseCodeAbort
                                                    : CHARTBuiltInMasks::kCommunicationStatusAbort)))
        AbortOnMask({status, m_identifier});

    // A retried send's reply supersedes this one: its outcome is the call's.
    const BYTE valueRetry = m_masks.Get(commandResponse ? CHARTBuiltInMasks::kResponseCodeRetry
                                                        : CHARTBuiltInMasks::kCommunicationStatusRetry);
    if ((status.deviceStatus & m_masks.Get(CHARTBuiltInMasks::kDeviceStatusRetry)) ||
        (status.value & valueRetry)) {
        m_retriedFor = Reply{status, m_identifier};
        Sleep(kRetryDelayMs);
        Execute();
        return;
    }

    if (m_status) {
        m_status[0] = status.value;
        m_status[1] = status.value;
        m_status[2] = status.deviceStatus;
    }

    if (status.deviceStatus & kMoreStatusAvailable) {
        HARTResponseStatus moreStatus{0, HARTResponseStatus::kCommandResponse, 0};
        m_inHand = kMoreStatusCommand.GetCommandNumber();
        hart.ExecuteCommandWithReply(kMoreStatusCommand, moreStatus);
        if (moreStatus.deviceStatus & m_masks.Get(CHARTBuiltInMasks::kMoreStatusAbort))
            AbortOnMask({moreStatus, kMoreStatusCommand});
        if (moreStatus.deviceStatus & m_masks.Get(CHARTBuiltInMasks::kMoreStatusRetry)) {
            m_retriedFor = Reply{moreStatus, kMoreStatusCommand};
            Sleep(kRetryDelayMs);
            Execute();
            return;
        }
    }
    m_resultCode = 0;
}
