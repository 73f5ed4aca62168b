#pragma once
// The HART send built-ins: execute one command through the HART communication
// service and apply the method's masks: an abort mask that hits ends the
// method (CBuiltInAbortException 2), a retry mask that hits sends again after
// 200 ms (at most the retry limit of further sends, then abort 3), and a
// device that announces more status gets command 48 once more, whose status
// is tested against its own masks. A retried send's outcome is the call's
// outcome. Whatever the masks let through, a device still busy after the
// exchange's own retries ends the method for it (the command was not carried
// out and told nothing), as does any failure a reply tells to
// CBuiltInSendCommand, whose caller never sees the reply's code. An abort for a reply carries why it ends the
// method, so that the method's end names it: where a mask took the reply's value, the failure that reply
// tells on every road (the service decides it); where one took the device's status alone (a malfunction, also
// in the more-status reply), that status, named as the description names its bits. CBuiltInSend also reports
// value, value and device status of the reply in the caller's three status bytes; CBuiltInSendCommand does
// not. Thread: the DTM core's worker thread. Owner: the library entry point, for one call.
#include <cstdint>
#include <optional>

#include "DeviceModel/commands/CommandIdentifier.h"
#include "DeviceModel/methods/BuiltInAbortException.h"
#include "HART/HARTResponseStatus.h"
#include "platform/system/Types.h"

class CHARTBuiltInMasks;
class ICommunication;

class CBuiltinComBase {
public:
    explicit CBuiltinComBase(ICommunication* communication) : m_communication(communication) {}
    virtual ~CBuiltinComBase() = default;
    virtual void Execute() {}
    std::int32_t GetResultCode() const { return m_resultCode; }

protected:
    std::int32_t m_resultCode = 0;
    ICommunication* m_communication; // not owned
};

class CHARTBuiltInComBase : public CBuiltinComBase {
public:
    CHARTBuiltInComBase(ICommunication* communication, const CHARTBuiltInMasks& masks)
        : CBuiltinComBase(communication), m_masks(masks) {}

protected:
    const CHARTBuiltInMasks& m_masks;
};

class CBuiltInSend : public CHARTBuiltInComBase {
public:
    static constexpr DWORD kRetryDelayMs = 200;

    // status: three bytes of the caller, or null.
    CBuiltInSend(ICommunication* communication, const CHARTBuiltInMasks& masks, CCommandIdentifier identifier,
                 BYTE* status)
        : CHARTBuiltInComBase(communication, masks), m_status(status), m_identifier(identifier) {}
    // Ends normally with result 0, or with CBuiltInAbortException.
    void Execute() override;
    // The road a failure of the command is told on, as the device's table says what it does.
    static FailureRoad RoadOf(ICommunication* communication, std::int32_t command);

protected:
    virtual const wchar_t* Location() const { return L"CBuiltInSend::Execute"; }

private:
    // A reply the masks were tested against, and the command it answered.
    struct Reply {
        HARTResponseStatus status;
        CCommandIdentifier identifier;
        // The method's command was answered with a code that says the device carried it out.
        bool ran;
    };
    // What of a reply one pair of masks (abort or retry) took.
    struct MaskHit {
        std::uint8_t deviceStatus; // the device-status bits the mask took
        bool value;                // the response code or communication status
        bool Hits() const { return deviceStatus != 0 || value; }
    };

    // One send and its tests; a retry's outcome ends it.
    void Send();
    // The failure of the reply for what the masks took of it, on its
    // command's road: where they took its value, the failure the service
    // decides for the reply on every road; else the device status they took.
    CommandFailure FailureOfHit(const Reply& reply, const MaskHit& hit) const;
    // Ends the method for the reply that hit an abort mask, with the failure that hit tells.
    [[noreturn]] void AbortOnMask(const Reply& reply, const MaskHit& hit) const;

    std::uint32_t m_retryCount = 0;
    // The failure of the reply the last retry was for: the retries' end tells it.
    std::optional<CommandFailure> m_retriedFor;
    BYTE* m_status; // not owned, may be null
    CCommandIdentifier m_identifier;
    std::int32_t m_inHand = 0; // the command on its way: its own or the more-status read
};

class CBuiltInSendCommand : public CBuiltInSend {
public:
    CBuiltInSendCommand(ICommunication* communication, const CHARTBuiltInMasks& masks,
                        CCommandIdentifier identifier)
        : CBuiltInSend(communication, masks, identifier, nullptr) {}

protected:
    const wchar_t* Location() const override { return L"CBuiltInSendCommand::Execute"; }
};
