/*
 * Reads a HART device's parameters and then runs its list of read commands, both inside one body
 * handed to RunUpload. The two lists report progress against one shared total, so the command list
 * starts counting where the parameters end. While they run, a scoped object offers the identity
 * check's reply to the communication service and withdraws it on the way out. The command list
 * stops at its first failure, which it logs before the exception goes on.
 */
#include "DeviceModel/services/HartUploadService.h"

#include "DeviceModel/commands/HARTCommunicationService.h"
#include "DeviceModel/commands/HARTIdentificationService.h"
#include "HART/HartAccessSynchron.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/system/SafeFormat.h"

#include <algorithm>

namespace {
constexpr std::uint32_t kCommandsDoneProgress = 99;
// Command names share the name lookup with the parameters.
constexpr std::int32_t kCommandNameOffset = 30000;

// The identity check that opened the upload read command 0; the upload only
// reads, so that reply stands for the plan's own read of command 0 while the
// transfer runs.
class IdentityReplyOffer {
public:
    IdentityReplyOffer(ICommunication* communication, IIdentificationService* identification)
        : m_hart(dynamic_cast<CHARTCommunicationService*>(communication)) {
        const auto* check = dynamic_cast<const CHARTIdentificationService*>(identification);
        // Both casts have to succeed: without the HART service there is nobody to take the reply,
        // and without the HART identity check there is no reply to give.
        if (m_hart != nullptr && check != nullptr)
            m_hart->OfferReply(CHartAccessSynchron::kIdentityCommand, L"", check->ConfirmedStatus(),
                               check->ConfirmedReply());
    }
    // Runs on an exception too, so a failed transfer does not leave the offer standing for later
    // reads of the same command.
    ~IdentityReplyOffer() {
        if (m_hart != nullptr)
            m_hart->WithdrawReply();
    }
    // A copy would withdraw the reply at its own end while the first object still counts on it.
    IdentityReplyOffer(const IdentityReplyOffer&) = delete;
    IdentityReplyOffer& operator=(const IdentityReplyOffer&) = delete;

private:
    CHARTCommunicationService* m_hart; // not owned; null for another protocol
};
} // namespace

CHartUploadService::CHartUploadService(const CUpDownLoadEnvironment& environment)
    : CUploadService(environment) {}

bool CHartUploadService::PerformUploadFromDevice(bool* aborted) {
    return RunUpload(aborted, L"CHartUploadService::PerformUploadFromDevice", [this] {
        // Both lists get the sum as their total: with 10 parameters and 2 commands each counts
        // against 12.
        const auto parameters = static_cast<std::uint32_t>(m_steps.GetParameterIds().size());
        const auto commands = static_cast<std::uint32_t>(m_readCommands.size());
        // Has to be a named object: an unnamed temporary would end with this statement and
        // withdraw the reply before the first read.
        const IdentityReplyOffer offer(m_steps.Environment().m_communication,
                                       m_steps.Environment().m_identificationService);
        ProcessParameterList(parameters, parameters + commands);
        ProcessCommandList(commands, parameters + commands);
    });
}

std::vector<std::int32_t> CHartUploadService::ValuesRead() {
    std::vector<std::int32_t> read = CUploadService::ValuesRead();
    auto* hart = dynamic_cast<CHARTCommunicationService*>(m_steps.Environment().m_communication);
    if (hart == nullptr)
        return read;
    // A command can answer a value that is already listed, so the search keeps each added id
    // single: {5, 7} and a reply with 7 and 9 give {5, 7, 9}.
    for (const CCommandIdentifier& command : m_readCommands)
        for (const std::int32_t id : hart->ValuesAnsweredBy(command))
            if (std::ranges::find(read, id) == read.end())
                read.push_back(id);
    return read;
}

void CHartUploadService::ProcessParameterList(std::uint32_t count, std::uint32_t total) {
    ReadParameters(count, total, L"CHartUploadService::ProcessParameterList");
}

void CHartUploadService::ProcessCommandList(std::uint32_t count, std::uint32_t total) {
    constexpr const wchar_t* kLocation = L"CHartUploadService::ProcessCommandList";
    if (count == 0) {
        m_steps.ReportProgress(kCommandsDoneProgress);
        return;
    }
    // The total includes the commands, so it must not be smaller than count, or this unsigned
    // subtraction wraps around.
    const std::uint32_t parameters = total - count;
    for (std::uint32_t j = 0; j < count; ++j) {
        const CCommandIdentifier& command = m_readCommands.at(j);
        CBaseException error;
        try {
            ExecuteReadCommand(command);
            m_steps.RequireCheckedDevice(kLocation);
        }
        ZELMAR_CATCH_AND_STORE(kLocation, error)
        if (error.HasError()) {
            // Logged here because the command's name and numbers are at hand; command 3 is looked
            // up under 30003. The rethrow then ends the loop, so the commands after it are not
            // sent.
            m_steps.LogError(
                L"Error during upload",
                SafeFormat(L"Error executing the read command '%s' with command number:\t%d, transaction "
                           L"number:\t%d.",
                           m_steps.NameOf(command.GetCommandNumber() + kCommandNameOffset),
                           command.GetCommandNumber(), command.GetTransactionNumber()));
            error.Rethrow(ZELMAR_LOCATION(kLocation));
        }
        // Counts the steps before this command: with 10 parameters and 2 commands it reports 10
        // and then 11 of 12.
        m_steps.ReportProgress(parameters + j, total);
    }
}

void CHartUploadService::ExecuteReadCommand(const CCommandIdentifier& command) {
    // Unlike ValuesRead, which does without the HART service, a read cannot go on here and throws.
    auto* hart = dynamic_cast<CHARTCommunicationService*>(m_steps.Environment().m_communication);
    if (hart == nullptr)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized,
                             L"No HART communication service");
    hart->ExecuteCommandOrFail(command, L"CHartUploadService::ExecuteReadCommand");
}
