#pragma once
// Small stand-ins for the framework interfaces that the DTM framework core
// implements, for tests of the parts that only call them.
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/IDecoupledFunctionObject.h"
#include "framework/foundation/IDecoupledMessages.h"
#include "framework/foundation/IFdtInterfaceAccess.h"
#include "framework/foundation/IPersistence.h"
#include "framework/foundation/IPersistenceManager.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace test {

// Records the progress reports, error messages and the audit trail; any
// thread may report. The frame offers an audit trail when m_auditTrail is set.
class RecordingNotification : public IDTMNotification {
public:
    struct Progress {
        std::wstring title;
        std::int16_t percentage;
        bool show;
        friend bool operator==(const Progress&, const Progress&) = default;
    };

    void SignalParameterChanged() override {}
    bool SignalSaveRequest() override { return true; }
    void SignalFunctionChanged() override {}
    void SignalFunctionFinished(std::wstring, bool) override {}
    void SingalApplicationClosed(std::wstring) override {}
    void SignalPreparedToRelease() override {}
    void SignalScanResponse(std::wstring, std::wstring) override {}
    void SignalError(std::wstring message) override {
        std::lock_guard lock(m_mutex);
        m_errors.push_back(std::move(message));
    }
    void SignalOnlineStateChanged(bool) override {}
    void SignalPreparedToReleaseCommunication() override {}
    void SignalProgress(const std::wstring& title, std::int16_t percentage, bool show) override {
        {
            std::lock_guard lock(m_mutex);
            m_reports.push_back({title, percentage, show});
            m_changed.notify_all();
        }
        if (m_onProgress)
            m_onProgress({title, percentage, show});
    }
    void SignalUploadFinished(const std::wstring&, bool) override {}
    void SignalDownloadFinished(const std::wstring&, bool) override {}
    void SignalPrint(std::int32_t functionId, bool) override {
        std::lock_guard lock(m_mutex);
        m_prints.push_back(functionId);
    }
    bool SignalAuditTrailTransaction(bool start) override {
        std::lock_guard lock(m_mutex);
        if (m_auditTrail)
            m_audit.push_back(start ? kAuditStart : kAuditStop);
        return m_auditTrail;
    }
    bool SignalAuditTrailEvent(const std::wstring& document) override {
        std::lock_guard lock(m_mutex);
        if (m_auditSends++ == m_failingAuditSend)
            return false;
        m_audit.push_back(document);
        return true;
    }
    void SignalExplorerRequestA(const std::wstring&, const std::wstring&) override {}
    void SignalExplorerRequestB(const std::wstring&, const std::wstring&) override {}
    void SignalExplorerRequestC(const std::wstring&, const std::wstring&) override {}

    std::vector<Progress> Reports() const {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    std::vector<std::wstring> Errors() const {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }
    // The function ids of the print requests, in order.
    std::vector<std::int32_t> Prints() const {
        std::lock_guard lock(m_mutex);
        return m_prints;
    }
    // Transactions (kAuditStart, kAuditStop) and event documents in order.
    std::vector<std::wstring> Audit() const {
        std::lock_guard lock(m_mutex);
        return m_audit;
    }
    void SetAuditTrail(bool offered) {
        std::lock_guard lock(m_mutex);
        m_auditTrail = offered;
    }
    // The frame refuses the send with this index (0 the first from now on).
    void FailAuditSend(std::size_t index) {
        std::lock_guard lock(m_mutex);
        m_auditSends = 0;
        m_failingAuditSend = index;
    }

    // Runs after each progress report is recorded, on the reporting thread;
    // set it before reports arrive.
    std::function<void(const Progress&)> m_onProgress;

    static constexpr const wchar_t* kAuditStart = L"<start transaction>";
    static constexpr const wchar_t* kAuditStop = L"<stop transaction>";
    // Waits (bounded) until the predicate holds for the reports so far.
    bool WaitFor(const std::function<bool(const std::vector<Progress>&)>& done) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(m_reports); });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Progress> m_reports;
    std::vector<std::wstring> m_errors;
    std::vector<std::int32_t> m_prints;
    std::vector<std::wstring> m_audit;
    bool m_auditTrail = false;
    std::size_t m_auditSends = 0;
    std::size_t m_failingAuditSend = static_cast<std::size_t>(-1);
};

// Counts the dirty marks and save requests of the stored data set.
class RecordingPersistenceManager : public IPersistenceManager {
public:
    void SetDirty() override { ++m_dirtyMarks; }
    void RequestSave() override { ++m_saveRequests; }

    std::atomic<int> m_dirtyMarks{0};
    std::atomic<int> m_saveRequests{0};
};

// Records the user messages shown through the frame and answers each with
// the scripted document (empty: the frame gave no answer).
class RecordingContainerServices : public IContainerServices {
public:
    std::wstring m_answer;
    std::vector<std::wstring> m_messages;

    std::wstring UserDialog(const std::wstring& userMessage) override {
        m_messages.push_back(userMessage);
        return m_answer;
    }
    bool OpenActiveXControlRequest(const std::wstring&) override { return false; }
    bool CloseActiveXRequest(const std::wstring&, bool) override { return false; }
    bool LockDataSet() override { return true; }
    bool UnlockDataSet() override { return true; }
    ComPtr<IUnknown> GetDTMForSystemTag(const std::wstring&) override { return nullptr; }
    bool ReleaseDTMForSystemTag(const std::wstring&) override { return false; }
    bool IsProtocolRequired(const std::wstring&, const std::wstring&) override { return false; }
    void GetLinkedDTMs(const std::wstring&, const std::wstring&, std::vector<std::wstring>&) override {}
    IFdtContainer* GetFrameActiveX() override { return nullptr; }
    void GetChildren(const std::wstring&, std::vector<std::wstring>&) override {}
    void DeleteChild(const std::wstring&, const std::wstring&) override {}
    std::wstring CreateChild(const std::wstring&, const std::wstring&) override { return {}; }
};

// Records the decoupled messages and the final release.
class RecordingDecoupledMessages : public IDecoupledMessages {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        friend bool operator==(const Message&, const Message&) = default;
    };
    void OnDecoupledMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        m_messages.push_back({message, wParam, lParam});
    }
    void AsynchronousReleaseDTM() override { ++m_releases; }

    std::vector<Message> m_messages;
    int m_releases = 0;
};

// Runs a callable; reports its destruction through a flag the test owns.
class CallbackFunctionObject : public IDecoupledFunctionObject {
public:
    CallbackFunctionObject(std::function<void()> execute, std::function<void()> destroyed)
        : m_execute(std::move(execute)), m_destroyed(std::move(destroyed)) {}
    ~CallbackFunctionObject() override {
        if (m_destroyed)
            m_destroyed();
    }
    void Execute() override { m_execute(); }

private:
    std::function<void()> m_execute;
    std::function<void()> m_destroyed;
};

// A DTM status whose frame hands over no interfaces; state is settable.
class StubDTMStatus : public IDTMStatus, public IFdtInterfaceAccess {
public:
    void SetState(EDTMState state, bool, const std::wstring&) override { m_state = state; }
    void SetDataSetState(std::int32_t) override {}
    void SetIsCommunicating(bool) override {}
    EDTMState GetState() override { return m_state; }
    std::int32_t GetDataSetState() override { return 0; }
    void VerifyCondition(EFrameFeature) override {}
    void VerifyCondition(EDTMCondition) override {}
    bool IsBusy() override { return false; }
    void SetBusy(bool) override {}
    std::wstring GetLogContext() override { return L"stub-tag"; }
    std::wstring GetSystemTag() override { return L"stub-system-tag"; }
    std::wstring GetVersionInfo() override { return {}; }
    bool IsPrivateDialogEnabled() override { return false; }
    void CanOpenPrivateDialog(bool) override {}
    std::int32_t GetFdtVersion() override { return m_fdtVersion; }
    std::wstring GetSystemGuiLabel() override { return {}; }
    void SetSystemGuiLabel(const std::wstring&) override {}
    void SetIsModifiedInDevice(bool) override {}
    bool IsModifiedInDevice() override { return false; }
    std::wstring GetLanguage() override { return L"1033"; }

    IFdtCommunication* GetFdtCommunication() override { return nullptr; }
    IFdtContainer* GetFdtContainer() override { return nullptr; }
    IDtmEvents* GetDtmEvents() override { return nullptr; }
    IDtmEvents2* GetDtmEvents2() override { return nullptr; }
    IUnknown* GetScanEvents() override { return nullptr; }
    IDtmAuditTrailEvents* GetDtmAuditTrailEvents() override { return nullptr; }

    // The frame's FDT version index: 0 FDT 1.2, 1 FDT 1.2.1.
    std::int32_t m_fdtVersion = 0;

private:
    EDTMState m_state = EDTMState::Up;
};

} // namespace test
