#pragma once
// CHARTCommunicationService: the communication service of a HART device. It
// executes one command through the DTM core's HART access object: request
// bytes from the parameters, one exchange under the device-access lock, the
// device-status byte into parameter 0, the reply into the parameters (or
// them marked unavailable), busy replies repeated 200 ms apart, the device's
// additional status read with command 48, and communication errors and
// response codes reported to the user interfaces (550, 551) and, for error
// classes, to the user in a message box.
// Every reply stores into the online set under the stamp of the work in
// hand, which a busy retry and command 48 keep.
// ExecuteCommand reports the outcome as a status; the parameter-level reads
// and writes fail for a request the device found damaged, an error-class or
// undefined response code and a device that stays busy. Code 0, a write's
// warning and a write's undefined code with data (the device answered as
// one that ran it) succeed.
// Thread: the DTM core's worker thread; the retry count and nesting state
// are used by that thread only. Device access is serialised by the access
// object's mutex, held only around each exchange.
// Owner: the device model; the access object and the DTM status are borrowed.
// It owns what the access runs when its confirmed connection changes (the
// ledger of the online values hears of it), which ends with it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DeviceModel/commands/CommunicationService.h"
#include "DeviceModel/commands/IHARTCommunication.h"
#include "platform/system/Types.h"

class CHARTResponseCode;
class CHartAccessSynchron;
class IDTMStatus;

class CHARTCommunicationService : public CCommunicationService, public IHARTCommunication {
public:
    static constexpr std::int32_t kDeviceStatusParameter = 0;
    static constexpr std::uint8_t kMoreStatusAvailable = 0x10;
    static constexpr std::int32_t kMoreStatusCommand = 48;
    static constexpr std::uint8_t kResponseBusy = 32;
    static constexpr std::uint8_t kResponseNotImplemented = 64;
    static constexpr std::uint32_t kMaxBusyRetries = 10;
    static constexpr DWORD kBusyRetryDelayMs = 200;

    CHARTCommunicationService(IParameters* parameters, IDTMNotification* notification,
                              IContainerServices* containerServices, IUIManager* uiManager,
                              ICommonServices* commonServices);

    // Adds requests of kind 2: one command named by a CommandIdentifier
    // element; an undefined command or transaction is logged and refused.
    void HandleCommunicationRequest(const CommunicationRequest* request) override;
    bool IsDeviceCommand(const std::wstring& commandText) override;
    std::wstring CommandFailureText(const std::wstring& commandText, const Failure& failure) override;
    // Keeps the HART access object of a HART bundle and the DTM status of any.
    void SetBaseLibraryInterfaces(CBaseLibraryInterfaces* bundle) override;
    void ExecuteCommandWithActions(const CCommandIdentifier& identifier) override;
    void ExecuteWriteCommandWithActions(const CCommandIdentifier& identifier) override;
    CCommandIdentifier GetCommandIdentifierForParameterRead(std::int32_t parameterId) override;
    CCommandIdentifier GetCommandIdentifierForParameterWrite(std::int32_t parameterId) override;
    bool ReadBack(std::int32_t parameterId) override;
    // The HART access's connection; 0 without one.
    std::uint32_t CurrentConnection() override;

    // An exchange that fails (no access object, no device access in time, no
    // valid reply, a reply that does not fit) is logged, signalled and
    // thrown; every other outcome is returned.
    HARTResponseStatus ExecuteCommand(const CCommandIdentifier& identifier) override;
    void SetSuppressResponseCodeAnalysis(bool suppress) override { m_suppressAnalysis = suppress; }
    std::vector<std::uint8_t> ExecuteCommandWithReply(const CCommandIdentifier& identifier,
                                                      HARTResponseStatus& status) override;
    // A reply another exchange received (command 0 of an identity check): the
    // next exchange of that command with the same request takes it instead of
    // asking the device again, once, while the connection open at the offer
    // is still the confirmed one. An exchange of a command that may change
    // the device withdraws the offer first, as does WithdrawReply.
    void OfferReply(std::uint8_t command, const std::wstring& request, const HARTResponseStatus& status,
                    const std::vector<std::uint8_t>& reply);
    void WithdrawReply() { m_offered.reset(); }
    // Executes the command and throws for an outcome that the read, write,
    // raw command and transfer roads must see as a failure (ThrowIfFailed);
    // else returns the reply's status.
    HARTResponseStatus ExecuteCommandOrFail(const CCommandIdentifier& identifier, const wchar_t* location);
    // The failure ThrowIfFailed throws for the reply (None: it throws none),
    // for a method's send whose masks end the method for that reply.
    Failure FailureOfReply(const HARTResponseStatus& status,
                           const CCommandIdentifier& identifier) const override;
    // The labels of the bits of the data set's device status (parameter 0),
    // in its list's order, joined by ", "; a bit it lists none for as its
    // mask in hexadecimal.
    std::wstring DeviceStatusNames(std::uint8_t bits) const override;

private:
    struct OfferedReply {
        std::uint8_t command;
        std::wstring request;
        HARTResponseStatus status;
        std::vector<std::uint8_t> reply;
        // The confirmed connection the reply came on.
        std::uint32_t connection;
    };
    // The device's answer to one command: its status and its data.
    struct DeviceReply {
        HARTResponseStatus status;
        std::vector<std::uint8_t> data;
    };
    // How an exchange treats the device lock and a refused command.
    struct ExchangeMode {
        DWORD accessTimeoutMs;
        bool holdAccessWhileStoring;
        bool invalidateRefusedReply;
    };
    static const ExchangeMode kCommandExchange;
    static const ExchangeMode kReplyExchange;

    // Counts nested executions (busy retries, command 48); the state of a
    // chain ends with its outermost execution, however that ends.
    class ExecutionScope {
    public:
        explicit ExecutionScope(CHARTCommunicationService& service);
        ~ExecutionScope();
        ExecutionScope(const ExecutionScope&) = delete;
        ExecutionScope& operator=(const ExecutionScope&) = delete;

    private:
        CHARTCommunicationService& m_service;
    };

    // Sends the request; the ledger hears of it once the frame took it.
    std::vector<std::uint8_t> ExchangeAndStore(const CCommandIdentifier& identifier,
                                               const AssembledRequest& request, HARTResponseStatus& status,
                                               const ExchangeMode& mode);
    // ExecuteCommand with the request a first try sent; none: assembled now.
    // The reply of the last try.
    DeviceReply Execute(const CCommandIdentifier& identifier, std::optional<AssembledRequest> request);
    // Throws for an outcome that the parameter-level callers must see as a
    // failure: a request the device found damaged (563: whether it acted is
    // unknown), a refusal (579 with the user's text of it as details: an
    // error-class code's description, also busy's after the retries, or that
    // the tables lack the code; for HART's common code 64 that the tables
    // lack, that the device lacks the command), unless the reply says the device ran it.
    void ThrowIfFailed(const DeviceReply& reply, const CCommandIdentifier& identifier,
                       const wchar_t* location) const;
    void StoreDeviceStatus(std::uint8_t deviceStatus);
    // Takes the offered reply when it answers this exchange.
    bool TakeOfferedReply(std::uint8_t command, const std::wstring& request, HARTResponseStatus& status,
                          std::vector<std::uint8_t>& reply);
    [[noreturn]] void FailExchange(const CBaseException& error, const CCommandIdentifier& identifier);
    // The frame's message of a command that failed on its own, naming it.
    std::wstring CommandFailureMessage(const CCommandIdentifier& identifier, const Failure& failure) const;
    // Every try sends the first try's request bytes.
    DeviceReply RetryIfBusy(const DeviceReply& reply, const CCommandIdentifier& identifier,
                            const AssembledRequest& request);
    void AnalyseDataExchangeStatus(const HARTResponseStatus& status, const CCommandIdentifier& identifier);
    void ReadMoreStatus(const HARTResponseStatus& status);
    void NotifyCommunicationError(const HARTResponseStatus& status);
    void AnalyseResponseCode(const HARTResponseStatus& status, const CCommandIdentifier& identifier);
    void ShowResponseCodeMessage(std::int32_t type, const std::wstring& message);
    // The entry of the transaction's table, else of the command's; null when none.
    const CHARTResponseCode* FindResponseCode(const CCommandIdentifier& identifier, std::int32_t code) const;
    // Whether the reply answers with a code the command names a warning: the
    // device ran the command.
    bool IsWarning(const CCommandIdentifier& identifier, const HARTResponseStatus& status) const;
    // The one rule of whether a reply says the device ran its command, so
    // that it is stored as answered and no refusal: code 0; for a command
    // that may change the device, a code its table names a warning, or one
    // its table lacks while the reply carries data.
    bool SaysItRan(const CCommandIdentifier& identifier, const HARTResponseStatus& status,
                   const std::vector<std::uint8_t>& reply) const;
    // Whether a reply that does not say it ran says the device ran none of
    // the command: a refusal by a code of an error class, or by HART's code
    // for a command the device lacks; never busy, nor a communication status.
    bool SaysItRanNothing(const CCommandIdentifier& identifier, const HARTResponseStatus& status) const;
    // Stores the reply of a command the device ran; one cut short (none, or
    // too few bytes for its values) fails, decided here: a write's as an
    // incomplete reply (585), whatever its code; a read's as cut.
    // A read's reply cut short that holds the value whose read is in hand
    // fails nothing, unless an upload reads (DoneDespiteTheCut): that read
    // is done, and the values it lacks are told naming the command.
    void StoreReply(const CCommandIdentifier& identifier, const HARTResponseStatus& status,
                    const std::vector<std::uint8_t>& reply, bool writes);
    // Whether the read in hand is done although its reply lacks these values:
    // a read is in hand whose value is not one of them, and no upload reads
    // (an upload completes only once its replies told every value they carry).
    bool DoneDespiteTheCut(const std::vector<std::int32_t>& lacking) const;
    const CCommand& RequireCommand(const CCommandIdentifier& identifier, const wchar_t* location) const;
    CCommandIdentifier IdentifierForParameter(std::int32_t parameterId, bool write);
    // A raw command a user interface asked for: one the device's table lacks
    // fails unsent; a request the device found damaged, or one it refused, fails it, told once.
    void ExecuteRequestedCommand(const std::wstring& commandText);

    CHartAccessSynchron* m_access = nullptr; // not owned
    IDTMStatus* m_dtmStatus = nullptr;       // not owned
    // Run by the access, on the thread that changed its confirmed connection.
    std::shared_ptr<const std::function<void()>> m_confirmationChanged;
    bool m_suppressAnalysis = false;
    std::uint32_t m_busyRetryCount = 0;
    std::uint32_t m_executionDepth = 0;
    bool m_moreStatusRead = false;
    std::optional<OfferedReply> m_offered;
};
