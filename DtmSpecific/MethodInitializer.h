#pragma once
// CMethodInitializer: creates the transmitter's device methods of the method
// table and registers each, with its label and help keys, in the method
// store of the environment. A failure (no method store) ends the
// registration, is logged once and goes no further; methods registered
// until then stay.
// Thread: the one that builds the device model. Owner: a local of the
// start-up; the environment is borrowed.
#include "DeviceModel/methods/MethodInitializerBase.h"

class CMethodInitializer : public CMethodInitializerBase {
public:
    explicit CMethodInitializer(CMethodEnvironment* environment) : CMethodInitializerBase(environment) {}

    void Initialize() override;
};
