#pragma once
// IParameterBufferAdministration: the edit-session and persistence face of a
// data set (second face of CVirtualMemory).
// Thread: that of the data set's user. Owner: the data set itself.
class CBinaryBuffer;

class IParameterBufferAdministration {
public:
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
    // copy of the committed values (never of an edit copy) that only it
    // sees; every other thread sees the data set as it was. EndStage with
    // keep makes the copy the data set's values at once (edit copy
    // included), without keep drops it. A data set without stages keeps
    // writing through.
    virtual void BeginStage() {}
    virtual void EndStage(bool /*keep*/) {}
};
