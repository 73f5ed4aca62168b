#pragma once
// A small device model and branding data for the DTM core, and the DTM object
// made with them as the frame makes the product's: the test DTM derives from
// DTMCore and hands these parts and an installation folder of the test's.
//   TestOperations   runs "device methods" by name: "wait" waits until it is
//                    cancelled or answered, "ask" shows its caller two pages
//                    (5000) and waits for each answer, ending with 5001,
//                    "throw" throws, others return; its cancel can be held
//                    at a gate.
//   TestDeviceModel  records what the core asks of it; at its start it adds
//                    process channels as the export service does, and it
//                    exports the variables the test names; its two data sets
//                    (1 offline, 2 online) hold parameter 7, which has a
//                    post-edit action, and parameter 8, which has none.
// Thread: the device model is called on the frame's, the worker's and the
// release thread; everything it records is guarded by one lock.
// Owner: the DTM core owns the parts; the test shares their log.
#include "DTMCoreServiceDoubles.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DeviceModel/services/IOnlineConsistencyService.h"
#include "DeviceModel/services/Parameters.h"
#include "framework/core/DTMBase.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/DTMCore.h"
#include "framework/dtmcore/IBrandingData.h"
#include "framework/dtmcore/IDTMDeviceModel.h"
#include "framework/dtmdata/DTMParameterDocument.h"
#include "framework/foundation/BaseException.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/xml/XmlDocument.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

inline constexpr const wchar_t* kCoreDeviceTypeName = L"Test transmitter";

// What the parts were asked, in order, as texts.
struct CorePartsLog {
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<std::wstring> calls;
    bool methodRunning = false;
    bool methodEnded = false; // a waiting method was cancelled or answered
    bool holdCancel = false;  // CancelMethod waits until released
    bool consistent = true;
    // Set before the DTM is made.
    int processChannels = 0;                     // channels the model adds at its start
    std::vector<std::wstring> exportedVariables; // names it writes into the parameter document
    std::wstring identification;                 // the branding's answer; empty: its own
    bool expectedDevice = true;                  // what the identification service finds
    bool auditAccepted = true;                   // whether the frame opens audit transactions
    std::vector<std::wstring> answers;           // what a method's pages were answered
    bool holdDocumentation = false;              // the documentation waits until released

    void Record(std::wstring call) {
        std::lock_guard guard(lock);
        calls.push_back(std::move(call));
        changed.notify_all();
    }
    std::vector<std::wstring> Calls() const {
        std::lock_guard guard(lock);
        return calls;
    }
    bool WaitFor(const std::wstring& call,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] {
            for (const std::wstring& done : calls)
                if (done == call)
                    return true;
            return false;
        });
    }
    void ReleaseDocumentation() {
        std::lock_guard guard(lock);
        holdDocumentation = false;
        changed.notify_all();
    }
    void ReleaseCancel() {
        std::lock_guard guard(lock);
        holdCancel = false;
        changed.notify_all();
    }
};

inline void RecordCall(CorePartsLog& log, std::wstring call) {
    log.Record(std::move(call));
}
inline bool ExpectedDevice(CorePartsLog& log) {
    std::lock_guard guard(log.lock);
    return log.expectedDevice;
}
inline bool AuditAccepted(CorePartsLog& log) {
    std::lock_guard guard(log.lock);
    return log.auditAccepted;
}
inline void WaitForDocumentationGate(CorePartsLog& log) {
    std::unique_lock guard(log.lock);
    log.changed.wait_for(guard, std::chrono::seconds(20), [&] { return !log.holdDocumentation; });
}

class TestOperations final : public IOperations {
public:
    explicit TestOperations(std::shared_ptr<CorePartsLog> log) : m_log(std::move(log)) {}
    void SetDtm(CDTMBase* dtm) { m_dtm = dtm; }

    bool CallMethod(std::int32_t, const std::wstring&) override { return true; }
    bool CallMethodByName(const std::wstring& name, const std::wstring& caller) override {
        m_log->Record(L"run " + name + (caller.empty() ? L"" : L" for " + caller));
        if (name == L"throw")
            throw CBaseException(L"TestOperations", 512, name);
        // A runner that fails with anything but the DTM's own exception.
        if (name == L"throw_other")
            throw std::runtime_error("the runner failed");
        if (name == L"ask")
            return Ask(caller);
        if (name != L"wait" && name != L"dialog")
            return true;
        std::unique_lock guard(m_log->lock);
        m_log->methodRunning = true;
        m_log->methodEnded = false;
        m_log->changed.notify_all();
        // A method that asks the frame's dialog on the worker's thread, then
        // waits as "wait" does; a cancel meanwhile ends the wait.
        if (name == L"dialog") {
            guard.unlock();
            m_dtm->UserDialog(L"<FDT/>");
            guard.lock();
        }
        // Bounded, so that a core that never cancels fails the test instead of hanging it.
        m_log->changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_log->methodEnded; });
        m_log->methodRunning = false;
        return true;
    }
    bool CancelMethod() override {
        m_log->Record(L"cancel");
        std::unique_lock guard(m_log->lock);
        m_log->changed.wait_for(guard, std::chrono::seconds(20), [&] { return !m_log->holdCancel; });
        m_log->methodEnded = true;
        m_log->changed.notify_all();
        return true;
    }
    bool IsFreeOfAbortMethods() override { return true; }
    bool RespondToMethod(const std::wstring& answer) override {
        m_log->Record(L"respond " + answer);
        std::lock_guard guard(m_log->lock);
        if (!m_log->methodRunning)
            return false;
        m_log->answers.push_back(answer);
        m_log->changed.notify_all();
        return true;
    }
    IMethod* GetMethod(std::int32_t) override { return nullptr; }
    IMethod* GetMethodByName(const std::wstring&) override { return nullptr; }
    bool IsMethodRunning() override {
        std::lock_guard guard(m_log->lock);
        return m_log->methodRunning;
    }
    bool IsAwaitingAnswer() override { return false; }
    bool WaitUntilRunning() {
        std::unique_lock guard(m_log->lock);
        return m_log->changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_log->methodRunning; });
    }

private:
    // Two pages, each waiting for its answer; a cancel ends the method early.
    bool Ask(const std::wstring& caller) {
        {
            std::lock_guard guard(m_log->lock);
            m_log->methodRunning = true;
            m_log->methodEnded = false;
            m_log->answers.clear();
        }
        for (std::size_t page = 1; page <= 2; ++page) {
            m_dtm->GetUIManager().Notify(caller, 5000,
                                         L"<MethodPage page='" + std::to_wstring(page) + L"'/>");
            std::unique_lock guard(m_log->lock);
            m_log->changed.wait_for(guard, std::chrono::seconds(20),
                                    [&] { return m_log->methodEnded || m_log->answers.size() >= page; });
            if (m_log->methodEnded)
                break;
        }
        {
            std::lock_guard guard(m_log->lock);
            m_log->methodRunning = false;
        }
        m_dtm->GetUIManager().Notify(caller, 5001, L"");
        return true;
    }

    std::shared_ptr<CorePartsLog> m_log;
    CDTMBase* m_dtm = nullptr;
};

class TestConsistency final : public IOnlineConsistencyService {
public:
    explicit TestConsistency(std::shared_ptr<CorePartsLog> log) : m_log(std::move(log)) {}
    bool CreateConsistentOnlineDataSet() override { return true; }
    bool IsConsistent() override {
        std::lock_guard guard(m_log->lock);
        return m_log->consistent;
    }
    void ResetConsistency() override {
        m_log->Record(L"reset consistency");
        std::lock_guard guard(m_log->lock);
        m_log->consistent = false;
    }
    void SetConsistent() override {}
    void Cancel() override { m_log->Record(L"cancel consistency"); }
    std::int32_t GetParameterSelection() override { return 0; }
    void SetParameterSelection(std::int32_t) override {}

private:
    std::shared_ptr<CorePartsLog> m_log;
};

class TestDeviceModel final : public IDTMDeviceModel {
public:
    // A parameter of both data sets that is written to the device but never read from it.
    static constexpr std::int32_t kWriteOnlyId = 9;
    explicit TestDeviceModel(std::shared_ptr<CorePartsLog> log)
        : m_log(log), m_operations(log), m_consistency(log), m_uiService(log),
          m_communication(log, m_optimizer), m_identification(log), m_documentation(log), m_audit(log) {
        for (CVirtualMemory* dataSet : {&m_offline, &m_online}) {
            CParameterFactory(dataSet, nullptr).CreateNumericParameter(7, L"with_action", EUInt8);
            CParameterFactory(dataSet, nullptr).CreateNumericParameter(8, L"plain", EUInt8);
            dataSet->GetPrimitiveParameter(7)->SetPostEditAction(55, &m_operations);
            CParameterFactory(dataSet, nullptr).CreateNumericParameter(kWriteOnlyId, L"write_only", EUInt8);
            dataSet->GetPrimitiveParameter(kWriteOnlyId)->SetHandling(CPrimitiveParameter::kWriteOnly);
        }
        m_parameters.AddMemory(&m_offline, 1);
        m_parameters.AddMemory(&m_online, 2);
        m_uiService.WritesStoredValuesInto(&m_offline);
    }

    void Initialize(CDTMBase& dtm, CHartAccessSynchron& access, std::int32_t uiServiceKind, CDeviceType&,
                    const std::wstring& offlineProgId, const std::wstring& onlineProgId) override {
        m_identification.SetAccess(&access);
        m_log->Record(L"Initialize " + std::to_wstring(uiServiceKind) + L" " + offlineProgId + L" " +
                      onlineProgId);
        m_operations.SetDtm(&dtm);
        m_started = true;
        for (int channel = 0; channel < m_log->processChannels; ++channel)
            dtm.AddChannel(L"PV" + std::to_wstring(channel) + L"_Id",
                           dtm.CreateChannel(kProcessChannel, nullptr, nullptr, 0).As<IUnknown>());
    }
    void RegisterDocumentation(std::int32_t functionId, std::int32_t parameterSetId,
                               const std::wstring& title, const std::wstring& section) override {
        m_log->Record(L"Documentation " + std::to_wstring(functionId) + L" " +
                      std::to_wstring(parameterSetId) + L" " + title + L" / " + section);
    }
    void SetMaxValueAge(std::int32_t value) override {
        m_log->Record(L"MaxValueAge " + std::to_wstring(value));
    }
    void RequestPrint(std::int32_t functionId) override {
        m_log->Record(L"Print " + std::to_wstring(functionId));
    }
    void SetPollingAddress(std::uint8_t address) override {
        m_log->Record(L"PollingAddress " + std::to_wstring(address));
    }
    void ExportVariables(CDTMParameterDocument& document) override {
        m_log->Record(L"Export");
        const std::optional<XmlDocument> xml = document.GetDocument();
        if (!xml || m_log->exportedVariables.empty())
            return;
        if (const XmlNode previous = xml->SelectSingleNode(L"//ExportedVariables"))
            previous.Parent().RemoveChild(previous);
        const XmlNode exported = xml->SelectSingleNode(L"/FDT/DtmDevice")
                                     .AppendChild(xml->CreateElementNs(
                                         L"ExportedVariables", xml->DocumentElement().NamespaceUri()));
        const XmlNode variables = exported.AppendChild(xml->CreateElementNs(L"fdt:DtmVariables", kFdt));
        for (const std::wstring& name : m_log->exportedVariables)
            variables.AppendChild(xml->CreateElementNs(L"fdt:DtmVariable", kFdt)).SetAttribute(L"name", name);
    }
    void ImportVariables(CDTMParameterDocument&) override { m_log->Record(L"Import"); }
    IOnlineConsistencyService* GetOnlineConsistencyService() override {
        return m_started ? &m_consistency : nullptr;
    }
    IOperations* GetOperations() override { return m_started ? &m_operations : nullptr; }
    IIdentificationService* GetIdentificationService() override { return Started(&m_identification); }
    ICommunicationOptimizer* GetReadOptimizer() override { return Started(&m_optimizer); }
    IPersistence* GetPersistence() override { return nullptr; }
    IParameters* GetParameters() override { return Started(&m_parameters); }
    ICommunication* GetCommunicationService() override { return Started(&m_communication); }
    IUIService* GetUIService() override { return Started(&m_uiService); }
    IDocumentationService* GetDocumentationService() override { return Started(&m_documentation); }
    IAuditService* GetAuditService() override { return Started(&m_audit); }

    TestOperations& Operations() { return m_operations; }
    TestUIService& UIService() { return m_uiService; }
    TestCommunication& Communication() { return m_communication; }
    TestOptimizer& Optimizer() { return m_optimizer; }
    CVirtualMemory& Offline() { return m_offline; }

private:
    static constexpr LONG kProcessChannel = 4;
    static constexpr const wchar_t* kFdt = L"x-schema:FDTDataTypesSchema.xml";

    std::shared_ptr<CorePartsLog> m_log;
    template <class Service> Service* Started(Service* service) const {
        return m_started ? service : nullptr;
    }

    TestOperations m_operations;
    TestConsistency m_consistency;
    TestUIService m_uiService;
    TestOptimizer m_optimizer;
    TestCommunication m_communication;
    TestIdentification m_identification;
    TestDocumentation m_documentation;
    TestAudit m_audit;
    CBinaryBuffer m_offlineValues; // committed values, so that offline edits can pend
    CVirtualMemory m_offline{&m_offlineValues, nullptr, L"OfflineParameters", false};
    CVirtualMemory m_online{nullptr, nullptr, L"OnlineParameters", true};
    CParameters m_parameters;
    bool m_started = false;
};

// The DTM information names kCoreDeviceTypeName; every path is under "/brand".
class TestBranding final : public IBrandingData {
public:
    explicit TestBranding(std::shared_ptr<CorePartsLog> log) : m_log(std::move(log)) {}
    void Initialize(const std::wstring&, const std::wstring&) override {}
    std::wstring GetDTMInformation() override {
        return L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
               L"<DtmInfo><fdt:VersionInformation name='Test DTM' vendor='Test' version='4.5.6' "
               L"date='2020-01-01'/><FDTVersion major='1' minor='2' release='1' build='0'/></DtmInfo>"
               L"<DtmDeviceTypes><fdt:DtmDeviceType><fdt:VersionInformation name='Other transmitter' "
               L"vendor='Test' version='1' date='2020-01-01'/></fdt:DtmDeviceType>"
               L"<fdt:DtmDeviceType><fdt:VersionInformation name='Test transmitter' vendor='Test' "
               L"version='1' date='2020-01-01'/></fdt:DtmDeviceType></DtmDeviceTypes></FDT>";
    }
    std::wstring GetDeviceIdentInformation(const std::wstring& name, const std::wstring& protocol) override {
        if (!m_log->identification.empty())
            return m_log->identification;
        return name == kCoreDeviceTypeName ? L"<Identification protocol='" + protocol + L"'/>" : L"";
    }
    std::wstring GetCompanyLogoPath() override { return L"/brand/logo.png"; }
    std::wstring GetDevicePicturePath(const std::wstring& name) override {
        return L"/brand/" + name + L".png";
    }
    std::wstring GetDeviceIconPath(const std::wstring& name) override { return L"/brand/" + name + L".ico"; }
    std::wstring GetAboutFilePath() override { return L"/brand/about.html"; }

private:
    std::shared_ptr<CorePartsLog> m_log;
};

inline DTMCoreParts TestCoreParts(std::shared_ptr<CorePartsLog> log, std::wstring installFolder) {
    return {[log] { return std::make_unique<TestDeviceModel>(log); },
            [log] { return std::make_unique<TestBranding>(log); }, std::move(installFolder)};
}

// The DTM object of the tests: the product's class with the test's parts
// (the small ones above or the product's own).
class TestDTMCore final : public DTMCore {
public:
    TestDTMCore(const DTMCoreParts& parts, std::shared_ptr<std::atomic<bool>> destroyed)
        : DTMCore(&kAnchor, parts), m_destroyed(std::move(destroyed)) {}

private:
    ~TestDTMCore() override { *m_destroyed = true; }

    static inline const char kAnchor = 0; // in the test executable, beside the satellite library
    std::shared_ptr<std::atomic<bool>> m_destroyed;
};

} // namespace test
