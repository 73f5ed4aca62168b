#pragma once
// IIdentificationService: is the device at the other end of the channel the
// device type this DTM was made for?
// Thread: the DTM core's worker thread. Owner: the device model.
class IIdentificationService {
public:
    virtual ~IIdentificationService() = default;
    // Never throws: a failure answers false.
    virtual bool IsExpectedDeviceTypeConnected() = 0;
    // The language key of the reason for the last false answer: the
    // communication failed, the device was busy or refused access, or it is
    // not the expected device.
    virtual const wchar_t* GetFailureTextKey() const { return kWrongDevice; }
    // Whether the device the last check confirmed is still confirmed on the
    // connection open now: false once that connection has ended or a check
    // failed since. Never throws. True where a check binds to no connection.
    virtual bool IsStillConfirmed() { return true; }

    static constexpr const wchar_t* kWrongDevice = L"ERROR_CONNECTED_DEVICE";
    static constexpr const wchar_t* kCommunicationLost = L"COMMUNICATION_SERVICE_ERROR_COMM_SYNC";
    static constexpr const wchar_t* kDeviceBusy = L"busy";
    static constexpr const wchar_t* kAccessRestricted = L"access_restricted";
};
