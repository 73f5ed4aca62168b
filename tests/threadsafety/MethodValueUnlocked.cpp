// Planted on purpose: method code that touches a value without the values'
// lock, and code that waits for the device while it holds it. The
// threadsafety test builds this file with the project's flags and expects
// the analysis to report both; it is no part of any program.
#include "DeviceModel/parameters/ParameterBase.h"
#include "DtmSpecific/DeviceMethod.h"

void PlantedValueTouchedUnlocked(CDeviceMethod& method) {
    method.Parameter(16).SetFloat(4.0f);
}

void PlantedSendWithTheValuesHeld(CDeviceMethod& method) {
    const CriticalSectionGuard values(method.ValuesLock());
    method.Parameter(16).SetFloat(4.0f);
    method.Send(40);
}
