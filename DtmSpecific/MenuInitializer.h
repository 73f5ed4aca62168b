#pragma once
// CMenuInitializer: describes the menu trees of the transmitter's two user
// interfaces (the menu table) to the menu builder, online first, each menu
// depth first in table order. A failure ends the description, is logged once
// and goes no further; what was described until then stays.
// Thread: the one that builds the device model. Owner: a local of the
// start-up; the builder is borrowed.
#include "DeviceModel/uidescription/MenuInitializerBase.h"

class CMenuInitializer : public CMenuInitializerBase {
public:
    explicit CMenuInitializer(IMenuBuilder* menuBuilder) : CMenuInitializerBase(menuBuilder) {}

    void Initialize() override;
};
