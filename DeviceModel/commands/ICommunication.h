#pragma once
// ICommunication: the device model's parameter-level communication: read or
// write one parameter in the device, read it back after a failed write, or
// handle a queued request. Every value of the online data set it stores or
// sends is as the ledger of the online values says for the work in hand
// (see COnlineValueLedger).
// Thread: the DTM core's worker thread, unless a member says otherwise.
// Owner: the device model.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "framework/foundation/FailureCause.h"

class CBaseLibraryInterfaces;
class ICommunicationOptimizer;
class IOperations;
struct CommunicationRequest;

class ICommunication {
public:
    virtual ~ICommunication() = default;
    // Both throw CBaseException for a failure, after logging and signalling it.
    virtual void ReadParameter(std::int32_t parameterId) = 0;
    virtual void WriteParameter(std::int32_t parameterId, bool reReadRelated) = 0;
    // Runs work with the messages that its parameter reads and writes would
    // signal of their failures kept in `held` instead, for the caller to
    // tell within its own one message; work's failure is thrown on.
    virtual void HoldingFailureMessages(std::vector<std::wstring>& /*held*/,
                                        const std::function<void()>& work) {
        work();
    }
    // Tells the frame a failure's message of work done through this
    // service, or keeps it while a caller holds them (HoldingFailureMessages).
    virtual void TellFailure(const std::wstring& /*message*/) {}
    virtual void HandleCommunicationRequest(const CommunicationRequest* request) = 0;
    // After a failed write of the parameter, within the write's work: reads
    // it with the command that carries it, its answers not reported to the
    // user interfaces nor its failures to the frame (the write's outcome
    // tells why it failed). False when no command reads it; throws
    // CBaseException when the read failed.
    virtual bool ReadBack(std::int32_t parameterId) = 0;
    // The values that ReadParameter of the parameter stores, each once: its
    // read command's answer; none when it reads nothing.
    virtual std::vector<std::int32_t> ValuesReadWith(std::int32_t /*parameterId*/) { return {}; }
    // Whether a write of the online value goes to the device: false for one
    // only read (its identification), hidden, or without a write command.
    // Any thread: it asks the online set (whichever set is current) under
    // the parameters' lock, and the command table fixed at start-up.
    virtual bool IsWrittenToDevice(std::int32_t parameterId) = 0;
    // Whether a raw command a user interface names (a CommandIdentifier
    // element) is a command of the device's table, which the service can
    // send; false for any other. Any thread: the table is fixed at start-up.
    virtual bool IsDeviceCommand(const std::wstring& /*commandText*/) { return false; }
    // The frame's message of such a raw command that failed for `failure`:
    // which command, why, and what became of it where it may change the
    // device; empty for a service that sends none. Any thread, as above.
    virtual std::wstring CommandFailureText(const std::wstring& /*commandText*/, const Failure& /*failure*/) {
        return {};
    }
    // The frame's message of a read of the parameter that failed for
    // `failure`, as a read the device was asked for tells it; empty for a
    // service that reads none. Any thread.
    virtual std::wstring ReadFailureText(std::int32_t /*parameterId*/, const Failure& /*failure*/) {
        return {};
    }
    // The work that follows, until the matching EndWork, was first asked for
    // at `askedAt`: its replies (retries, more-status reads, related reads,
    // read-backs and method commands included) store into the online set
    // under that stamp, and its stores into it are its own
    // (COnlineValueLedger::BeginWork). Nested work keeps the earliest stamp.
    // Work begun by nobody takes its stamp when its first command starts.
    // See CWorkInHand.
    virtual void BeginWork(EditStamp askedAt) = 0;
    virtual void EndWork() = 0;
    // The work that follows, until the matching EndCancellable, is stopped
    // by its caller (its user's cancel, the release of the communication):
    // once `stopped` answers a cause, nothing more of it goes to the device.
    // Every exchange (each try of a command, the reads a command needs first
    // or after it, a more-status read) then fails unsent, for that cause,
    // and tells nobody: the caller tells how its work ended. `stopped`
    // answers FailureCause::None while the work goes on; it is asked on the
    // thread that executes the work. See CCancellableWork.
    virtual void BeginCancellable(std::function<FailureCause()> /*stopped*/) {}
    virtual void EndCancellable() {}
    // The number of the device connection open now, on which the ledger
    // tells the device's answers (COnlineValueLedger::IsDevicesAnswer); 0
    // while none is open or for a service that keeps no connection.
    virtual std::uint32_t CurrentConnection() { return 0; }
    // Null when the service keeps no read optimizer.
    virtual ICommunicationOptimizer* GetCommunicationOptimizer() = 0;
    // Takes what the protocol needs from the bundle (not kept).
    virtual void SetBaseLibraryInterfaces(CBaseLibraryInterfaces* bundle) = 0;
    virtual void SetOperations(IOperations* operations) = 0;
};
