#pragma once
// Shared pieces of the online control's tests: a high-resolution counter that
// follows the manual clock (one count per millisecond), so that time on the
// graphs' axis moves only when the test advances the clock, and the DTM's
// parameter access from the fake DTM.
#include "fixtures/FakeDtm.h"
#include "platform/com/ComPtr.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/system/Clock.h"
#include "platform/windowing/GuiResources.h"

class ClockCounter final : public IPerformanceCounter {
public:
    explicit ClockCounter(const ManualClock& clock) : m_clock(clock) {}
    bool Frequency(LONGLONG& perSecond) const override {
        perSecond = 1000;
        return true;
    }
    bool Count(LONGLONG& count) const override {
        count = static_cast<LONGLONG>(m_clock.Now());
        return true;
    }

private:
    const ManualClock& m_clock;
};

inline ComPtr<IParameterAccess> ParameterAccessOf(fixtures::FakeDtm& dtm) {
    ComPtr<IParameterAccess> access;
    dtm.Dtm()->QueryInterface(IParameterAccess::kIid, reinterpret_cast<void**>(access.Put()));
    return access;
}
