#pragma once
// CHARTMethodBase: the base of every HART device method: a CMethodBase with a
// HART built-in library and the abort and retry masks of its send built-ins,
// both owned. The generated methods supply DoExecute.
// Thread: as CMethodBase. Owner: the method store.
#include <memory>

#include "DeviceModel/methods/HARTBuiltInLibrary.h"
#include "DeviceModel/methods/HARTBuiltInMasks.h"
#include "DeviceModel/methods/MethodBase.h"

class CHARTMethodBase : public CMethodBase {
public:
    CHARTMethodBase(CMethodEnvironment* environment, std::int32_t id, std::wstring name,
                    std::wstring labelKey, std::wstring helpKey, bool workingCopy);
    ~CHARTMethodBase() override;

    // Pages and sends wait for the user or the device: never with the values held.
    CHARTBuiltInLibrary& Library() ZELMAR_EXCLUDES(ValuesLock()) { return *m_hartLibrary; }
    CHARTBuiltInMasks& Masks() { return *m_hartMasks; }

private:
    std::unique_ptr<CHARTBuiltInLibrary> m_hartLibrary;
    std::unique_ptr<CHARTBuiltInMasks> m_hartMasks;
};
