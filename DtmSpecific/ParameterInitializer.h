#pragma once
// CParameterInitializer: the transmitter's parameter dictionary. Initialize
// fills one data set with the value parameters, their entries, units, ranges
// and flags, then the related lists, the device-variable collections and
// index arrays, and the two read/write actions. A failure ends the fill, is
// logged and goes no further; what was created stays.
// CParameterInitializerCustom runs it and then evaluates the data set.
// Thread: the one that builds the device model. Owner: the device model's
// start-up, once per data set.
#include "DeviceModel/parameters/ParameterInitializerBase.h"
#include "DeviceModel/parameters/ParameterInitializerCustom.h"

#include <atomic>
#include <cstdint>

class CParameterFactory;
namespace dtm {
struct ParameterRow;
}

class CParameterInitializer : public CParameterInitializerBase {
public:
    CParameterInitializer(IVirtualMemory* dataSet, ICommonServices* commonServices, void* data)
        : CParameterInitializerBase(dataSet, commonServices, data) {}

    void Initialize() override;

private:
    void Fill();
    void ReserveValueBytes();
    void RememberValueBytes();
    void CreateValueParameter(CParameterFactory& factory, const dtm::ParameterRow& row);
    void AddRelatedParameters();
    void CreateCollections(CParameterFactory& factory);
    void CreateIndexArrays(CParameterFactory& factory);
    void SetActions();

    // The value bytes of the last fill in this process.
    static std::atomic<std::uint32_t> s_valueBytes;
    std::uint32_t m_firstValueByte = 0;
};

using CParameterInitializerCustom = CParameterInitializerCustomOf<CParameterInitializer>;
