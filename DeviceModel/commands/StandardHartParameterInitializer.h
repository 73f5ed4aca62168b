#pragma once
// CStandardHartParameterInitializer: creates the three parameters every HART
// device has, before the device's own: "device_status" (id 0, which receives
// the status byte of every reply), "polling_address" (id 1) and "tag" (id 2).
// A failure of the factory or the data set (a duplicate id) goes to the caller.
// Thread: the one that builds the device model. Owner: a short-lived local of
// the HART parameter initializer.
#include <cstdint>

#include "DeviceModel/parameters/ParameterInitializerBase.h"

class IOperations;

class CStandardHartParameterInitializer : public CParameterInitializerBase {
public:
    static constexpr std::int32_t kDeviceStatusId = 0;
    static constexpr std::int32_t kPollingAddressId = 1;
    static constexpr std::int32_t kTagId = 2;
    static constexpr std::int32_t kTagLength = 8;

    // commonServices may be null: the names are then not registered.
    CStandardHartParameterInitializer(IVirtualMemory* dataSet, ICommonServices* commonServices,
                                      IOperations* operations);

    void Initialize() override;

private:
    void CreatePollingAddress();
    void CreateTag();
    void CreateDeviceStatus();
};
