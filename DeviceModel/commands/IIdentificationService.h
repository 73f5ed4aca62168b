#pragma once
// IIdentificationService: is the device at the other end of the channel the
// device type this DTM was made for?
// Thread: the DTM core's worker thread. Owner: the device model.
class IIdentificationService {
public:
    virtual ~IIdentificationService() = default;
    // Never throws: a failure answers false.
    virtual bool IsExpectedDeviceTypeConnected() = 0;
};
