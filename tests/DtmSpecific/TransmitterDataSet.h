#pragma once
// A data set filled by the transmitter's parameter dictionary, with its own
// name lookup and a logger that records, and the language table cleared so
// that a missing text shows as "##" and its key.
#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/commands/HARTParameterInitializer.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "framework/foundation/LanguageSupport.h"

namespace test {

class TransmitterDataSet {
public:
    // hart: the standard HART parameters first, as the device model fills a data set.
    explicit TransmitterDataSet(bool hart = false) {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
        if (hart) {
            CHARTParameterInitializerOf<CParameterInitializer>(&m_dataSet, &m_common, nullptr).Initialize();
            return;
        }
        Fill();
    }
    void Fill() {
        CParameterInitializerCustom initializer(&m_dataSet, &m_common, nullptr);
        initializer.Initialize();
    }
    CPrimitiveParameter& Primitive(std::int32_t id) { return *m_dataSet.GetPrimitiveParameter(id); }
    CEnumParameter& Enumeration(std::int32_t id) { return dynamic_cast<CEnumParameter&>(Primitive(id)); }

    CLookupService m_lookup;
    TestCommonServices m_common{&m_lookup};
    CVirtualMemory m_dataSet{nullptr, &m_common, L"OfflineParameters", false};
};

} // namespace test
