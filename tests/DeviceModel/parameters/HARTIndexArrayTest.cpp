/*
 * Checks how an index array finds the parameter behind an index and how a collection finds one
 * behind a member key. The fixture puts both, with their targets, in one data set. An element
 * holds ids, not pointers, so a lookup goes from index to element to data set, and for a
 * collection target one step further by a key that is either constant or read from another
 * parameter. A step that fails shows up as an exception, a null pointer or a fallback to parameter
 * 0, depending on which step it is.
 */
#include "DeviceModel/parameters/HARTIndexArray.h"

#include <gtest/gtest.h>

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "DeviceModel/parameters/StandardCollectionParameter.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"

namespace {

// A data set with an index array (id 10), a collection (id 20) whose members
// 1 and 2 are the parameters 21 and 22, and an index source (id 30).
class HARTIndexArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The texts outlive a test, so SetUp empties them first. With no text set, a lookup
        // returns "##" plus its key, which lets the tests recognise an error by its key.
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
        m_array = &Add(std::make_unique<CHARTIndexArray>(&m_dataSet, L"table", 10), 10);
        m_collection = &Add(std::make_unique<CStandardCollectionParameter>(L"units", 4, &m_dataSet, 20), 20);
        m_first = &Add(std::make_unique<CUInt16Parameter>(21, L"first", &m_dataSet), 21);
        m_second = &Add(std::make_unique<CUInt32Parameter>(22, L"second", &m_dataSet), 22);
        m_source = &Add(std::make_unique<CFloatParameter>(30, L"selector", &m_dataSet), 30);
        m_collection->AddMember(1, 21, L"first_Label", L"");
        m_collection->AddMember(2, 22, L"second_Label", L"second_Help");
    }

    template <class P> P& Add(std::unique_ptr<P> parameter, std::int32_t id) {
        // Bind the object before the move empties the pointer. The data set then owns it, and the
        // reference stays usable while the data set lives.
        auto& added = *parameter;
        m_dataSet.AddParameter(std::move(parameter), id);
        return added;
    }

    // Declared before the data set that receives its address, so it is built first and destroyed
    // last.
    test::TestCommonServices m_services;
    CVirtualMemory m_dataSet{nullptr, &m_services, L"OfflineParameters", false};
    CHARTIndexArray* m_array = nullptr;
    CStandardCollectionParameter* m_collection = nullptr;
    CParameterBase* m_first = nullptr;
    CParameterBase* m_second = nullptr;
    CNumericParameter* m_source = nullptr;
};

TEST_F(HARTIndexArrayTest, ElementsReachTheirParameterOrOneMemberDeeper) {
    // The third argument is the member key; with true as the fourth it is the id of a parameter to
    // read the key from. A constant -1 means no deeper step, so index 1 gives the collection
    // itself, while index 2 goes through key 2 to parameter 22.
    m_array->AddElement(0, 21, -1, false, L"plain", L"");
    m_array->AddElement(1, 20, -1, false, L"whole", L"");
    m_array->AddElement(2, 20, 2, false, L"constant", L"");
    m_array->AddElement(3, 20, 30, true, L"selected", L"");
    EXPECT_EQ(4u, m_array->GetElementCount());
    EXPECT_EQ(m_first, m_array->GetParameterAtIndex(0));
    EXPECT_EQ(m_collection, m_array->GetParameterAtIndex(1));
    EXPECT_EQ(m_second, m_array->GetParameterAtIndex(2));

    struct Case {
        const wchar_t* selector;
        CParameterBase* expected;
    };
    // The key comes from the current value of parameter 30. 2.9 is cut to 2, not rounded to 3,
    // which is no member; -1 stops at the collection just as a constant -1 does.
    const Case cases[] = {{L"1", m_first}, {L"2.9", m_second}, {L"-1", m_collection}};
    for (const auto& c : cases) {
        std::wstring error;
        ASSERT_TRUE(m_source->SetFromEngineeringValue(c.selector, error));
        EXPECT_EQ(c.expected, m_array->GetParameterAtIndex(3)) << c.selector;
    }
}

TEST_F(HARTIndexArrayTest, MissingElementsAndParametersFail) {
    try {
        // An index with no element falls back to parameter id 0, so the error here is about the
        // missing id 0, not about index 9.
        m_array->GetParameterAtIndex(9);
        FAIL() << "no parameter 0 in the data set";
    } catch (const CBaseException& error) {
        EXPECT_EQ(512, error.GetCode());
        EXPECT_EQ(L"##COLLECTION_PARAMETER_NOT_FOUND", error.GetText());
        EXPECT_EQ(0U, error.GetLocation().find(L"CHARTIndexArray::GetParameterAtIndex (HARTIndexArray:"));
    }
    EXPECT_FALSE(m_services.logger.records.empty()); // the data set logged the missing id

    // An element whose collection lacks the selected member.
    m_array->AddElement(4, 20, 7, false, L"", L"");
    EXPECT_THROW(m_array->GetParameterAtIndex(4), CParameterError);
    // An index source that does not exist.
    m_array->AddElement(5, 20, 99, true, L"", L"");
    EXPECT_THROW(m_array->GetParameterAtIndex(5), CParameterError);

    // A data set that holds parameter 0 answers an index without element with it.
    auto& zero = Add(std::make_unique<CUInt8Parameter>(0, L"zero", &m_dataSet), 0);
    EXPECT_EQ(&zero, m_array->GetParameterAtIndex(9));
}

TEST_F(HARTIndexArrayTest, OnlyAnIndexArrayOrACollectionLeadsOneLevelDeeper) {
    // Key 7 leads to parameter 22 in the array and to 21 in the collection, so the result shows
    // which of the two was searched.
    m_array->AddElement(7, 22, -1, false, L"", L"");
    const auto target = [](std::int32_t kind) {
        IndexedTarget element;
        element.targetKind = kind;
        element.indexSource = 7;
        return element;
    };
    EXPECT_EQ(m_second, ResolveIndexedParameter(m_dataSet, *m_array, target(IndexTarget::kIndexArray)));
    m_collection->AddMember(7, 21, L"", L"");
    EXPECT_EQ(m_first, ResolveIndexedParameter(m_dataSet, *m_collection, target(IndexTarget::kCollection)));

    // The requested kind must match the real type of the object: neither container passes for the
    // other, and a plain number passes for neither.
    const struct {
        CParameterBase* parameter;
        std::int32_t kind;
    } refused[] = {
        {m_collection, IndexTarget::kIndexArray},
        {m_first, IndexTarget::kIndexArray},
        {m_array, IndexTarget::kCollection},
        {m_source, IndexTarget::kCollection},
    };
    for (const auto& c : refused) {
        try {
            ResolveIndexedParameter(m_dataSet, *c.parameter, target(c.kind));
            ADD_FAILURE() << c.parameter->GetName() << " as kind " << c.kind;
        } catch (const CParameterError& error) {
            EXPECT_STREQ("##DATATYPE_NOT_SUPPORTED", error.what());
        }
    }
}

TEST_F(HARTIndexArrayTest, IndexesAreUniqueAndTheElementSizeComesFromTheFirstSizedParameter) {
    EXPECT_EQ(0u, m_array->GetValueSize());
    m_array->AddElement(1, 20, -1, false, L"", L""); // a collection has no size
    EXPECT_EQ(0u, m_array->GetValueSize());
    m_array->AddElement(2, 21, -1, false, L"", L"");
    m_array->AddElement(3, 22, -1, false, L"", L"");
    // Parameter 21 is the first target with a size, 2 bytes. Parameter 22 with its 4 bytes comes
    // later and does not count.
    EXPECT_EQ(2u, m_array->GetValueSize());
    // An index already in use is refused and adds nothing, so the count stays at 3.
    EXPECT_THROW(m_array->AddElement(2, 22, -1, false, L"", L""), CParameterError);
    EXPECT_EQ(3u, m_array->GetElementCount());

    const auto elements = m_array->GetElements();
    ASSERT_EQ(3u, elements.size());
    EXPECT_EQ(21, elements[1].parameterId);
    EXPECT_EQ(4, elements[1].targetKind);
}

TEST_F(HARTIndexArrayTest, CollectionsMapKeysToMembers) {
    EXPECT_EQ(4, m_collection->GetKind());
    EXPECT_EQ(5, m_array->GetKind());
    EXPECT_EQ(2u, m_collection->GetMemberCount());
    EXPECT_EQ(m_second, m_collection->GetMember(2));
    EXPECT_THROW(m_collection->AddMember(2, 21, L"", L""), CParameterError);
    EXPECT_EQ(m_second, m_collection->GetMember(2));

    m_first->SetUInt8(0x34);
    // Both calls return the same address: a member's value is a view of the parameter's own bytes,
    // not a copy.
    EXPECT_EQ(m_first->GetRawValue(), m_collection->GetMemberValue(1));
    EXPECT_EQ(0x34, m_collection->GetMemberValue(1)[0]);

    m_collection->AddMember(3, 99, L"", L""); // no such parameter
    // AddMember accepts an id the data set does not hold, and the lookup then gives null. A key
    // that was never added, such as 5 below, throws instead.
    EXPECT_EQ(nullptr, m_collection->GetMember(3));
    m_collection->AddMember(4, 10, L"", L""); // not primitive
    try {
        m_collection->GetMemberValue(3);
        FAIL();
    } catch (const CParameterError& error) {
        EXPECT_STREQ("##DATATYPE_NOT_SUPPORTED", error.what());
    }
    EXPECT_THROW(m_collection->GetMemberValue(4), CParameterError);
    try {
        m_collection->GetMember(5);
        FAIL();
    } catch (const CParameterError& error) {
        EXPECT_STREQ("##COLLECTION_PARAMETER_NOT_FOUND", error.what());
    }
}

TEST_F(HARTIndexArrayTest, ValueOperationsAreUnsupported) {
    EXPECT_EQ(0u, m_collection->GetValueSize());
    for (CParameterBase* parameter :
         {static_cast<CParameterBase*>(m_array), static_cast<CParameterBase*>(m_collection)}) {
        std::wstring error;
        EXPECT_THROW(parameter->GetRawValue(), CParameterError);
        EXPECT_THROW(parameter->GetValueData(), CParameterError);
        EXPECT_THROW(parameter->GetValueWrapper(), CParameterError);
        EXPECT_THROW(parameter->GetEngineeringValue(), CParameterError);
        EXPECT_THROW(parameter->SetFromEngineeringValue(L"1", error), CParameterError);
        EXPECT_THROW(parameter->GetUnit(), CParameterError);
        EXPECT_EQ(L"<AdditionalDescription/>", parameter->GetAdditionalDescription());
    }
    try {
        // The loop shows only that something is thrown; this checks which error it is.
        m_array->GetRawValue();
        FAIL();
    } catch (const CParameterError& error) {
        EXPECT_STREQ("##DATATYPE_UNSUPPORTED_OPERATION", error.what());
    }
}

} // namespace
