#pragma once
// CMethodInitializerBase: base of the generated initializer that creates the
// device methods and registers them with the method store.
// Thread: the device model's start-up. Owner: a local of the start-up.
#include "DeviceModel/parameters/IInitializer.h"

class CMethodEnvironment;

class CMethodInitializerBase : public IInitializer {
public:
    explicit CMethodInitializerBase(CMethodEnvironment* environment) : m_environment(environment) {}
    void Initialize() override {}

protected:
    CMethodEnvironment* m_environment; // not owned
};
