#pragma once
// IDTMBaseAccess: the DTM framework object as the device model sees it:
// the framework objects and faces the model hands to its services. No
// ownership passes; every object outlives the device model.
// The DTM core implements it over its framework object. (Not the COM
// interface of the same purpose that the user interfaces reach.)
// Thread: read during the device model's start-up.
class CDeviceType;
class CFunctionManager;
class IChannelAdministration;
class IContainerServices;
class IDTMNotification;
class IDTMStatus;
class IPersistenceManager;
class IUIManager;

class IDTMBaseAccess {
public:
    virtual ~IDTMBaseAccess() = default;
    virtual IDTMNotification* GetNotification() = 0;
    virtual IUIManager* GetUIManager() = 0;
    virtual CDeviceType* GetDeviceType() = 0;
    virtual IContainerServices* GetContainerServices() = 0;
    virtual CFunctionManager* GetFunctionManager() = 0;
    virtual IDTMStatus* GetDTMStatus() = 0;
    virtual IPersistenceManager* GetPersistenceManager() = 0;
    virtual IChannelAdministration* GetChannelAdministration() = 0;
};
