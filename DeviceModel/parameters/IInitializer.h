#pragma once
// IInitializer: every initializer of the device model fills something once.
class IInitializer {
public:
    virtual ~IInitializer() {}
    virtual void Initialize() = 0;
};
