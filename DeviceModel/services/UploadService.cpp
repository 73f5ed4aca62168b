#include "DeviceModel/services/UploadService.h"

#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IPersistenceManager.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/threading/Thread.h"

CUploadService::CUploadService(const CUpDownLoadEnvironment& environment)
    : m_steps(environment, L"UPLOAD_SERVICE_PROGRESS") {}

bool CUploadService::Cancel(const std::wstring&) {
    m_steps.RequestAbort();
    return true;
}

bool CUploadService::PrepareUpload() {
    m_steps.ClearAbort();
    try {
        // The worker may be applying edits of the same buffer meanwhile.
        CAutoLock lock(m_steps.Environment().m_parameters->GetCriticalSection());
        IParameterBufferAdministration* edit = m_steps.GetOfflineEdit();
        if (edit != nullptr && edit->HasChanges())
            edit->DiscardEdit();
    }
    ZELMAR_CATCH_AND_LOG(L"CUploadService::PrepareUpload", L"")
    return true;
}

bool CUploadService::PerformUploadFromDevice(bool* aborted) {
    return RunUpload(aborted, L"CUploadService::PerformUploadFromDevice", [this] { UploadParameters(); });
}

bool CUploadService::RunUpload(bool* aborted, const wchar_t* location,
                               const std::function<void()>& transfer) {
    bool cancelled = false;
    bool result = true;
    m_beforeImageTaken = false;

    m_steps.ReportProgress(0);
    const bool audited = m_steps.OpenAudit(L"Upload started.");
    if (!m_steps.CheckIdentity()) {
        result = false;
    } else {
        IVirtualMemory* previous = nullptr;
        CBaseException error;
        try {
            Sleep(CTransferSteps::kSettleDelayMs);
            previous = m_steps.SelectOfflineDataSet();
            SaveBeforeImage();
            OnBeforeTransfer();
            transfer();
            if (m_steps.IsAbortRequested()) {
                cancelled = true;
                m_steps.ReportProgress(CTransferSteps::kFullProgress);
                ApplyBeforeImage();
                result = false;
            } else {
                KeepUploadedValues();
                m_steps.ReportLoaded();
            }
        }
        ZELMAR_CATCH_AND_STORE(location, error)
        if (error.HasError()) {
            result = false;
            // Nothing follows that would end the frame's progress display.
            m_steps.ReportProgress(CTransferSteps::kFullProgress);
            try {
                ApplyBeforeImage();
            }
            ZELMAR_CATCH_AND_LOG(location, L"")
        }
        m_steps.Reselect(previous);
        if (!cancelled)
            MarkDataSetModified();
    }
    m_steps.EndRun(audited,
                   cancelled ? L"Upload aborted. Before image was applied."
                   : result  ? L"Upload finished."
                             : L"Error during Upload. Before image was applied.",
                   cancelled, aborted);
    return result;
}

void CUploadService::UploadParameters() {
    const auto count = static_cast<std::uint32_t>(m_steps.GetParameterIds().size());
    ReadParameters(count, count, L"CUploadService::UploadParameters");
}

void CUploadService::ReadParameters(std::uint32_t count, std::uint32_t total, const wchar_t* location) {
    ICommunication* communication = m_steps.Environment().m_communication;
    m_steps.TransferParameters(
        count, total, location, [communication](std::int32_t id) { communication->ReadParameter(id); },
        L"Error during upload",
        [this](std::int32_t id) {
            return FormatLanguageText(L"UPLOAD_SERVICE_ERROR_READING_PARAM", m_steps.NameOf(id), id);
        });
}

void CUploadService::SaveBeforeImage() {
    CAutoLock lock(m_steps.Environment().m_parameters->GetCriticalSection());
    IParameterBufferAdministration* edit = m_steps.GetOfflineEdit();
    if (edit == nullptr)
        return;
    // The values read go to a stage of the offline data set: until the upload
    // ends, the stored data set and everyone who reads it see the values as they were.
    edit->BeginStage();
    m_beforeImageTaken = true;
}

void CUploadService::KeepUploadedValues() {
    if (!m_beforeImageTaken)
        return;
    CAutoLock lock(m_steps.Environment().m_parameters->GetCriticalSection());
    if (IParameterBufferAdministration* edit = m_steps.GetOfflineEdit())
        edit->EndStage(true);
    m_beforeImageTaken = false;
}

void CUploadService::ApplyBeforeImage() {
    if (!m_beforeImageTaken)
        return;
    m_beforeImageTaken = false;
    CAutoLock lock(m_steps.Environment().m_parameters->GetCriticalSection());
    IParameterBufferAdministration* edit = m_steps.GetOfflineEdit();
    if (edit == nullptr)
        return;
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
