#pragma once
// CEditSessions: what the user interfaces ask of a data set through
// IParameterAccess::ManageEditSession. The entry, on the frame's thread, does
// only quick work: it refuses while the core shuts down or its queue is
// full, and the online set's work while the communication is released; it
// answers three actions at once and queues the rest as edit-session
// requests. The worker runs them: device reads, writes and HART commands
// after the identity check, applying or discarding offline edits, pre- and
// post-edit actions, prints, user documentation and audit-trail events.
// A pre- or post-edit action shows the user interfaces an edit-action page
// (1600) when it is queued; the request carries that fact, and 1601 follows
// on every path after it: run, dropped, failed or removed from the queue.
// An online write takes, when the queue takes it, the edit it writes (named
// by its stamp) with the bytes it typed, and ends naming that edit (the
// ledger of the online values, COnlineValueLedger, keeps its life); it
// records the view that asked for it (none for edit action 5), and runs in
// its turn among the device work asked for before and after it; for the
// other values its command carries it sends what the device holds.
// A device write that fails is told to the user interfaces (552), naming the
// parameter, the cause (FailureCauseNames.h) with the reason it came with,
// whether the connection is lost, and, when its outcome is unknown, whether
// the value was read back since; the online set then holds what the device
// holds.
// A write never sent fails naming why (notSent): removed from the queue by
// a cancel or a release, no communication set up when it ran (none given
// by the frame, or released), the connection lost or never made before it
// ran, the device on the open connection not checked (with the check's
// reason), the other values its command carries not read (its typed value
// then stays in the online set as an edit nobody asked to write), or the
// frame not taking the request (with its reason); so every accepted write
// ends with 552 or 553, and only a connection lost is told as one. A read
// that finds no communication to go through (none given, or released) is
// told to the frame as a read the device failed is; one the identity check
// kept back is told by the check. Each
// cause is the one decided where the failure happened (FailureCause);
// nothing here derives it again.
// Thread: ManageEditSession on the frame's thread; Execute on the worker;
// EndFlushed on whichever thread removes queued requests.
// Owner: the DTM core, by value.
#include "DeviceModel/commands/CommunicationRequest.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/services/IUnappliedEdits.h"
#include "framework/dtmcore/OfflineEditCopy.h"
#include "framework/foundation/FailureCause.h"
#include "platform/com/Bstr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDTMCoreImpl;
class IAuditService;
class IParameters;
class IVirtualMemory;
struct CommandRequest;

class CEditSessions {
public:
    // The edit actions.
    static constexpr std::int32_t kStartSession = 0;
    static constexpr std::int32_t kCancel = 1;
    static constexpr std::int32_t kApplyEdits = 2;
    static constexpr std::int32_t kDiscardEdits = 3;
    static constexpr std::int32_t kRead = 4;
    static constexpr std::int32_t kWrite = 5;
    static constexpr std::int32_t kDropReads = 6;
    static constexpr std::int32_t kDropWrites = 7;
    static constexpr std::int32_t kPrint = 8;
    static constexpr std::int32_t kUserDocumentation = 9;
    static constexpr std::int32_t kAuditEvent = 11;
    static constexpr std::int32_t kPreEditAction = 12;
    static constexpr std::int32_t kPostEditAction = 13;
    static constexpr std::int32_t kHartCommand = 14;
    static constexpr const wchar_t* kCancelConsistencyUpload = L"CancelConsistencyUpload";

    // Why a write ended without being sent.
    using NotSent = FailureCause;

    explicit CEditSessions(CDTMCoreImpl& core) : m_core(core) {}

    // 0 and 2 name the online data set; every other id the offline one.
    static bool IsOnlineParameterSet(std::int32_t parameterSetId) {
        return parameterSetId == 0 || parameterSetId == 2;
    }

    HRESULT ManageEditSession(LONG parameterSet, LONG editAction, BSTR data, VARIANT_BOOL* accepted);
    // The online write of the parameter asked for by a view, which a cancel
    // for that view takes off the queue; as edit action 5 otherwise.
    HRESULT RequestWrite(LONG parameterSet, BSTR viewId, LONG parameterId, VARIANT_BOOL* accepted);
    // The worker's handler of an edit-session request; never raises.
    void Execute(CommandRequest& request);
    // A request removed before it ran ends for `why` as each action tells
    // its end: its page closes, an online write fails as one not sent, the
    // frame hears of a raw command or a print, an apply stored nothing.
    // Any thread, outside the queue's lock.
    void EndFlushed(CommandRequest& request, NotSent why);
    // Work on the stored data set that the user interfaces take as done once
    // accepted: the apply or discard of its edits, a user document, an audit
    // event. None of it needs the device.
    static bool MustFinishBeforeRelease(const CommandRequest& request);
    // The stored data set's edits that no apply took, as a transfer asked
    // for now meets them: the values an apply still waits to store stay for
    // it, which the worker runs before that transfer. One for each transfer's
    // request: it keeps whose entries its drop took.
    class UnappliedOffline final : public IUnappliedEdits {
    public:
        explicit UnappliedOffline(CEditSessions& sessions) : m_sessions(sessions) {}
        bool Any() override;
        bool Drop() override;
        // The text of the transfer's start (500, 501): the windows whose
        // entries the drop took, as a discard's notice names them; empty
        // when it took none. A window may hear of the start only after the
        // transfer has ended, and take an entry before: that one stays.
        std::wstring StartNotice() const;

    private:
        CEditSessions& m_sessions;
        std::vector<std::wstring> m_dropped;
    };
    UnappliedOffline UnappliedOfflineEdits() { return UnappliedOffline(*this); }
    // A value the engineer types into the stored data set: `set` writes it
    // into the edit copy and answers the refusal (empty: taken), which the
    // edit copy's owner keeps as a pending entry (COfflineEditCopy::Type).
    std::wstring EnterOfflineValue(std::int32_t parameterId, const std::function<std::wstring()>& set);
    // A transfer the frame asked for: no entry is taken until the hold ends,
    // which then shows the stored set the transfer left.
    COfflineEditCopy::TransferHold HoldOfflineEditsForTransfer();
    // Whether the stored data set takes entries now, or a transfer holds it.
    COfflineEditCopy::Copy OfflineEditCopyState() { return m_offlineEdits.State(); }

private:
    // The entry of every action but the online set's writes, and theirs
    // within the bookkeeping of their pending edits.
    // An online write records the view that asked for it and the bytes it sends.
    HRESULT Enter(LONG parameterSet, LONG editAction, BSTR data, VARIANT_BOOL* accepted,
                  const std::wstring& viewId = {}, const TypedEdit& typed = {});
    // An online write of a view (none: edit action 5).
    HRESULT EnterWrite(LONG parameterSet, BSTR data, const std::wstring& viewId, VARIANT_BOOL* accepted);
    // The entry after the refusals; the answer for `accepted`.
    bool Accept(std::int32_t parameterSet, std::int32_t editAction, const std::wstring& data,
                const std::wstring& viewId, const TypedEdit& typed);
    // Hands the request to the worker, behind the work asked for before it;
    // a refused one stays with the caller.
    bool Queue(std::unique_ptr<CommandRequest>& request);
    // The page of a pre- or post-edit action, shown to every user interface.
    void ShowPage(CommandRequest& request);
    void ClosePage(CommandRequest& request);
    bool ViewHasPreEditAction(std::int32_t parameterSet, const std::wstring& controlList);
    bool ParameterHasPostEditAction(std::int32_t parameterSet, const std::wstring& parameterId);
    // Whether the data set holds the parameter and a read of it does not go
    // to the device (hidden, or without read handling).
    bool IsNeverReadFromDevice(std::int32_t parameterSet, std::int32_t parameterId);
    // Whether the online write of the parameter the data names would send
    // nothing: it is only read, hidden, or has no write command.
    bool IsNeverWrittenToDevice(BSTR data);
    // Whether a raw command would send nothing: the device's table lacks it.
    bool IsNeverSentToDevice(const std::wstring& commandText);
    // The frame hears that the raw command was not sent, naming it and why.
    void TellCommandNotSent(const CommandRequest& request, const Failure& why);
    // An online write, raw command or read that did not go out ends told, for
    // `why`: the write to its window (552), the raw command and the read to
    // the frame, in the words a failure with the device has on their road.
    void EndNotSent(const CommandRequest& request, const Failure& why);
    // The same for work the identity check kept from the device: a read is
    // told by the check.
    void EndNotSentAfterCheck(const CommandRequest& request, const Failure& why);

    // Without a communication (`missing` says why) the work ends not sent,
    // told so, and no identity check runs for it.
    void ExecuteOnline(CommandRequest& request, std::optional<FailureCause> missing);
    void ExecuteOffline(CommandRequest& request);
    // To every offline control: the edits they share were applied or discarded.
    void NotifyOfflineControls(std::int32_t kind, const std::wstring& text);
    bool ExecuteFromOnlineView(const CommandRequest& request);
    // A read the identity check kept from the device covers its command no
    // more: later reads of it go to the device again.
    void ReleaseReadNotSent(const CommandRequest& request);
    // A reply after the read was asked told every value it stores (an
    // upload's among them): the windows hear each one the set shows as the
    // device's answer received, as they would from the read's own reply.
    void TellServedRead(std::int32_t parameterId);
    // Tells the user interfaces that the write failed; the queued writes fail too once the device is out of
    // reach.
    // `sent`: whether the write left the queue; `typed`: the edit it was queued with.
    void EndFailedWrite(std::int32_t parameterSet, std::int32_t parameterId, const Failure& failure,
                        bool sent, const TypedEdit& typed);
    // The write leaves the queue and is in hand (m_write): its command carries
    // what its edit typed, as its pre-write actions leave it, and for each
    // other value what the device holds (COnlineValueLedger::Carries), read
    // first where the device is not known to hold it, as is its own value,
    // whose value before it the audit trail records. False when it has
    // nothing to send.
    bool BeginWrite(const CommandRequest& request);
    // Tells the user interfaces that a write of the online set failed (552);
    // while the device can be reached the value is read back first.
    // `sent`: whether the write left the queue; `typed`: the edit it was queued with.
    void NotifyWriteFailed(std::int32_t parameterSet, std::int32_t parameterId, const Failure& failure,
                           bool sent, const TypedEdit& typed);
    // Reads the parameter back from the device (the communication service's
    // read-back, within the write's work: an edit accepted since the write was
    // asked for stays); false when no command reads it, a newer edit than
    // the one the write in hand sent waits for its own write, or the read
    // failed as well.
    bool ReadBack(std::int32_t parameterId);
    // After a failed write the online set holds what the device holds: the
    // value read back, else the one it held before the edit. A newer edit
    // stays for its own write. `sent`: whether the write left the queue;
    // `typed`: the edit it was queued with. What the device took of it, when
    // the value read back is what it carried.
    std::optional<COnlineValueLedger::TakenWrite>
    KeepWhatTheDeviceHolds(std::int32_t parameterId, bool readBack, bool sent, const TypedEdit& typed = {});
    // The ledger of the online values; CBaseException 528 without a model.
    COnlineValueLedger& Ledger();
    // Runs `update` on the ledger of the online values; a failure is logged.
    void UpdateHeldValues(const wchar_t* function, const std::function<void(COnlineValueLedger&)>& update);
    // A write that was never sent fails naming why; `sent`: whether it left the queue.
    void NotifyWriteNotSent(std::int32_t parameterSet, std::int32_t parameterId, const Failure& why,
                            bool sent, const TypedEdit& typed);
    void NotifyWriteNotSent(const CommandRequest& request, const Failure& why);
    // The attributes of a failed write's outcome that every failure has: its
    // cause's name and whether the connection is lost.
    static std::wstring OutcomeAttributes(const Failure& failure);
    // The reason the failure came with, when it came with one.
    static std::wstring ReasonAttribute(const Failure& failure);
    // Every queued write fails as not sent: the connection they were taken for is lost.
    void FailQueuedWrites();
    // Tells the user interfaces that the device took a write of the online set (553).
    void NotifyWriteDone(std::int32_t parameterId);
    // The audit trail records what the device took of a write.
    void RecordDeviceWrite(std::int32_t parameterId, const COnlineValueLedger::TakenWrite& taken);
    void RunPreEditAction(CommandRequest& request);
    void RunPostEditAction(CommandRequest& request);
    // The stored data set's apply takes the entries pending now, its discard
    // drops them now (COfflineEditCopy); the worker stores, or tells.
    bool QueueApply(std::unique_ptr<CommandRequest>& request);
    // An entry into the stored data set (edit action 5): the parameter id,
    // ';' and the window that typed it, which names its entries; false for other data.
    bool RecordOfflineEntry(const std::wstring& data);
    // The text of EditsDiscarded: who asked, and whose entries went.
    static std::wstring DiscardNotice(const CommandRequest& request);
    bool QueueDiscard(std::unique_ptr<CommandRequest>& request);
    IVirtualMemory& OfflineStore(IParameters& parameters);
    // Stores what the apply took; the audit trail records each value it
    // changed. False for an apply that does not wait, which stores nothing.
    bool ApplyOfflineEdits(CommandRequest& request);
    void RecordStoredChanges(IAuditService& audit, const std::vector<StoredChange>& changes);
    // An apply that stored nothing says so to the window that asked for it;
    // its entries are pending again.
    void EndUnstoredApply(CommandRequest& request);
    void KeepUserDocumentation(const std::wstring& data);
    void LogAuditEvent(const std::wstring& data);

    CDTMCoreImpl& m_core;
    // The online write in hand, from BeginWrite until its outcome is told;
    // the worker's only.
    std::optional<COnlineValueLedger::WriteInHand> m_write;
    COfflineEditCopy m_offlineEdits;
};
