// A data set filled the way the device description fills one: an initializer
// creates every parameter through the factory and configures it; then values
// are edited as display texts, committed and read back as bytes and texts.
#include <gtest/gtest.h>

#include <thread>

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/CommonServices.h"
#include "DeviceModel/parameters/DateParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/ParameterInitializerBase.h"
#include "DeviceModel/parameters/ParameterInitializerCustom.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/parameters/VirtualMemory.h"

namespace {

enum Id : std::int32_t {
    kPressure = 1,
    kUnit = 2,
    kMessage = 3,
    kDate = 4,
    kCount = 5,
    kTemperature = 6,
    // Only in some tests: created and never configured.
    kLevel = 7,
    kTag = 8,
    kFlags = 9,
    kStatus = 10,
    kLast = kStatus
};

// A tiny device description.
class TransmitterInitializer : public CParameterInitializerBase {
public:
    using CParameterInitializerBase::CParameterInitializerBase;
    void Initialize() override {
        CParameterFactory factory(GetDataSet(), GetCommonServices());
        CNumericParameter* pressure = factory.CreateNumericParameter(kPressure, L"pressure", EFloat);
        pressure->SetMinimum(0.0, 0);
        pressure->SetMaximum(10.0, 0);
        pressure->SetFactor(100.0);
        pressure->SetDefaultValue(150.0);
        pressure->ApplyDefaultValue();
        pressure->SetUnit(L"UNIT_MBAR");

        CEnumParameter* unit = factory.CreateEnumParameter(kUnit, L"pressure_unit", EEnum8);
        unit->AddPossibleValue(7, L"UNIT_BAR", L"HELP_BAR");
        unit->AddPossibleValue(12, L"UNIT_KPA", L"HELP_KPA");
        unit->ApplyDefaultValue();

        factory.CreateStringParameter(kMessage, L"message", EPackedAscii, 8);
        factory.CreateDateParameter(kDate, L"date");
        CNumericParameter* count = factory.CreateNumericParameter(kCount, L"count", EUInt16);
        count->ApplyDefaultValue();
        CNumericParameter* temperature = factory.CreateNumericParameter(kTemperature, L"temperature", EInt16);
        temperature->SetUnitRelation(unit);
    }
};

// Everything a user interface or a document builder reads of a parameter.
// The engineering texts come first: they take no lock, so no lock orders
// the two readers' first reads for the race detector.
std::wstring ReadEverything(CVirtualMemory& dataSet) {
    std::wstring seen;
    for (std::int32_t id = kPressure; id <= kLast; ++id) {
        seen += dataSet.GetParameter(id)->GetEngineeringValue();
    }
    for (std::int32_t id = kPressure; id <= kLast; ++id) {
        CParameterBase* parameter = dataSet.GetParameter(id);
        seen += parameter->GetUnit() + parameter->GetLabel();
        if (auto* number = dynamic_cast<CNumericParameter*>(parameter)) {
            std::wstring check;
            number->ValidateValue(check);
            seen += number->GetMinimumText() + number->GetMaximumText() + number->GetOutOfRangeText() + check;
            seen += number->HasDefaultRange() ? L"default" : L"ranged";
        }
        if (auto* enumeration = dynamic_cast<CEnumParameter*>(parameter)) {
            seen += enumeration->GetValueLabel() + std::to_wstring(enumeration->GetCurrentIndex());
        }
    }
    seen += std::to_wstring(dataSet.GetModifiedIds().size() + dataSet.GetReadableIds().size());
    return seen;
}

TEST(ParameterModelEndToEndTest, FillEditCommitAndReadBack) {
    CCommonServices services;
    CVirtualMemory dataSet(nullptr, &services, L"OfflineParameters", false);
    CParameterInitializerCustomOf<TransmitterInitializer> initializer(&dataSet, &services, nullptr);
    initializer.Initialize();

    // Values lie in creation order: float 4, enum 1, packed ASCII 6, date 3, uint16 2, int16 2.
    EXPECT_EQ(18u, dataSet.GetBuffer(false)->GetLength());
    EXPECT_EQ(L"150.00", dataSet.GetParameter(kPressure)->GetEngineeringValue());
    EXPECT_EQ(L"7", dataSet.GetParameter(kUnit)->GetEngineeringValue());
    EXPECT_EQ(L"2000-01-01", dataSet.GetParameter(kDate)->GetEngineeringValue());
    EXPECT_EQ(kCount, services.GetLookupService()->GetIDForName(L"count"));

    dataSet.BeginEdit();
    std::wstring error;
    EXPECT_TRUE(dataSet.GetParameter(kPressure)->SetFromEngineeringValue(L"250", error));
    EXPECT_FALSE(dataSet.GetParameter(kPressure)->SetFromEngineeringValue(L"2000", error)); // above the range
    EXPECT_TRUE(dataSet.GetParameter(kUnit)->SetFromEngineeringValue(L"12", error));
    EXPECT_FALSE(dataSet.GetParameter(kUnit)->SetFromEngineeringValue(L"13", error)); // no such entry
    EXPECT_TRUE(dataSet.GetParameter(kMessage)->SetFromEngineeringValue(L"ABC", error));
    EXPECT_TRUE(dataSet.GetParameter(kDate)->SetFromEngineeringValue(L"2009-3-7", error));
    EXPECT_TRUE(dataSet.GetParameter(kCount)->SetFromEngineeringValue(L"65535", error));
    EXPECT_EQ((std::vector<std::int32_t>{kPressure, kUnit, kMessage, kDate, kCount}),
              dataSet.GetModifiedIds());
    EXPECT_TRUE(dataSet.CommitEdit());
    EXPECT_TRUE(dataSet.IsDirty());

    const BYTE* bytes = dataSet.GetBuffer(false)->GetData();
    const std::vector<BYTE> pressure(bytes, bytes + 4);
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x00, 0x20, 0x40}), pressure); // 2.5f, least significant byte first
    EXPECT_EQ(12, bytes[4]);
    EXPECT_EQ((std::vector<BYTE>{7, 3, 109}),
              std::vector<BYTE>(bytes + 11, bytes + 14)); // day, month, year-1900
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0xFF}), std::vector<BYTE>(bytes + 14, bytes + 16));

    EXPECT_EQ(L"250.00", dataSet.GetParameter(kPressure)->GetEngineeringValue());
    EXPECT_EQ(L"##UNIT_MBAR", dataSet.GetParameter(kPressure)->GetUnit());
    EXPECT_EQ(L"##UNIT_KPA", dataSet.GetParameter(kTemperature)->GetUnit());
    EXPECT_EQ(0u, dataSet.GetParameter(kMessage)->GetEngineeringValue().find(L"ABC"));
    EXPECT_EQ(L"2009-03-07", dataSet.GetParameter(kDate)->GetEngineeringValue());
    EXPECT_EQ(L"65535", dataSet.GetParameter(kCount)->GetEngineeringValue());

    // The stored bytes travel as text and come back into a fresh data set of the same description.
    const std::wstring persisted = dataSet.GetBuffer(false)->ToHexString();
    CVirtualMemory restored(nullptr, &services, L"OfflineParameters", false);
    CParameterInitializerCustomOf<TransmitterInitializer>(&restored, &services, nullptr).Initialize();
    restored.GetBuffer(false)->SetData(bytes, dataSet.GetBuffer(false)->GetLength());
    EXPECT_EQ(persisted, restored.GetBuffer(false)->ToHexString());
    EXPECT_TRUE(restored.GetDifferingIds(dataSet).empty());
    EXPECT_EQ(L"2009-03-07", restored.GetParameter(kDate)->GetEngineeringValue());
}

TEST(ParameterModelEndToEndTest, TwoReadersShareADataSetWithoutWriting) {
    CCommonServices services;
    CVirtualMemory dataSet(nullptr, &services, L"OfflineParameters", false);
    CParameterInitializerCustomOf<TransmitterInitializer>(&dataSet, &services, nullptr).Initialize();
    CParameterFactory factory(&dataSet, &services);
    factory.CreateNumericParameter(kLevel, L"level", EDouble);
    factory.CreateStringParameter(kTag, L"tag", EAscii, 8);
    factory.CreateStringParameter(kFlags, L"flags", EBitString, 16);
    factory.CreateBitEnumParameter(kStatus, L"status", EBitEnum8)->AddBit(0x01, L"BIT0", L"");
    static_cast<CNumericParameter*>(dataSet.GetParameter(kCount))->GetOptions().SetDisplayFormat(L"%04X");
    const std::vector<BYTE> before(dataSet.GetBuffer(false)->GetData(),
                                   dataSet.GetBuffer(false)->GetData() +
                                       dataSet.GetBuffer(false)->GetLength());

    // Reads only: by the data set's locking rule they need no lock, so the
    // first reads of fresh parameters must not write anything either.
    std::wstring first;
    std::wstring second;
    std::thread reader([&] { first = ReadEverything(dataSet); });
    second = ReadEverything(dataSet);
    reader.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(before, std::vector<BYTE>(dataSet.GetBuffer(false)->GetData(),
                                        dataSet.GetBuffer(false)->GetData() + before.size()));
}

} // namespace
