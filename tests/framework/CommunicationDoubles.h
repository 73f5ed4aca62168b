/*
 * Stands in for the DTM's status and keeps a history that a test can read while other threads
 * still report. One mutex guards the state, the logs and the refused conditions, and the readers
 * return copies taken under it. The system tag and the frame function lie outside that lock, so
 * set them before other threads start.
 */
#pragma once
// The DTM side of the communication tests: a DTM status that records every
// state change, the data-set state and the modified-in-device flag, can
// refuse FDT calls, and hands out the simulated frame's communication
// interface.
#include "framework/FrameworkDoubles.h"
#include "framework/foundation/BaseException.h"
#include "platform/fdt/IFdtCommunication.h"

#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace test {

class RecordingDTMStatus : public StubDTMStatus {
public:
    struct Change {
        EDTMState state;
        std::wstring reason;
    };

    std::wstring m_systemTag = L"system/tag";
    // Where the frame's communication interface comes from; none by default.
    std::function<ComPtr<IFdtCommunication>()> m_frame;

    // Setting the current state again is dropped together with its reason. From the initial
    // CommunicationSet, the calls CommunicationSet, Up, Up leave a single change, Up.
    void SetState(EDTMState state, bool, const std::wstring& reason) override {
        std::lock_guard lock(m_lock);
        if (state == m_state)
            return;
        m_state = state;
        m_changes.push_back({state, reason});
    }
    EDTMState GetState() override {
        std::lock_guard lock(m_lock);
        return m_state;
    }
    void SetDataSetState(std::int32_t state) override {
        std::lock_guard lock(m_lock);
        m_dataSetStates.push_back(state);
    }
    void SetIsModifiedInDevice(bool modified) override {
        std::lock_guard lock(m_lock);
        m_modifiedInDevice.push_back(modified);
    }
    std::vector<std::int32_t> DataSetStates() {
        std::lock_guard lock(m_lock);
        return m_dataSetStates;
    }
    std::vector<bool> ModifiedInDevice() {
        std::lock_guard lock(m_lock);
        return m_modifiedInDevice;
    }
    // Replaces only the condition overload; the frame-feature one stays the stub that accepts
    // everything. A refused condition throws on each check, since nothing removes it from the set.
    void VerifyCondition(EDTMCondition condition) override {
        std::lock_guard lock(m_lock);
        if (m_refused.count(condition))
            throw CBaseException(ZELMAR_LOCATION(L"RecordingDTMStatus::VerifyCondition"),
                                 ErrorCode::kRejectedByStateMachine, L"refused");
    }
    void Refuse(EDTMCondition condition) {
        std::lock_guard lock(m_lock);
        m_refused.insert(condition);
    }
    std::vector<Change> Changes() {
        std::lock_guard lock(m_lock);
        return m_changes;
    }
    // Leaves no entry in the changes, so a test can choose its starting point; a SetState to the
    // same state afterwards is not recorded either.
    void ForceState(EDTMState state) {
        std::lock_guard lock(m_lock);
        m_state = state;
    }

    // Runs m_frame anew on each call and without the lock, so the function may itself call this
    // status. Detach passes the reference on to the caller, who has to release it.
    IFdtCommunication* GetFdtCommunication() override { return m_frame ? m_frame().Detach() : nullptr; }

    std::wstring GetLogContext() override { return L"PT-101 <&>"; }
    std::wstring GetSystemTag() override { return m_systemTag; }

    // The last value set, as a status answers it.
    std::int32_t GetDataSetState() override {
        std::lock_guard lock(m_lock);
        return m_dataSetStates.empty() ? 0 : m_dataSetStates.back();
    }
    bool IsModifiedInDevice() override {
        std::lock_guard lock(m_lock);
        // The empty check must come first, as back() on an empty vector is undefined; before any
        // report the answer is false.
        return !m_modifiedInDevice.empty() && m_modifiedInDevice.back();
    }

private:
    std::mutex m_lock;
    // Separate from the stub's private member of the same name, so the start is CommunicationSet
    // and not the stub's Up.
    EDTMState m_state = EDTMState::CommunicationSet;
    std::vector<Change> m_changes;
    std::set<EDTMCondition> m_refused;
    std::vector<std::int32_t> m_dataSetStates;
    std::vector<bool> m_modifiedInDevice;
};

} // namespace test
