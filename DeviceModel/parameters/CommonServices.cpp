/*
 * Creates the logger and the name lookup when the object is constructed.
 */
#include "DeviceModel/parameters/CommonServices.h"

CCommonServices::CCommonServices()
    : m_logger(std::make_unique<CDeviceModelLogger>()), m_lookup(std::make_unique<CLookupService>()) {}

CCommonServices::~CCommonServices() = default;
