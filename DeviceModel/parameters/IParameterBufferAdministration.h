#pragma once
// IParameterBufferAdministration: the edit-session and persistence face of a
// data set (second face of CVirtualMemory).
// Thread: that of the data set's user. Owner: the data set itself.
#include <cstdint>
#include <string>
#include <vector>

class CBinaryBuffer;

class IParameterBufferAdministration {
public:
    // A stored value that a typed write would refuse: the parameter, the
    // value as engineering text and the write's refusal.
    struct InvalidValue {
        std::int32_t id = 0;
        std::wstring name;
        std::wstring value;
        std::wstring reason;
    };

    virtual ~IParameterBufferAdministration() = default;
    virtual void BeginEdit() = 0;
    virtual bool DiscardEdit() = 0;
    virtual bool CommitEdit() = 0;
    virtual bool HasChanges() const = 0;
    virtual void CopyTo(CBinaryBuffer& buffer) const = 0;
    virtual void CopyFrom(const CBinaryBuffer& buffer) = 0;
    virtual bool IsDirty() const = 0;
    virtual void ResetDirty() = 0;
    // A stage: what the calling thread reads and writes from now on is a
    // copy that only it sees; every other thread sees the data set as it
    // was. EndStage with keep makes the copy the data set's values at once
    // (edit copy included), without keep drops it. A data set without
    // stages keeps writing through.
    virtual void BeginStage() {}
    virtual void EndStage(bool /*keep*/) {}
    // Every value of the data set that its parameter refuses, in id order.
    virtual std::vector<InvalidValue> GetInvalidValues() { return {}; }
};
