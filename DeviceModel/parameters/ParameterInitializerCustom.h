#pragma once
// CParameterInitializerCustomOf<G>: runs the generated parameter initializer
// G (derived from CParameterInitializerBase) and then evaluates the filled
// data set. A failure of either is logged and goes no further, so the device
// model starts with what was filled. The device description names its
// instance CParameterInitializerCustom.
// Thread: the one that builds the device model.
#include <functional>
#include <utility>

class IVirtualMemory;

// Fills through fill, then runs the data set's evaluation entries; logs a
// failure of either at level 1 and returns normally.
void RunParameterInitialization(const std::function<void()>& fill, IVirtualMemory* dataSet);

template <class TGenerated> class CParameterInitializerCustomOf : public TGenerated {
public:
    template <class... Args>
    explicit CParameterInitializerCustomOf(Args&&... args) : TGenerated(std::forward<Args>(args)...) {}

    void Initialize() override {
        RunParameterInitialization([this] { TGenerated::Initialize(); }, this->GetDataSet());
    }
};
