#pragma once
// IParameters: the device model's collection of parameter data sets. A data
// set it adopts learns its owner and store id; the collection holds the one
// lock for all its data sets, which a data set hands out through GetLock,
// and the ledger of the online set's values (what the device holds, what
// lies over it).
// Thread: set up on the device model's thread; see the collection for its lock.
#include <cstdint>

#include "platform/system/CriticalSection.h"

class COnlineValueLedger;
class IVirtualMemory;

class IParameters {
public:
    virtual ~IParameters() = default;
    virtual bool AddMemory(IVirtualMemory* dataSet, std::uint32_t id) = 0;
    virtual void SelectById(std::uint32_t id) = 0;
    virtual void SelectByMemory(IVirtualMemory* dataSet) = 0;
    virtual IVirtualMemory* GetMemory(std::uint32_t id) = 0;
    virtual IVirtualMemory* GetCurrentMemory() = 0;
    virtual std::uint32_t GetCurrentId() = 0;
    virtual CRITICAL_SECTION* GetCriticalSection() = 0;
    virtual bool IsModified(std::uint32_t id) = 0;
    virtual COnlineValueLedger& GetOnlineValueLedger() = 0;
};
