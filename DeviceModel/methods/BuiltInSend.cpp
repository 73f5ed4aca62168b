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
constexpr std::uint8_t kBusy = 32;
const CCommandIdentifier kMoreStatusCommand{48, 0};

} // namespace

FailureRoad CBuiltInSend::RoadOf(ICommunication* communication, std::int32_t command) {
    auto* commands = dynamic_cast<ICommandBasedCommunication*>(communication);
    const CCommandSelector* selector = commands ? commands->GetCommandSelector() : nullptr;
    return selector ? selector->RoadOf(command, FailureRoad::Method) : FailureRoad::Method;
}

CommandFailure CBuiltInSend::FailureOfHit(const Reply& reply, const MaskHit& hit) const {
    const auto* hart = dynamic_cast<const IHARTCommunication*>(m_communication);
    if (!hart)
        return {};
    const FailureRoad road = RoadOf(m_communication, reply.identifier.GetCommandNumber());
    // A value the mask took: the failure the reply tells, as every road tells
    // it (a refusal, a communication status), which says what became of the command.
    if (hit.value) {
        if (Failure failure = hart->FailureOfReply(reply.status, reply.identifier);
            failure.cause != FailureCause::None)
            return {std::move(failure), road};
    }
    // The device answered and reported a status the mask took: that status,
    // and that it carried the command out where its code said so. The status,
    // also one the more-status read reports, is the method's command's: told on its road.
    if (hit.deviceStatus != 0)
        return {{reply.ran ? FailureCause::DeviceStatusAfterItRan : FailureCause::DeviceStatus,
                 hart->DeviceStatusNames(hit.deviceStatus)},
                RoadOf(m_communication, m_identifier.GetCommandNumber())};
    return {};
}

void CBuiltInSend::AbortOnMask(const Reply& reply, const MaskHit& hit) const {
    // The answer that hit the mask is why the method ends.
    throw CBuiltInAbortException(L"", kMaskHit, FailureOfHit(reply, hit));
}

void CBuiltInSend::Execute() {
    const BYTE limit = m_masks.Get(CHARTBuiltInMasks::kRetryLimit);
    if (m_retryCount > limit) {
        m_resultCode = kResultAborted;
        // The answer the last retry was for ends the method.
        throw CBuiltInAbortException(SafeFormat(L"The number of retries is %d, it is exceeded", int{limit}),
                                     kRetriesExceeded, m_retriedFor.value_or(CommandFailure{}));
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
    // Whether the code says the device ran the command is the exchange's one rule.
    const Reply reply{status, m_identifier,
                      commandResponse &&
                          hart.FailureOfReply(status, m_identifier).cause == FailureCause::None};
    const MaskHit abort{
        static_cast<std::uint8_t>(status.deviceStatus & m_masks.Get(CHARTBuiltInMasks::kDeviceStatusAbort)),
        (status.value & m_masks.Get(commandResponse ? CHARTBuiltInMasks::kResponseCodeAbort
                                                    : CHARTBuiltInMasks::kCommunicationStatusAbort)) != 0};
    if (abort.Hits())
        AbortOnMask(reply, abort);

    // A retried send's reply supersedes this one: its outcome is the call's.
    const MaskHit retry{
        static_cast<std::uint8_t>(status.deviceStatus & m_masks.Get(CHARTBuiltInMasks::kDeviceStatusRetry)),
        (status.value & m_masks.Get(commandResponse ? CHARTBuiltInMasks::kResponseCodeRetry
                                                    : CHARTBuiltInMasks::kCommunicationStatusRetry)) != 0};
    if (retry.Hits()) {
        m_retriedFor = FailureOfHit(reply, retry);
        Sleep(kRetryDelayMs);
        Execute();
        return;
    }

    // A reply the method's body could act on as a value: busy is the device
    // still busy once the exchange's own retries ran out (it carried nothing
    // out and told nothing), and a caller without status bytes cannot see a
    // refusal. Either is the command's failure, as every road tells it.
    if (const MaskHit unseen{0, (commandResponse && status.value == kBusy) || !m_status}; unseen.Hits()) {
        if (CommandFailure failure = FailureOfHit(reply, unseen); failure.why.cause != FailureCause::None) {
            m_resultCode = kResultAborted;
            throw CBuiltInAbortException(L"", kMaskHit, std::move(failure));
        }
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
        // The status it reports is the method's command's: so is what that command's code said.
        const Reply more{moreStatus, kMoreStatusCommand, reply.ran};
        // Only the status of the more-status reply meets these masks.
        const MaskHit moreAbort{static_cast<std::uint8_t>(moreStatus.deviceStatus &
                                                          m_masks.Get(CHARTBuiltInMasks::kMoreStatusAbort)),
                                false};
        if (moreAbort.Hits())
            AbortOnMask(more, moreAbort);
        const MaskHit moreRetry{static_cast<std::uint8_t>(moreStatus.deviceStatus &
                                                          m_masks.Get(CHARTBuiltInMasks::kMoreStatusRetry)),
                                false};
        if (moreRetry.Hits()) {
            m_retriedFor = FailureOfHit(more, moreRetry);
            Sleep(kRetryDelayMs);
            Execute();
            return;
        }
    }
    m_resultCode = 0;
}
