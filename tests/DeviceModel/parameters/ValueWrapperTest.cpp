/*
 * Checks the numeric value wrappers against the bytes they keep in a data set: what typed setters
 * store, drop or refuse, how a stored pattern reads back, and which bytes the comparisons use.
 * Every test starts from a GuardedDataSet, whose Make places the wrapper under test between two
 * guard bytes. A write then goes through the wrapper into the data set's buffer, and a change runs
 * the evaluation, which raises the fixture's counter, and reaches the UI recorder. Make has to
 * come before the other helpers, because they read the layout it creates, and the fixture must
 * outlive the wrapper it hands out.
 */
#include "DeviceModel/parameters/NumericValueWrappers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/ParameterError.h"

namespace {

using test::AddPlain;

// A data set with a guard byte on each side of the value under test, so that
// a write that strays is seen.
struct GuardedDataSet {
    // Offsets follow from the order of the additions: guard at 0, value at 1, second guard right
    // behind the value. The guards get their contents before the evaluation and the UI manager are
    // attached, so neither sees them. Call it once per fixture, because the ids 1 to 3 are fixed
    // and a second call would add them again.
    template <class W> CValueWrapper& Make(std::int32_t code) {
        AddPlain<CUInt8ValueWrapper>(m_dataSet, 1, EUInt8).SetUInt8(0xAA);
        CValueWrapper& wrapper = *AddPlain<W>(m_dataSet, 2, code).GetValueWrapper();
        AddPlain<CUInt8ValueWrapper>(m_dataSet, 3, EUInt8).SetUInt8(0xBB);
        m_dataSet.SetUIManager(&m_ui);
        m_dataSet.RegisterControl(L"ui");
        // Every wrapper write reaches NotifyValueChanged; an evaluation entry turns it into a notification.
        auto* primitive = m_dataSet.GetPrimitiveParameter(2);
        // Only parameter 2 gets an evaluation, and it counts into the fixture's own members, which
        // a test reads after each write.
        primitive->AddEvaluation(std::make_unique<test::CountingEvaluation>(m_changes, m_received));
        return wrapper;
    }
    // Returns a copy, so the result stays comparable when the buffer changes later. Its length is
    // the wrapper's size, for example 3 bytes for a 24-bit value.
    std::vector<BYTE> ValueBytes(CValueWrapper& wrapper) {
        const BYTE* data = m_dataSet.GetBuffer(true)->GetData() + wrapper.GetOffset();
        return {data, data + wrapper.GetSize()};
    }
    // The second guard is found from the wrapper's own offset and size: a 24-bit value at offset 1
    // puts it at 1 + 3 = 4.
    void ExpectGuardsIntact(CValueWrapper& wrapper) {
        const BYTE* data = m_dataSet.GetBuffer(true)->GetData();
        EXPECT_EQ(0xAA, data[0]);
        EXPECT_EQ(0xBB, data[wrapper.GetOffset() + wrapper.GetSize()]);
    }

    CVirtualMemory m_dataSet{nullptr, nullptr, L"WorkingVM", false};
    test::RecordingUIManager m_ui;
    // Raised by typed writes that alter the value; refused, repeated and raw writes leave it
    // alone.
    int m_changes = 0;
    int m_received = 0;
};

TEST(ValueWrapperTest, NewWrappersReserveZeroedBytesAndReadZero) {
    struct Case {
        std::function<CValueWrapper&(GuardedDataSet&)> make;
        // Given as a plain number while make uses the enumerator, so renumbering an enumerator
        // makes the row fail.
        std::int32_t typeCode;
        std::uint32_t size;
    };
    // The lambdas spell out their return type because deduction would drop the reference and yield
    // a value instead of the wrapper inside the fixture.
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
        // A new fixture per row, since Make uses fixed ids and the offset and length checks count
        // on a data set that was empty.
        GuardedDataSet fixture;
        CValueWrapper& wrapper = c.make(fixture);
        EXPECT_EQ(c.typeCode, wrapper.GetTypeCode());
        EXPECT_EQ(1, wrapper.GetOffset()); // packed right after the one-byte guard
        EXPECT_EQ(c.size, wrapper.GetSize());
        EXPECT_TRUE(wrapper.IsNumeric());
        EXPECT_EQ(0.0, wrapper.GetDouble());
        EXPECT_EQ(L"0", wrapper.GetString());
        // Both guards plus the value without padding: 2 + 3 = 5 bytes for a 24-bit value, 2 + 8 =
        // 10 for a double.
        EXPECT_EQ(2 + c.size, fixture.m_dataSet.GetBuffer(false)->GetLength());
    }
}

} // namespace

namespace {

// One typed write: what it stores (value bytes, least significant first) and
// how many change notifications it raises. An empty expectation means the
// value stays zero and nothing is raised.
struct SetterCase {
    const char* name;
    std::function<CValueWrapper&(GuardedDataSet&)> make;
    // Runs twice per row, so it must write the same value each time.
    std::function<void(CValueWrapper&)> write;
    std::vector<BYTE> stored;
};

// Captures the code by value and takes the fixture only when called, so the table can be built
// before any fixture exists.
template <class W> std::function<CValueWrapper&(GuardedDataSet&)> Maker(std::int32_t code) {
    return [code](GuardedDataSet& t) -> CValueWrapper& { return t.Make<W>(code); };
}

// Widening follows the type of the setter, not that of the wrapper: in 16 signed bits SetInt8(-2)
// gives FE FF, while SetUInt8(0xFE) gives FE 00. Negative values for unsigned wrappers are dropped
// without an exception, and so are Int32 values an int8 can't hold. Other limits throw instead;
// RangeChecksRefuseAndLeaveTheValue covers those.
TEST(ValueWrapperTest, TypedSettersStoreDropOrConvertByClass) {
    // The floating point rows are IEEE 754 patterns: 1.0f is 0x3F800000 and -2.0f is 0xC0000000,
    // while 1.0 as a double is 0x3FF0000000000000, each listed from its lowest byte.
    const SetterCase cases[] = {
        {"uint8 SetUInt8", Maker<CUInt8ValueWrapper>(EUInt8), [](auto& w) { w.SetUInt8(200); }, {200}},
        {"uint8 SetInt8 negative ignored",
         Maker<CUInt8ValueWrapper>(EUInt8),
         [](auto& w) { w.SetInt8(-1); },
         {}},
        {"uint8 SetUInt32 255", Maker<CUInt8ValueWrapper>(EUInt8), [](auto& w) { w.SetUInt32(255); }, {255}},
        {"uint16 SetInt8", Maker<CUInt16ValueWrapper>(EUInt16), [](auto& w) { w.SetInt8(5); }, {5, 0}},
        {"uint16 SetInt8 negative ignored",
         Maker<CUInt16ValueWrapper>(EUInt16),
         [](auto& w) { w.SetInt8(-5); },
         {}},
        {"uint16 SetUInt16",
         Maker<CUInt16ValueWrapper>(EUInt16),
         [](auto& w) { w.SetUInt16(0xFFFE); },
         {0xFE, 0xFF}},
        {"uint24 SetInt8", Maker<CUInt24ValueWrapper>(EUInt24), [](auto& w) { w.SetInt8(5); }, {5, 0, 0}},
        {"uint24 SetUInt8", Maker<CUInt24ValueWrapper>(EUInt24), [](auto& w) { w.SetUInt8(5); }, {5, 0, 0}},
        {"uint24 SetUInt32 max",
         Maker<CUInt24ValueWrapper>(EUInt24),
         [](auto& w) { w.SetUInt32(16777215); },
         {0xFF, 0xFF, 0xFF}},
        {"uint32 SetUInt16",
         Maker<CUInt32ValueWrapper>(EUInt32),
         [](auto& w) { w.SetUInt16(0x1234); },
         {0x34, 0x12, 0, 0}},
        {"uint32 SetInt8 negative ignored",
         Maker<CUInt32ValueWrapper>(EUInt32),
         [](auto& w) { w.SetInt8(-1); },
         {}},
        {"int8 SetInt8", Maker<CInt8ValueWrapper>(EInt8), [](auto& w) { w.SetInt8(-2); }, {0xFE}},
        {"int8 SetInt32 127", Maker<CInt8ValueWrapper>(EInt8), [](auto& w) { w.SetInt32(127); }, {0x7F}},
        {"int8 SetInt32 200 ignored", Maker<CInt8ValueWrapper>(EInt8), [](auto& w) { w.SetInt32(200); }, {}},
        {"int8 SetInt32 -200 ignored",
         Maker<CInt8ValueWrapper>(EInt8),
         [](auto& w) { w.SetInt32(-200); },
         {}},
        {"int16 SetInt8 sign-extends",
         Maker<CInt16ValueWrapper>(EInt16),
         [](auto& w) { w.SetInt8(-2); },
         {0xFE, 0xFF}},
        {"int16 SetUInt8 zero-extends",
         Maker<CInt16ValueWrapper>(EInt16),
         [](auto& w) { w.SetUInt8(0xFE); },
         {0xFE, 0}},
        {"int24 SetInt16",
         Maker<CInt24ValueWrapper>(EInt24),
         [](auto& w) { w.SetInt16(-2); },
         {0xFE, 0xFF, 0xFF}},
        {"int24 SetInt32 min",
         Maker<CInt24ValueWrapper>(EInt24),
         [](auto& w) { w.SetInt32(-8388608); },
         {0, 0, 0x80}},
        {"int32 SetUInt16",
         Maker<CInt32ValueWrapper>(EInt32),
         [](auto& w) { w.SetUInt16(0xFFFF); },
         {0xFF, 0xFF, 0, 0}},
        {"int32 SetInt16",
         Maker<CInt32ValueWrapper>(EInt32),
         [](auto& w) { w.SetInt16(-1); },
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"float SetFloat",
         Maker<CFloatValueWrapper>(EFloat),
         [](auto& w) { w.SetFloat(1.0f); },
         {0, 0, 0x80, 0x3F}},
        {"float SetInt8", Maker<CFloatValueWrapper>(EFloat), [](auto& w) { w.SetInt8(-2); }, {0, 0, 0, 0xC0}},
        {"double SetFloat widens",
         Maker<CDoubleValueWrapper>(EDouble),
         [](auto& w) { w.SetFloat(1.0f); },
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"double SetUInt8",
         Maker<CDoubleValueWrapper>(EDouble),
         [](auto& w) { w.SetUInt8(2); },
         {0, 0, 0, 0, 0, 0, 0, 0x40}},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedDataSet data;
        CValueWrapper& wrapper = c.make(data);
        c.write(wrapper);
        // An empty list stands for "ignored" and can't be compared as it is, so it becomes as many
        // zeros as the wrapper has bytes.
        const std::vector<BYTE> expected =
            c.stored.empty() ? std::vector<BYTE>(wrapper.GetSize(), 0) : c.stored;
        EXPECT_EQ(expected, data.ValueBytes(wrapper));
        EXPECT_EQ(c.stored.empty() ? 0 : 1, data.m_changes);
        data.ExpectGuardsIntact(wrapper);
        // The same value again changes nothing and raises nothing.
        c.write(wrapper);
        EXPECT_EQ(c.stored.empty() ? 0 : 1, data.m_changes);
        // One control is registered in Make, so one change gives exactly one notification. With a
        // second control the two counts would no longer match.
        EXPECT_EQ(data.m_changes, static_cast<int>(data.m_ui.notifications.size()));
    }
}

// Each refused value lies directly beyond a limit, and the read afterwards shows that the
// exception came before any byte was stored.
TEST(ValueWrapperTest, RangeChecksRefuseAndLeaveTheValue) {
    GuardedDataSet uint8;
    CValueWrapper& u8 = uint8.Make<CUInt8ValueWrapper>(EUInt8);
    EXPECT_THROW(u8.SetUInt32(256), std::range_error);
    EXPECT_EQ(0, u8.GetUInt8());

    GuardedDataSet uint24;
    CValueWrapper& u24 = uint24.Make<CUInt24ValueWrapper>(EUInt24);
    try {
        // 16777216 is 2^24, one more than three bytes can hold (0xFFFFFF = 16777215).
        u24.SetUInt32(16777216);
        FAIL();
    } catch (const std::range_error& error) {
        EXPECT_STREQ("##EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE", error.what());
    }
    EXPECT_EQ(0u, u24.GetUInt32());

    GuardedDataSet int24;
    CValueWrapper& i24 = int24.Make<CInt24ValueWrapper>(EInt24);
    // One step outside each end of the signed 24-bit range, -8388608 to 8388607. Both ends raise
    // the same text, even the value that is too small.
    for (std::int32_t value : {8388608, -8388609}) {
        try {
            i24.SetInt32(value);
            FAIL() << value;
        } catch (const std::range_error& error) {
            EXPECT_STREQ("Int32 used for Int24Parameters is bigger than INT24_MAX", error.what());
        }
    }
    EXPECT_EQ(0, i24.GetInt32());
    EXPECT_EQ(0, int24.m_changes);
}

TEST(ValueWrapperTest, ReadsInterpretTheStoredPatternByClass) {
    GuardedDataSet data;
    CValueWrapper& i16 = data.Make<CInt16ValueWrapper>(EInt16);
    i16.SetInt16(-2);
    EXPECT_EQ(L"-2", i16.GetString());
    CUInt16ValueWrapper u16(&data.m_dataSet, 2); // a second view on fresh bytes
    // The bytes have to be copied over because the second wrapper reserved its own. FE FF is
    // 0xFFFE, which reads as -2 signed and 65534 unsigned.
    u16.SetRawData(data.ValueBytes(i16).data());
    EXPECT_EQ(L"65534", u16.GetString());
    EXPECT_EQ(65534.0, u16.GetDouble());

    GuardedDataSet data24;
    CValueWrapper& s24 = data24.Make<CInt24ValueWrapper>(EInt24);
    CUInt24ValueWrapper u24(&data24.m_dataSet, 2);
    // 00 00 80 is 0x800000 = 8388608; with the sign bit set the signed reading is 8388608 -
    // 16777216 = -8388608. FF FF 7F leaves that bit clear, so both readings agree.
    for (auto [pattern, asSigned, asUnsigned] :
         {std::tuple{std::vector<BYTE>{0, 0, 0x80}, -8388608, 8388608u},
          std::tuple{std::vector<BYTE>{0xFF, 0xFF, 0x7F}, 8388607, 8388607u}}) {
        s24.SetRawData(pattern.data());
        u24.SetRawData(pattern.data());
        EXPECT_EQ(asSigned, s24.GetInt32());
        EXPECT_EQ(asUnsigned, u24.GetUInt32());
    }

    GuardedDataSet floats;
    CValueWrapper& f = floats.Make<CFloatValueWrapper>(EFloat);
    f.SetFloat(0.1f);
    // The float nearest to 0.1 shown with 18 significant digits, so the rounding of the 32-bit
    // value becomes visible.
    EXPECT_EQ(L"0.100000001490116119", f.GetString());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    f.SetFloat(nan);
    f.SetFloat(nan); // a NaN never equals the stored NaN
    // One change for 0.1f and one for each NaN write, because the repeated NaN counts as a new
    // value.
    EXPECT_EQ(3, floats.m_changes);
    EXPECT_TRUE(std::isnan(f.GetDouble()));

    GuardedDataSet u32;
    CValueWrapper& u = u32.Make<CUInt32ValueWrapper>(EUInt32);
    // All 32 bits set: a reading through a signed type would give -1 here.
    u.SetUInt32(4294967295u);
    EXPECT_EQ(4294967295.0, u.GetDouble());
    EXPECT_EQ(L"4294967295", u.GetString());
}

// Support depends on the class and not on the value: the int32 wrapper refuses SetUInt32(1)
// although 1 would fit.
TEST(ValueWrapperTest, UnsupportedOperationsThrowAParameterErrorThatSaysSo) {
    GuardedDataSet data;
    CValueWrapper& i32 = data.Make<CInt32ValueWrapper>(EInt32);
    const std::function<void()> calls[] = {
        [&] { i32.GetInt16(); },     [&] { i32.SetString(L"1"); }, [&] { i32.GetFloat(); },
        [&] { i32.SetDouble(1.0); }, [&] { i32.SetUInt32(1); },    [&] { i32.GetDay(); },
        [&] { i32.SetYear(2000); },  [&] { i32.GetUInt8(); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE();
        } catch (const CParameterError& error) {
            EXPECT_EQ(ModelTextUtf8(L"DATATYPE_NOT_SUPPORTED"), error.what());
        }
    }
    GuardedDataSet doubles;
    CValueWrapper& d = doubles.Make<CDoubleValueWrapper>(EDouble);
    // The double wrapper takes a float in SetFloat, where widening loses nothing, but doesn't hand
    // one out.
    EXPECT_THROW(d.GetFloat(), CParameterError);
}

TEST(ValueWrapperTest, RawDataCopiesUnchangedAndOnlyTheBaseFormChecksTheIndex) {
    GuardedDataSet data;
    CValueWrapper& i8 = data.Make<CInt8ValueWrapper>(EInt8);
    const BYTE byte = 0x80;
    // With an index the int8 wrapper throws even for index 0 and keeps its value, while the uint8
    // wrapper below accepts the same call.
    EXPECT_THROW(i8.SetRawData(&byte, 0), std::exception);
    EXPECT_EQ(0, i8.GetInt8());
    i8.SetRawData(&byte);
    EXPECT_EQ(-128, i8.GetInt8());
    EXPECT_EQ(0, data.m_changes); // raw writes notify nobody

    GuardedDataSet other;
    CValueWrapper& u8 = other.Make<CUInt8ValueWrapper>(EUInt8);
    u8.SetRawData(&byte, 0);
    EXPECT_EQ(0x80, u8.GetUInt8());
}

TEST(ValueWrapperTest, ComparisonsLookAtTheCommittedBytes) {
    GuardedDataSet data;
    CValueWrapper& u16 = data.Make<CUInt16ValueWrapper>(EUInt16);
    // Carries id 2 like the first wrapper but reserves bytes of its own, as twin does below; that
    // is why twin still holds 0 after the commit.
    CUInt32ValueWrapper u32(&data.m_dataSet, 2);
    EXPECT_FALSE(u16.IsEqual(u32)); // sizes differ, though both hold 0
    CUInt16ValueWrapper twin(&data.m_dataSet, 2);
    EXPECT_TRUE(u16.IsEqual(twin));

    EXPECT_TRUE(u16.IsUnchanged());
    // From here the setter writes to the edit copy. IsUnchanged compares that copy with the
    // committed bytes, whereas IsEqual sees the 7 only after CommitEdit.
    data.m_dataSet.BeginEdit();
    u16.SetUInt16(7);
    EXPECT_FALSE(u16.IsUnchanged());
    EXPECT_EQ(0, u16.GetRawData()[0]); // committed still 0
    EXPECT_TRUE(u16.IsEqual(twin));
    data.m_dataSet.CommitEdit();
    EXPECT_TRUE(u16.IsUnchanged());
    EXPECT_FALSE(u16.IsEqual(twin));
    EXPECT_TRUE(u16.IsEqualInBuffer(*data.m_dataSet.GetBuffer(true)));
}

} // namespace
