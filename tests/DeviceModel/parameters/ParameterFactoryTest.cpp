/*
 * Drives the parameter factory against a fresh data set and checks what a create call leaves
 * behind in three places: the data set's entries, its committed buffer and the name lookup. A
 * table pairs value codes with a family and a size; one test creates each pair in it, the next
 * shows that other pairs leave no trace. The remaining tests cover default values, refused
 * arguments, names held by reference and the conditions under which a name is registered. Each
 * test starts with its own data set, so buffer lengths and log counts can be checked as absolute
 * numbers.
 */
#include "DeviceModel/parameters/ParameterFactory.h"

#include <gtest/gtest.h>

#include <map>

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/DateParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/HARTIndexArray.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/StandardCollectionParameter.h"
#include "DeviceModel/parameters/StringParameter.h"

namespace {

// Every code the factory knows, with the create operation that takes it.
enum class Family { kNumeric, kEnum, kBitEnum, kString };
// One length serves the three string codes: 8 characters take 8 * 6 / 8 = 6 bytes packed and 8
// bytes as ASCII, while 8 bits take 1 byte. The string rows of kKnown hold these results, so they
// must change along with this number.
constexpr std::int32_t kTextLength = 8; // characters, or bits for a bit string

struct Known {
    std::int32_t code;
    Family family;
    std::uint32_t bytes;          // reserved in the committed buffer
    const wchar_t* displayFormat; // numeric only: what the factory sets
};

// A code may stand here once only, since the test of unlisted codes turns the table into a map
// from code to one family. A new row is created and measured without further code, provided Create
// knows its family.
const Known kKnown[] = {
    {EUInt8, Family::kNumeric, 1, L"%u"},        {EUInt16, Family::kNumeric, 2, L"%u"},
    {EUInt24, Family::kNumeric, 3, L"%u"},       {EUInt32, Family::kNumeric, 4, L"%u"},
    {EInt8, Family::kNumeric, 1, L"%d"},         {EInt16, Family::kNumeric, 2, L"%d"},
    {EInt24, Family::kNumeric, 3, L"%d"},        {EInt32, Family::kNumeric, 4, L"%d"},
    {EFloat, Family::kNumeric, 4, L""},          {EDouble, Family::kNumeric, 8, L""},
    {EEnum8, Family::kEnum, 1, nullptr},         {EEnum16, Family::kEnum, 2, nullptr},
    {EEnum24, Family::kEnum, 3, nullptr},        {EEnum32, Family::kEnum, 4, nullptr},
    {EBitEnum8, Family::kBitEnum, 1, nullptr},   {EBitEnum16, Family::kBitEnum, 2, nullptr},
    {EBitEnum24, Family::kBitEnum, 3, nullptr},  {EBitEnum32, Family::kBitEnum, 4, nullptr},
    {EPackedAscii, Family::kString, 6, nullptr}, {EAscii, Family::kString, 8, nullptr},
    {EBitString, Family::kString, 1, nullptr},
};

class ParameterFactoryTest : public ::testing::Test {
protected:
    // Declaration order matters in this fixture: the services take the address of the lookup, the
    // data set takes the services, and the factory takes both. Destruction runs backwards, so
    // nothing outlives what it points to.
    CLookupService m_lookup;
    test::TestCommonServices m_services{&m_lookup};
    CVirtualMemory m_dataSet{nullptr, &m_services, L"OfflineParameters", false};
    CParameterFactory m_factory{&m_dataSet, &m_services};

    // Sends a code to the create operation of the given family, even if the two do not match; the
    // test of unlisted codes depends on that.
    CParameterBase* Create(Family family, std::int32_t id, const std::wstring& name, std::int32_t code) {
        switch (family) {
        case Family::kNumeric:
            return m_factory.CreateNumericParameter(id, name, code);
        case Family::kEnum:
            return m_factory.CreateEnumParameter(id, name, code);
        case Family::kBitEnum:
            return m_factory.CreateBitEnumParameter(id, name, code);
        case Family::kString:
            return m_factory.CreateStringParameter(id, name, code, kTextLength);
        default:
            return nullptr;
        }
    }
};

TEST_F(ParameterFactoryTest, CreatesEveryListedCode) {
    // Raised before each use, so the first parameter gets 101 and its name is p101. Ids must
    // differ because a repeated id replaces the earlier entry and is logged.
    std::int32_t id = 100;
    for (const Known& known : kKnown) {
        SCOPED_TRACE(known.code);
        // The buffer keeps growing over the loop, so its length before a creation is the offset
        // the new value must get. After the 1-byte and 2-byte rows, for example, the 3-byte
        // EUInt24 starts at 3 and leaves the length at 6.
        const std::uint32_t before = m_dataSet.GetBuffer(false)->GetLength();
        ++id;
        CParameterBase* created = Create(known.family, id, L"p" + std::to_wstring(id), known.code);
        ASSERT_NE(nullptr, created);
        EXPECT_EQ(created, m_dataSet.GetParameter(id));
        auto* primitive = dynamic_cast<CPrimitiveParameter*>(created);
        ASSERT_NE(nullptr, primitive);
        EXPECT_EQ(known.code, primitive->GetValueType());
        EXPECT_EQ(before + known.bytes,
                  m_dataSet.GetBuffer(false)->GetLength()); // appended in creation order
        EXPECT_EQ(static_cast<std::int32_t>(before), primitive->GetValueWrapper()->GetOffset());
        EXPECT_EQ(L"p" + std::to_wstring(id), created->GetName());
        // The lookup is reached through the services, not through the data set, so this proves
        // that the factory registered the name there.
        EXPECT_EQ(id, m_lookup.GetIDForName(created->GetName()));
        if (known.family == Family::kNumeric) {
            EXPECT_EQ(known.displayFormat,
                      static_cast<CNumericParameter*>(created)->GetOptions().GetDisplayFormat());
        }
    }
}

TEST_F(ParameterFactoryTest, UnlistedCodesCreateNothing) {
    std::map<std::int32_t, Family> listed;
    for (const Known& known : kKnown) {
        listed.emplace(known.code, known.family);
    }
    for (Family family : {Family::kNumeric, Family::kEnum, Family::kBitEnum, Family::kString}) {
        for (std::int32_t code = -1; code <= 120; ++code) {
            const auto found = listed.find(code);
            // Skips a code only in the family it is listed under. EUInt8 is still tried as an
            // enumeration, a bit enumeration and a string, and must give null in each.
            if (found != listed.end() && found->second == family) {
                continue;
            }
            // The attempts share one id and one name, so the checks after the loops cover them
            // together: a single creation by mistake would leave an entry, bytes or a name.
            EXPECT_EQ(nullptr, Create(family, 7, L"nothing", code)) << code;
        }
    }
    EXPECT_FALSE(m_dataSet.HasParameter(7));
    EXPECT_EQ(0u, m_dataSet.GetBuffer(false)->GetLength());
    EXPECT_FALSE(m_lookup.HasName(L"nothing"));
    // An unknown code is answered with null alone; it is not reported to the logger.
    EXPECT_TRUE(m_services.logger.records.empty());
}

TEST_F(ParameterFactoryTest, TextsAndDatesGetTheirDefaultValueAndValuelessKindsTheirKind) {
    CStringParameter* bits = m_factory.CreateStringParameter(1, L"bits", EBitString, 16);
    EXPECT_EQ(L"0000000000000000", bits->GetEngineeringValue());
    CDateParameter* date = m_factory.CreateDateParameter(2, L"date");
    EXPECT_EQ(EDate, date->GetValueType());
    EXPECT_EQ(L"2000-01-01", date->GetEngineeringValue());
    // Goes from the name to the id and from the id to the object, which shows that the lookup and
    // the data set agree.
    EXPECT_EQ(date, m_dataSet.GetParameter(m_lookup.GetIDForName(L"date")));

    CHARTIndexArray* array = m_factory.CreateIndexArray(3, L"unit_table");
    CStandardCollectionParameter* collection = m_factory.CreateCollection(4, L"unit_collection");
    EXPECT_EQ(kHartIndexArrayKind, array->GetKind());
    EXPECT_EQ(EReferenceStruct, collection->GetKind());
    EXPECT_EQ(array, m_dataSet.GetParameter(3));
    EXPECT_EQ(collection, m_dataSet.GetParameter(4));
    EXPECT_EQ(L"unit_collection", m_lookup.GetNameForID(4));
    EXPECT_EQ(5u, m_dataSet.GetBuffer(false)->GetLength()); // 2 bit-string bytes and 3 date bytes only

    // A constructor that refuses its arguments leaves nothing behind.
    EXPECT_THROW(m_factory.CreateStringParameter(9, L"odd", EPackedAscii, 5), std::range_error);
    // Five characters would need 5 * 6 / 8 = 3.75 bytes. The exception has to come before the
    // entry and the name are stored, or the data set would hold an id without a usable parameter.
    EXPECT_FALSE(m_dataSet.HasParameter(9));
    EXPECT_FALSE(m_lookup.HasName(L"odd"));
}

TEST_F(ParameterFactoryTest, SharedNamesAreKeptByReferenceAndRegisteredAsOwnOnes) {
    // Names of a table that lives as long as the process, one per kind.
    static const std::wstring kNames[] = {L"shared_numeric", L"shared_enum",  L"shared_bits", L"shared_text",
                                          L"shared_date",    L"shared_array", L"shared_group"};
    // Must come before the create calls, because from here on the factory's parameters refer to
    // the caller's string. Such a string has to outlive the data set and its copies, which the
    // static table does.
    m_factory.ShareNames();
    // Listed in id order, so that made[id - 1] and kNames[id - 1] belong to the same parameter in
    // the loop below.
    const CParameterBase* made[] = {
        m_factory.CreateNumericParameter(1, kNames[0], EFloat),
        m_factory.CreateEnumParameter(2, kNames[1], EEnum8),
        m_factory.CreateBitEnumParameter(3, kNames[2], EBitEnum8),
        m_factory.CreateStringParameter(4, kNames[3], EAscii, kTextLength),
        m_factory.CreateDateParameter(5, kNames[4]),
        m_factory.CreateIndexArray(6, kNames[5]),
        m_factory.CreateCollection(7, kNames[6]),
    };
    CVirtualMemory copy(nullptr, &m_services, L"Copy", false);
    ASSERT_TRUE(copy.CopyParametersOf(m_dataSet));
    for (std::int32_t id = 1; id <= 7; ++id) {
        const std::wstring& name = kNames[id - 1];
        // Compares addresses, not texts: a parameter holding its own copy of the name would have
        // equal text and still fail here.
        EXPECT_EQ(&name, &made[id - 1]->GetName()) << id;
        // Copying a data set passes the reference on, so the copy's parameters point at the same
        // table too.
        EXPECT_EQ(&name, &copy.GetParameter(id)->GetName()) << id;
        EXPECT_EQ(id, m_lookup.GetIDForName(name));
    }
}

TEST_F(ParameterFactoryTest, NamesAreRegisteredOnlyWhenThereIsSomewhereToRegister) {
    m_factory.CreateNumericParameter(1, L"", EUInt8); // a numeric without name is not registered...
    EXPECT_FALSE(m_lookup.HasID(1));
    m_factory.CreateEnumParameter(3, L"", EEnum8); // ...every other kind is, whatever the name
    EXPECT_EQ(3, m_lookup.GetIDForName(L""));

    // The data set keeps its own services here; only the factory has none. Creation therefore
    // still works and just the registration is left out.
    CParameterFactory withoutServices(&m_dataSet, nullptr);
    EXPECT_NE(nullptr, withoutServices.CreateNumericParameter(2, L"quiet", EFloat));
    EXPECT_FALSE(m_lookup.HasName(L"quiet"));

    // A duplicate id is logged by the data set and replaces the entry.
    CParameterBase* replacement = m_factory.CreateNumericParameter(2, L"loud", EInt8);
    // Id 2 was taken by the parameter named quiet, so this creation is the duplicate. The single
    // log record below also shows that the earlier creations in this test logged nothing.
    EXPECT_EQ(replacement, m_dataSet.GetParameter(2));
    EXPECT_EQ(1u, m_services.logger.records.size());

    // Services are optional, as shown above, but a factory without a data set is refused on
    // construction.
    EXPECT_THROW(CParameterFactory(nullptr, &m_services), std::invalid_argument);
}

} // namespace
