#pragma once
// IVirtualMemory: the face of one parameter data set (CVirtualMemory) and of
// the collection that forwards to the current one. Ids are signed 32-bit;
// id lists come in ascending id order.
// Thread: none of its own; the locking rule is CVirtualMemory's: readers may
// share a data set, writers hold GetLock.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/system/CriticalSection.h"
#include "platform/system/Types.h"

class CBinaryBuffer;
class CParameterBase;
class CPrimitiveParameter;
class IParameterBufferAdministration;
class IParameters;
class IUIManager;

class IVirtualMemory {
public:
    virtual ~IVirtualMemory() = default;

    // Takes ownership; an id already present is logged and its entry replaced.
    virtual void AddParameter(std::unique_ptr<CParameterBase> parameter, std::int32_t id) = 0;
    virtual bool HasParameter(std::int32_t id) const = 0;
    // Null (after a log record) for an unknown id.
    virtual CParameterBase* GetParameter(std::int32_t id) = 0;
    virtual CParameterBase* GetParameterByIndex(std::uint32_t index) = 0;
    // Never null: throws for an unknown id or a parameter of another kind.
    virtual CPrimitiveParameter* GetPrimitiveParameter(std::int32_t id) = 0;
    virtual CPrimitiveParameter* RequirePrimitiveParameter(std::int32_t id) = 0;
    virtual CPrimitiveParameter* GetNumericParameter(std::int32_t id) = 0;
    virtual void SetBuffer(CBinaryBuffer* buffer) = 0;
    // With edit true and an edit session open: the edit copy; else the committed buffer.
    virtual CBinaryBuffer* GetBuffer(bool edit) = 0;
    virtual void NotifyValueChanged(std::int32_t id) = 0;
    // A setter stored the value it held already: nothing changed, but whoever
    // stored it did (see COnlineValueLedger::StoredInSet).
    virtual void NotifyValueStored(std::int32_t id) { (void)id; }
    // Stores value bytes received from the device; bytes must cover the value.
    // The value is as old as now. The windows hear the value received, and
    // the values shown with it (its related values) shown anew.
    virtual void WriteValue(std::int32_t id, std::span<const BYTE> bytes) = 0;
    // Stores bytes no device told now (what lay beneath an edit or a store
    // that ended shows again): the value keeps its age, and the windows hear
    // it and its related values shown anew, never received. Bytes must cover
    // the value.
    virtual void ShowValue(std::int32_t id, std::span<const BYTE> bytes) = 0;
    virtual void SetUIManager(IUIManager* uiManager) = 0;
    virtual IUIManager* GetUIManager() const = 0;
    virtual std::wstring GetName() const = 0;
    virtual IParameterBufferAdministration* GetBufferAdministration() = 0;
    // The owning collection's lock; null without owner.
    virtual CRITICAL_SECTION* GetLock() = 0;
    virtual void SetOwner(IParameters* owner) = 0;
    virtual bool IsOnline() const = 0;
    virtual std::vector<std::int32_t> GetDifferingIds(IVirtualMemory& other) = 0;
    // Modified: the edit copy differs from the committed value, or from the
    // value being stored at its place.
    virtual std::vector<std::int32_t> GetModifiedIds() = 0;
    // The values the edit session has taken to store and not stored yet, by
    // their place in the buffer: an edit copy that holds one of them has no
    // edit of its own there. Set under GetLock.
    virtual void SetValuesBeingStored(std::map<std::uint32_t, std::vector<BYTE>> values) { (void)values; }
    // The bytes being stored at the place; null when none are.
    virtual const std::vector<BYTE>* ValueBeingStored(std::uint32_t offset) const {
        (void)offset;
        return nullptr;
    }
    virtual void EvaluateAll() = 0;
    virtual std::vector<std::int32_t> GetEvaluatedIds() = 0;
    virtual std::vector<std::int32_t> GetReadableIds() = 0;
    // The ids of its values (primitive parameters).
    virtual std::vector<std::int32_t> GetValueIds() = 0;
    virtual void NotifyControls(std::int32_t code, const std::wstring& text) = 0;
    virtual void SetStoreId(std::int32_t id) = 0;
    virtual std::int32_t GetStoreId() const = 0;
    virtual void RegisterControl(const std::wstring& controlName) = 0;
    virtual std::vector<std::wstring> GetRegisteredControls() const = 0;
};
