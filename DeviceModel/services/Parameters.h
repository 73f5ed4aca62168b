#pragma once
// CParameters: the device model's collection of parameter data sets
// ("OfflineParameters" under id 1, "OnlineParameters" under id 2), the
// selection of the current one, and the one lock under which services read
// or replace data-set bytes. Its data-set face forwards every call to the
// current data set.
// Thread: data sets are registered during start-up, before other threads
// use the model. The selection is atomic: any thread may read it, only the
// worker thread switches it. m_lock is the data sets' lock (recursive); the
// collection itself takes it only in IsModified.
// Owner: the device model; the data sets are not owned. It owns the ledger
// of the online set's values.
#include <atomic>
#include <cstdint>
#include <map>

#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"

class CParameters : public IParameters, public IVirtualMemory {
public:
    CParameters() = default;
    ~CParameters() override = default;
    CParameters(const CParameters&) = delete;
    CParameters& operator=(const CParameters&) = delete;

    // IParameters. Unknown ids and names throw CParameterError with the
    // text of "UNKNOWN_VIRTUAL_MEMORY"; a failed selection changes nothing.
    bool AddMemory(IVirtualMemory* dataSet, std::uint32_t id) override;
    void SelectById(std::uint32_t id) override;
    // Selects the first registered data set (ascending id) with the same name.
    void SelectByMemory(IVirtualMemory* dataSet) override;
    IVirtualMemory* GetMemory(std::uint32_t id) override;
    IVirtualMemory* GetCurrentMemory() override { return m_current.load(); }
    std::uint32_t GetCurrentId() override;
    CRITICAL_SECTION* GetCriticalSection() override { return &m_lock; }
    bool IsModified(std::uint32_t id) override;
    COnlineValueLedger& GetOnlineValueLedger() override { return m_ledger; }

    // IVirtualMemory: the current data set's, but for the lock (this
    // collection's) and the owner (ignored). Without a current data set each
    // throws CParameterError.
    void AddParameter(std::unique_ptr<CParameterBase> parameter, std::int32_t id) override;
    bool HasParameter(std::int32_t id) const override;
    CParameterBase* GetParameter(std::int32_t id) override;
    CParameterBase* GetParameterByIndex(std::uint32_t index) override;
    CPrimitiveParameter* GetPrimitiveParameter(std::int32_t id) override;
    CPrimitiveParameter* RequirePrimitiveParameter(std::int32_t id) override;
    CPrimitiveParameter* GetNumericParameter(std::int32_t id) override;
    void SetBuffer(CBinaryBuffer* buffer) override;
    CBinaryBuffer* GetBuffer(bool edit) override;
    void NotifyValueChanged(std::int32_t id) override;
    void NotifyValueStored(std::int32_t id) override;
    void WriteValue(std::int32_t id, std::span<const BYTE> bytes) override;
    void ShowValue(std::int32_t id, std::span<const BYTE> bytes) override;
    void SetUIManager(IUIManager* uiManager) override;
    IUIManager* GetUIManager() const override;
    std::wstring GetName() const override;
    IParameterBufferAdministration* GetBufferAdministration() override;
    CRITICAL_SECTION* GetLock() override { return &m_lock; }
    void SetOwner(IParameters*) override {}
    bool IsOnline() const override;
    std::vector<std::int32_t> GetDifferingIds(IVirtualMemory& other) override;
    std::vector<std::int32_t> GetModifiedIds() override;
    void EvaluateAll() override;
    std::vector<std::int32_t> GetEvaluatedIds() override;
    std::vector<std::int32_t> GetReadableIds() override;
    std::vector<std::int32_t> GetValueIds() override;
    void NotifyControls(std::int32_t code, const std::wstring& text) override;
    void SetStoreId(std::int32_t id) override;
    std::int32_t GetStoreId() const override;
    void RegisterControl(const std::wstring& controlName) override;
    std::vector<std::wstring> GetRegisteredControls() const override;

private:
    [[noreturn]] static void ThrowUnknown();
    IVirtualMemory& Current() const;
    // The first registered data set (ascending id) with the name; null when none.
    const std::pair<const std::uint32_t, IVirtualMemory*>* FindByName(const std::wstring& name) const;

    std::map<std::uint32_t, IVirtualMemory*> m_dataSets; // not owned
    std::atomic<IVirtualMemory*> m_current{nullptr};     // not owned
    mutable CRITICAL_SECTION m_lock;
    COnlineValueLedger m_ledger{*this};
};
