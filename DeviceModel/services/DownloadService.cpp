#include "DeviceModel/services/DownloadService.h"

#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IPersistenceManager.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/UserDialog.h"
#include "platform/threading/Thread.h"

CDownloadService::CDownloadService(const CUpDownLoadEnvironment& environment)
    : m_steps(environment, L"DOWNLOAD_SERVICE_PROGRESS") {}

bool CDownloadService::Cancel(const std::wstring&) {
    m_steps.RequestAbort();
    return true;
}

bool CDownloadService::PrepareDownload() {
    m_steps.ClearAbort();
    CBaseException error;
    try {
        IParameterBufferAdministration* edit = m_steps.GetOfflineEdit();
        if (edit == nullptr || !edit->HasChanges())
            return true;
        if (!UserDiscardsEdits())
            return false;
        edit->DiscardEdit();
        m_steps.GetOfflineDataSet()->EvaluateAll();
        return true;
    }
    ZELMAR_CATCH_AND_STORE(L"CDownloadService::PrepareDownload", error)
    m_steps.LogError(L"Error preparing the download", error.Format(L"%s %m %d"));
    return false;
}

bool CDownloadService::UserDiscardsEdits() const {
    CUserDialog dialog(m_steps.Environment().m_containerServices);
    return dialog.ShowDialog(CUserDialog::kMessageQuestion, GetLanguageText(L"DOWNLOAD_SERVICE_PROGRESS"),
                             GetLanguageText(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA"),
                             CUserDialog::kButtonsOkCancel,
                             CUserDialog::kDefaultCancel) == CUserDialog::kAnswerOk;
}

bool CDownloadService::PerformDownloadToDevice(bool* aborted) {
    bool cancelled = false;
    bool result = true;
    m_steps.ReportProgress(0);
    const bool audited = m_steps.OpenAudit(L"Download started.");
    if (!m_steps.CheckIdentity()) {
        result = false;
    } else {
        IVirtualMemory* previous = nullptr;
        CBaseException error;
        try {
            Sleep(CTransferSteps::kSettleDelayMs);
            previous = m_steps.SelectOfflineDataSet();
            OnBeforeTransfer();
            DownloadParameters();
            if (m_steps.IsAbortRequested()) {
                cancelled = true;
                result = false;
            } else {
                m_steps.ReportLoaded();
            }
        }
        ZELMAR_CATCH_AND_STORE(L"CDownloadService::PerformDownloadToDevice", error)
        if (error.HasError())
            result = false;
        m_steps.Reselect(previous);
        if (IPersistenceManager* persistence = m_steps.Environment().m_persistenceManager)
            persistence->RequestSave();
    }
    m_steps.EndRun(audited,
                   cancelled ? L"Download aborted."
                   : result  ? L"Download finished."
                             : L"Download finished with error.",
                   cancelled, aborted);
    return result;
}

void CDownloadService::DownloadParameters() {
    ICommunication* communication = m_steps.Environment().m_communication;
    const auto count = static_cast<std::uint32_t>(m_steps.GetParameterIds().size());
    m_steps.TransferParameters(
        count, count, L"CDownloadService::DownloadParameters",
        [communication](std::int32_t id) { communication->WriteParameter(id, true); },
        L"Error during download",
        [this](std::int32_t id) {
            return FormatLanguageText(L"DOWNLOAD_SERVICE_ERROR_WRITING_PARAM", m_steps.NameOf(id));
        });
}
