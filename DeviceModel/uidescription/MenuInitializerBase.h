#pragma once
// CMenuInitializerBase: base of the generated initializer that describes the
// menu trees of the user interfaces to the menu builder.
// Thread: the device model's start-up. Owner: a local of the start-up.
#include "DeviceModel/parameters/IInitializer.h"

class IMenuBuilder;

class CMenuInitializerBase : public IInitializer {
public:
    explicit CMenuInitializerBase(IMenuBuilder* menuBuilder) : m_menuBuilder(menuBuilder) {}
    void Initialize() override {}

protected:
    IMenuBuilder* m_menuBuilder; // not owned
};
