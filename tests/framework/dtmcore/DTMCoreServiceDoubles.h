#pragma once
// The device model's services that the user interfaces' requests reach, as
// small recording doubles sharing the parts log of DTMCoreDoubles.h:
//   TestUIService        descriptions as short texts naming their arguments;
//                        a control list holding "pre" asks for a pre-edit
//                        action; parameter 999 does not exist.
//   TestOptimizer        parameters 10..19 share one read command, 20..29
//                        the next, and so on.
//   TestCommunication    records reads, writes and HART commands.
//   TestIdentification   answers the log's `expectedDevice` and, as the real
//                        check does, confirms it at the HART access on the
//                        connection it opens (or takes the confirmation back).
//   TestDocumentation    documents naming the call's length and whether online
//                        values were included, held at the log's gate;
//                        keeps user documentations.
//   TestAudit            transactions accepted while the log's `auditAccepted`.
// Thread: the frame's and the worker thread; each records under the log's lock.
// Owner: TestDeviceModel.
#include "DeviceModel/IdleCommunication.h"
#include "DeviceModel/commands/CommunicationRequest.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/ICommunicationOptimizer.h"
#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "DeviceModel/services/IAuditService.h"
#include "DeviceModel/uiservices/IDocumentationService.h"
#include "DeviceModel/uiservices/IUIService.h"
#include "HART/HartAccessSynchron.h"
#include "framework/dtmdata/UserInfo.h"
#include "framework/foundation/AuditTrailEvent.h"
#include "framework/foundation/FailureCause.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace test {

struct CorePartsLog;
void RecordCall(CorePartsLog& log, std::wstring call);
bool ExpectedDevice(CorePartsLog& log);
bool AuditAccepted(CorePartsLog& log);
void WaitForDocumentationGate(CorePartsLog& log);

class TestUIService final : public IUIService {
public:
    explicit TestUIService(std::shared_ptr<CorePartsLog> log) : m_log(std::move(log)) {}

    std::wstring GetViewData(std::int32_t set, const std::wstring& controlList) override {
        ++controlListViewData;
        return controlList.find(L"pre") != std::wstring::npos
                   ? L"<ViewData preEditActionFlag='1' set='" + std::to_wstring(set) + L"'/>"
                   : L"<ViewData set='" + std::to_wstring(set) + L"'/>";
    }
    bool HasPreEditAction(std::int32_t, const std::wstring& controlList) override {
        return controlList.find(L"pre") != std::wstring::npos;
    }
    std::wstring GetViewData(const CUserInfo* user, const std::wstring& progId, std::int32_t set,
                             std::int32_t viewId) override {
        return L"<ViewData menu='" + std::to_wstring(viewId) + L"' " + Names(user, progId, set) + L"/>";
    }
    std::wstring GetLayoutDescription(const CUserInfo* user, const std::wstring& progId,
                                      std::int32_t set) override {
        return L"<UILayoutDescription " + Names(user, progId, set) + L"/>";
    }
    std::wstring GetMenuLayoutDescription(const CUserInfo* user, const std::wstring& progId, std::int32_t set,
                                          std::int32_t menuId) override {
        return L"<UILayoutDescription menu='" + std::to_wstring(menuId) + L"' " + Names(user, progId, set) +
               L"/>";
    }
    std::wstring GetParameterDescription(std::int32_t set, std::int32_t id, std::int32_t* kind) override {
        if (!kind)
            return L"<ControlData />";
        *kind = 7;
        return L"<ControlData set='" + std::to_wstring(set) + L"' id='" + std::to_wstring(id) + L"'/>";
    }
    std::wstring GetParameterDescription(std::int32_t set, std::int32_t id) override {
        return GetParameterDescription(set, id, nullptr);
    }
    bool ShowsDevicesValue(std::int32_t, std::int32_t) override { return true; }
    // A value of the stored data set given as a number 0..255 is written
    // into it, as the product's service writes what was typed.
    std::wstring SetEngineeringValue(std::int32_t set, std::int32_t id, const std::wstring& value) override {
        RecordCall(*m_log, L"Value " + std::to_wstring(set) + L" " + std::to_wstring(id) + L" " + value);
        if (id == 999)
            return L"UISERVICE_NONEXISTENT_PARAM";
        if (IVirtualMemory* stored = set == 1 ? m_stored : nullptr; stored && stored->HasParameter(id)) {
            try {
                const unsigned long number = std::stoul(value);
                if (number <= 0xFF)
                    stored->GetPrimitiveParameter(id)->GetValueWrapper()->SetUInt8(
                        static_cast<std::uint8_t>(number));
            } catch (const std::exception&) {
                // not a number: only recorded
            }
        }
        return L"";
    }
    void WritesStoredValuesInto(IVirtualMemory* stored) { m_stored = stored; }
    void SetParameterDescriptionBuilder(std::unique_ptr<IParameterDescriptionBuilder>) override {}
    void ExecutePreEditActions(std::int32_t, const std::wstring&, std::int32_t) override {}
    void ExecutePreEditActions(std::int32_t set, const std::wstring& controlList) override {
        RecordCall(*m_log, L"PreEdit " + std::to_wstring(set) + L" " + controlList);
    }
    void ExecutePostEditAction(std::int32_t set, std::int32_t id) override {
        RecordCall(*m_log, L"PostEdit " + std::to_wstring(set) + L" " + std::to_wstring(id));
    }
    void SetBrandingManager(CBrandingManager*) override {}
    void SetMaxValueAge(std::int32_t) override {}

    // View data built for control lists: a pre-edit request asks for none.
    std::atomic<int> controlListViewData{0};

private:
    static std::wstring Names(const CUserInfo* user, const std::wstring& progId, std::int32_t set) {
        return L"progId='" + progId + L"' set='" + std::to_wstring(set) + L"' user='" +
               std::to_wstring(user ? user->GetUserLevel() : -1) + L"'";
    }
    std::shared_ptr<CorePartsLog> m_log;
    IVirtualMemory* m_stored = nullptr; // not owned
};

class TestOptimizer final : public ICommunicationOptimizer {
public:
    TestOptimizer() = default;
    std::atomic<bool> clearThrows{false};
    void Remove(std::int32_t) override {}
    void Remember(std::int32_t id) override {
        std::lock_guard guard(m_lock);
        m_pending.insert(id / 10);
    }
    bool NeedsCommand(std::int32_t id) override {
        std::lock_guard guard(m_lock);
        return m_pending.insert(id / 10).second;
    }
    void Clear() override {
        // A model that fails where no handler of the DTM waits for it.
        if (clearThrows)
            throw std::runtime_error("the optimizer failed");
        std::lock_guard guard(m_lock);
        m_pending.clear();
    }
    void ReleaseReadCommand(std::int32_t id) override {
        std::lock_guard guard(m_lock);
        m_pending.erase(id / 10);
    }

private:
    std::mutex m_lock;
    std::set<std::int32_t> m_pending; // read commands queued; guarded by m_lock
};

class TestCommunication final : public test::IdleCommunication {
public:
    TestCommunication(std::shared_ptr<CorePartsLog> log, TestOptimizer& optimizer)
        : m_log(std::move(log)), m_optimizer(optimizer) {}
    void HandleCommunicationRequest(const CommunicationRequest* request) override {
        static constexpr const wchar_t* kTypes[] = {L"Read ", L"Write ", L"Command "};
        RecordCall(*m_log, kTypes[request->type] + (request->type == CommunicationRequest::kCommand
                                                        ? request->commandText
                                                        : std::to_wstring(request->parameterId)));
        // The read before the write met the gate: the write fails unsent for that reason.
        if (request->type == CommunicationRequest::kWrite && m_readFailure.HasError())
            throw m_readFailure;
    }
    ICommunicationOptimizer* GetCommunicationOptimizer() override { return &m_optimizer; }
    bool IsWrittenToDevice(std::int32_t) override { return true; }
    bool IsDeviceCommand(const std::wstring&) override { return true; }
    std::wstring CommandFailureText(const std::wstring& commandText, const Failure& failure) override {
        return L"Command " + commandText + L": " + WordsOf(failure);
    }
    // A write carries other values, whose read before it fails so. Set before the worker runs.
    void FailReadsBeforeWrites(CBaseException readFailure) { m_readFailure = std::move(readFailure); }

private:
    std::shared_ptr<CorePartsLog> m_log;
    TestOptimizer& m_optimizer;
    CBaseException m_readFailure;
};

class TestIdentification final : public IIdentificationService {
public:
    explicit TestIdentification(std::shared_ptr<CorePartsLog> log) : m_log(std::move(log)) {}
    void SetAccess(CHartAccessSynchron* access) { m_access = access; }
    bool IsExpectedDeviceTypeConnected() override {
        RecordCall(*m_log, L"Identify");
        const bool expected = ExpectedDevice(*m_log);
        m_finding = expected ? IdentityFinding::OutOfReach : IdentityFinding::AnotherDevice;
        if (m_access == nullptr)
            return expected;
        if (!expected) {
            m_access->RevokeIdentity();
            return false;
        }
        try {
            CAutoHARTAccessRelease ownership(*m_access, 10000);
            if (!m_access->IsConnected())
                m_access->Reconnect();
            return m_access->ConfirmIdentity(m_access->CurrentConnection());
        } catch (...) {
            return false;
        }
    }
    IdentityFinding GetLastFinding() const override { return m_finding; }
    bool IsStillConfirmed() override { return m_access != nullptr && m_access->IsIdentityConfirmed(); }
    void RequireStillConfirmed() override {
        if (m_access == nullptr)
            IIdentificationService::RequireStillConfirmed();
        else
            m_access->RequireConfirmedDevice(L"TestIdentification::RequireStillConfirmed");
    }

private:
    std::shared_ptr<CorePartsLog> m_log;
    // Another device when the log says so; else only the connection can fail.
    std::atomic<IdentityFinding> m_finding{IdentityFinding::NotChecked};
    CHartAccessSynchron* m_access = nullptr; // not owned
};

class TestDocumentation final : public IDocumentationService {
public:
    explicit TestDocumentation(std::shared_ptr<CorePartsLog> log) : m_log(std::move(log)) {}
    void RequestPrinting(std::int32_t) override {}
    bool RegisterUserDocumentation(std::int32_t functionId, const std::wstring& text) override {
        RecordCall(*m_log, L"UserDocumentation " + std::to_wstring(functionId) + L" " + text);
        return true;
    }
    bool AddDocumentation(std::int32_t, const std::wstring&, const std::wstring&) override { return true; }
    bool AddSection(std::int32_t, const std::wstring&, std::int32_t) override { return true; }
    bool RemoveSection(std::int32_t, std::int32_t) override { return true; }
    bool AddDocumentParameter(std::int32_t, std::int32_t, std::int32_t) override { return true; }
    bool RemoveDocumentParameter(std::int32_t, std::int32_t, std::int32_t) override { return true; }
    std::wstring GetDocumentation(std::int32_t, bool) override { return L""; }
    std::wstring GetDocumentation(const std::wstring& call, bool online) override {
        RecordCall(*m_log, L"Documentation of the call, online " + std::to_wstring(online));
        WaitForDocumentationGate(*m_log);
        return L"<Documentation online='" + std::to_wstring(online) + L"' length='" +
               std::to_wstring(call.size()) + L"'/>";
    }
    void SetGeneralSectionTitle(const std::wstring&, std::int32_t) override {}
    bool RemoveUserDocumentation(std::int32_t) override { return false; }

private:
    std::shared_ptr<CorePartsLog> m_log;
};

// The audit trail's document for a value changed from one text to another.
inline std::wstring AuditChangeEvent(const wchar_t* name, const wchar_t* from, const wchar_t* to) {
    CAuditTrailEvent event;
    event.InitVariableEvent(name, from, to);
    return event.GetXML();
}

class TestAudit final : public IAuditService {
public:
    explicit TestAudit(std::shared_ptr<CorePartsLog> log) : m_log(std::move(log)) {}
    void Enable() override {}
    void Disable() override {}
    bool IsEnabled() override { return true; }
    bool StartTransaction() override {
        RecordCall(*m_log, L"Audit start");
        return AuditAccepted(*m_log);
    }
    bool StopTransaction() override {
        RecordCall(*m_log, L"Audit stop");
        return true;
    }
    void LogEvent(const std::wstring& document, bool) override {
        RecordCall(*m_log, L"Audit event " + document);
    }
    void LogStandardEvent(const std::wstring& document) override {
        RecordCall(*m_log, L"Audit standard event " + document);
    }
    void CommitCachedEvents() override { RecordCall(*m_log, L"Audit commit"); }
    void DiscardCachedEvents() override { RecordCall(*m_log, L"Audit discard"); }

private:
    std::shared_ptr<CorePartsLog> m_log;
};

} // namespace test
