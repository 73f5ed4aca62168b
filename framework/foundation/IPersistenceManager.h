#pragma once
// IPersistenceManager: what the device model needs of the DTM's persistence
// manager: mark the stored data set modified, and ask the frame to save it.
// The persistence manager of the DTM data implements it.
// Thread: the DTM's worker and the frame's thread; the implementation guards
// itself. Owner: the DTM object; holders keep a non-owning pointer.
class IPersistenceManager {
public:
    virtual ~IPersistenceManager() = default;
    virtual void SetDirty() = 0;
    // Does nothing when the data set is not modified.
    virtual void RequestSave() = 0;
};
