#pragma once
// COnlineConsistencyService: the consistency read of the online data set.
// It reads the selected parameters (by default those with relations; any
// other selection: every readable one), skipping those another read command
// of the pass already covers, evaluates and commits the data set, and tells
// the frame (progress) and every user interface (141 start, 140 percentage,
// 142 "success", "canceled" or "error") how it goes.
// Thread: CreateConsistentOnlineDataSet on the DTM core's worker thread;
// Cancel and the flag accessors also on the frame's thread. The flags and
// the selection are atomic; the id list is the worker's.
// Owner: the device model; the communication service, the online data set
// and the bundle are borrowed.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceModel/services/IOnlineConsistencyService.h"

class CBaseLibraryInterfaces;
class ICommunication;
class IVirtualMemory;

class COnlineConsistencyService : public IOnlineConsistencyService {
public:
    static constexpr std::int32_t kStartNotification = 141;
    static constexpr std::int32_t kProgressNotification = 140;
    static constexpr std::int32_t kEndNotification = 142;

    COnlineConsistencyService(ICommunication* communication, IVirtualMemory* onlineDataSet,
                              CBaseLibraryInterfaces* bundle);
    COnlineConsistencyService(const COnlineConsistencyService&) = delete;
    COnlineConsistencyService& operator=(const COnlineConsistencyService&) = delete;

    // A cancel from before this read is dropped; one during it stops it.
    bool CreateConsistentOnlineDataSet() override;
    bool IsConsistent() override { return m_consistent; }
    void ResetConsistency() override { m_consistent = false; }
    void SetConsistent() override { m_consistent = true; }
    void Cancel() override;
    std::int32_t GetParameterSelection() override { return m_selection; }
    void SetParameterSelection(std::int32_t selection) override { m_selection = selection; }

    // Reads the ids in order; progress counts them against total. Throws at
    // the first failure, and (after clearing the consistent flag) before
    // the next id once the abort flag is set.
    void ReadParameters(const std::vector<std::int32_t>& ids, std::uint32_t total);

private:
    void Read();
    void ReportProgress(std::uint32_t percentage, bool show) const;
    void NotifyAll(std::int32_t code, const std::wstring& text) const;

    std::vector<std::int32_t> m_ids;
    ICommunication* m_communication;  // not owned
    CBaseLibraryInterfaces* m_bundle; // not owned
    IVirtualMemory* m_onlineDataSet;  // not owned
    std::atomic<bool> m_consistent{false};
    std::atomic<bool> m_abort{false};
    std::atomic<std::int32_t> m_selection{0};
};
