/*
 * Brings the online data set in line with the device: it picks the ids, drops those the optimizer
 * needs no command for, reads the rest, then evaluates and commits. The public call wraps this in
 * start, progress and end messages and turns a caught exception into the result false. The abort
 * flag links the threads: Cancel sets it, and the read loop looks at it before each id.
 */
#include "DeviceModel/services/OnlineConsistencyService.h"

#include "DeviceModel/commands/BaseLibraryInterfaces.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/ICommunicationOptimizer.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IUIManager.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/SourceLocation.h"

namespace {
constexpr std::int32_t kRelatedParameters = 0;
constexpr std::uint32_t kFullProgress = 100;
} // namespace

COnlineConsistencyService::COnlineConsistencyService(ICommunication* communication,
                                                     IVirtualMemory* onlineDataSet,
                                                     CBaseLibraryInterfaces* bundle)
    : m_communication(communication), m_bundle(bundle), m_onlineDataSet(onlineDataSet) {}

void COnlineConsistencyService::Cancel() {
    // Only flags change here, so the caller does not wait for the running read to stop.
    m_abort = true;
    ResetConsistency();
}

bool COnlineConsistencyService::CreateConsistentOnlineDataSet() {
    // Cleared before the first message goes out, so a cancel that follows the start message still
    // counts.
    m_abort = false;
    bool result = false;
    ReportProgress(0, true);
    NotifyAll(kStartNotification, L"");
    NotifyAll(kProgressNotification, L"0");

    CBaseException error;
    try {
        Read();
        // Reached only when reading, evaluating and committing all went through without an
        // exception.
        result = true;
    }
    ZELMAR_CATCH_AND_STORE(L"COnlineConsistencyService::CreateConsistentOnlineDataSet", error)

    ICommunicationOptimizer* optimizer =
        m_communication ? m_communication->GetCommunicationOptimizer() : nullptr;
    // The ids were remembered before their reads ran, so after a failure the optimizer may hold
    // ids that were never read.
    if (!result && optimizer != nullptr)
        optimizer->Clear();
    m_consistent = result;

    NotifyAll(kProgressNotification, std::to_wstring(kFullProgress));
    ReportProgress(kFullProgress, true);
    // A failed read counts as canceled when the abort flag is set, so the flag may be cleared only
    // after this message.
    NotifyAll(kEndNotification, result ? L"success" : m_abort ? L"canceled" : L"error");
    ReportProgress(kFullProgress, false);
    // A cancel belongs to this read only.
    m_abort = false;
    return result;
}

void COnlineConsistencyService::Read() {
    // The caller catches this, so a missing service or data set gives a failed read with its end
    // message.
    if (m_onlineDataSet == nullptr || m_communication == nullptr)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized,
                             L"No online data set or communication service");
    m_ids = m_selection == kRelatedParameters ? m_onlineDataSet->GetEvaluatedIds()
                                              : m_onlineDataSet->GetReadableIds();
    const auto total = static_cast<std::uint32_t>(m_ids.size());
    if (ICommunicationOptimizer* optimizer = m_communication->GetCommunicationOptimizer()) {
        std::vector<std::int32_t> needed;
        for (std::int32_t id : m_ids) {
            if (optimizer->NeedsCommand(id)) {
                // Remembered at once, not after the loop, so that the check of the next id can
                // take this one into account.
                optimizer->Remember(id);
                needed.push_back(id);
            }
        }
        // The total stays the full selection, so skipped ids leave the percentage short: 5 needed
        // of 8 end at 62, and the caller then reports 100.
        ReadParameters(needed, total);
    } else {
        ReadParameters(m_ids, total);
    }
    // Evaluated only after the last read, so the relations work on the complete set of new values;
    // an exception above skips both this and the commit.
    m_onlineDataSet->EvaluateAll();
    if (IParameterBufferAdministration* edit = m_onlineDataSet->GetBufferAdministration())
        edit->CommitEdit();
}

void COnlineConsistencyService::ReadParameters(const std::vector<std::int32_t>& ids, std::uint32_t total) {
    std::uint32_t read = 0;
    for (std::int32_t id : ids) {
        // Checked between reads only: a ReadParameter call that has begun is not interrupted from
        // here.
        if (m_abort) {
            ResetConsistency();
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCOnlineConsistencyService_ReadParameters),
                                 L"Online Consistency Aborted", L"");
        }
        m_communication->ReadParameter(id);
        ++read;
        // Worked out in floating point and then cut off: 1 of 3 gives 33, while integer division
        // would give 0. With no ids the loop is not entered, so a total of 0 never divides.
        const auto percentage = static_cast<std::uint32_t>(static_cast<double>(read) /
                                                           static_cast<double>(total) * kFullProgress);
        ReportProgress(percentage, true);
        NotifyAll(kProgressNotification, std::to_wstring(percentage));
    }
}

void COnlineConsistencyService::ReportProgress(std::uint32_t percentage, bool show) const {
    if (m_bundle != nullptr && m_bundle->m_notification != nullptr)
        m_bundle->m_notification->SignalProgress(L"", static_cast<std::int16_t>(percentage), show);
}

void COnlineConsistencyService::NotifyAll(std::int32_t code, const std::wstring& text) const {
    if (m_bundle != nullptr && m_bundle->m_uiManager != nullptr)
        m_bundle->m_uiManager->NotifyAll(code, text);
}
