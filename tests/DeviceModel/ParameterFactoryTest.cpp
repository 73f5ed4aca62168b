/*
 * Runs the parameter factory over a table of numeric type codes and checks what each creation
 * leaves behind: the parameter in the data set, its bytes at the end of the buffer and its name in
 * the lookup service. A sweep over codes outside the table then expects no trace at all. The last
 * test covers an empty name, absent services, a repeated id and a null data set. Data set and
 * factory share one services object, so one logger and one lookup show the effects of both.
 */
#include "DeviceModel/ParameterFactory.h"

#include <gtest/gtest.h>

#include <map>

#include "DeviceModel/LookupService.h"
#include "DeviceModel/NumericParameter.h"
#include "ParameterTestDoubles.h"

namespace {

// Every code the factory knows, with the create operation that takes it.
enum class Family { kNumeric, kEnum, kBitEnum, kString };

struct Known {
    std::int32_t code;
    Family family;
    std::uint32_t bytes;          // reserved in the committed buffer
    const wchar_t* displayFormat; // numeric only: what the factory sets
};

// Used in both directions: one test creates every row, the other expects each code from -1 to 120
// without a row to be refused. A numeric code added to the factory in that range therefore needs a
// row here.
const Known kKnown[] = {
    {EUInt8, Family::kNumeric, 1, L"%u"},  {EUInt16, Family::kNumeric, 2, L"%u"},
    {EUInt24, Family::kNumeric, 3, L"%u"}, {EUInt32, Family::kNumeric, 4, L"%u"},
    {EInt8, Family::kNumeric, 1, L"%d"},   {EInt16, Family::kNumeric, 2, L"%d"},
    {EInt24, Family::kNumeric, 3, L"%d"},  {EInt32, Family::kNumeric, 4, L"%d"},
    {EFloat, Family::kNumeric, 4, L""},    {EDouble, Family::kNumeric, 8, L""},
};

class ParameterFactoryTest : public ::testing::Test {
protected:
    // Declaration order matters: each member is handed the address of one or more declared above
    // it, and destruction runs in reverse.
    CLookupService m_lookup;
    test::TestCommonServices m_services{&m_lookup};
    CVirtualMemory m_dataSet{nullptr, &m_services, L"OfflineParameters", false};
    CParameterFactory m_factory{&m_dataSet, &m_services};

    CParameterBase* Create(Family family, std::int32_t id, const std::wstring& name, std::int32_t code) {
        switch (family) {
        case Family::kNumeric:
            return m_factory.CreateNumericParameter(id, name, code);
        default:
            return nullptr;
        }
    }
};

TEST_F(ParameterFactoryTest, CreatesEveryListedNumericCode) {
    std::int32_t id = 100;
    for (const Known& known : kKnown) {
        SCOPED_TRACE(known.code);
        const std::uint32_t before = m_dataSet.GetBuffer(false)->GetLength();
        ++id;
        CParameterBase* created = Create(known.family, id, L"p" + std::to_wstring(id), known.code);
        ASSERT_NE(nullptr, created);
        EXPECT_EQ(created, m_dataSet.GetParameter(id));
        auto* primitive = dynamic_cast<CPrimitiveParameter*>(created);
        ASSERT_NE(nullptr, primitive);
        EXPECT_EQ(known.code, primitive->GetValueType());
        // The first row starts at offset 0 and leaves length 1; EUInt16 then gets offset 1 and
        // leaves 3, EUInt24 offset 3 and leaves 6.
        EXPECT_EQ(before + known.bytes,
                  m_dataSet.GetBuffer(false)->GetLength()); // appended in creation order
        EXPECT_EQ(static_cast<std::int32_t>(before), primitive->GetValueWrapper()->GetOffset());
        EXPECT_EQ(L"p" + std::to_wstring(id), created->GetName());
        EXPECT_EQ(id, m_lookup.GetIDForName(created->GetName()));
        if (known.family == Family::kNumeric) {
            EXPECT_EQ(known.displayFormat,
                      static_cast<CNumericParameter*>(created)->GetOptions().DisplayFormat());
        }
    }
}

TEST_F(ParameterFactoryTest, UnlistedCodesCreateNothing) {
    std::map<std::int32_t, Family> listed;
    for (const Known& known : kKnown) {
        listed.emplace(known.code, known.family);
    }
    for (Family family : {Family::kNumeric}) {
        for (std::int32_t code = -1; code <= 120; ++code) {
            const auto found = listed.find(code);
            if (found != listed.end() && found->second == family) {
                continue;
            }
            // Every attempt uses id 7 and one name, so the single checks after the loops cover all
            // refused codes.
            EXPECT_EQ(nullptr, Create(family, 7, L"nothing", code)) << code;
        }
    }
    EXPECT_FALSE(m_dataSet.HasParameter(7));
    EXPECT_EQ(0u, m_dataSet.GetBuffer(false)->GetLength());
    EXPECT_FALSE(m_lookup.HasName(L"nothing"));
    // A refused code is not logged either.
    EXPECT_TRUE(m_services.logger.records.empty());
}

TEST_F(ParameterFactoryTest, NamesAreRegisteredOnlyWhenThereIsSomewhereToRegister) {
    m_factory.CreateNumericParameter(1, L"", EUInt8); // a numeric without name is not registered
    EXPECT_FALSE(m_lookup.HasID(1));

    CParameterFactory withoutServices(&m_dataSet, nullptr);
    // Without services the parameter is still created; just the name registration falls away.
    EXPECT_NE(nullptr, withoutServices.CreateNumericParameter(2, L"quiet", EFloat));
    EXPECT_FALSE(m_lookup.HasName(L"quiet"));

    // A duplicate id is logged by the data set and replaces the entry.
    CParameterBase* replacement = m_factory.CreateNumericParameter(2, L"loud", EInt8);
    EXPECT_EQ(replacement, m_dataSet.GetParameter(2));
    EXPECT_EQ(1u, m_services.logger.records.size());

    EXPECT_THROW(CParameterFactory(nullptr, &m_services), std::invalid_argument);
}

} // namespace
