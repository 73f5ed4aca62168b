/*
 * Saves and loads the data set as a fixed sequence of sections and shares one frame lock among
 * nested users. Saving writes header, device type, state, flag, repository and object texts;
 * loading reads them in the same order, holds them back and applies them once all are read,
 * undoing a first load's set-up on failure. Locking counts locally and calls the frame only for
 * the first lock and the last unlock, with a gate that makes other threads wait. Initialize must
 * come before saving or loading, and objects must be registered by the time their texts are read.
 */
#include "framework/dtmdata/PersistenceManager.h"

#include "framework/dtmdata/DeviceType.h"
#include "framework/dtmdata/IDTMBaseCallback.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/IPersistence.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/MessageLoop.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/threading/Thread.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {
constexpr auto kWriteMethod = L"CPersistenceManager::WriteToStream";
constexpr auto kReadMethod = L"CPersistenceManager::ReadFromStream";
// "allDataLoaded", the last of the FDT data-set states.
constexpr DWORD kLastDataSetState = 3;
// The most of a stream one load reads. A data set this DTM writes is a few KB:
// a device type the frame handed over in one document, its own short texts and
// its parameters' values. So none holds more text than one document the XML
// loader takes; a longer one is refused before the text that reaches beyond
// is read, and what the load read before costs no more than that.
constexpr ULONGLONG kMaxDataSetBytes = CStreamWrapper::kMaxTextBytes;
} // namespace

// What a first load's set-up changes, put back when the load fails after it.
struct CPersistenceManager::StateBeforeSetUp {
    // A length is enough to restore the list, because registration only appends: whatever lies
    // beyond it was added by the set-up.
    std::size_t objectCount;
    CDeviceType deviceType;
    CRepository repository;
    bool dirty;
};

// What a load reads after the device type, held until all of it was read.
struct CPersistenceManager::StoredSections {
    // An empty optional means the stream's version has no such section; ApplySections then leaves
    // the current value alone.
    std::optional<DWORD> dataSetState;
    std::optional<bool> modifiedInDevice;
    std::optional<CRepository> repository;
    std::vector<std::wstring> objectTexts;
};

// The event is manual-reset, so one SetEvent releases all waiting threads, and starts signalled
// because no frame call is under way yet.
CPersistenceManager::CPersistenceManager() : m_frameCallDone(CreateEvent(nullptr, TRUE, TRUE, nullptr)) {}

CPersistenceManager::~CPersistenceManager() {
    if (GetLockCount() > 0)
        GetLogger().Log(LogLevel::Error, L"", ZELMAR_HERE(), L"Missing UnlockDataSet!", L"");
    if (m_frameCallDone)
        CloseHandle(m_frameCallDone);
}

void CPersistenceManager::Initialize(IDTMStatus* status, IDTMNotification* notification,
                                     IContainerServices* container, IDTMBaseCallback* callback,
                                     CDeviceType* deviceType) {
    m_status = status;
    m_notification = notification;
    m_container = container;
    m_callback = callback;
    m_deviceType = deviceType;
}

void CPersistenceManager::RegisterPersistentObject(IPersistence* object) {
    std::lock_guard guard(m_lock);
    m_objects.push_back(object);
}

// Hands out a copy, so callers can run the objects' own code without holding m_lock.
std::vector<IPersistence*> CPersistenceManager::Objects() {
    std::lock_guard guard(m_lock);
    return m_objects;
}

void CPersistenceManager::SetDirty() {
    std::lock_guard guard(m_lock);
    m_dirty = true;
}

// The own flag is checked in a scope of its own, because m_dirtyFlagsLock must not be taken while
// m_lock is held.
bool CPersistenceManager::IsDirty() {
    {
        std::lock_guard guard(m_lock);
        if (m_dirty)
            return true;
    }
    const std::vector<IPersistence*> objects = Objects();
    std::lock_guard flags(m_dirtyFlagsLock);
    if (m_deviceType && m_deviceType->IsDirty())
        return true;
    if (m_repository.IsDirty())
        return true;
    return std::any_of(objects.begin(), objects.end(),
                       [](IPersistence* object) { return object->IsDirty(); });
}

DWORD CPersistenceManager::GetLockCount() {
    std::lock_guard guard(m_lock);
    return m_lockCount;
}

bool CPersistenceManager::IsLocked() {
    std::lock_guard guard(m_lock);
    return m_lockCount >= 1 && !m_lockedByOther;
}

// Loops because another waiter may win m_lock after the event is set and start its own frame call;
// the gate must be seen open with the lock held.
bool CPersistenceManager::WaitForFrameCall(std::unique_lock<std::mutex>& guard) {
    while (m_frameCallUnderWay) {
        // The call that would open the gate is further up this thread's own stack, so waiting here
        // would never end.
        if (m_frameCallThread == GetCurrentThreadId()) {
            GetLogger().Log(LogLevel::Warning, L"", ZELMAR_HERE(),
                            L"Data-set lock asked for while this thread locks or unlocks at the frame", L"");
            return false;
        }
        // CallFrame needs m_lock again to finish, so holding it during the wait would block the
        // very call being waited for.
        guard.unlock();
        // The call under way may be waiting for this very thread (the frame's)
        // to serve it, so the wait pumps messages.
        WaitForSingleHandleWithMessageLoop(m_frameCallDone, INFINITE);
        guard.lock();
    }
    return true;
}

bool CPersistenceManager::CallFrame(std::unique_lock<std::mutex>& guard, const wchar_t* method,
                                    const std::function<bool()>& call, DWORD countAfterSuccess) {
    // The gate is closed before m_lock is released, so no other thread can slip in a second frame
    // call between the two.
    m_frameCallUnderWay = true;
    m_frameCallThread = GetCurrentThreadId();
    ResetEvent(m_frameCallDone);
    guard.unlock();
    bool accepted = false;
    // An exception leaves accepted false, so it counts as a refusal, and the gate is still opened
    // below.
    try {
        accepted = call();
    }
    ZELMAR_CATCH_AND_LOG(method, L"")
    guard.lock();
    // The count is set before the gate opens and under the same lock, so a waiting thread sees the
    // result of this call. After a refusal the old count stands.
    if (accepted)
        m_lockCount = countAfterSuccess;
    m_frameCallUnderWay = false;
    m_frameCallThread = 0;
    SetEvent(m_frameCallDone);
    return accepted;
}

// Nested use in numbers: the first call goes to the frame and sets the count to 1, a second raises
// it to 2 without a frame call. Each successful call needs its own UnlockDataSet.
bool CPersistenceManager::LockDataSet() {
    std::unique_lock guard(m_lock);
    // The foreign-lock flag is tested twice because the wait releases m_lock, and a frame event
    // may set the flag meanwhile.
    if (m_lockedByOther || !m_container || !WaitForFrameCall(guard) || m_lockedByOther)
        return false;
    if (m_lockCount > 0) {
        ++m_lockCount;
        return true;
    }
    return CallFrame(
        guard, L"CPersistenceManager::LockDataSet", [this] { return m_container->LockDataSet(); }, 1);
}

bool CPersistenceManager::UnlockDataSet() {
    std::unique_lock guard(m_lock);
    if (m_lockedByOther || !m_container || !WaitForFrameCall(guard) || m_lockedByOther)
        return false;
    // An unlock without a matching lock is refused here, so the count cannot wrap below zero.
    if (m_lockCount == 0)
        return false;
    // From 2 the count drops to 1 locally; from 1 the frame is called, and the count becomes 0
    // only if it agrees.
    if (m_lockCount > 1) {
        --m_lockCount;
        return true;
    }
    return CallFrame(
        guard, L"CPersistenceManager::UnlockDataSet",
        [this] {
            // Runs while the count is still 1, so RequestSave finds the data set locked and takes
            // no lock of its own; that lock would be refused, as this thread is making the frame
            // call.
            RequestSave();
            return m_container->UnlockDataSet();
        },
        0);
}

void CPersistenceManager::SetLockedByOther(bool lockedByOther, const std::wstring& systemTag) {
    const std::wstring ownTag = m_status ? m_status->GetSystemTag() : std::wstring();
    // An empty tag passes as meant for this DTM, and so does any event whose tag equals the own
    // one.
    if (!systemTag.empty() && systemTag != ownTag) {
        GetLogger().Log(LogLevel::Warning, L"", ZELMAR_HERE(), L"Data-set lock event for another DTM ignored",
                        systemTag);
        return;
    }
    std::lock_guard guard(m_lock);
    m_lockedByOther = lockedByOther;
}

void CPersistenceManager::RequestSave() {
    if (!m_notification || !IsDirty())
        return;
    // Remembers whether the lock was taken here, so that a lock held by an outer user is not
    // released below.
    const bool tookLock = !IsLocked() && LockDataSet();
    // Asked again because LockDataSet may have failed; no save is requested without the lock.
    if (IsLocked())
        m_notification->SignalSaveRequest();
    // As the last lock, the unlock asks again when the frame has not saved yet.
    if (tookLock)
        UnlockDataSet();
}

// An exception from the hook is logged and goes no further, so a hook cannot make a save or load
// fail.
void CPersistenceManager::CallOnPersistence(std::int32_t phase, const wchar_t* method) {
    if (!m_callback)
        return;
    try {
        m_callback->Callback_OnPersistence(phase);
    }
    ZELMAR_CATCH_AND_LOG(method, L"")
}

void CPersistenceManager::Save(IStream* stream, bool clearDirty) {
    WriteToStream(stream, clearDirty, false);
}

void CPersistenceManager::Load(IStream* stream) {
    ReadFromStream(stream);
}

// Measures by writing the whole data set into a memory stream, so the result follows the real
// format and costs as much as a save. The size-only flag keeps hooks and dirty flags out of it.
ULONG CPersistenceManager::CalculatePersistSize() {
    try {
        const ComPtr<IStream> stream = CStreamWrapper::CreateMemoryStream();
        WriteToStream(stream.Get(), false, true);
        return CStreamWrapper::GetStreamSize(stream.Get());
    }
    ZELMAR_CATCH_AND_RETHROW(L"CPersistenceManager::CalculatePersistSize")
}

void CPersistenceManager::WriteToStream(IStream* stream, bool clearDirty, bool sizeOnly) {
    if (!sizeOnly)
        CallOnPersistence(IDTMBaseCallback::kSaveStarting, kWriteMethod);
    // The error is kept rather than thrown at once, so that the end hook runs before the caller
    // hears of the failure.
    CBaseException error;
    try {
        WriteSections(stream, clearDirty && !sizeOnly);
    }
    ZELMAR_CATCH_AND_STORE(kWriteMethod, error)
    if (!sizeOnly)
        CallOnPersistence(IDTMBaseCallback::kSaveEnded, kWriteMethod);
    if (error.HasError())
        error.Rethrow(ZELMAR_LOCATION(kWriteMethod));
}

// The order of the writes is the file format: ReadSections and ReadRemainingSections expect the
// same sequence, so a new section needs a new version there.
void CPersistenceManager::WriteSections(IStream* stream, bool clearDirty) {
    if (!m_status || !m_deviceType)
        throw CBaseException(ZELMAR_LOCATION(kWriteMethod), ErrorCode::kClassNotInitialized, L"");
    CStreamWrapper writer(stream);
    const std::vector<IPersistence*> objects = Objects();
    m_header.SetObjectCount(static_cast<DWORD>(objects.size()));
    m_header.Write(writer);
    // Without a description an empty text is written, which keeps the place of the section.
    writer.WriteString(m_deviceType->HasDescription() ? m_deviceType->WriteToXML() : std::wstring());
    if (clearDirty) {
        std::lock_guard flags(m_dirtyFlagsLock);
        m_deviceType->ResetDirty();
    }
    writer.WriteDWORD(static_cast<DWORD>(m_status->GetDataSetState()));
    // Written as exactly 1 or 0, since the reader refuses any larger value.
    writer.WriteDWORD(m_status->IsModifiedInDevice() ? 1 : 0);
    m_repository.Save(writer);
    if (clearDirty) {
        std::lock_guard flags(m_dirtyFlagsLock);
        m_repository.ClearDirty();
    }
    for (IPersistence* object : objects) {
        writer.WriteString(object->WriteToXML());
        if (clearDirty) {
            std::lock_guard flags(m_dirtyFlagsLock);
            object->ResetDirty();
        }
    }
    if (!clearDirty)
        return;
    {
        // The scope ends before the notification below, because m_lock must not be held while
        // outside code runs.
        std::lock_guard guard(m_lock);
        m_dirty = false;
    }
    if (m_notification)
        m_notification->SignalParameterChanged();
}

// As in WriteToStream, the error waits until the end hook has run.
void CPersistenceManager::ReadFromStream(IStream* stream) {
    CBaseException error;
    try {
        ReadSections(stream);
    }
    ZELMAR_CATCH_AND_STORE(kReadMethod, error)
    CallOnPersistence(IDTMBaseCallback::kLoadEnded, kReadMethod);
    if (error.HasError())
        error.Rethrow(ZELMAR_LOCATION(kReadMethod));
}

void CPersistenceManager::ReadSections(IStream* stream) {
    if (!m_status || !m_deviceType || !m_callback)
        throw CBaseException(ZELMAR_LOCATION(kReadMethod), ErrorCode::kClassNotInitialized, L"");
    CStreamWrapper reader(stream);
    reader.FindInitialReadPosition();
    // Set after the start position is found and before the header is read, so the header and all
    // later sections count against the limit.
    reader.LimitReading(kMaxDataSetBytes);
    CStorageHeader header;
    header.Read(reader);

    // Read into a local object, so a device type that the callback turns down leaves the current
    // one untouched.
    CDeviceType loaded;
    loaded.ReadFromXML(ReadStoredText(reader));
    if (!m_callback->Callback_AcceptDeviceType(loaded))
        throw CBaseException(ZELMAR_LOCATION(kReadMethod), ErrorCode::kDeviceTypeNotSupported, L"");

    // Filled only on a first load, when no device type is known yet, and so doubles as the
    // first-load mark below. A reload checks the stored device type but keeps the current one, and
    // ends with the data set marked dirty.
    std::optional<StateBeforeSetUp> before;
    bool finalDirty = true;
    if (!m_deviceType->HasDescription()) {
        if (m_status->GetState() == EDTMState::Zombie)
            throw CBaseException(ZELMAR_LOCATION(kReadMethod), ErrorCode::kRejectedByStateMachine,
                                 L"Reload in state Zombie not allowed!");
        before = SaveStateBeforeSetUp();
        finalDirty = loaded.IsDirty();
    }
    try {
        if (before) {
            // The set-up registers the objects whose texts follow.
            m_callback->Callback_Initialize(loaded);
            std::lock_guard flags(m_dirtyFlagsLock);
            *m_deviceType = loaded;
        }
        CallOnPersistence(IDTMBaseCallback::kLoadReadDeviceType, kReadMethod);
        // Must follow the set-up, or the objects it registers would be missing and their texts
        // left unread.
        const std::vector<IPersistence*> objects = Objects();
        // For version 0 one text per registered object is expected. Otherwise the smaller number
        // counts: a header with 5 and 3 registered objects reads 3 texts, a header with 2 reads 2
        // and leaves the third object as it is.
        const std::size_t objectCount = header.GetVersion() == 0
                                            ? objects.size()
                                            : std::min<std::size_t>(header.GetObjectCount(), objects.size());
        StoredSections sections = ReadRemainingSections(reader, header.GetVersion(), objectCount);
        ApplySections(sections, objects);
    } catch (...) {
        // Covers a failure inside the set-up itself as well as one in reading or applying the
        // sections.
        if (before)
            UndoSetUp(*before);
        throw;
    }
    // Reached only after everything was applied, so a failed load keeps the previous header and
    // does not set the final dirty flag.
    m_header = header;
    std::lock_guard guard(m_lock);
    m_dirty = finalDirty;
}

// Objects() takes and releases m_lock itself, so the own guard on that non-recursive mutex comes
// only afterwards. The true given first is a placeholder for the flag read under it.
CPersistenceManager::StateBeforeSetUp CPersistenceManager::SaveStateBeforeSetUp() {
    std::lock_guard flags(m_dirtyFlagsLock);
    StateBeforeSetUp before{Objects().size(), *m_deviceType, m_repository, true};
    std::lock_guard guard(m_lock);
    before.dirty = m_dirty;
    return before;
}

// The list is cut before the hook runs, so a snapshot taken from then on no longer holds the
// set-up's objects. The saved values are moved out, so one saved state serves for one undo.
void CPersistenceManager::UndoSetUp(StateBeforeSetUp& before) {
    {
        std::lock_guard guard(m_lock);
        m_objects.resize(before.objectCount);
    }
    try {
        m_callback->Callback_Uninitialize();
    }
    ZELMAR_CATCH_AND_LOG(kReadMethod, L"")
    std::lock_guard flags(m_dirtyFlagsLock);
    *m_deviceType = std::move(before.deviceType);
    // The set-up's channels stored their properties in the repository.
    m_repository = std::move(before.repository);
    std::lock_guard guard(m_lock);
    m_dirty = before.dirty;
}

// Sections came with versions: 0 and 1 hold only object texts here, 2 adds the data-set state, 3
// the modified flag, 4 the repository. A version 3 stream thus gives state, flag and texts, and no
// repository.
CPersistenceManager::StoredSections
CPersistenceManager::ReadRemainingSections(CStreamWrapper& stream, DWORD version, std::size_t objectCount) {
    StoredSections sections;
    if (version >= 2) {
        sections.dataSetState = stream.ReadDWORD();
        // Checked here, before anything is applied, so an unknown state cannot reach the status
        // object.
        if (*sections.dataSetState > kLastDataSetState)
            throw CBaseException(ZELMAR_LOCATION(kReadMethod), ErrorCode::kUnexpectedFileContent,
                                 L"Unknown data-set state");
    }
    if (version >= 3) {
        const DWORD modified = stream.ReadDWORD();
        if (modified > 1)
            throw CBaseException(ZELMAR_LOCATION(kReadMethod), ErrorCode::kUnexpectedFileContent,
                                 L"Unknown modified-in-device flag");
        sections.modifiedInDevice = modified != 0;
    }
    if (version >= 4)
        sections.repository.emplace().Load(stream);
    for (std::size_t i = 0; i < objectCount; ++i)
        sections.objectTexts.push_back(ReadStoredText(stream));
    return sections;
}

// Expects at least as many objects as texts, which ReadSections ensures by its count. With three
// objects the texts of the first two are kept; if the third refuses, applied is 2 and both are put
// back. If the first refuses, nothing needs restoring.
void CPersistenceManager::ApplySections(StoredSections& sections, const std::vector<IPersistence*>& objects) {
    // An object that refuses its text puts the ones before it back, so that
    // a failed load changes no object. An object that refuses stays as it
    // was, so the last one, often the largest, needs no copy.
    std::vector<std::wstring> previous;
    bool unsavedChanges = false;
    const std::size_t count = sections.objectTexts.size();
    std::size_t applied = 0;
    try {
        for (; applied < count; ++applied) {
            if (applied + 1 < count) {
                previous.push_back(objects[applied]->WriteToXML());
                // Asked before ReadFromXML replaces the content, as the object's unsaved changes
                // could not be told afterwards.
                unsavedChanges = unsavedChanges || objects[applied]->IsDirty();
            }
            objects[applied]->ReadFromXML(sections.objectTexts[applied]);
        }
    } catch (...) {
        for (std::size_t i = 0; i < applied; ++i) {
            // Each object has its own try, so one that cannot be put back does not stop the rest
            // from being restored.
            try {
                objects[i]->ReadFromXML(previous[i]);
            }
            ZELMAR_CATCH_AND_LOG(kReadMethod, L"")
        }
        // An object put back reads as saved; the data set still has what was not.
        if (unsavedChanges) {
            std::lock_guard guard(m_lock);
            m_dirty = true;
        }
        // Goes on to ReadSections, which on a first load also undoes the set-up and restores the
        // earlier dirty flag over the one set here.
        throw;
    }
    // The status and repository change only after the objects have accepted their texts, so the
    // rollback above need not cover them.
    if (sections.dataSetState)
        m_status->SetDataSetState(static_cast<std::int32_t>(*sections.dataSetState));
    if (sections.modifiedInDevice)
        m_status->SetIsModifiedInDevice(*sections.modifiedInDevice);
    if (sections.repository) {
        std::lock_guard flags(m_dirtyFlagsLock);
        // Merged rather than assigned, because a first load's set-up has already stored channel
        // properties there. The flag is cleared next, so the merge itself does not count as an
        // unsaved change.
        m_repository.Merge(*sections.repository);
        m_repository.ClearDirty();
    }
}
