#pragma once
// CCommunicationService: reads and writes single parameters in the device by
// command. For each request it finds the command and transaction that carry
// the parameter, runs the parameters' actions around the command, has the
// protocol's subclass execute it, re-reads related and unit parameters, and
// turns every failure into one logged, signalled and rethrown error. It also
// tells the user interfaces whether the DTM is communicating. Every command
// passes one place before it goes out (AssembleRequest): there it reads
// first the online values it would carry without the device being known to
// hold them, and takes its bytes as the ledger of the online values says for
// the work in hand; once the frame took it (RequestWentOut), the ledger
// hears what it carries and may change.
// Abstract: the subclass executes commands and creates the command assembler
// and the read optimizer.
// Thread: the DTM core's worker thread; no lock of its own (the read
// optimizer guards itself, the byte rules take the data-set lock).
// Owner: the device model; owns the selector, the assembler and the
// optimizer; every other pointer is borrowed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/ICommandBasedCommunication.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/ICommunicationOptimizer.h"
#include "DeviceModel/parameters/IParameterAction.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LogLevel.h"
#include "framework/foundation/UserDialog.h"

class CBaseException;
class CCommand;
class CPrimitiveParameter;
class IDTMNotification;
class IUIManager;

class CCommunicationService : public ICommunication, public ICommandBasedCommunication {
public:
    CCommunicationService(IParameters* parameters, IDTMNotification* notification,
                          IContainerServices* containerServices, IUIManager* uiManager,
                          ICommonServices* commonServices);
    ~CCommunicationService() override;
    CCommunicationService(const CCommunicationService&) = delete;
    CCommunicationService& operator=(const CCommunicationService&) = delete;

    // ICommunication. Skipped reads and writes (invisible parameter, its
    // handling, no read command) succeed silently. A write the device took
    // succeeds although a read of a related parameter failed afterwards
    // (signalled as that read's failure).
    void ReadParameter(std::int32_t parameterId) override;
    void WriteParameter(std::int32_t parameterId, bool reReadRelated) override;
    void HoldingFailureMessages(std::vector<std::wstring>& held, const std::function<void()>& work) override;
    void TellFailure(const std::wstring& message) override { TellFrame(message); }
    void HandleCommunicationRequest(const CommunicationRequest* request) override;
    ICommunicationOptimizer* GetCommunicationOptimizer() override { return m_optimizer.get(); }
    void SetOperations(IOperations* operations) override { m_operations = operations; }
    void BeginWork(EditStamp askedAt) override;
    void EndWork() override;
    void BeginCancellable(std::function<FailureCause()> stopped) override { m_stopped = std::move(stopped); }
    void EndCancellable() override { m_stopped = nullptr; }
    std::vector<std::int32_t> ValuesReadWith(std::int32_t parameterId) override;
    // The values the command's answer stores, each once.
    std::vector<std::int32_t> ValuesAnsweredBy(const CCommandIdentifier& identifier);
    bool IsWrittenToDevice(std::int32_t parameterId) override;
    std::wstring ReadFailureText(std::int32_t parameterId, const Failure& failure) override;

    // ICommandBasedCommunication
    CCommandAssembler* GetCommandAssembler() override { return m_assembler.get(); }
    CCommandSelector* GetCommandSelector() override { return m_selector.get(); }
    CCommandIdentifier GetCommandIdentifierForParameterRead(std::int32_t parameterId) override;
    CCommandIdentifier GetCommandIdentifierForParameterWrite(std::int32_t parameterId) override;

    // Posts UI notification 1 to every user interface when the state changes; never throws.
    void SetIsCommunicating(bool communicating);

    // Run the parameter's action method, if any: None when it completed (or
    // there is none), else why not: the cause its run was cancelled for (the
    // release), else Failed.
    FailureCause ExecutePreReadAction(std::int32_t parameterId);
    FailureCause ExecutePreWriteAction(std::int32_t parameterId);
    FailureCause ExecutePostReadAction(std::int32_t parameterId);
    FailureCause ExecutePostWriteAction(std::int32_t parameterId);
    // The actions of every parameter item of the transaction. A failing
    // pre-read action throws a CBaseException with error, a failing
    // pre-write action one for that cause (FailureCause::ActionFailed: the
    // write is not sent), either for the release where the release ended
    // the action's run; the others throw one without error, which ends the
    // command but not the read or write.
    void ExecutePossiblePreReadActions(const CCommand& command, std::int32_t transactionNumber);
    void ExecutePossiblePreWriteActions(const CCommand& command, std::int32_t transactionNumber);
    void ExecutePossiblePostReadActions(const CCommand& command, std::int32_t transactionNumber);
    void ExecutePossiblePostWriteActions(const CCommand& command, std::int32_t transactionNumber);

protected:
    // The current data set; CBaseException 528 when there is none.
    IVirtualMemory& CurrentDataSet() const;
    void Log(LogLevel level, const std::wstring& message, const std::wstring& detail) const;
    // The name registered for the id, or the id as text.
    std::wstring NameOf(std::int32_t id) const;
    bool IsCommunicatingBroadcastEnabled() const { return m_uiManager != nullptr && m_broadcastEnabled; }
    // The ledger of the online values; null without parameters.
    COnlineValueLedger* OnlineLedger() const;
    // The stamp of the work in hand; asked for now when none is in hand.
    EditStamp WorkAskedAt() const;
    // A command's request: its bytes as text, and what it carries and may
    // change, which the ledger hears once the frame took it.
    struct AssembledRequest {
        std::wstring text;
        std::vector<std::int32_t> carried;
        COnlineValueLedger::Changes changes;
    };
    // The request bytes of the command, each online value as the ledger says
    // the command carries it; one the ledger must know first is read first
    // where a command reads it (ReadWhatTheRequestDoesNotKnow).
    AssembledRequest AssembleRequest(const CCommandIdentifier& identifier);
    // The frame took the request (each try of it): the ledger hears that it
    // is sent. A request refused before it went out (the gate, the frame,
    // the release) changed nothing the device holds. Never throws.
    void RequestWentOut(const AssembledRequest& request);
    // Whether the failure of an exchange is told by the parameter read or
    // write in hand, which names its cause with the parameter: the exchange
    // then tells the frame nothing itself.
    bool ParameterTellsFailure(const Failure& failure) const;
    // Whether a parameter read or write is in hand (its message tells why it failed).
    bool ParameterInHand() const { return m_parameterDepth > 0; }
    // The value whose read is in hand, innermost, and none while a write, an
    // action's method or the reads a command needs first run inside it.
    std::optional<std::int32_t> ReadInHand() const { return m_readInHand; }
    // The one check every exchange passes before it goes to the device: work
    // its caller stopped (BeginCancellable) sends nothing more, and fails
    // unsent for the cause it was stopped for.
    void RefuseOnceCancelled() const;
    // Whether the failure is the stop of the work in hand by its caller, as
    // RefuseOnceCancelled refused it: the caller tells how its work ended,
    // so neither the exchange nor the read or write in hand tells it.
    bool TheCallerTells(const Failure& failure) const;
    // Tells the frame a failure's message, or keeps it while a caller holds them.
    void TellFrame(const std::wstring& message);
    // Runs work whose failures the read or write in hand never tells (an
    // action's method, a more-status read it lets fail): its exchanges tell
    // them.
    void TellingOwnFailures(const std::function<void()>& work);

    IParameters* m_parameters;           // not owned
    IDTMNotification* m_notification;    // not owned; may be null
    ICommonServices* m_commonServices;   // not owned; may be null
    IUIManager* m_uiManager;             // not owned; may be null
    IOperations* m_operations = nullptr; // not owned
    CUserDialog m_userDialog;
    // Created by the subclass; declared first so that the assembler and the
    // selector go before it.
    std::unique_ptr<ICommunicationOptimizer> m_optimizer;
    std::unique_ptr<CCommandSelector> m_selector;
    std::unique_ptr<CCommandAssembler> m_assembler;

private:
    using ActionGetter = std::int32_t (IParameterAction::*)() const;
    using Action = FailureCause (CCommunicationService::*)(std::int32_t);

    FailureCause ExecuteAction(std::int32_t parameterId, ActionGetter getter, const wchar_t* location);
    // Runs the action for every parameter item; a failure throws (see above):
    // an error for `failure` (for the cause that ended the action's run, where
    // one did), none for FailureCause::None.
    void RunItemActions(const CTransaction::Items& items, Action action, FailureCause failure,
                        const wchar_t* location);
    const CTransaction::Items* ItemsOf(const CCommand& command, std::int32_t transactionNumber,
                                       bool request) const;
    void ReadRelatedParameters(std::int32_t parameterId);
    // Whether a read of the value (which has a read command) sends that command.
    bool IsRead(std::int32_t parameterId, const CPrimitiveParameter& parameter);
    // The ids of the values the items carry, each once.
    std::vector<std::int32_t> ValueIds(const CTransaction::Items& items, IVirtualMemory& dataSet) const;
    // Reads the online values the command's request carries that the ledger
    // reads first (COnlineValueLedger::MustReadFirst), where a command reads
    // them, and the unit of the write in hand it carries. A value the command
    // needs that no read told fails it unsent (FailureCause::ValuesNotRead,
    // naming the values); a read for the audit trail alone fails it only
    // where nothing more goes out after it. A write whose number was typed
    // under a unit the device does not hold fails unsent
    // (RefuseANumberOfAnotherUnit).
    void ReadWhatTheRequestDoesNotKnow(const CCommandIdentifier& identifier);
    // The device's units read, a number the command carries that was typed
    // or stored under another fails it unsent: FailureCause::UnitChanged
    // where the device left the unit it was typed or stored in, else
    // FailureCause::UnitNotHeld, naming both units.
    void RefuseANumberOfAnotherUnit(COnlineValueLedger& ledger, const std::vector<std::int32_t>& carried);
    // The text of the value's unit `unit`, as the value would show it.
    std::wstring UnitText(std::int32_t parameterId, const COnlineValueLedger::Bytes& unit) const;
    // What the command may change once sent: nothing for one that only reads;
    // for a parameter's write, the values it carries and those related to a
    // value it is the write of; for any other (a method's, an action's, one
    // the frame named), which no table describes, the values it carries and
    // every value a command reads.
    COnlineValueLedger::Changes ChangesOf(const CCommandIdentifier& identifier,
                                          const std::vector<std::int32_t>& carried);
    // Reads the values, each command once, and none whose values another of
    // them tells as well. A read's failure after which
    // nothing more goes out (a connection lost, the release, the gate) is
    // thrown; of the others the first is returned, once every read was tried.
    CBaseException ReadValues(const std::vector<std::int32_t>& parameterIds);
    // The values' labels in the user's language, for words that name them.
    std::wstring LabelsOf(const std::vector<std::int32_t>& parameterIds) const;
    void ReadUnitRelations(const CCommand& command, std::int32_t transactionNumber);
    // The signalled text of a failed read or write, the key's text with the
    // parameter's label and the failure's reason (which most keys leave out); never throws.
    std::wstring FailureMessage(std::int32_t parameterId, const wchar_t* existingKey,
                                const std::wstring& reason) const;
    // The texts of a failed read or write: with and without the failure's
    // cause, and the road whose words tell the cause.
    struct FailureKeys {
        const wchar_t* plain;
        const wchar_t* because;
        const wchar_t* logMessage;
        FailureRoad road;
    };
    static constexpr FailureKeys kReadFailure{L"COMMUNICATION_SERVICE_ERROR_READING_PARAM",
                                              L"ERROR_READING_PARAM_BECAUSE", L"Error reading parameter",
                                              FailureRoad::Read};
    static constexpr FailureKeys kWriteFailure{L"ERROR_WRITING_PARAM", L"ERROR_WRITING_PARAM_BECAUSE",
                                               L"Error writing parameter", FailureRoad::Write};
    // The words of the failure on the road, empty for a failure with no cause
    // of its own (a refusal its response code's notification told).
    static std::wstring CauseInMessage(FailureRoad road, const Failure& failure);
    // The signalled text of the failed read or write, with its cause where it has one.
    std::wstring FailureText(std::int32_t parameterId, const FailureKeys& keys, const Failure& failure) const;
    // Logs and signals the failure with its cause, clears the optimizer and throws it again.
    [[noreturn]] void ReportFailure(const CBaseException& error, std::int32_t parameterId,
                                    const FailureKeys& keys);

    // Where ReportFailure keeps its messages in place of signalling them; null to signal.
    std::vector<std::wstring>* m_heldFailures = nullptr;
    std::uint32_t m_parameterDepth = 0;       // parameter reads and writes in hand
    std::optional<std::int32_t> m_readInHand; // ReadInHand
    bool m_readingFirst = false;              // the reads before a command are in hand
    bool m_broadcastEnabled = true;
    bool m_isCommunicating = false;
    bool m_readingRelated = false;
    // What the caller of the work in hand stopped it for (None: it goes
    // on); empty: none can.
    std::function<FailureCause()> m_stopped;
};
