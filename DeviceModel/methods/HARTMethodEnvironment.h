#pragma once
// CHARTMethodEnvironment: the method environment of the HART device model,
// whose communication service is the HART one.
// Thread and owner: as CMethodEnvironment.
#include "DeviceModel/methods/MethodEnvironment.h"

class CHARTMethodEnvironment : public CMethodEnvironment {
public:
    using CMethodEnvironment::CMethodEnvironment;
};
