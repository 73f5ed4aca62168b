#pragma once
// IIdentificationService: is the device at the other end of the channel the
// device type this DTM was made for?
// Thread: the DTM core's worker thread. Owner: the device model.
#include <string_view>

class IIdentificationService {
public:
    virtual ~IIdentificationService() = default;
    // Never throws: a failure answers false.
    virtual bool IsExpectedDeviceTypeConnected() = 0;
    // The language key of the reason for the last false answer: the device
    // named another identity (kWrongDevice), or it could not be checked: the
    // communication failed, the device was busy or refused access, or its
    // reply named no identity; kNoFailure once the last check confirmed the
    // device. A service that tells no reason could not check.
    virtual const wchar_t* GetFailureTextKey() const { return kNotChecked; }
    // Whether the device the last check confirmed is still confirmed on the
    // connection open now: false once that connection has ended or a check
    // failed since. Never throws. False unless a service can tell: a check
    // that nothing holds to a connection confirms nothing that follows it.
    virtual bool IsStillConfirmed() { return false; }

    // The reason of the last failed check of `service`; without a service nothing could be checked.
    static const wchar_t* FailureTextKeyOf(const IIdentificationService* service) {
        const wchar_t* key = service ? service->GetFailureTextKey() : nullptr;
        return key ? key : kNotChecked;
    }
    // Whether that check read an identity other than the expected one: only
    // then is the device another one; any other failure left it unchecked.
    static bool FoundAnotherDevice(const IIdentificationService* service) {
        return std::wstring_view(FailureTextKeyOf(service)) == kWrongDevice;
    }
    // Whether that check had no reply at all: the device is out of reach;
    // any other failure had one (busy, refused, cut short, another device).
    static bool FoundDeviceOutOfReach(const IIdentificationService* service) {
        return std::wstring_view(FailureTextKeyOf(service)) == kCommunicationLost;
    }

    static constexpr const wchar_t* kWrongDevice = L"ERROR_CONNECTED_DEVICE";
    static constexpr const wchar_t* kCommunicationLost = L"COMMUNICATION_SERVICE_ERROR_COMM_SYNC";
    static constexpr const wchar_t* kDeviceBusy = L"busy";
    static constexpr const wchar_t* kAccessRestricted = L"access_restricted";
    static constexpr const wchar_t* kReplyUnreadable = L"IDENTITY_REPLY_UNREADABLE";
    static constexpr const wchar_t* kNotChecked = L"IDENTITY_NOT_CHECKED";
    static constexpr const wchar_t* kNoFailure = L"";
};
