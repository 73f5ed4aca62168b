/*
 * Runs an upload as stages handed to CTransferSteps::Run, which calls them in order around the
 * switch to the offline data set. The transfer stage opens a stage on the edit buffer, reads the
 * listed ids and then repeats reads the ledger reports as left in an old unit. Ending that stage
 * with true keeps the values and with false drops them; m_beforeImageTaken links the two steps, so
 * that a stage is ended only if this run began it. The ledger is told of completion only after Run
 * has returned true.
 */
#include "DeviceModel/services/UploadService.h"

#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/services/UnappliedEditBuffer.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/IPersistenceManager.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"

#include <algorithm>
#include <optional>

CUploadService::CUploadService(const CUpDownLoadEnvironment& environment)
    : m_steps(environment, L"UPLOAD_SERVICE_PROGRESS") {}

bool CUploadService::Cancel(const std::wstring&) {
    return m_steps.RequestAbort(FailureCause::Cancelled);
}

bool CUploadService::PrepareUpload(IUnappliedEdits& unapplied) {
    m_steps.ClearAbort();
    try {
        // Having nothing to drop is no failure, so the result is ignored. An exception caught here
        // is logged, and the upload still counts as prepared.
        unapplied.Drop();
    }
    ZELMAR_CATCH_AND_LOG(L"CUploadService::PrepareUpload", L"")
    return true;
}

bool CUploadService::PrepareUpload() {
    CUnappliedEditBuffer edits(*m_steps.Environment().m_parameters, CTransferSteps::kOfflineDataSet);
    return PrepareUpload(edits);
}

bool CUploadService::PerformUploadFromDevice(bool* aborted) {
    return RunUpload(aborted, L"CUploadService::PerformUploadFromDevice", [this] { UploadParameters(); });
}

bool CUploadService::RunUpload(bool* aborted, const wchar_t* location,
                               const std::function<void()>& transfer) {
    // A flag left set by an earlier run would let this one end a stage it never began.
    m_beforeImageTaken = false;
    // Ends with the run: what a run that did not complete told stays out
    // of the online set, yet the ledger hears it.
    std::optional<COnlineValueLedger::UploadInHand> upload;
    const bool completed = m_steps.Run(
        aborted, location,
        {L"Upload started.", L"Upload aborted. Before image was applied.", L"Upload finished.",
         L"Error during Upload. Before image was applied."},
        {.transfer =
             [&] {
                 // From its first exchange on, the ledger hears each reply.
                 upload.emplace(m_steps.Environment().m_parameters->GetOnlineValueLedger().BeginUpload());
                 // The stage must be open before the hook and the first read, or values they store
                 // would go straight into the data set.
                 SaveBeforeImage();
                 OnBeforeTransfer();
                 transfer();
                 // Part of the transfer, so that a unit that keeps changing fails the run while
                 // the stage can still be dropped.
                 ReadAgainWhatAUnitChangeLeft(*upload, location);
             },
         .cancelled =
             [this] {
                 m_steps.ReportProgress(CTransferSteps::kFullProgress);
                 ApplyBeforeImage();
             },
         .complete = [this] { KeepUploadedValues(); },
         .failed = [this] { ApplyBeforeImage(); },
         .finish =
             [this](bool cancelled) {
                 // Only a stop skips the save request.
                 if (!cancelled)
                     MarkDataSetModified();
             }});
    // upload stays empty when the run ends before its transfer stage, as with an unexpected
    // device.
    if (completed && upload)
        upload->Completed();
    return completed;
}

std::vector<std::int32_t> CUploadService::ValuesRead() {
    ICommunication* communication = m_steps.Environment().m_communication;
    std::vector<std::int32_t> read;
    if (communication == nullptr)
        return read;
    // Reading one listed id can bring further values with it, so the lists may overlap; each id is
    // kept once, in the order first met. If 5 brings 5 and 6, and 7 brings 6 and 7, the result is
    // 5, 6, 7.
    for (const std::int32_t listed : m_steps.GetParameterIds())
        for (const std::int32_t id : communication->ValuesReadWith(listed))
            if (std::ranges::find(read, id) == read.end())
                read.push_back(id);
    return read;
}

void CUploadService::UploadParameters() {
    const auto count = static_cast<std::uint32_t>(m_steps.GetParameterIds().size());
    ReadParameters(count, count, L"CUploadService::UploadParameters");
}

// The upload's own read passes the same number twice; a derived upload can pass a larger total
// when it has further reads to count.
void CUploadService::ReadParameters(std::uint32_t count, std::uint32_t total, const wchar_t* location) {
    m_steps.TransferParameters(
        count, total, location, [this](std::int32_t id) { Read(id); }, kReadFailure,
        [this](std::int32_t id) { return ReadFailureDetail(id); });
}

void CUploadService::Read(std::int32_t id) {
    m_steps.Environment().m_communication->ReadParameter(id);
}

std::wstring CUploadService::ReadFailureDetail(std::int32_t id) const {
    return FormatLanguageText(L"UPLOAD_SERVICE_ERROR_READING_PARAM", m_steps.NameOf(id), id);
}

// Each round works through a snapshot of the ledger's list, while left asks the ledger afresh
// before each read. With 4 and 9 in the snapshot, a reply to 4 that also settles 9 saves the
// second read. Ids that become outdated during a round wait for the next one; after the third
// round, any id still listed leads to the throw unless a stop was requested.
void CUploadService::ReadAgainWhatAUnitChangeLeft(const COnlineValueLedger::UploadInHand& upload,
                                                  const wchar_t* location) {
    const auto left = [&](std::int32_t id) {
        const std::vector<std::int32_t> again = upload.ToReadAgain();
        return std::ranges::find(again, id) != again.end();
    };
    for (std::uint32_t round = 0; round < kReadAgainRounds; ++round) {
        const std::vector<std::int32_t> again = upload.ToReadAgain();
        if (again.empty())
            return;
        for (const std::int32_t id : again) {
            // A reply that told another of them may have told it again too.
            if (left(id))
                m_steps.TransferParameter(
                    id, location, [this](std::int32_t read) { Read(read); }, kReadFailure,
                    [this](std::int32_t read) { return ReadFailureDetail(read); });
        }
    }
    // A cancel that came while the last round read ends the upload cancelled.
    if (upload.ToReadAgain().empty() || m_steps.IsAbortRequested())
        return;
    // Decided here: what is left was told in a unit the device has left since.
    CBaseException unitKeptChanging(ZELMAR_LOCATION(location), ErrorCode::kInformationNotAvailable,
                                    GetLanguageText(L"FAILURE_UNIT_KEPT_CHANGING"));
    // Must be set before the throw, because the run takes the words for RunFailureReason from the
    // cause.
    unitKeptChanging.SetCause(FailureCause::UnitKeptChanging);
    throw unitKeptChanging;
}

void CUploadService::SaveBeforeImage() {
    CAutoLock lock(m_steps.Environment().m_parameters->GetCriticalSection());
    IParameterBufferAdministration* edit = m_steps.GetOfflineEdit();
    if (edit == nullptr)
        return;
    // The values read go to a stage of the offline data set: until the upload
    // ends, the stored data set and everyone who reads it see the values as they were.
    edit->BeginStage();
    // Set only after BeginStage has returned, so without an edit buffer, or if the call throws, no
    // later step ends a stage.
    m_beforeImageTaken = true;
}

void CUploadService::KeepUploadedValues() {
    if (!m_beforeImageTaken)
        return;
    CAutoLock lock(m_steps.Environment().m_parameters->GetCriticalSection());
    if (IParameterBufferAdministration* edit = m_steps.GetOfflineEdit())
        edit->EndStage(true);
    // Cleared last: if EndStage throws, the flag stays set and ApplyBeforeImage can still drop the
    // stage.
    m_beforeImageTaken = false;
}

void CUploadService::ApplyBeforeImage() {
    if (!m_beforeImageTaken)
        return;
    // Cleared first, so a second call does nothing even if a step below throws.
    m_beforeImageTaken = false;
    CAutoLock lock(m_steps.Environment().m_parameters->GetCriticalSection());
    IParameterBufferAdministration* edit = m_steps.GetOfflineEdit();
    if (edit == nullptr)
        return;
    // The staged values must be gone before EvaluateAll, which would otherwise compute from them
    // again.
    edit->EndStage(false);
    // The evaluations ran on the staged values.
    m_steps.GetOfflineDataSet()->EvaluateAll();
}

void CUploadService::MarkDataSetModified() const {
    if (IPersistenceManager* persistence = m_steps.Environment().m_persistenceManager) {
        persistence->SetDirty();
        persistence->RequestSave();
    }
}
