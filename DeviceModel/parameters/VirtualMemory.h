#pragma once
// CVirtualMemory: one parameter data set. Holds the parameters by id and the
// bytes of all their values in one committed buffer, laid out in creation
// order; an edit session works on an edit copy of it. Tells the controls
// registered with it, through the UI manager, which values changed.
// Thread: none of its own. Locking rule: reading (values, engineering and
// other texts, attributes, ranges, the id lists, comparisons) writes nothing,
// so threads that only read may share a data set without a lock. Anything
// that writes (typed and raw value setters, edit sessions, copies into a
// buffer, adding or configuring parameters, the setters of this class) needs
// the data set to itself: the writer holds GetLock (the owning collection's
// critical section), and so does every reader that may run while a writer
// does. A stage belongs to the thread that began it, which also ends it
// under GetLock; other threads only read whether it is theirs. Owner: its
// creator (device model or method layer). Owns its parameters, the edit
// copy, the stage and, when it created it, the committed buffer.
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "framework/foundation/LogLevel.h"

class ICommonServices;

class CVirtualMemory : public IVirtualMemory, public IParameterBufferAdministration {
public:
    // A null buffer makes the data set create and own an empty one.
    CVirtualMemory(CBinaryBuffer* buffer, ICommonServices* commonServices, const std::wstring& name,
                   bool online);
    ~CVirtualMemory() override;
    CVirtualMemory(const CVirtualMemory&) = delete;
    CVirtualMemory& operator=(const CVirtualMemory&) = delete;

    // IVirtualMemory
    void AddParameter(std::unique_ptr<CParameterBase> parameter, std::int32_t id) override;
    bool HasParameter(std::int32_t id) const override;
    CParameterBase* GetParameter(std::int32_t id) override;
    CParameterBase* GetParameterByIndex(std::uint32_t index) override;
    CPrimitiveParameter* GetPrimitiveParameter(std::int32_t id) override;
    CPrimitiveParameter* RequirePrimitiveParameter(std::int32_t id) override;
    CPrimitiveParameter* GetNumericParameter(std::int32_t id) override;
    void SetBuffer(CBinaryBuffer* buffer) override { m_committedBuffer = buffer; }
    CBinaryBuffer* GetBuffer(bool edit) override;
    void NotifyValueChanged(std::int32_t id) override;
    void NotifyValueStored(std::int32_t id) override;
    void WriteValue(std::int32_t id, std::span<const BYTE> bytes) override;
    void ShowValue(std::int32_t id, std::span<const BYTE> bytes) override;
    void SetUIManager(IUIManager* uiManager) override { m_uiManager = uiManager; }
    IUIManager* GetUIManager() const override { return m_uiManager; }
    std::wstring GetName() const override { return m_name; }
    IParameterBufferAdministration* GetBufferAdministration() override { return this; }
    CRITICAL_SECTION* GetLock() override;
    void SetOwner(IParameters* owner) override { m_owner = owner; }
    bool IsOnline() const override { return m_online; }
    std::vector<std::int32_t> GetDifferingIds(IVirtualMemory& other) override;
    std::vector<std::int32_t> GetModifiedIds() override;
    void SetValuesBeingStored(std::map<std::uint32_t, std::vector<BYTE>> values) override {
        m_beingStored = std::move(values);
    }
    const std::vector<BYTE>* ValueBeingStored(std::uint32_t offset) const override;
    void EvaluateAll() override;
    std::vector<std::int32_t> GetEvaluatedIds() override;
    std::vector<std::int32_t> GetReadableIds() override;
    std::vector<std::int32_t> GetValueIds() override;
    void NotifyControls(std::int32_t code, const std::wstring& text) override;
    void SetStoreId(std::int32_t id) override { m_storeId = id; }
    std::int32_t GetStoreId() const override { return m_storeId; }
    void RegisterControl(const std::wstring& controlName) override {
        m_registeredControls.push_back(controlName);
    }
    std::vector<std::wstring> GetRegisteredControls() const override { return m_registeredControls; }

    // IParameterBufferAdministration
    void BeginEdit() override;
    bool DiscardEdit() override;
    bool CommitEdit() override;
    bool HasChanges() const override;
    void CopyTo(CBinaryBuffer& buffer) const override;
    void CopyFrom(const CBinaryBuffer& buffer) override;
    bool IsDirty() const override { return m_dirty; }
    void ResetDirty() override { m_dirty = false; }
    void BeginStage() override;
    void EndStage(bool keep) override;

    ICommonServices* GetCommonServices() const { return m_commonServices; }

    // Fills this data set, which must hold no parameter and no value yet,
    // with copies of source's parameters bound to this one (CloneFor,
    // BindRelationsLike) and with source's committed values, so that it
    // starts as a fill from the same description would leave it, at a
    // fraction of the cost. Names are not registered. False, leaving this
    // data set as it was, when it is not empty or a parameter of source
    // cannot be copied. source is only read, under the same rule as readers.
    bool CopyParametersOf(CVirtualMemory& source);
    // Gives every parameter the change time, as creating them all then would.
    void SetChangeTimes(std::int64_t millisecondsSinceEpoch);

private:
    void CopyParameters(CVirtualMemory& source);
    // Stores the value's bytes; the windows hear it as `heardAs` tells, its
    // related values as shown anew.
    void Store(std::int32_t id, std::span<const BYTE> bytes, std::int32_t heardAs);
    // Writes a failure record whose detail is the key's text formatted with the id.
    void LogFailure(LogLevel level, const wchar_t* title, const wchar_t* detailKey, std::int32_t id) const;
    const CBinaryBuffer* CurrentBuffer() const;
    // The stage when the calling thread began it; else null.
    CBinaryBuffer* OwnStage() const;
    // Ids of the primitive parameters that satisfy the predicate, ascending.
    template <class Predicate> std::vector<std::int32_t> CollectIds(Predicate predicate);

    using Entry = std::pair<std::int32_t, std::unique_ptr<CParameterBase>>;
    // The entry under the id, or null.
    const Entry* Find(std::int32_t id) const;
    // The primitive parameter at a place of m_parameters, or null. Loops that
    // call into parameters go by place: a call may add a parameter.
    CPrimitiveParameter* PrimitiveAt(std::size_t place) const;

    // Ascending by id. A sorted vector, not a tree: a data set is filled and
    // copied once per start, and a node per parameter cost more than the rest of a copy.
    std::vector<Entry> m_parameters;
    // Parameters whose id a later one took: callers may still hold them (a
    // method's local variables all use id -1), so they live as long as the data set.
    std::vector<std::unique_ptr<CParameterBase>> m_replacedParameters;
    std::uint32_t m_count = 0;
    CBinaryBuffer* m_committedBuffer;                         // not owned unless it is m_ownedBuffer
    std::unique_ptr<CBinaryBuffer> m_ownedBuffer;             // the buffer this data set created, if any
    std::map<std::uint32_t, std::vector<BYTE>> m_beingStored; // under GetLock
    IUIManager* m_uiManager = nullptr;                        // not owned
    std::wstring m_name;
    std::unique_ptr<CBinaryBuffer> m_editCopy;
    std::unique_ptr<CBinaryBuffer> m_stage;
    std::atomic<DWORD> m_stageThread{0}; // 0 while no stage is open
    ICommonServices* m_commonServices;   // not owned
    IParameters* m_owner = nullptr;      // not owned
    bool m_online;
    bool m_dirty = false;
    std::vector<std::wstring> m_registeredControls;
    std::int32_t m_storeId = 0;
};
