/*
 * Checks the behaviour that parameters holding a single value share, using plain parameters added
 * to a data set with recording services. The tests follow a value through raw and typed writes to
 * its evaluations and its value check, and follow a unit from its key or from a related parameter
 * to the text shown. Others cover edit actions run by an executor and the log text of a failed
 * lookup. Language texts are process-wide state: a test that needs them sets them through a scoped
 * helper, and a key without a text shows up with ## in front.
 */
#include "DeviceModel/parameters/PrimitiveParameter.h"

#include <gtest/gtest.h>

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "framework/foundation/LanguageSupport.h"

namespace {

using test::AddPlain;

// Sets language texts for one test and takes them away again.
class ScopedTexts {
public:
    ScopedTexts(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> texts) {
        for (const auto& [key, text] : texts) {
            GetLanguageSupport().SetText(key, text);
        }
    }
    // Clear takes no keys, so it does not stop at the texts this object set. When a nested
    // ScopedTexts ends, the outer one's texts must be taken as gone too.
    ~ScopedTexts() { GetLanguageSupport().Clear(); }
};

class PrimitiveParameterTest : public ::testing::Test {
protected:
    test::TestCommonServices m_services;
    CVirtualMemory m_dataSet{nullptr, &m_services, L"OnlineParameters", true};
};

TEST_F(PrimitiveParameterTest, StartsWithTheDocumentedAttributes) {
    auto& parameter = AddPlain<CUInt8ValueWrapper>(m_dataSet, 1, EUInt8);
    EXPECT_EQ(EPrimitive, parameter.GetKind());
    EXPECT_EQ(CPrimitiveParameter::kReadWrite, parameter.GetHandling());
    EXPECT_TRUE(parameter.IsVisible());
    EXPECT_FALSE(parameter.IsDynamic());
    EXPECT_TRUE(parameter.IsAvailable());
    EXPECT_EQ(0, parameter.GetValueState());
    EXPECT_EQ(L"", parameter.GetUnitKey());
    EXPECT_EQ(nullptr, parameter.GetUnitRelation());
    // The six action numbers are added up so that one check covers them; 0 stands for no action,
    // as the edit action test shows.
    EXPECT_EQ(0, parameter.GetPreEditAction() + parameter.GetPostEditAction() + parameter.GetPreReadAction() +
                     parameter.GetPreWriteAction() + parameter.GetPostReadAction() +
                     parameter.GetPostWriteAction());
    EXPECT_EQ(L"<AdditionalDescription/>", parameter.GetAdditionalDescription());
    EXPECT_EQ(L"", parameter.GetLabel());
    parameter.SetLabel(L"LABEL_KEY");
    parameter.SetHelp(L"HELP_KEY");
    // A label key without a language text comes back as given, whereas a unit key without one gets
    // the ## mark.
    EXPECT_EQ(L"LABEL_KEY", parameter.GetLabel());
    EXPECT_EQ(L"HELP_KEY", parameter.GetHelp());
    // The change time is set when the parameter is made. The wide tolerance keeps a slow run from
    // failing.
    EXPECT_NEAR(CParameterBase::Now(), parameter.GetChangeTime(), 5000);
}

TEST_F(PrimitiveParameterTest, RawValuesRunTheReceivedEntriesEvenWhenEqual) {
    int changed = 0;
    int received = 0;
    auto& parameter = AddPlain<CUInt16ValueWrapper>(m_dataSet, 1, EUInt16);
    EXPECT_FALSE(parameter.OnValueChanged()); // no entries: no 120 later
    parameter.AddEvaluation(std::make_unique<test::CountingEvaluation>(changed, received));

    const BYTE zero[] = {0, 0};
    // A raw write counts as a received value: that counter goes to 1 and the state is set, while
    // the counter of changes stays at 0.
    EXPECT_TRUE(parameter.SetRawValue(zero));
    EXPECT_EQ(1, received);
    EXPECT_EQ(CPrimitiveParameter::kValueStateReceived, parameter.GetValueState());
    EXPECT_EQ(0, changed);

    const BYTE value[] = {0x10, 0x00};
    parameter.SetRawValue(value);
    EXPECT_EQ(0x10, parameter.GetValueData()[0]);
    // The span must be exactly as long as the value. One byte for a two-byte value is refused with
    // an exception, not padded.
    EXPECT_THROW(parameter.SetRawValue(std::span<const BYTE>(value, 1)), std::invalid_argument);
}

TEST_F(PrimitiveParameterTest, ValueCheckRunsButNeverBlocks) {
    struct RefusingCheck : IValueCheck {
        // The parameter takes ownership of the check, so the count is kept outside, in a variable
        // the test can still read.
        int* calls;
        explicit RefusingCheck(int* c) : calls(c) {}
        bool Check(CPrimitiveParameter&, std::wstring& text) override {
            ++*calls;
            text = L"refused";
            return false;
        }
    };
    int calls = 0;
    auto& parameter = AddPlain<CUInt8ValueWrapper>(m_dataSet, 1, EUInt8);
    std::wstring text;
    // Without a check the answer is true and nothing is counted, so the call after SetValueCheck
    // is the first of the two expected below.
    EXPECT_TRUE(parameter.CheckValue(text));
    parameter.SetValueCheck(std::make_unique<RefusingCheck>(&calls));
    EXPECT_TRUE(parameter.CheckValue(text));
    EXPECT_EQ(L"refused", text);
    parameter.SetUInt8(5);
    EXPECT_EQ(2, calls); // the typed write ran the check through OnValueChanged
    // The refusal sets the text but does not stop the write: 5 is stored although Check returned
    // false.
    EXPECT_EQ(5, parameter.GetUInt8());
}

TEST_F(PrimitiveParameterTest, UnitComesFromTheKeyOrTheRelatedValue) {
    ScopedTexts texts{{L"UNIT_BAR", L"bar"}};
    auto& pressure = AddPlain<CUInt16ValueWrapper>(m_dataSet, 1, EUInt16);
    auto& unitCode = AddPlain<CUInt8ValueWrapper>(m_dataSet, 2, EUInt8);
    EXPECT_EQ(L"", pressure.GetUnit());

    unitCode.SetUInt8(12);
    pressure.SetUnitRelation(&unitCode);
    EXPECT_EQ(L"12", pressure.GetUnit()); // any non-enumeration: its engineering value
    pressure.SetUnit(L"UNIT_BAR");
    EXPECT_EQ(L"bar", pressure.GetUnit()); // the key wins
    pressure.SetUnit(L"UNIT_PSI");
    // The relation is still set here, yet a key without a text does not fall back to it; the key
    // itself is shown, marked with ##.
    EXPECT_EQ(L"##UNIT_PSI", pressure.GetUnit());

    // An enumeration shows the label of its current value.
    {
        ScopedTexts labels{{L"UNIT_KPA", L"kPa"}};
        CEnum16Parameter unitEnum(&m_dataSet, 4, L"unit_enum");
        unitEnum.AddPossibleValue(12, L"UNIT_KPA", L"");
        // The code is written through the wrapper, and the label follows because GetUnit looks up
        // the enumeration's current value when called.
        unitEnum.GetValueWrapper()->SetUInt16(12);
        pressure.SetUnit(L"");
        pressure.SetUnitRelation(&unitEnum);
        EXPECT_EQ(L"kPa", pressure.GetUnit());
        unitEnum.GetValueWrapper()->SetUInt16(13);
        // Code 13 has no entry, so the unit shows the unknown-value key with the number, and ##
        // because that key has no text here.
        EXPECT_EQ(L"##UNKNOWN_VALUE (13)", pressure.GetUnit());
    }

    // An enumeration code on an object that is no enumeration gives no unit.
    auto& impostor = AddPlain<CUInt8ValueWrapper>(m_dataSet, 3, EEnum8);
    pressure.SetUnit(L"");
    // Replaces the relation to unitEnum, which ended with the block above. A relation must not be
    // read after the parameter it points to is gone.
    pressure.SetUnitRelation(&impostor);
    EXPECT_EQ(L"", pressure.GetUnit());
}

// The unit a value shows for unit bytes its set need not hold (the unit a
// number was typed under, the one the device holds): the entry of the code
// they hold, read in the set's byte order, an unnamed code shown as the
// device's all the same; the key wins; a relation that is no enumeration,
// or bytes of another width, give none. The set's own unit stays.
TEST_F(PrimitiveParameterTest, TheUnitForUnitBytesIsTheEntryOfTheCodeTheyHold) {
    ScopedTexts texts{{L"UNIT_KPA", L"kPa"}, {L"UNIT_BAR", L"bar"}};
    auto& pressure = AddPlain<CUInt16ValueWrapper>(m_dataSet, 1, EUInt16);
    CEnum16Parameter unit(&m_dataSet, 4, L"unit_enum");
    unit.AddPossibleValue(12, L"UNIT_KPA", L"");
    unit.AddPossibleValue(0x0107, L"UNIT_BAR", L""); // its two bytes differ: the order counts
    pressure.SetUnitRelation(&unit);
    // In the first order 0x0107 is stored as 07 01, in the second as 01 07. Read in the wrong
    // order it would be 0x0701, which has no entry, so a mix-up cannot pass unnoticed.
    for (const std::int32_t order : {0, CBinaryBuffer::kMostSignificantFirst}) {
        SCOPED_TRACE(order);
        // The order is set per buffer, and the edit buffer may be absent, hence the null check.
        for (const bool edit : {false, true})
            if (CBinaryBuffer* buffer = m_dataSet.GetBuffer(edit))
                buffer->SetByteOrder(order);
        // The bytes the set stores for the code.
        const auto bytesOf = [&](std::uint16_t code) {
            unit.GetValueWrapper()->SetUInt16(code);
            const BYTE* stored = unit.GetValueWrapper()->GetRawData();
            return std::vector<BYTE>(stored, stored + 2);
        };
        const std::vector<BYTE> bar = bytesOf(0x0107);
        const std::vector<BYTE> unnamed = bytesOf(13);
        // Must be the last of the three calls, because it leaves 12 in the set. The check of the
        // set's own unit below expects kPa from that.
        const std::vector<BYTE> kilopascal = bytesOf(12);
        EXPECT_EQ(pressure.GetUnitFor(bar), L"bar");
        EXPECT_EQ(pressure.GetUnitFor(kilopascal), L"kPa");
        EXPECT_EQ(pressure.GetUnitFor(unnamed), L"##UNKNOWN_VALUE (13)");
        EXPECT_EQ(pressure.GetUnitFor(std::vector<BYTE>{12}), L"") << "bytes of another width";
        EXPECT_EQ(pressure.GetUnit(), L"kPa") << "the set's own unit";
    }
    pressure.SetUnit(L"UNIT_BAR");
    EXPECT_EQ(pressure.GetUnitFor(std::vector<BYTE>{12, 0}), L"bar") << "the key wins";
    pressure.SetUnit(L"");
    // The one byte fits this value's width, so only the missing enumeration explains the empty
    // result. GetUnit would show the engineering value of such a relation; GetUnitFor does not.
    auto& plain = AddPlain<CUInt8ValueWrapper>(m_dataSet, 2, EUInt8);
    pressure.SetUnitRelation(&plain);
    EXPECT_EQ(pressure.GetUnitFor(std::vector<BYTE>{12}), L"");
}

TEST_F(PrimitiveParameterTest, EditActionsRunThroughTheExecutor) {
    auto& parameter = AddPlain<CUInt8ValueWrapper>(m_dataSet, 1, EUInt8);
    EXPECT_TRUE(parameter.ExecutePreEditAction()); // no executor

    test::RecordingOperations first;
    test::RecordingOperations second(false);
    parameter.SetPreEditAction(11, &first);
    parameter.SetPostEditAction(12, &second); // one executor serves both
    // Setting the post-edit action replaced the executor for both actions, so method 11 also runs
    // on second and first records no call.
    EXPECT_EQ(&second, parameter.GetMethodExecutor());

    // The result is the one second was built to return, not a sign that the action was missing.
    EXPECT_FALSE(parameter.ExecutePreEditAction());
    m_dataSet.RegisterControl(L"OnlineUI");
    m_dataSet.RegisterControl(L"OfflineUI");
    EXPECT_FALSE(parameter.ExecutePostEditAction());
    // The executor also receives a control name: empty for the first call, made before a control
    // was registered, and OnlineUI once the two are.
    const std::vector<std::pair<std::int32_t, std::wstring>> expected = {{11, L""}, {12, L"OnlineUI"}};
    EXPECT_EQ(expected, second.calls);
    EXPECT_TRUE(first.calls.empty());

    test::RecordingOperations failing(true, true);
    parameter.SetPreEditAction(0, &failing);
    EXPECT_TRUE(parameter.ExecutePreEditAction()); // method 0: none
    parameter.SetPreEditAction(13, &failing);
    EXPECT_FALSE(parameter.ExecutePreEditAction()); // the failure is logged, not passed on
    // Method 0 never reached the executor, so the one recorded call is that of method 13.
    EXPECT_EQ(1u, failing.calls.size());
}

TEST_F(PrimitiveParameterTest, TypedAccessorsChainAndRefuseUnsupportedCalls) {
    auto& parameter = AddPlain<CInt16ValueWrapper>(m_dataSet, 1, EInt16);
    // The setter returns the parameter itself, which allows the read to follow in the same
    // expression.
    EXPECT_EQ(-3, parameter.SetInt16(-3).GetInt16());
    // Reading a 16-bit value as 32 bits is allowed and keeps the sign. Access as float or as an
    // unsigned byte is refused with an exception.
    EXPECT_EQ(-3, parameter.GetInt32());
    EXPECT_THROW(parameter.SetFloat(1.0f), CParameterError);
    EXPECT_THROW(parameter.GetUInt8(), CParameterError);
    auto& real = AddPlain<CFloatValueWrapper>(m_dataSet, 2, EFloat);
    EXPECT_EQ(2.5f, real.SetFloat(2.5f).GetFloat());
}

TEST_F(PrimitiveParameterTest, FailureDetailsUseTheLanguageTextAsASafeFormat) {
    // Just %d is filled in, with the id 42. The %s and %n have no argument to go with them and
    // must come out as plain characters instead of being interpreted.
    ScopedTexts texts{{L"PARAMETER_ID_NOT_FOUND", L"Parameter %d %s%n not found"}};
    EXPECT_EQ(nullptr, m_dataSet.GetParameter(42));
    ASSERT_EQ(1u, m_services.logger.records.size());
    EXPECT_EQ(L"Parameter 42 %s%n not found", m_services.logger.records[0].detail);
}

} // namespace
