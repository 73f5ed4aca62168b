#pragma once
// CCommonServices: owns the device-model logger and the name lookup that all
// parts of one device model share.
// Thread: the device model's. Owner: the device model or the method layer.
#include <memory>

#include "DeviceModel/parameters/DeviceModelLogger.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/LookupService.h"

class CCommonServices : public ICommonServices {
public:
    CCommonServices();
    ~CCommonServices() override;
    CCommonServices(const CCommonServices&) = delete;
    CCommonServices& operator=(const CCommonServices&) = delete;

    IDeviceModelLogger* GetLogger() override { return m_logger.get(); }
    INameLookup* GetLookupService() override { return m_lookup.get(); }

private:
    std::unique_ptr<CDeviceModelLogger> m_logger;
    std::unique_ptr<CLookupService> m_lookup;
};
