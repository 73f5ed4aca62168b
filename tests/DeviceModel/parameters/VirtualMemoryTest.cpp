/*
 * Exercises the data set that holds parameters by id and keeps their values in one shared buffer,
 * with a second buffer as edit copy during a session. Received bytes enter through WriteValue,
 * which stores them, stamps the parameter, runs its evaluations and tells the registered controls;
 * typed setters write to the current buffer and notify only where an evaluation is attached.
 * Further tests cover lookups and their log records, edit sessions and stages, id lists, and
 * copying a whole data set with its relations. The fixture's log recorder is shared by the data
 * sets built on its services, so tests clear it or count what is in it. Notifications need Listen
 * to be called first.
 */
#include "DeviceModel/parameters/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <typeinfo>

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/DateParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/HARTIndexArray.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StandardCollectionParameter.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "framework/foundation/AutoLock.h"

namespace {

using test::AddPlain;
using test::LogRecord;
using test::Notification;

// Switches the time zone of the whole process for the lifetime of the object, so other threads see
// the change as well. Nested objects have to end in reverse order, or the wrong zone is put back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // The text is copied at once, because the pointer from getenv may no longer be valid after
        // the setenv below.
        if (const char* previous = std::getenv("TZ")) {
            m_previous = previous;
        }
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ value; the destructor does the same after
        // restoring it.
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_previous) {
            setenv("TZ", m_previous->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Empty when TZ was not set at all. The destructor then removes the variable, since a TZ that
    // is set but empty is not the same as none.
    std::optional<std::string> m_previous;
};

class VirtualMemoryTest : public ::testing::Test {
protected:
    // Must stand before m_dataSet, which receives its address on construction and is destroyed
    // before it.
    test::TestCommonServices m_services;
    CVirtualMemory m_dataSet{nullptr, &m_services, L"OfflineParameters", false};
    test::RecordingUIManager m_ui;

    // With two controls each event is recorded twice, Online before Offline, in the order of
    // registration. Tests that expect exact notification lists depend on that order.
    void Listen() {
        m_dataSet.SetUIManager(&m_ui);
        m_dataSet.RegisterControl(L"Online");
        m_dataSet.RegisterControl(L"Offline");
    }
};

TEST_F(VirtualMemoryTest, DuplicateIdsAreLoggedReplacedAndCounted) {
    AddPlain<CUInt8ValueWrapper>(m_dataSet, 1, EUInt8);
    // Takes the place of the first parameter under id 1. A duplicate of an ordinary id is logged
    // as an error, a duplicate of -1 only as a warning.
    auto& second = AddPlain<CUInt16ValueWrapper>(m_dataSet, 1, EUInt16);
    auto& firstLocal = AddPlain<CUInt8ValueWrapper>(m_dataSet, -1, EUInt8);
    AddPlain<CUInt8ValueWrapper>(m_dataSet, -1, EUInt8);
    // A replaced parameter stays usable for whoever still holds it.
    firstLocal.SetUInt8(5);
    EXPECT_EQ(5, firstLocal.GetUInt8());

    EXPECT_EQ(&second, m_dataSet.GetParameter(1));
    const std::vector<LogRecord> expected = {
        {LogLevel::Error, L"Access violation!", L"##PARAMETER_ID_DUPLICATE"},
        {LogLevel::Warning, L"Parameter with unknwon address used. Is this is a local varisble in a method?",
         L"##PARAMETER_ID_DUPLICATE"},
    };
    EXPECT_EQ(expected, m_services.logger.records);

    // Four additions: indexes 0..3 are valid and answer by id, not by position.
    EXPECT_EQ(&second, m_dataSet.GetParameterByIndex(1));
    // Index 3 is below the count of four additions and so passes the range check, but no parameter
    // has id 3, hence null and no exception. Index 4 fails the range check and throws.
    EXPECT_EQ(nullptr, m_dataSet.GetParameterByIndex(3));
    EXPECT_FALSE(m_dataSet.HasParameter(3));
    try {
        m_dataSet.GetParameterByIndex(4);
        FAIL();
    } catch (const CParameterError& error) {
        EXPECT_STREQ("##INVALID_INDEX", error.what());
    }

    // Adding the same object again keeps one owner (ASan would see a double delete).
    CParameterBase* same = m_dataSet.GetParameter(1);
    // For a moment two unique_ptrs claim the same object. AddParameter has to notice that it
    // already holds this pointer and end up with a single owner.
    m_dataSet.AddParameter(std::unique_ptr<CParameterBase>(same), 1);
    EXPECT_EQ(same, m_dataSet.GetParameter(1));
    EXPECT_THROW(m_dataSet.AddParameter(nullptr, 7), std::invalid_argument);
}

// Three ways to fail: GetParameter logs and returns null, the primitive lookups log and throw, and
// GetNumericParameter throws without logging.
TEST_F(VirtualMemoryTest, LookupsLogAndFailByKind) {
    m_dataSet.AddParameter(std::make_unique<test::ValuelessParameter>(&m_dataSet, 4), 4);
    // Has a value, but not a numeric one, so it separates "not primitive" (id 4) from "not
    // numeric" (id 5).
    auto text = std::make_unique<test::PlainParameter<test::TextWrapper>>(&m_dataSet, 5, EAscii);
    m_dataSet.AddParameter(std::move(text), 5);
    auto& number = AddPlain<CInt16ValueWrapper>(m_dataSet, 6, EInt16);

    EXPECT_EQ(nullptr, m_dataSet.GetParameter(9));
    ASSERT_EQ(1u, m_services.logger.records.size());
    EXPECT_EQ((LogRecord{LogLevel::Error, L"Access violation!", L"##PARAMETER_ID_NOT_FOUND"}),
              m_services.logger.records[0]);

    struct Case {
        std::int32_t id;
        const char* message;
        const wchar_t* title;
    };
    for (const Case& c : {Case{9, "Parameter is unknown", L"Access violation!"},
                          Case{4, "Parameter is not of type primitive", L"Type violation!"}}) {
        m_services.logger.records.clear();
        // Both lookups share a signature and must behave alike, so one loop runs them through
        // member pointers. Each leaves one log record, which gives the two counted below.
        for (auto lookup :
             {&CVirtualMemory::GetPrimitiveParameter, &CVirtualMemory::RequirePrimitiveParameter}) {
            try {
                (m_dataSet.*lookup)(c.id);
                ADD_FAILURE() << c.id;
            } catch (const CParameterError& error) {
                EXPECT_STREQ(c.message, error.what());
            }
        }
        ASSERT_EQ(2u, m_services.logger.records.size());
        EXPECT_EQ(c.title, m_services.logger.records[0].title);
    }

    m_services.logger.records.clear();
    // Unknown, without a value, and with a text value: each is refused for a different reason.
    for (std::int32_t id : {9, 4, 5}) {
        EXPECT_THROW(m_dataSet.GetNumericParameter(id), CParameterError) << id;
    }
    EXPECT_TRUE(m_services.logger.records.empty());
    EXPECT_EQ(&number, m_dataSet.GetNumericParameter(6));
    EXPECT_EQ(&number, m_dataSet.GetPrimitiveParameter(6));
}

// Follows one edit copy through commit and discard. Neither call ends the session: the writes
// after each of them still go to the edit copy.
TEST_F(VirtualMemoryTest, EditSessionOverTwoParameters) {
    auto& first = AddPlain<CUInt16ValueWrapper>(m_dataSet, 1, EUInt16);
    auto& second = AddPlain<CInt32ValueWrapper>(m_dataSet, 2, EInt32);

    // No edit copy yet: nothing to commit or discard.
    EXPECT_FALSE(m_dataSet.HasChanges());
    EXPECT_FALSE(m_dataSet.CommitEdit());
    EXPECT_FALSE(m_dataSet.DiscardEdit());
    EXPECT_TRUE(m_dataSet.GetModifiedIds().empty());

    // The edit copy starts equal to the committed bytes, so opening a session is not yet a change.
    m_dataSet.BeginEdit();
    EXPECT_FALSE(m_dataSet.HasChanges());
    // Stored as 02 01, lowest byte first, which is why the committed byte 0 turns from 0 to 0x02
    // with the commit.
    first.GetValueWrapper()->SetUInt16(0x0102);
    second.GetValueWrapper()->SetInt32(-5);
    EXPECT_EQ((std::vector<std::int32_t>{1, 2}), m_dataSet.GetModifiedIds());
    EXPECT_TRUE(m_dataSet.HasChanges());
    EXPECT_EQ(0, first.GetRawValue()[0]); // committed bytes untouched
    EXPECT_EQ(0x0102, first.GetValueWrapper()->GetUInt16());

    EXPECT_TRUE(m_dataSet.CommitEdit());
    EXPECT_TRUE(m_dataSet.IsDirty());
    EXPECT_EQ(0x02, first.GetRawValue()[0]);
    EXPECT_EQ(-5, second.GetInt32());
    EXPECT_TRUE(m_dataSet.GetModifiedIds().empty());
    EXPECT_FALSE(m_dataSet.CommitEdit()); // nothing differs any more...
    EXPECT_TRUE(m_dataSet.IsDirty());     // ...and dirty stays until reset
    m_dataSet.ResetDirty();

    // Pending only, since the session is still open: parameter 2 is listed as modified, and the
    // discard brings back the committed -5.
    second.SetInt32(7);
    EXPECT_EQ((std::vector<std::int32_t>{2}), m_dataSet.GetModifiedIds());
    EXPECT_TRUE(m_dataSet.DiscardEdit());
    EXPECT_EQ(-5, second.GetInt32());
    EXPECT_TRUE(m_dataSet.GetModifiedIds().empty());
    // Discarding doesn't set the dirty flag; after ResetDirty it takes another commit with
    // changes.
    EXPECT_FALSE(m_dataSet.IsDirty());

    // Copies go to and from the current buffer, the edit copy here.
    CBinaryBuffer saved;
    m_dataSet.CopyTo(saved);
    second.SetInt32(9);
    m_dataSet.CopyFrom(saved);
    EXPECT_EQ(-5, second.GetInt32());
    // Nothing was pending when the copy was taken, so the saved bytes equal the committed ones as
    // well.
    EXPECT_TRUE(saved.IsEqual(*m_dataSet.GetBuffer(false)));
}

// A stage starts from the committed values, never from the edit copy's
// entries, and its thread alone sees it. Kept, it becomes the committed
// values and the edit copy alike; dropped, both stay as they were.
TEST_F(VirtualMemoryTest, AStageStartsFromTheCommittedValues) {
    auto& value = AddPlain<CUInt16ValueWrapper>(m_dataSet, 1, EUInt16);
    auto& other = AddPlain<CUInt16ValueWrapper>(m_dataSet, 2, EUInt16);
    m_dataSet.BeginEdit();
    value.GetValueWrapper()->SetUInt16(7);
    // Dropping has to come first: it leaves the 7 in the edit copy and 0 committed, which the
    // second round needs as its start. Keeping overwrites the edit copy, so the 7 would be gone
    // afterwards.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        m_dataSet.BeginStage();
        EXPECT_EQ(0, value.GetValueWrapper()->GetUInt16()) << "the edit copy's entry is no part of the stage";
        other.GetValueWrapper()->SetUInt16(3);
        // Joined before EndStage, so the other thread reads while the stage is still open and
        // finds 7 where this thread finds 0.
        std::thread([&] {
            EXPECT_EQ(7, value.GetValueWrapper()->GetUInt16()) << "the edit copy, elsewhere";
        }).join();
        m_dataSet.EndStage(keep);
        EXPECT_EQ(keep ? 0 : 7, value.GetValueWrapper()->GetUInt16());
        // Kept, the stage's 3 is now committed and in the edit copy; dropped, the 3 is gone and
        // the value reads 0 again.
        EXPECT_EQ(keep ? 3 : 0, other.GetValueWrapper()->GetUInt16());
        EXPECT_EQ(m_dataSet.HasChanges(), !keep) << "the edit copy and the committed values";
    }
}

TEST_F(VirtualMemoryTest, ParameterCreatedDuringAnEditSessionKeepsItsOwnBytes) {
    auto& before = AddPlain<CUInt16ValueWrapper>(m_dataSet, 1, EUInt16);
    m_dataSet.BeginEdit();
    // Reserves its 4 bytes in the edit copy and in the committed buffer, 2 + 4 = 6 in each. Were
    // only one of them extended, offsets and lengths would no longer match at the commit.
    auto& during = AddPlain<CInt32ValueWrapper>(m_dataSet, 2, EInt32);
    EXPECT_EQ(6u, m_dataSet.GetBuffer(true)->GetLength());
    before.GetValueWrapper()->SetUInt16(5);
    EXPECT_TRUE(m_dataSet.CommitEdit());
    EXPECT_EQ(6u, m_dataSet.GetBuffer(false)->GetLength());
    EXPECT_EQ(0, during.GetRawValue()[0]);

    auto& after = AddPlain<CInt32ValueWrapper>(m_dataSet, 3, EInt32);
    // Placed behind the 6 bytes in use, so it takes 6 to 9 and the total becomes 10.
    EXPECT_EQ(6, after.GetValueWrapper()->GetOffset());
    // Fills its four bytes with FF, so a wrong offset would show in the neighbours read next.
    after.SetInt32(-1);
    EXPECT_EQ(0, during.GetInt32());
    EXPECT_EQ(5, before.GetValueWrapper()->GetUInt16());
    EXPECT_EQ(10u, m_dataSet.GetBuffer(true)->GetLength());
    // Discarding keeps what was reserved.
    EXPECT_TRUE(m_dataSet.DiscardEdit());
    EXPECT_EQ(10u, m_dataSet.GetBuffer(true)->GetLength());
    EXPECT_EQ(0, after.GetInt32());
}

TEST_F(VirtualMemoryTest, WriteValueStoresStampsAndNotifies) {
    Listen();
    auto& pressure = AddPlain<CUInt16ValueWrapper>(m_dataSet, 7, EUInt16);
    auto& unit = AddPlain<CUInt8ValueWrapper>(m_dataSet, 8, EUInt8);
    auto& local = AddPlain<CUInt8ValueWrapper>(m_dataSet, -1, EUInt8);
    pressure.AddRelatedParameter(&unit);
    pressure.AddRelatedParameter(&local);
    // An old stamp, so the lower bound checked below can hold only if WriteValue sets a new one.
    pressure.SetChangeTime(0);

    const BYTE same[] = {0, 0};
    // The stamp is read off the clock values' ages run on, which earlier
    // tests may have moved on from the wall clock: compare with that one.
    const std::int64_t before = CParameterBase::Now();
    {
        // Far from UTC, the stamp must still count UTC milliseconds since 1970.
        ScopedTimeZone tokyo("JST-9");
        m_dataSet.WriteValue(7, same); // stamped even when nothing changed
    }
    // Read after the block, when the previous zone is back in place.
    const std::int64_t after = CParameterBase::Now();
    EXPECT_LE(before, pressure.GetChangeTime());
    EXPECT_GE(after, pressure.GetChangeTime());
    EXPECT_EQ(CPrimitiveParameter::kValueStateReceived, pressure.GetValueState());
    // Code 100 reports a received value and comes even when the bytes are the same. The related
    // parameters are left out, as nothing changed for them.
    EXPECT_EQ((std::vector<Notification>{{L"Online", 100, L"7"}, {L"Offline", 100, L"7"}}),
              m_ui.notifications);

    m_ui.notifications.clear();
    // Lowest byte first, so 34 12 becomes 0x1234; the parameter takes its two bytes and the third
    // stays unused.
    const BYTE changed[] = {0x34, 0x12, 0xEE}; // extra bytes are ignored
    m_dataSet.WriteValue(7, changed);
    EXPECT_EQ(0x1234, pressure.GetValueWrapper()->GetUInt16());
    // The value is received; its related values, none of which came with it, are shown anew.
    const std::vector<Notification> expected = {
        {L"Online", 100, L"7"},  {L"Offline", 100, L"7"},         {L"Online", 110, L"8"},
        {L"Offline", 110, L"8"}, {L"Online", 110, L"4294967295"}, {L"Offline", 110, L"4294967295"},
    };
    EXPECT_EQ(expected, m_ui.notifications);

    // Bytes no device told (what lay beneath an edit shows again): shown
    // anew, never received, and as old as the reply that told them.
    m_ui.notifications.clear();
    pressure.SetChangeTime(1234);
    // Unlike WriteValue, this reports the parameter itself with 110 too and leaves its stamp at
    // 1234.
    m_dataSet.ShowValue(7, same);
    EXPECT_EQ(0, pressure.GetValueWrapper()->GetUInt16());
    EXPECT_EQ(pressure.GetChangeTime(), 1234);
    const std::vector<Notification> shown = {
        {L"Online", 110, L"7"},  {L"Offline", 110, L"7"},         {L"Online", 110, L"8"},
        {L"Offline", 110, L"8"}, {L"Online", 110, L"4294967295"}, {L"Offline", 110, L"4294967295"},
    };
    EXPECT_EQ(shown, m_ui.notifications);
    // Puts 0x1234 back, so the write of zeros below is a real change and reading 0 proves it was
    // stored.
    m_dataSet.WriteValue(7, changed);

    // Without UI manager the value is stored and nobody hears of it.
    m_dataSet.SetUIManager(nullptr);
    m_ui.notifications.clear();
    m_dataSet.WriteValue(7, same);
    EXPECT_EQ(0, pressure.GetValueWrapper()->GetUInt16());
    EXPECT_TRUE(m_ui.notifications.empty());
}

TEST_F(VirtualMemoryTest, WriteValueRefusesBadInputAndReachesBothBuffers) {
    Listen();
    auto& level = AddPlain<CUInt16ValueWrapper>(m_dataSet, 3, EUInt16);
    const BYTE bytes[] = {1, 2};
    // An unknown id and too few bytes raise different exception types, and both come before
    // anything is stored or reported.
    EXPECT_THROW(m_dataSet.WriteValue(4, bytes), CParameterError);
    EXPECT_THROW(m_dataSet.WriteValue(3, std::span<const BYTE>(bytes, 1)), std::invalid_argument);
    EXPECT_EQ(0, level.GetValueWrapper()->GetUInt16());
    EXPECT_TRUE(m_ui.notifications.empty());

    // A value received during an edit session lands in the edit copy and the committed buffer.
    m_dataSet.BeginEdit();
    m_dataSet.WriteValue(3, bytes);
    EXPECT_EQ(0x0201, level.GetValueWrapper()->GetUInt16());
    EXPECT_EQ(1, level.GetRawValue()[0]);
    // Both buffers received 01 02, so the value is no pending change and a later discard can't
    // undo it.
    EXPECT_FALSE(m_dataSet.HasChanges());
}

TEST_F(VirtualMemoryTest, TypedWritesNotify120OnlyForEvaluatedParameters) {
    Listen();
    int changed = 0;
    int received = 0;
    auto& plain = AddPlain<CUInt8ValueWrapper>(m_dataSet, 1, EUInt8);
    auto& evaluated = AddPlain<CUInt8ValueWrapper>(m_dataSet, 2, EUInt8);
    evaluated.AddEvaluation(std::make_unique<test::CountingEvaluation>(changed, received));

    // Stored without a notification, because this parameter has no evaluation.
    plain.SetUInt8(3);
    EXPECT_TRUE(m_ui.notifications.empty());
    evaluated.SetUInt8(3);
    EXPECT_EQ((std::vector<Notification>{{L"Online", 120, L"2"}, {L"Offline", 120, L"2"}}),
              m_ui.notifications);
    EXPECT_EQ(1, changed);

    const BYTE raw[] = {4};
    m_dataSet.WriteValue(2, raw);
    // Raw bytes run OnReceived and not OnChanged, so changed is still 1 here. EvaluateAll then
    // runs OnChanged once more, which makes it 2 and leaves received at 1.
    EXPECT_EQ(1, received);
    EXPECT_EQ((std::vector<std::int32_t>{2}), m_dataSet.GetEvaluatedIds());
    m_dataSet.EvaluateAll();
    EXPECT_EQ(2, changed);
    EXPECT_EQ(1, received);
}

TEST_F(VirtualMemoryTest, ParametersAddedInAnyOrderAreFoundAndListedByAscendingId) {
    // Uses the factory instead of AddPlain because the parameters are copied at the end, and
    // CopyParametersOf refuses those made by AddPlain.
    CParameterFactory factory(&m_dataSet, nullptr);
    for (std::int32_t id : {40, -1, 7, 1000, 0, 12})
        factory.CreateNumericParameter(id, L"", EUInt8)->SetHandling(CPrimitiveParameter::kReadOnly);
    EXPECT_EQ((std::vector<std::int32_t>{-1, 0, 7, 12, 40, 1000}), m_dataSet.GetReadableIds());
    for (std::int32_t id : {40, -1, 7, 1000, 0, 12})
        EXPECT_EQ(id, m_dataSet.GetParameter(id)->GetId());
    // Misses on either side of existing ids: below the lowest, in two gaps, and above the highest.
    for (std::int32_t id : {-2, 1, 13, 1001})
        EXPECT_FALSE(m_dataSet.HasParameter(id)) << id;
    CVirtualMemory copy(nullptr, &m_services, L"Copy", false);
    ASSERT_TRUE(copy.CopyParametersOf(m_dataSet));
    EXPECT_EQ(m_dataSet.GetReadableIds(), copy.GetReadableIds());
}

TEST_F(VirtualMemoryTest, IdListsAndOwnership) {
    m_dataSet.AddParameter(std::make_unique<test::ValuelessParameter>(&m_dataSet, 1), 1);
    AddPlain<CUInt8ValueWrapper>(m_dataSet, 2, EUInt8).SetHandling(CPrimitiveParameter::kWriteOnly);
    AddPlain<CUInt8ValueWrapper>(m_dataSet, 3, EUInt8).SetHandling(CPrimitiveParameter::kReadOnly);
    AddPlain<CUInt8ValueWrapper>(m_dataSet, 4, EUInt8);
    // Left out are the parameter without a value and the write-only one; default handling counts
    // as readable.
    EXPECT_EQ((std::vector<std::int32_t>{3, 4}), m_dataSet.GetReadableIds());

    // The online twin differs where its values differ.
    CBinaryBuffer external;
    {
        CVirtualMemory online(&external, &m_services, L"OnlineParameters", true);
        EXPECT_TRUE(online.IsOnline());
        online.AddParameter(std::make_unique<test::ValuelessParameter>(&online, 1), 1);
        for (std::int32_t id : {2, 3, 4}) {
            AddPlain<CUInt8ValueWrapper>(online, id, EUInt8);
        }
        online.GetPrimitiveParameter(3)->SetUInt8(1);
        // Only parameter 3 holds another value. Parameter 1 has none in either data set and is
        // skipped.
        EXPECT_EQ((std::vector<std::int32_t>{3}), m_dataSet.GetDifferingIds(online));
        // Three one-byte values; the parameter without a value takes no space.
        EXPECT_EQ(3u, external.GetLength()); // the caller's buffer holds the values
    }
    EXPECT_EQ(3u, external.GetLength()); // and outlives the data set

    EXPECT_EQ(nullptr, m_dataSet.GetLock());
    test::LockOnlyParameters owner;
    m_dataSet.SetOwner(&owner);
    // The data set has no lock of its own: it hands out the owner's, and null as long as there is
    // no owner.
    EXPECT_EQ(owner.GetCriticalSection(), m_dataSet.GetLock());
    CAutoLock lock(m_dataSet.GetLock()); // what callers do with it
    m_dataSet.SetStoreId(1);
    EXPECT_EQ(1, m_dataSet.GetStoreId());
    EXPECT_EQ(&m_dataSet, static_cast<CVirtualMemory*>(m_dataSet.GetBufferAdministration()));
}

// Copies the value of its parameter into another parameter of the same data
// set whenever it changes; its copy is bound to the copy's data set.
class MirroringEvaluation : public IParameterEvaluation {
public:
    MirroringEvaluation(CPrimitiveParameter& source, CPrimitiveParameter& target)
        : m_source(source), m_target(target) {}
    // Goes through the typed setter, so an evaluation on the target would run in its turn.
    void OnChanged() override { m_target.SetUInt8(m_source.GetUInt8()); }
    void OnReceived() override { OnChanged(); }
    // Finds the counterpart of the target by id in the data set of the new parameter. That lookup
    // throws when the id is missing, so all parameters of a copy have to be in place before
    // evaluations are cloned: source 3 refers to the later id 4.
    std::unique_ptr<IParameterEvaluation> CloneFor(CPrimitiveParameter& parameter) const override {
        return std::make_unique<MirroringEvaluation>(
            parameter, *parameter.GetDataSet()->GetPrimitiveParameter(m_target.GetId()));
    }

private:
    // Both are references, so the evaluation may not run after either parameter is gone.
    CPrimitiveParameter& m_source;
    CPrimitiveParameter& m_target;
};

// One parameter of every copyable class, with a unit relation, a related
// list, an evaluation reaching another parameter and a collection member.
void FillCopySource(CVirtualMemory& dataSet) {
    // Ids 1 to 9 are used without gaps; the copy test loops over exactly this range, and the
    // refusal test changes 4 and 7 and adds 9, so keep them in step.
    CParameterFactory factory(&dataSet, nullptr);
    CEnumParameter& unit = *factory.CreateEnumParameter(1, L"unit", EEnum8);
    unit.AddPossibleValue(12, L"kPa", L"");
    unit.AddPossibleValue(7, L"bar", L"");
    unit.SetDefaultValue(12);
    unit.ApplyDefaultValue();
    CNumericParameter& pressure = *factory.CreateNumericParameter(2, L"pressure", EFloat);
    pressure.SetUnitRelation(&unit);
    // Gives the copy test a limit to check: "11" must be refused there as well.
    pressure.SetMaximum(10.0, 0);
    pressure.SetFloat(2.5f);
    unit.AddRelatedParameter(&pressure);
    CNumericParameter& source = *factory.CreateNumericParameter(3, L"source", EUInt8);
    CNumericParameter& mirror = *factory.CreateNumericParameter(4, L"mirror", EUInt8);
    // Relations run through several ids: 3 writes to 4, collection 5 holds 2, and array 9 holds 5.
    // A copy has to resolve each of them to its own parameters.
    source.AddEvaluation(std::make_unique<MirroringEvaluation>(source, mirror));
    factory.CreateCollection(5, L"group")->AddMember(0, 2, L"", L"");
    std::wstring error;
    factory.CreateStringParameter(6, L"tag", EPackedAscii, 8)->SetFromEngineeringValue(L"TAG", error);
    factory.CreateDateParameter(7, L"date");
    factory.CreateBitEnumParameter(8, L"status", EBitEnum8)->AddBit(0x01, L"bit", L"");
    factory.CreateIndexArray(9, L"array")->AddElement(0, 5, -1, true, L"", L"");
}

TEST_F(VirtualMemoryTest, ACopyStartsAlikeAndItsRelationsActOnItselfOnly) {
    FillCopySource(m_dataSet);
    CVirtualMemory copy(nullptr, &m_services, L"Copy", false);
    ASSERT_TRUE(copy.CopyParametersOf(m_dataSet));

    EXPECT_TRUE(copy.GetBuffer(false)->IsEqual(*m_dataSet.GetBuffer(false)));
    // Equal contents at another address, so later writes to one data set can't appear in the
    // other.
    EXPECT_NE(copy.GetBuffer(false)->GetData(), m_dataSet.GetBuffer(false)->GetData());
    for (std::int32_t id = 1; id <= 9; ++id) {
        CParameterBase& ours = *copy.GetParameter(id);
        CParameterBase& theirs = *m_dataSet.GetParameter(id);
        EXPECT_NE(&ours, &theirs);
        // typeid on references gives the class of the object itself, which shows that the copy
        // kept the derived class.
        EXPECT_EQ(typeid(ours), typeid(theirs)) << id;
        EXPECT_EQ(ours.GetDataSet(), &copy) << id;
        EXPECT_EQ(ours.GetName(), theirs.GetName()) << id;
        // Parameters that are not primitive have no value wrapper to compare.
        if (CPrimitiveParameter* primitive = ours.AsPrimitive()) {
            EXPECT_EQ(primitive->GetValueWrapper()->GetDataSet(), &copy) << id;
            EXPECT_EQ(primitive->GetEngineeringValue(), theirs.GetEngineeringValue()) << id;
        }
    }
    EXPECT_EQ(copy.GetEvaluatedIds(), m_dataSet.GetEvaluatedIds());
    CPrimitiveParameter& pressure = *copy.GetPrimitiveParameter(2);
    EXPECT_EQ(pressure.GetUnitRelation(), copy.GetPrimitiveParameter(1));
    EXPECT_EQ(copy.GetPrimitiveParameter(1)->GetRelatedParameters(), std::vector<CParameterBase*>{&pressure});
    EXPECT_EQ(dynamic_cast<CStandardCollectionParameter&>(*copy.GetParameter(5)).GetMember(0), &pressure);
    EXPECT_EQ(copy.GetParameter(9)->GetIndexedElement(0), copy.GetParameter(5));
    std::wstring error;
    // 11 is above the maximum of 10, so the limit was copied along with the value.
    EXPECT_FALSE(pressure.SetFromEngineeringValue(L"11", error));

    // A change in either data set runs that set's evaluation on that set.
    copy.GetPrimitiveParameter(3)->SetUInt8(9);
    // The copy's evaluation wrote to the copy's mirror, while the mirror of the source still holds
    // 0.
    EXPECT_EQ(copy.GetPrimitiveParameter(4)->GetUInt8(), 9);
    EXPECT_EQ(m_dataSet.GetPrimitiveParameter(4)->GetUInt8(), 0);
    m_dataSet.GetPrimitiveParameter(3)->SetUInt8(4);
    EXPECT_EQ(m_dataSet.GetPrimitiveParameter(4)->GetUInt8(), 4);
    EXPECT_EQ(copy.GetPrimitiveParameter(4)->GetUInt8(), 9);
    // The unit follows the relation of its own data set.
    const std::wstring unitBefore = m_dataSet.GetPrimitiveParameter(2)->GetUnit();
    // 7 is the entry "bar". The pressure reads its unit through the relation, so it must have been
    // bound to the unit parameter of the copy.
    copy.GetPrimitiveParameter(1)->SetUInt8(7);
    EXPECT_EQ(pressure.GetUnit(), ModelText(L"bar"));
    EXPECT_EQ(m_dataSet.GetPrimitiveParameter(2)->GetUnit(), unitBefore);
    // Entries one data set goes on changing stay its own.
    dynamic_cast<CEnumParameter&>(*m_dataSet.GetParameter(1)).AddPossibleValue(5, L"psi", L"");
    // The source now has three entries and the copy still has two, so the lists are not shared.
    EXPECT_EQ(dynamic_cast<CEnumParameter&>(*copy.GetParameter(1)).GetPossibleValueCount(), 2u);
    EXPECT_TRUE(m_services.logger.records.empty());
}

// Each case spoils one thing in an otherwise copyable source or in the target. The refusal has to
// leave the target as it was, without some of the parameters already added.
TEST_F(VirtualMemoryTest, ACopyIsRefusedWholeWhenAPartCannotBeCopied) {
    struct Case {
        const char* what;
        std::function<void(CVirtualMemory& source, CVirtualMemory& target)> arrange;
    };
    // Declared outside the loop, because the relation case keeps a pointer to its parameter.
    CVirtualMemory elsewhere(nullptr, nullptr, L"Elsewhere", false);
    CPrimitiveParameter& foreign = AddPlain<CUInt8ValueWrapper>(elsewhere, 3, EUInt8);
    const Case cases[] = {
        {"target not empty",
         [](CVirtualMemory&, CVirtualMemory& target) { AddPlain<CUInt8ValueWrapper>(target, 9, EUInt8); }},
        {"class without copy",
         [](CVirtualMemory& source, CVirtualMemory&) { AddPlain<CUInt8ValueWrapper>(source, 9, EUInt8); }},
        {"evaluation without copy",
         [](CVirtualMemory& source, CVirtualMemory&) {
             // Static because the evaluation keeps counting into it after this lambda has
             // returned.
             static int counted = 0;
             source.GetPrimitiveParameter(4)->AddEvaluation(
                 std::make_unique<test::CountingEvaluation>(counted, counted));
         }},
        {"relation to another data set",
         [&foreign](CVirtualMemory& source, CVirtualMemory&) {
             // The foreign parameter has id 3, which the source uses too. A search by id alone
             // would find a match, so the copy has to notice that it belongs to another data set.
             source.GetPrimitiveParameter(4)->AddRelatedParameter(&foreign);
         }},
        {"replaced parameter",
         [](CVirtualMemory& source, CVirtualMemory&) {
             // Adds id 7 a second time; the source then still keeps the first one besides its
             // replacement.
             CParameterFactory(&source, nullptr).CreateDateParameter(7, L"again");
         }},
    };
    for (const Case& c : cases) {
        CVirtualMemory source(nullptr, nullptr, L"Source", false);
        FillCopySource(source);
        CVirtualMemory target(nullptr, nullptr, L"Target", false);
        c.arrange(source, target);
        // Measured after arrange, because the first case has already put one byte into the target.
        const std::uint32_t bytes = target.GetBuffer(false)->GetLength();

        EXPECT_FALSE(target.CopyParametersOf(source)) << c.what;
        EXPECT_EQ(target.GetBuffer(false)->GetLength(), bytes) << c.what;
        // Id 1 is the lowest in the source and no case adds it to the target, so finding it would
        // mean that a part was copied.
        EXPECT_FALSE(target.HasParameter(1)) << c.what;
    }
}

} // namespace
