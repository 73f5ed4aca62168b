#pragma once
// IIdentificationService: is the device at the other end of the channel the
// device type this DTM was made for?
// Thread: the DTM core's worker thread. Owner: the device model.
#include "framework/foundation/FailureCause.h"

// What the last check found.
enum class IdentityFinding {
    NotChecked,       // nothing could be checked (no service, no identity set)
    Confirmed,        // the expected device
    OutOfReach,       // its connection ended before the reply counted
    ExchangeFailed,   // the connect or the exchange failed: its failure carries the cause
    Busy,             // the device was busy
    AccessRestricted, // the device refused access
    ReplyUnreadable,  // the reply was cut short or carried no identity
    AnotherDevice,    // the reply named another identity
};

class IIdentificationService {
public:
    virtual ~IIdentificationService() = default;
    // Never throws: a failure answers false.
    virtual bool IsExpectedDeviceTypeConnected() = 0;
    // What the last check found: Confirmed once it confirmed the device. A
    // service that tells nothing could not check.
    virtual IdentityFinding GetLastFinding() const { return IdentityFinding::NotChecked; }
    // The failure the last check is told as, decided where it failed: that of
    // its finding, or of the connect or exchange that failed as the work
    // that needed the check meets it (NotSentAfter); none once it confirmed
    // the device.
    virtual Failure GetLastFailure() const { return FailureOf(GetLastFinding()); }
    // Whether the device the last check confirmed is still confirmed on the
    // connection open now: false once that connection has ended or a check
    // failed since. Never throws. False unless a service can tell: a check
    // that nothing holds to a connection confirms nothing that follows it.
    virtual bool IsStillConfirmed() { return false; }
    // Returns while IsStillConfirmed; else throws the failure that work
    // asked of the device now meets: the connection lost, or the device on
    // the open one not checked.
    virtual void RequireStillConfirmed();

    // The finding of the last check of `service`; without a service nothing could be checked.
    static IdentityFinding FindingOf(const IIdentificationService* service) {
        return service ? service->GetLastFinding() : IdentityFinding::NotChecked;
    }
    // The failure of the last check of `service`; without a service nothing could be checked.
    static Failure LastFailureOf(const IIdentificationService* service) {
        return service ? service->GetLastFailure() : FailureOf(IdentityFinding::NotChecked);
    }
    // The failure a finding is told as: the connection lost when it ended
    // before the reply counted, else not checked for the finding's reason
    // (also when another device answered); no failure for a confirmation. An
    // exchange that failed is told by its own failure (GetLastFailure).
    static Failure FailureOf(IdentityFinding finding);

    // The language keys of the findings' reasons.
    static constexpr const wchar_t* kWrongDevice = L"ERROR_CONNECTED_DEVICE";
    static constexpr const wchar_t* kDeviceBusy = L"IDENTITY_DEVICE_BUSY";
    static constexpr const wchar_t* kAccessRestricted = L"IDENTITY_ACCESS_RESTRICTED";
    static constexpr const wchar_t* kReplyUnreadable = L"IDENTITY_REPLY_UNREADABLE";
    static constexpr const wchar_t* kNotChecked = L"IDENTITY_NOT_CHECKED";
};
