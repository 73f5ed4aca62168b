#pragma once
// The device's own control factory: the static bar, the date picker and the
// numeric field, which the general factory leaves to it. An edit model holds
// one and registers it while it runs (the registration ends with the handle).
// Thread: the controls' window thread. Owner: the edit model (a member).
#include "ui/controls/FdtControlFactory.h"

class CCustomControlFactory final : public ICustomFdtControlFactory {
public:
    // Null for a null or non-element node or another name.
    std::unique_ptr<IFdtControl> CreateControl(const XmlNode& element, IApplicationView* view,
                                               IUIController* controller) override;
    // Registers this factory with the general one until the handle goes.
    [[nodiscard]] CFdtControlFactory::CustomRegistration Register() {
        return CFdtControlFactory::GetInstance().SetCustomFactory(this);
    }

private:
    static bool IsEnabled(const XmlNode& element);
};
