/*
 * Checks that a new value wrapper of each numeric type reserves its bytes directly behind the
 * value before it and reads as zero. Each case builds a data set of its own, in which the
 * parameter under test has id 2 and lies between two one-byte parameters. Its offset and the total
 * buffer length then show a reservation of the wrong place or size.
 */
#include "DeviceModel/NumericValueWrappers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "DeviceModel/BinaryBuffer.h"
#include "ParameterTestDoubles.h"

namespace {

using test::AddPlain;

// A data set with a guard byte on each side of the value under test, so that
// a write that strays is seen.
struct GuardedDataSet {
    // Creation order makes the layout: guard 0xAA at offset 0, the value at 1, guard 0xBB right
    // behind it. The ids 1 to 3 are fixed, so call this once per data set.
    template <class W> CValueWrapper& Make(std::int32_t code) {
        AddPlain<CUInt8ValueWrapper>(m_dataSet, 1, EUInt8).SetUInt8(0xAA);
        CValueWrapper& wrapper = *AddPlain<W>(m_dataSet, 2, code).GetValueWrapper();
        AddPlain<CUInt8ValueWrapper>(m_dataSet, 3, EUInt8).SetUInt8(0xBB);
        m_dataSet.SetUIManager(&m_ui);
        m_dataSet.RegisterControl(L"ui");
        // Every wrapper write reaches NotifyValueChanged; an evaluation entry turns it into a notification.
        auto* primitive = m_dataSet.GetPrimitiveParameter(2);
        // The evaluation keeps references to this object's counters, so the struct must stay in
        // place while the parameter lives.
        primitive->AddEvaluation(std::make_unique<test::CountingEvaluation>(m_changes, m_received));
        return wrapper;
    }
    std::vector<BYTE> ValueBytes(CValueWrapper& wrapper) {
        const BYTE* data = m_dataSet.GetBuffer(true)->GetData() + wrapper.GetOffset();
        return {data, data + wrapper.GetSize()};
    }
    void ExpectGuardsIntact(CValueWrapper& wrapper) {
        const BYTE* data = m_dataSet.GetBuffer(true)->GetData();
        EXPECT_EQ(0xAA, data[0]);
        EXPECT_EQ(0xBB, data[wrapper.GetOffset() + wrapper.GetSize()]);
    }

    CVirtualMemory m_dataSet{nullptr, nullptr, L"WorkingVM", false};
    test::RecordingUIManager m_ui;
    int m_changes = 0;
    int m_received = 0;
};

TEST(ValueWrapperTest, NewWrappersReserveZeroedBytesAndReadZero) {
    struct Case {
        std::function<CValueWrapper&(GuardedDataSet&)> make;
        // Written as plain numbers in the table, so that a changed enumerator value fails the test
        // instead of changing both sides alike.
        std::int32_t typeCode;
        std::uint32_t size;
    };
    const Case cases[] = {
        {[](GuardedDataSet& t) -> CValueWrapper& { return t.Make<CUInt8ValueWrapper>(EUInt8); }, 10, 1},
        {[](GuardedDataSet& t) -> CValueWrapper& { return t.Make<CUInt16ValueWrapper>(EUInt16); }, 11, 2},
        {[](GuardedDataSet& t) -> CValueWrapper& { return t.Make<CUInt24ValueWrapper>(EUInt24); }, 12, 3},
        {[](GuardedDataSet& t) -> CValueWrapper& { return t.Make<CUInt32ValueWrapper>(EUInt32); }, 13, 4},
        {[](GuardedDataSet& t) -> CValueWrapper& { return t.Make<CInt8ValueWrapper>(EInt8); }, 18, 1},
        {[](GuardedDataSet& t) -> CValueWrapper& { return t.Make<CInt16ValueWrapper>(EInt16); }, 19, 2},
        {[](GuardedDataSet& t) -> CValueWrapper& { return t.Make<CInt24ValueWrapper>(EInt24); }, 20, 3},
        {[](GuardedDataSet& t) -> CValueWrapper& { return t.Make<CInt32ValueWrapper>(EInt32); }, 21, 4},
        {[](GuardedDataSet& t) -> CValueWrapper& { return t.Make<CFloatValueWrapper>(EFloat); }, 50, 4},
        {[](GuardedDataSet& t) -> CValueWrapper& { return t.Make<CDoubleValueWrapper>(EDouble); }, 51, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeCode);
        // A new data set for each case: ids repeat, and the offset check needs the value to be
        // second in the buffer.
        GuardedDataSet fixture;
        CValueWrapper& wrapper = c.make(fixture);
        EXPECT_EQ(c.typeCode, wrapper.GetTypeCode());
        EXPECT_EQ(1, wrapper.GetOffset()); // packed right after the one-byte guard
        EXPECT_EQ(c.size, wrapper.GetSize());
        EXPECT_TRUE(wrapper.IsNumeric());
        EXPECT_EQ(0.0, wrapper.GetDouble());
        EXPECT_EQ(L"0", wrapper.GetString());
        // Two guard bytes plus the value: an EUInt24 gives 2 + 3 = 5, an EDouble 2 + 8 = 10.
        EXPECT_EQ(2 + c.size, fixture.m_dataSet.GetBuffer(false)->GetLength());
    }
}

} // namespace
