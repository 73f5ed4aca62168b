#pragma once
// CPersistenceManager: the DTM's data set as the frame stores it: writes it
// into the frame's stream (device type, data-set state, modified-in-device
// flag, repository, the registered objects' texts), reads it back, measures
// it, answers whether it changed, and counts the data-set locks that the DTM
// holds at the frame so that nested users share one frame lock.
//
// Thread: the frame's thread (stream calls, frame events, user interfaces)
// and the DTM's worker (locks of uploads and downloads, dirty marks, save
// requests). m_lock guards the lock count, the flags, the object list and the
// frame-call gate; it is never held while the frame or a hook is called. A
// frame lock or unlock runs outside m_lock with the gate closed: other
// lockers wait for it (pumping messages, so that the frame's thread still
// serves the call it waits for), and the thread making the call is refused if
// it asks again from inside it. So the frame sees one lock per outer lock and
// one unlock per outer unlock. The data objects themselves are not guarded:
// their callers serialise their use, as for the data sets.
// Owner: the framework implementation object; the collaborators of
// Initialize and the registered objects are not owned and outlive it.
#include "framework/dtmdata/StorageHeader.h"
#include "framework/foundation/IPersistenceManager.h"
#include "framework/foundation/Repository.h"
#include "platform/com/Stream.h"
#include "platform/threading/Synchronization.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CDeviceType;
class IContainerServices;
class IDTMBaseCallback;
class IDTMNotification;
class IDTMStatus;
class IPersistence;

class CPersistenceManager : public IPersistenceManager {
public:
    CPersistenceManager();
    // Locks still counted are logged ("Missing UnlockDataSet!"); the frame is not called.
    ~CPersistenceManager() override;
    CPersistenceManager(const CPersistenceManager&) = delete;
    CPersistenceManager& operator=(const CPersistenceManager&) = delete;

    void Initialize(IDTMStatus* status, IDTMNotification* notification, IContainerServices* container,
                    IDTMBaseCallback* callback, CDeviceType* deviceType);
    // Saved after the repository, in registration order; not owned.
    void RegisterPersistentObject(IPersistence* object);
    CRepository& GetRepository() { return m_repository; }

    void SetDirty() override;
    // The own flag, then the device type, the repository and each object.
    bool IsDirty();

    // False while another party holds the frame's lock, without container,
    // when the frame refuses, or when asked again by the thread that is
    // making the frame call.
    bool LockDataSet();
    // The last lock first requests a save, then unlocks at the frame; a
    // refusal keeps it counted.
    bool UnlockDataSet();
    bool IsLocked();
    // The frame's lock events. Only those for this DTM's system tag, or with
    // an empty one, change the flag; others are logged and ignored.
    void SetLockedByOther(bool lockedByOther, const std::wstring& systemTag);
    // Asks the frame to save when the data set changed, under a lock taken
    // for it when none is held.
    void RequestSave() override;

    // Failures are CBaseException; the progress hooks run whatever happens.
    void Save(IStream* stream, bool clearDirty);
    // After the device type (and on a first load the device-part set-up) the
    // rest is read completely before any of it is applied: a stream that
    // fails there leaves state, flag, repository and objects as they were.
    // A first load that fails after the set-up undoes it
    // (Callback_Uninitialize): device type, objects, repository and dirty
    // flag are as before the call.
    void Load(IStream* stream);
    // The bytes a Save would write now; no hook runs, no dirty state changes.
    ULONG CalculatePersistSize();

    DWORD GetLockCount();
    const CStorageHeader& GetHeader() const { return m_header; }

private:
    struct StoredSections;
    struct StateBeforeSetUp;

    void WriteToStream(IStream* stream, bool clearDirty, bool sizeOnly);
    void ReadFromStream(IStream* stream);
    void WriteSections(IStream* stream, bool clearDirty);
    void ReadSections(IStream* stream);
    StoredSections ReadRemainingSections(CStreamWrapper& stream, DWORD version, std::size_t objectCount);
    StateBeforeSetUp SaveStateBeforeSetUp();
    void UndoSetUp(StateBeforeSetUp& before);
    void ApplySections(StoredSections& sections, const std::vector<IPersistence*>& objects);
    void CallOnPersistence(std::int32_t phase, const wchar_t* method);
    std::vector<IPersistence*> Objects();

    // Waits until no frame lock or unlock is under way; false when the
    // calling thread is the one making it. Called and returns with `guard` held.
    bool WaitForFrameCall(std::unique_lock<std::mutex>& guard);
    // With `guard` held: runs the frame call with the gate closed and m_lock
    // released; an accepted call sets the count. Failures are logged as refusals.
    bool CallFrame(std::unique_lock<std::mutex>& guard, const wchar_t* method,
                   const std::function<bool()>& call, DWORD countAfterSuccess);

    CStorageHeader m_header; // the frame's thread only

    std::mutex m_lock;
    bool m_lockedByOther = false;         // guarded by m_lock
    std::vector<IPersistence*> m_objects; // guarded by m_lock
    DWORD m_lockCount = 0;                // guarded by m_lock
    bool m_dirty = true;                  // guarded by m_lock
    bool m_frameCallUnderWay = false;     // guarded by m_lock
    DWORD m_frameCallThread = 0;          // guarded by m_lock
    HANDLE m_frameCallDone = nullptr;     // manual reset; set while no frame call is under way

    // Serialises the worker's IsDirty with the frame thread's Save and Load
    // as they read, clear and replace the dirty flags of the device type, the
    // repository and the objects. Taken before m_lock, never while it is
    // held, and never across a frame or hook call.
    std::mutex m_dirtyFlagsLock;

    IDTMStatus* m_status = nullptr;             // not owned
    IDTMNotification* m_notification = nullptr; // not owned
    IContainerServices* m_container = nullptr;  // not owned
    IDTMBaseCallback* m_callback = nullptr;     // not owned
    CDeviceType* m_deviceType = nullptr;        // not owned
    CRepository m_repository;
};
