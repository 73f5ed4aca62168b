#pragma once
// ICommonServices: the services every part of one device model shares.
// Thread: the device model's. Owner of the services: the implementation.
class IDeviceModelLogger;
class INameLookup;

class ICommonServices {
public:
    virtual ~ICommonServices() = default;
    virtual IDeviceModelLogger* GetLogger() = 0;
    virtual INameLookup* GetLookupService() = 0;
};
