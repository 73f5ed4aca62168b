/*
 * Settles unapplied edits with the user, checks the values to be sent and then writes the listed
 * parameters. PrepareDownload comes first: it clears an old abort request and lets the user drop
 * the edits or call the download off. PerformDownloadToDevice then gives m_steps, which keeps the
 * parameter list and takes the abort requests, a transfer step and a finish step. The transfer
 * step searches the data set under the parameters' lock for a value it refuses, and throws before
 * the first write if there is one.
 */
#include "DeviceModel/services/DownloadService.h"

#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/ICommandBasedCommunication.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/Transaction.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/services/UnappliedEditBuffer.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IPersistenceManager.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/UserDialog.h"

CDownloadService::CDownloadService(const CUpDownLoadEnvironment& environment)
    : m_steps(environment, L"DOWNLOAD_SERVICE_PROGRESS") {}

// The invoke id is ignored: the request concerns whatever m_steps is running, and the answer is
// that of RequestAbort.
bool CDownloadService::Cancel(const std::wstring&) {
    return m_steps.RequestAbort(FailureCause::Cancelled);
}

// Returns true when the download may go on, which includes the case without unapplied edits, and
// false when the user keeps the edits or a step throws.
bool CDownloadService::PrepareDownload(IUnappliedEdits& unapplied) {
    m_steps.ClearAbort();
    CBaseException error;
    try {
        // The worker may be applying edits of the same buffer meanwhile;
        // the question to the user is asked without the lock.
        if (!unapplied.Any())
            return true;
        if (!UserDiscardsEdits())
            return false;
        unapplied.Drop();
        CAutoLock lock(m_steps.Environment().m_parameters->GetCriticalSection());
        // Runs after Drop, so that the evaluation works on the data set without the dropped edits.
        m_steps.GetOfflineDataSet()->EvaluateAll();
        return true;
    }
    // Each path through the try block returns, so the lines below run only after an exception has
    // been stored in error.
    ZELMAR_CATCH_AND_STORE(L"CDownloadService::PrepareDownload", error)
    m_steps.LogError(L"Error preparing the download", error.Format(L"%s %m %d"));
    return false;
}

bool CDownloadService::PrepareDownload() {
    CUnappliedEditBuffer edits(*m_steps.Environment().m_parameters, CTransferSteps::kOfflineDataSet);
    return PrepareDownload(edits);
}

bool CDownloadService::UserDiscardsEdits() const {
    CUserDialog dialog(m_steps.Environment().m_containerServices);
    // Only an explicit OK gives true. Cancel is the preset button, so confirming the dialog in
    // haste keeps the edits.
    return dialog.ShowDialog(CUserDialog::kMessageQuestion, GetLanguageText(L"DOWNLOAD_SERVICE_PROGRESS"),
                             GetLanguageText(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA"),
                             CUserDialog::kButtonsOkCancel,
                             CUserDialog::kDefaultCancel) == CUserDialog::kAnswerOk;
}

bool CDownloadService::PerformDownloadToDevice(bool* aborted) {
    // What was written before a failure or a stop stays written.
    return m_steps.Run(
        aborted, L"CDownloadService::PerformDownloadToDevice",
        {L"Download started.", L"Download aborted.", L"Download finished.", L"Download finished with error."},
        {.transfer =
             [this] {
                 // The hook runs before the check, so values an override changes here are checked
                 // as well. The check in turn must precede the first write, because written values
                 // are not taken back.
                 OnBeforeTransfer();
                 CheckValuesToSend();
                 DownloadParameters();
             },
         .finish =
             [this](bool) {
                 // The step pays no attention to its bool argument: whenever it runs, a save is
                 // requested if there is a persistence manager.
                 if (IPersistenceManager* persistence = m_steps.Environment().m_persistenceManager)
                     persistence->RequestSave();
             }});
}

namespace {

// The request parameters of the command that writes the parameter; none when
// the parameter is not written by a command.
std::vector<std::int32_t> RequestParametersOf(ICommandBasedCommunication& communication, std::int32_t id) {
    CCommandSelector* selector = communication.GetCommandSelector();
    CCommandAssembler* assembler = communication.GetCommandAssembler();
    std::vector<std::int32_t> ids;
    // An empty list means that there is nothing to check for this parameter, not that a check
    // failed; the caller moves on to the next one.
    if (selector == nullptr || assembler == nullptr || !selector->HasWriteCommand(id))
        return ids;
    const CTransaction* transaction =
        assembler->GetTransaction(selector->GetCommandIdentifierForParameter(id, true));
    if (transaction == nullptr)
        return ids;
    // A write command may carry more than the listed parameter. If 10 is listed and its command
    // sends 10 and 11, both ids are returned. Items of another kind are left out.
    for (const auto& item : transaction->GetRequestItems())
        if (item->GetKind() == ItemParameter)
            ids.push_back(item->GetParameterId());
    return ids;
}

} // namespace

void CDownloadService::CheckValuesToSend() const {
    auto* communication = dynamic_cast<ICommandBasedCommunication*>(m_steps.Environment().m_communication);
    IVirtualMemory* dataSet = m_steps.GetOfflineDataSet();
    // Without command-based communication there are no request items to look at, so the download
    // goes on without this check.
    if (communication == nullptr || dataSet == nullptr)
        return;
    const std::optional<std::int32_t> refused = FindRefusedValue(*communication, *dataSet);
    if (!refused)
        return;
    // The engineer knows the parameter by its label; the log keeps its name too.
    const std::wstring message = FormatLanguageText(
        L"DOWNLOAD_SERVICE_VALUE_OUT_OF_RANGE", GetLanguageText(dataSet->GetParameter(*refused)->GetLabel()));
    // Logged and signalled here, where the parameter is known. The exception then ends the
    // transfer step before DownloadParameters runs.
    m_steps.LogError(L"Error during download", message + L" (" + m_steps.NameOf(*refused) + L")");
    m_steps.SignalError(message);
    throw CBaseException(ZELMAR_HERE(), message, L"");
}

std::optional<std::int32_t> CDownloadService::FindRefusedValue(ICommandBasedCommunication& communication,
                                                               IVirtualMemory& dataSet) const {
    // The frame's thread may edit the data set meanwhile.
    CAutoLock lock(m_steps.Environment().m_parameters->GetCriticalSection());
    // Walks through what the commands would send, not just the listed ids, and stops at the first
    // refusal. An id that the data set lacks, or whose parameter is not primitive, is passed over.
    // An out-of-range value in state kValueStateReceived passes, while the same value in another
    // state makes its id the result.
    for (std::int32_t listed : m_steps.GetParameterIds()) {
        for (std::int32_t id : RequestParametersOf(communication, listed)) {
            CParameterBase* parameter = dataSet.HasParameter(id) ? dataSet.GetParameter(id) : nullptr;
            CPrimitiveParameter* value = parameter ? parameter->AsPrimitive() : nullptr;
            // A value read from the device goes back as the device gave it.
            if (value != nullptr && value->GetValueState() != CPrimitiveParameter::kValueStateReceived &&
                value->StoredValueRefusal())
                return id;
        }
    }
    return std::nullopt;
}

void CDownloadService::DownloadParameters() {
    ICommunication* communication = m_steps.Environment().m_communication;
    const auto count = static_cast<std::uint32_t>(m_steps.GetParameterIds().size());
    m_steps.TransferParameters(
        count, count, L"CDownloadService::DownloadParameters",
        [communication](std::int32_t id) { communication->WriteParameter(id, true); },
        L"Error during download",
        [this](std::int32_t id) {
            // Built from the id handed in, so the message names the parameter whose write failed.
            return FormatLanguageText(L"DOWNLOAD_SERVICE_ERROR_WRITING_PARAM", m_steps.NameOf(id));
        });
}
