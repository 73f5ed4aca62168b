#include "DeviceModel/commands/HARTParameterInitializer.h"
#include "DeviceModel/commands/StandardHartParameterInitializer.h"

#include "DeviceModel/ParameterSetFixture.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "framework/CaughtException.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// One row of what the standard initializer must produce; visibility is not a column because the
// test expects it of every row.
struct Expected {
    std::int32_t id;
    const wchar_t* name;
    std::int32_t valueType;
    const wchar_t* label;
    const wchar_t* help;
    std::int32_t handling;
    bool dynamic;
};

constexpr Expected kStandard[] = {
    {0, L"device_status", 70, L"STANDARD_HART_DEVICE_STATUS_LABEL", L"FIELD_DEVICE_STATUS_HELP", 0, true},
    {1, L"polling_address", 60, L"STANDARD_HART_ADDRESS_LABEL", L"STANDARD_HART_ADDRESS_HELP", 2, false},
    {2, L"tag", 80, L"STANDARD_HART_TAG_LABEL", L"STANDARD_HART_TAG_HELP", 2, false},
};

// One bit of the device status byte: its mask, its label and the class GetBitStatus must return
// for it.
struct Bit {
    std::uint32_t mask;
    const wchar_t* label;
    std::int32_t statusClass;
};

// In index order, since the test compares entry n with the parameter's bit n: index 7 must give
// mask 0x80.
constexpr Bit kStatusBits[] = {
    {0x01, L"PV_out_of_limits", 1},           {0x02, L"Non_PV_out_of_limits", 1},
    {0x04, L"PV_analog_output_saturated", 1}, {0x08, L"PV_analog_output_fixed", 1},
    {0x10, L"more_status_available", 0},      {0x20, L"cold_start", 0},
    {0x40, L"configuration_changed", 0},      {0x80, L"device_malfunction", 2},
};

// The device description's table as a test writes it: one parameter, whose
// evaluation is counted, or a failure.
int g_evaluations = 0;
bool g_failFill = false;
// Set by the table when it runs, so it records the order of the steps, which the finished data set
// no longer shows.
bool g_standardFirst = false;

class TestGeneratedParameters : public CParameterInitializerBase {
public:
    using CParameterInitializerBase::CParameterInitializerBase;
    void Initialize() override {
        // Thrown before anything is created, so a failing table leaves neither parameter 10 nor
        // its evaluation behind.
        if (g_failFill)
            throw std::runtime_error("table broken");
        // Has to be read before the table adds its own parameter; it becomes false if even one of
        // ids 0, 1 and 2 is missing at this moment.
        g_standardFirst =
            GetDataSet()->HasParameter(0) && GetDataSet()->HasParameter(1) && GetDataSet()->HasParameter(2);
        CParameterFactory factory(GetDataSet(), GetCommonServices());
        factory.CreateNumericParameter(10, L"pressure", EFloat)
            ->AddEvaluation(std::make_unique<test::CountingEvaluation>(g_evaluations, g_evaluations));
    }
};

using TestHARTParameterInitializer = CHARTParameterInitializerOf<TestGeneratedParameters>;

class HARTParameterInitializerTest : public test::ParameterSetFixture {
protected:
    // The variables outlive each fixture object, so without this reset a failure switched on by
    // one test would carry over into the next.
    void SetUp() override {
        ParameterSetFixture::SetUp();
        g_evaluations = 0;
        g_failFill = false;
        g_standardFirst = false;
    }
    // Dereferences without a check, so the id must already exist in the data set.
    CPrimitiveParameter& P(std::int32_t id) { return *m_dataSet.GetPrimitiveParameter(id); }

    // Declared before the common services, which take its address, and therefore also destroyed
    // after them.
    CLookupService m_lookup;
    test::TestCommonServices m_common{&m_lookup};
    test::RecordingOperations m_operations;
};

TEST_F(HARTParameterInitializerTest, CreatesTheThreeStandardParametersAsTheTableGivesThem) {
    CStandardHartParameterInitializer(&m_dataSet, &m_common, &m_operations).Initialize();

    for (const Expected& row : kStandard) {
        SCOPED_TRACE(row.name);
        CPrimitiveParameter& parameter = P(row.id);
        EXPECT_EQ(parameter.GetName(), row.name);
        EXPECT_EQ(parameter.GetValueType(), row.valueType);
        EXPECT_EQ(parameter.GetLabel(), row.label);
        EXPECT_EQ(parameter.GetHelp(), row.help);
        EXPECT_TRUE(parameter.IsVisible());
        EXPECT_EQ(parameter.GetHandling(), row.handling);
        EXPECT_EQ(parameter.IsDynamic(), row.dynamic);
        EXPECT_EQ(m_lookup.GetIDForName(row.name), row.id);
    }

    // The reference cast throws if the parameter has another type, so the test fails here instead
    // of reading on.
    auto& address = dynamic_cast<CEnumParameter&>(P(1));
    ASSERT_EQ(address.GetPossibleValueCount(), 16u);
    for (std::uint32_t index = 0; index < 16; ++index) {
        // Starts outside the valid 0 to 15, so a call that returned true without setting it would
        // fail the comparison.
        std::uint32_t value = 99;
        ASSERT_TRUE(address.GetValueAt(index, value));
        EXPECT_EQ(value, index);
        EXPECT_EQ(address.GetLabelForValue(value), L"DIGIT_" + std::to_wstring(index));
        EXPECT_EQ(address.GetHelpForValue(value), L"");
    }

    auto& tag = dynamic_cast<CStringParameter&>(P(2));
    EXPECT_EQ(tag.GetLength(), 8);
    EXPECT_EQ(tag.GetValueSize(), 6u); // eight characters of six bits
    std::wstring error;
    ASSERT_TRUE(tag.SetFromEngineeringValue(L"PT-101AB", error)) << error;
    EXPECT_EQ(tag.GetEngineeringValue(), L"PT-101AB");

    auto& status = dynamic_cast<CBitEnumParameter&>(P(0));
    EXPECT_EQ(status.GetControlKind(), 2);
    ASSERT_EQ(status.GetBitCount(), std::size(kStatusBits));
    for (std::uint32_t index = 0; index < std::size(kStatusBits); ++index) {
        const Bit& bit = kStatusBits[index];
        EXPECT_EQ(status.GetBitValueAt(index), bit.mask);
        EXPECT_EQ(status.GetBitLabel(bit.mask), bit.label);
        EXPECT_EQ(status.GetBitHelp(bit.mask), L"");
        EXPECT_EQ(status.GetBitStatus(bit.mask), bit.statusClass);
    }
    // 0x81 sets the lowest and highest bits, 128 + 1, and the text is expected as the decimal sum,
    // not as bit labels.
    status.GetValueWrapper()->SetUInt8(0x81);
    EXPECT_EQ(status.GetEngineeringValue(), L"129");
}

TEST_F(HARTParameterInitializerTest, StandardParametersComeFirstThenTheTableThenTheEvaluation) {
    TestHARTParameterInitializer(&m_dataSet, &m_common, &m_operations).Initialize();

    EXPECT_TRUE(g_standardFirst);
    EXPECT_TRUE(m_dataSet.HasParameter(10));
    // Only asks for at least one run; the exact number is left open.
    EXPECT_GT(g_evaluations, 0);
    EXPECT_TRUE(m_lookup.HasName(L"pressure"));
}

TEST_F(HARTParameterInitializerTest, WithoutCommonServicesNoNameIsRegistered) {
    TestHARTParameterInitializer(&m_dataSet, nullptr, &m_operations).Initialize();
    // The parameters must still be created; only the registration of their names depends on the
    // common services.
    EXPECT_TRUE(m_dataSet.HasParameter(0) && m_dataSet.HasParameter(2) && m_dataSet.HasParameter(10));
    for (const wchar_t* name : {L"device_status", L"polling_address", L"tag", L"pressure"})
        EXPECT_FALSE(m_lookup.HasName(name)) << name;
}

TEST_F(HARTParameterInitializerTest, AFailingTableReachesTheCallerWithTheInitializersLocation) {
    g_failFill = true;
    const CBaseException error = test::CaughtFrom(
        [&] { TestHARTParameterInitializer(&m_dataSet, &m_common, &m_operations).Initialize(); });
    ASSERT_TRUE(error.HasError());
    EXPECT_EQ(error.GetCode(), ErrorCode::kStandardException);
    // Searches for a part of the text, so the location may hold more than this name.
    EXPECT_NE(error.GetLocation().find(L"CHARTParameterInitializer::Initialize"), std::wstring::npos);
    EXPECT_EQ(g_evaluations, 0);
}

} // namespace
