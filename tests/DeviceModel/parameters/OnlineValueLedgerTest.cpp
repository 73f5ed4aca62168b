// The ledger of the online values, rule by rule, against a small online set
// of one-byte values: what a reply may store, what an upload takes over, what
// a command carries, what a printout calls the device's answer, and how an
// edit, its write and the work in hand end.
#include "DeviceModel/parameters/OnlineValueLedger.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/VirtualMemory.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Bytes = COnlineValueLedger::Bytes;
using From = COnlineValueLedger::Carried::From;

constexpr std::int32_t kA = 1;
constexpr std::int32_t kB = 2;
constexpr std::int32_t kC = 3;
constexpr std::uint32_t kConnection = 7;

// A parameter collection with the online set alone.
class OnlineSetOnly : public IParameters {
public:
    explicit OnlineSetOnly(IVirtualMemory& online) : m_online(online) {}
    bool AddMemory(IVirtualMemory*, std::uint32_t) override { return false; }
    void SelectById(std::uint32_t) override {}
    void SelectByMemory(IVirtualMemory*) override {}
    IVirtualMemory* GetMemory(std::uint32_t id) override {
        return id == COnlineValueLedger::kOnlineDataSet ? &m_online : nullptr;
    }
    IVirtualMemory* GetCurrentMemory() override { return &m_online; }
    std::uint32_t GetCurrentId() override { return COnlineValueLedger::kOnlineDataSet; }
    CRITICAL_SECTION* GetCriticalSection() override { return &m_lock; }
    bool IsModified(std::uint32_t) override { return false; }
    COnlineValueLedger& GetOnlineValueLedger() override { return m_ledger; }

private:
    IVirtualMemory& m_online;
    CRITICAL_SECTION m_lock;
    COnlineValueLedger m_ledger{*this};
};

class OnlineValueLedgerTest : public ::testing::Test {
protected:
    OnlineValueLedgerTest() {
        m_set.SetOwner(&m_parameters);
        for (const std::int32_t id : {kA, kB, kC})
            test::AddPlain<CUInt8ValueWrapper>(m_set, id, EUInt8);
        Ledger().SetConfirmedConnection([this] { return m_connection; });
    }

    COnlineValueLedger& Ledger() { return m_parameters.GetOnlineValueLedger(); }
    std::uint8_t InSet(std::int32_t id) {
        return m_set.GetPrimitiveParameter(id)->GetValueWrapper()->GetUInt8();
    }
    // A reply of work asked for at `askedAt` (none: now); whether it stored.
    bool Reply(std::int32_t id, std::uint8_t value, std::optional<EditStamp> askedAt = std::nullopt) {
        const Bytes bytes{value};
        if (!Ledger().Answered(id, bytes, askedAt.value_or(COnlineValueLedger::Now())))
            return false;
        m_set.WriteValue(id, bytes);
        return true;
    }
    // Typed in a window, on a thread of its own.
    EditStamp Type(std::int32_t id, std::uint8_t value) {
        EditStamp stamp = 0;
        std::thread frame([&] {
            const Bytes before = Ledger().BytesInSet(id);
            m_set.GetPrimitiveParameter(id)->GetValueWrapper()->SetUInt8(value);
            stamp = Ledger().Edited(id, before);
        });
        frame.join();
        return stamp;
    }
    TypedEdit TypeAndQueue(std::int32_t id, std::uint8_t value) {
        Type(id, value);
        return Ledger().WriteQueued(id);
    }
    // Stored by whatever runs on this thread (the work in hand, if any).
    void Store(std::int32_t id, std::uint8_t value) {
        m_set.GetPrimitiveParameter(id)->GetValueWrapper()->SetUInt8(value);
    }
    // The write of `typed` runs, is carried by its command, and ends.
    enum class Ending { Took, Failed, ReadBack };
    void Write(std::int32_t id, const TypedEdit& typed, Ending ending) {
        ASSERT_TRUE(Ledger().WriteBegan(id, typed));
        EXPECT_EQ(Ledger().Carries(id).from, From::Write);
        if (ending == Ending::Took)
            Ledger().Took(id);
        else if (ending == Ending::Failed)
            Ledger().Failed(id);
        else
            Ledger().ReadBack(id);
    }
    COnlineValueLedger::Carried Carries(std::int32_t id) { return Ledger().Carries(id); }
    static COnlineValueLedger::Carried Carried(From from, std::uint8_t value) { return {from, {value}}; }
    bool IsAnswer(std::int32_t id) { return Ledger().IsDevicesAnswer(id, kConnection); }
    // The set's bytes as an upload would read them, with `id` read as `value`.
    CBinaryBuffer UploadReading(std::int32_t id, std::uint8_t value) {
        CBinaryBuffer read = *m_set.GetBuffer(false);
        const BYTE byte = value;
        read.Write(
            &byte, 1,
            static_cast<std::uint32_t>(m_set.GetPrimitiveParameter(id)->GetValueWrapper()->GetOffset()));
        return read;
    }
    std::uint8_t At(const CBinaryBuffer& buffer, std::int32_t id) {
        return buffer.GetData()[m_set.GetPrimitiveParameter(id)->GetValueWrapper()->GetOffset()];
    }

    test::TestCommonServices m_services;
    CVirtualMemory m_set{nullptr, &m_services, L"OnlineParameters", true};
    OnlineSetOnly m_parameters{m_set};
    std::uint32_t m_connection = kConnection;
};

// --- Replies

TEST_F(OnlineValueLedgerTest, AReplyIsKnownOnTheConnectionConfirmedWhenItCameAndThereOnly) {
    EXPECT_TRUE(Reply(kA, 5));
    EXPECT_EQ(Carries(kA), Carried(From::Device, 5));
    EXPECT_TRUE(IsAnswer(kA));
    EXPECT_FALSE(Ledger().IsDevicesAnswer(kA, kConnection + 1));
    // Another device confirmed on a new connection: nothing known of it yet.
    m_connection = kConnection + 1;
    EXPECT_EQ(Carries(kA), Carried(From::BeforeEdits, 5));
    // A reply while no device is confirmed is stored but not known.
    m_connection = 0;
    EXPECT_TRUE(Reply(kB, 3));
    m_connection = kConnection;
    EXPECT_EQ(Carries(kB), Carried(From::BeforeEdits, 3));
}

TEST_F(OnlineValueLedgerTest, AnEditWhoseWriteIsQueuedKeepsEveryReplyOutWhichTellsWhatLiesBeneathIt) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit typed = TypeAndQueue(kA, 9);
    // Even work asked for after the edit.
    EXPECT_FALSE(Reply(kA, 6));
    EXPECT_EQ(InSet(kA), 9);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 6));
    // The write fails: the set gets back what the device told last.
    Write(kA, typed, Ending::Failed);
    EXPECT_EQ(InSet(kA), 6);
    EXPECT_TRUE(IsAnswer(kA));
}

TEST_F(OnlineValueLedgerTest, AnEditAcceptedAfterTheWorkWasAskedForKeepsItsRepliesOut) {
    const EditStamp askedAt = COnlineValueLedger::Now();
    Type(kA, 9);
    EXPECT_FALSE(Reply(kA, 6, askedAt));
    EXPECT_EQ(InSet(kA), 9);
    EXPECT_FALSE(IsAnswer(kA));
    EXPECT_EQ(Carries(kA), Carried(From::Device, 6));
}

TEST_F(OnlineValueLedgerTest, AnEditNobodyAskedToWriteGivesWayToWorkAskedForAfterIt) {
    Type(kA, 9);
    EXPECT_TRUE(Reply(kA, 6));
    EXPECT_EQ(InSet(kA), 6);
    EXPECT_TRUE(IsAnswer(kA));
    // Its write asked for now writes what the set holds, no edit.
    EXPECT_EQ(Ledger().WriteQueued(kA).stamp, 0u);
}

// --- Uploads

TEST_F(OnlineValueLedgerTest, AnUploadLeavesAnEditWaitingForItsWriteAndKeepsWhatItReadAsTheDevices) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit typed = TypeAndQueue(kA, 9);
    CBinaryBuffer read = UploadReading(kA, 6);
    Ledger().Uploaded(read, {kA}, COnlineValueLedger::Now());
    EXPECT_EQ(At(read, kA), 9);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 6));
    Write(kA, typed, Ending::Failed);
    EXPECT_EQ(InSet(kA), 6);
}

TEST_F(OnlineValueLedgerTest, AnUploadLeavesAnEditTypedSinceItWasAskedFor) {
    const EditStamp askedAt = COnlineValueLedger::Now();
    Type(kA, 9);
    CBinaryBuffer read = UploadReading(kA, 6);
    Ledger().Uploaded(read, {kA}, askedAt);
    EXPECT_EQ(At(read, kA), 9);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 6));
}

TEST_F(OnlineValueLedgerTest, AnUploadReplacesAnEditNobodyAskedToWriteBeforeIt) {
    Type(kA, 9);
    CBinaryBuffer read = UploadReading(kA, 6);
    Ledger().Uploaded(read, {kA}, COnlineValueLedger::Now());
    m_set.GetBufferAdministration()->CopyFrom(read);
    EXPECT_EQ(At(read, kA), 6);
    EXPECT_TRUE(IsAnswer(kA));
    EXPECT_EQ(Ledger().WriteQueued(kA).stamp, 0u) << "no edit left";
}

TEST_F(OnlineValueLedgerTest, AnUploadLeavesAValueItDidNotReadAsTheSetKnowsIt) {
    EXPECT_TRUE(Reply(kB, 3));
    // The stored set's bytes of B, which the upload did not read.
    CBinaryBuffer read = UploadReading(kB, 8);
    Ledger().Uploaded(read, {kA}, COnlineValueLedger::Now());
    EXPECT_EQ(At(read, kB), 3);
    EXPECT_TRUE(IsAnswer(kB));
    EXPECT_EQ(Carries(kB), Carried(From::Device, 3));
    // A value never answered stays unknown.
    CBinaryBuffer again = UploadReading(kC, 8);
    Ledger().Uploaded(again, {kA}, COnlineValueLedger::Now());
    EXPECT_EQ(At(again, kC), InSet(kC));
    EXPECT_FALSE(IsAnswer(kC));
}

// --- What commands carry

TEST_F(OnlineValueLedgerTest, ACommandCarriesItsOwnWorksValuesElseTheDevicesNeverAnotherEdit) {
    EXPECT_TRUE(Reply(kB, 3));
    Type(kB, 8);         // another window's edit, no write asked
    TypeAndQueue(kC, 4); // another window's edit, its write queued; C never read
    const TypedEdit typed = TypeAndQueue(kA, 9);
    ASSERT_TRUE(Ledger().WriteBegan(kA, typed));
    EXPECT_EQ(Carries(kA), Carried(From::Write, 9));
    EXPECT_EQ(Carries(kB), Carried(From::Device, 3));
    EXPECT_EQ(Carries(kC), Carried(From::BeforeEdits, 0)) << "what the set held before the edit";
    Ledger().Took(kA);
    // A method's own store goes as stored.
    Ledger().BeginWork(COnlineValueLedger::Now());
    Store(kC, 12);
    EXPECT_EQ(Carries(kC), Carried(From::Work, 12));
    Ledger().EndWork();
}

TEST_F(OnlineValueLedgerTest, AWriteSendsItsEditAsItsPreWriteActionLeftItOnEveryTry) {
    const TypedEdit typed = TypeAndQueue(kA, 9);
    Type(kA, 2); // a newer edit, shown meanwhile
    ASSERT_TRUE(Ledger().WriteBegan(kA, typed));
    Ledger().ShowWriteInHand();
    EXPECT_EQ(InSet(kA), 9) << "the action works on the write's bytes";
    Store(kA, 10); // the pre-write action
    Ledger().TakeWriteInHand();
    EXPECT_EQ(InSet(kA), 2) << "the newer edit shows again";
    EXPECT_EQ(Carries(kA), Carried(From::Write, 10));
    Type(kA, 3);
    EXPECT_EQ(Carries(kA), Carried(From::Write, 10)) << "the retry";
    Ledger().Took(kA);
    EXPECT_EQ(InSet(kA), 3);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 10));
}

// --- The ends of a write

TEST_F(OnlineValueLedgerTest, ATakenWriteIsWhatTheDeviceHoldsUnderANewerEditUnlessAReplyToldOtherwise) {
    const TypedEdit first = TypeAndQueue(kA, 9);
    Write(kA, first, Ending::Took);
    EXPECT_EQ(InSet(kA), 9);
    EXPECT_TRUE(IsAnswer(kA));
    // The device sets the nearest value it can, which its reply tells.
    const TypedEdit second = TypeAndQueue(kA, 200);
    ASSERT_TRUE(Ledger().WriteBegan(kA, second));
    EXPECT_EQ(Carries(kA).from, From::Write);
    const TypedEdit newer = TypeAndQueue(kA, 7);
    EXPECT_FALSE(Reply(kA, 100)) << "the newer edit waits for its write";
    Ledger().Took(kA);
    EXPECT_EQ(InSet(kA), 7);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 100));
    Write(kA, newer, Ending::Took);
    EXPECT_EQ(InSet(kA), 7);
}

TEST_F(OnlineValueLedgerTest, AWriteNoCommandCarriedTeachesNothing) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit typed = TypeAndQueue(kA, 9);
    ASSERT_TRUE(Ledger().WriteBegan(kA, typed));
    Ledger().Took(kA);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 5));
    EXPECT_EQ(InSet(kA), 5);
}

TEST_F(OnlineValueLedgerTest, AReadBackThatToldNothingLeavesTheValueUnknown) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit told = TypeAndQueue(kA, 9);
    ASSERT_TRUE(Ledger().WriteBegan(kA, told));
    EXPECT_EQ(Carries(kA).from, From::Write);
    EXPECT_TRUE(Reply(kA, 8)); // the read-back
    Ledger().ReadBack(kA);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 8));
    const TypedEdit untold = TypeAndQueue(kA, 4);
    Write(kA, untold, Ending::ReadBack);
    EXPECT_EQ(Carries(kA).from, From::BeforeEdits);
}

// What the device took of a write, for the audit trail: from what it held
// to what the write carried, also when its answer was lost and the value
// read back since is the one it carried; else nothing.
TEST_F(OnlineValueLedgerTest, AWriteIsTakenWhenItsReplyOrTheValueReadBackSinceIsWhatItCarried) {
    using Taken = std::optional<COnlineValueLedger::TakenWrite>;
    const struct {
        const char* name;
        std::optional<std::uint8_t> readBack; // none: the write's own reply answered
        bool taken;
    } cases[] = {
        {"answered", std::nullopt, true},
        {"read back as carried", std::uint8_t{9}, true},
        {"read back as another value", std::uint8_t{8}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Reply(kA, 5));
        const TypedEdit typed = TypeAndQueue(kA, 9);
        ASSERT_TRUE(Ledger().WriteBegan(kA, typed));
        EXPECT_EQ(Carries(kA).from, From::Write);
        Taken taken;
        if (c.readBack) {
            EXPECT_TRUE(Reply(kA, *c.readBack));
            taken = Ledger().ReadBack(kA);
        } else {
            taken = Ledger().Took(kA);
        }
        EXPECT_EQ(taken.has_value(), c.taken);
        if (taken && c.taken) {
            EXPECT_EQ(taken->before, Bytes{5});
            EXPECT_EQ(taken->after, Bytes{9});
        }
    }
    // A read-back that told nothing of the value took nothing.
    const TypedEdit untold = TypeAndQueue(kA, 4);
    ASSERT_TRUE(Ledger().WriteBegan(kA, untold));
    EXPECT_EQ(Carries(kA).from, From::Write);
    EXPECT_FALSE(Ledger().ReadBack(kA).has_value());
}

TEST_F(OnlineValueLedgerTest, AnUnsentWriteEndsItsEditAndTheSetShowsTheEditStillWaitingElseTheDevices) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit earlier = TypeAndQueue(kA, 9);
    const TypedEdit later = TypeAndQueue(kA, 7);
    Ledger().NotSent(kA, later);
    EXPECT_EQ(InSet(kA), 9);
    Ledger().NotSent(kA, earlier);
    EXPECT_EQ(InSet(kA), 5);
    EXPECT_TRUE(IsAnswer(kA));
    // An edit nobody asked to write was superseded by the one cancelled.
    Type(kA, 8);
    const TypedEdit over = TypeAndQueue(kA, 3);
    Ledger().NotSent(kA, over);
    EXPECT_EQ(InSet(kA), 5);
    // A write of an edit asked twice: one cancel leaves the other.
    const TypedEdit twice = TypeAndQueue(kA, 4);
    ASSERT_EQ(Ledger().WriteQueued(kA).stamp, twice.stamp);
    Ledger().NotSent(kA, twice);
    EXPECT_EQ(InSet(kA), 4);
    Write(kA, twice, Ending::Took);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 4));
    // A write in hand that will not go out after all ends too.
    const TypedEdit inHand = TypeAndQueue(kA, 6);
    ASSERT_TRUE(Ledger().WriteBegan(kA, inHand));
    Ledger().NotSent(kA, inHand);
    EXPECT_FALSE(Ledger().HasWriteInHand());
    EXPECT_EQ(InSet(kA), 4);
}

TEST_F(OnlineValueLedgerTest, AWriteNotSentForWantOfValuesLeavesItsEditAsNobodysUntilLaterWork) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit queued = TypeAndQueue(kA, 9);
    Ledger().KeptUnsent(kA, queued);
    EXPECT_EQ(InSet(kA), 9);
    // Also a write in hand.
    const TypedEdit inHand = Ledger().WriteQueued(kA);
    ASSERT_TRUE(Ledger().WriteBegan(kA, inHand));
    Ledger().KeptUnsent(kA, inHand);
    EXPECT_EQ(InSet(kA), 9);
    EXPECT_EQ(Ledger().WriteQueued(kA).stamp, queued.stamp) << "the edit is still there to write";
    Ledger().NotSent(kA, queued);
    Type(kA, 9);
    EXPECT_TRUE(Reply(kA, 6));
    EXPECT_EQ(InSet(kA), 6);
}

TEST_F(OnlineValueLedgerTest, AnEndedEditBlocksNoReadBack) {
    const TypedEdit sent = TypeAndQueue(kA, 9);
    ASSERT_TRUE(Ledger().WriteBegan(kA, sent));
    EXPECT_EQ(Carries(kA).from, From::Write);
    const TypedEdit cancelled = TypeAndQueue(kA, 7);
    EXPECT_FALSE(Ledger().MayReadBack(kA)) << "a newer edit waits for its write";
    Ledger().NotSent(kA, cancelled);
    EXPECT_TRUE(Ledger().MayReadBack(kA));
    Ledger().Failed(kA);
}

// --- The work in hand

TEST_F(OnlineValueLedgerTest, AWindowsEditUnderAWorksStoreShowsAgainWhenTheWorkEndsForItsOwnWrite) {
    EXPECT_TRUE(Reply(kA, 5));
    Ledger().BeginWork(COnlineValueLedger::Now());
    const TypedEdit window = TypeAndQueue(kA, 9);
    Store(kA, 9); // the bytes the window typed: stored by the work all the same
    EXPECT_EQ(Carries(kA), Carried(From::Work, 9));
    Store(kA, 12);
    EXPECT_EQ(Carries(kA), Carried(From::Work, 12));
    EXPECT_FALSE(Reply(kA, 12)) << "the window's edit came after the work was asked for";
    Type(kA, 3); // over the work's store, which its commands still carry
    EXPECT_EQ(Carries(kA), Carried(From::Work, 12));
    Ledger().EndWork();
    EXPECT_EQ(InSet(kA), 3);
    Ledger().NotSent(kA, window);
    EXPECT_EQ(Ledger().WriteQueued(kA).bytes, Bytes{3});
}

TEST_F(OnlineValueLedgerTest, OnlyTheWorksOwnThreadStoresForIt) {
    Ledger().BeginWork(COnlineValueLedger::Now());
    std::thread other([&] { Store(kA, 4); });
    other.join();
    EXPECT_EQ(Carries(kA).from, From::BeforeEdits);
    Ledger().EndWork();
}

TEST_F(OnlineValueLedgerTest, AMethodPagesEntryNoReplyToldGivesWayToWhatItHidTheMethodsResultStays) {
    EXPECT_TRUE(Reply(kA, 5));
    EXPECT_TRUE(Reply(kB, 5));
    Ledger().BeginWork(COnlineValueLedger::Now());
    Store(kA, 4);
    Ledger().EnteredInMethod(kA, {5});
    // A second entry of the same value on a later page hides the first, not what the set held.
    Store(kA, 3);
    Ledger().EnteredInMethod(kA, {4});
    Store(kB, 4);
    Store(kC, 4);
    Ledger().EnteredInMethod(kC, {0});
    EXPECT_TRUE(Reply(kC, 3)) << "its command's reply: the device set what it could";
    EXPECT_EQ(Carries(kC), Carried(From::Device, 3));
    Ledger().EndWork();
    EXPECT_EQ(InSet(kA), 5);
    EXPECT_EQ(InSet(kB), 4);
    EXPECT_FALSE(IsAnswer(kB)) << "the method's own result, not the device's answer";
    EXPECT_EQ(InSet(kC), 3);
    EXPECT_TRUE(IsAnswer(kC));
}

// --- The printout

TEST_F(OnlineValueLedgerTest,
       ThePrintoutsAnswerIsTheSetsValueOnlyWhileItIsWhatTheDeviceToldOnThisConnection) {
    EXPECT_FALSE(IsAnswer(kA)) << "never told";
    EXPECT_TRUE(Reply(kA, 5));
    EXPECT_TRUE(IsAnswer(kA));
    const TypedEdit typed = TypeAndQueue(kA, 9);
    EXPECT_FALSE(IsAnswer(kA)) << "an edit";
    Ledger().NotSent(kA, typed);
    EXPECT_TRUE(IsAnswer(kA)) << "the edit ended";
    Ledger().Forget({kA});
    EXPECT_FALSE(IsAnswer(kA)) << "work that may have changed it unheard";
    EXPECT_TRUE(Reply(kA, 5));
    Ledger().BeginWork(COnlineValueLedger::Now());
    Store(kA, 4);
    EXPECT_FALSE(IsAnswer(kA)) << "the work's store";
    Store(kA, 5);
    Ledger().Decoded(kA); // a post-read action's form of the answer
    EXPECT_TRUE(IsAnswer(kA));
    Ledger().EndWork();
    EXPECT_TRUE(IsAnswer(kA));
    Ledger().ForgetAll();
    EXPECT_FALSE(IsAnswer(kA));
}

// --- Guards, rule by rule

TEST_F(OnlineValueLedgerTest, AWorksStoreOverAWindowsEditShowsUntilTheWorkEndsThenTheEditThenWhatItHid) {
    EXPECT_TRUE(Reply(kA, 5));
    Ledger().BeginWork(COnlineValueLedger::Now());
    const TypedEdit window = TypeAndQueue(kA, 9);
    Store(kA, 12);
    Ledger().NotSent(kA, TypedEdit{}); // a write of no edit: the set shows its top again
    EXPECT_EQ(InSet(kA), 12) << "the store lies over the edit it came after";
    Ledger().EndWork();
    EXPECT_EQ(InSet(kA), 9);
    Ledger().NotSent(kA, window);
    EXPECT_EQ(InSet(kA), 5) << "the method's result lay over an edit, not the device's value";
    EXPECT_TRUE(IsAnswer(kA));
}

TEST_F(OnlineValueLedgerTest, AReplyToTheWriteInHandIsTheDevicesAnswerBeforeTheWriteEnds) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit typed = TypeAndQueue(kA, 9);
    ASSERT_TRUE(Ledger().WriteBegan(kA, typed));
    EXPECT_EQ(Carries(kA).from, From::Write);
    EXPECT_TRUE(Reply(kA, 8)); // the nearest value the device could set
    EXPECT_EQ(InSet(kA), 8);
    EXPECT_TRUE(IsAnswer(kA));
    Ledger().Took(kA);
}

TEST_F(OnlineValueLedgerTest, AnUnsentWriteLeavesOnlyItsOwnEditAndOnlyALastOneAsNobodys) {
    // A cancel of an edit never queued leaves it nobody's, not waiting.
    const EditStamp unqueued = Type(kA, 9);
    Ledger().NotSent(kA, TypedEdit{unqueued, {9}});
    EXPECT_TRUE(Reply(kA, 6));
    // Kept with a later edit queued over it: superseded, it ends.
    const TypedEdit earlier = TypeAndQueue(kA, 9);
    const TypedEdit later = TypeAndQueue(kA, 7);
    Ledger().KeptUnsent(kA, earlier);
    Write(kA, later, Ending::Took);
    EXPECT_EQ(InSet(kA), 7);
    EXPECT_TRUE(IsAnswer(kA));
    // Kept in hand under a newer edit: the newer one shows.
    const TypedEdit inHand = TypeAndQueue(kA, 9);
    ASSERT_TRUE(Ledger().WriteBegan(kA, inHand));
    Type(kA, 3);
    Ledger().KeptUnsent(kA, inHand);
    EXPECT_EQ(InSet(kA), 3);
    EXPECT_TRUE(Reply(kA, 7));
    // Kept when it wrote no edit: no edit is left behind.
    const TypedEdit none = Ledger().WriteQueued(kA);
    ASSERT_EQ(none.stamp, 0u);
    ASSERT_TRUE(Ledger().WriteBegan(kA, none));
    Ledger().KeptUnsent(kA, none);
    EXPECT_TRUE(IsAnswer(kA));
}

TEST_F(OnlineValueLedgerTest, OneWriteIsInHandAtATimeAndOnlyWithSomethingToSend) {
    EXPECT_FALSE(Ledger().WriteBegan(kA, TypedEdit{}));
    EXPECT_FALSE(Ledger().HasWriteInHand());
    // A second write ends the first, which went nowhere known.
    EXPECT_TRUE(Reply(kA, 5));
    ASSERT_TRUE(Ledger().WriteBegan(kA, TypeAndQueue(kA, 9)));
    ASSERT_TRUE(Ledger().WriteBegan(kB, TypeAndQueue(kB, 4)));
    EXPECT_EQ(InSet(kA), 5);
    EXPECT_TRUE(IsAnswer(kA));
    Ledger().Failed(kB);
}

TEST_F(OnlineValueLedgerTest, AWriteIsTakenOnlyWhenCarriedAndAsItsFirstPreWriteActionsLeftIt) {
    ASSERT_TRUE(Ledger().WriteBegan(kA, TypeAndQueue(kA, 9)));
    EXPECT_FALSE(Ledger().Took(kA).has_value()) << "no command carried it";
    const TypedEdit typed = TypeAndQueue(kA, 9);
    Type(kA, 2); // a newer edit, shown meanwhile
    ASSERT_TRUE(Ledger().WriteBegan(kA, typed));
    Ledger().ShowWriteInHand();
    Store(kA, 10); // the pre-write action
    Ledger().TakeWriteInHand();
    EXPECT_EQ(Carries(kA), Carried(From::Write, 10));
    // A retry's actions run on the carried bytes, not on what the set shows.
    Ledger().ShowWriteInHand();
    Ledger().TakeWriteInHand();
    EXPECT_EQ(InSet(kA), 2);
    const std::optional<COnlineValueLedger::TakenWrite> taken = Ledger().Took(kA);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->after, Bytes{10});
}

TEST_F(OnlineValueLedgerTest, APreWriteActionsStoreIsTheWritesAndTheWorkEndsTheWriteItLeftInHand) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit typed = TypeAndQueue(kA, 9);
    Ledger().BeginWork(COnlineValueLedger::Now());
    ASSERT_TRUE(Ledger().WriteBegan(kA, typed));
    Ledger().ShowWriteInHand();
    Store(kA, 10); // the pre-write action, on the work's thread
    Ledger().TakeWriteInHand();
    Ledger().EndWork(); // no command carried the write
    EXPECT_FALSE(Ledger().HasWriteInHand());
    EXPECT_EQ(InSet(kA), 5);
    EXPECT_TRUE(IsAnswer(kA));
}

TEST_F(OnlineValueLedgerTest, AMethodsEntryCountsOnlyInItsWorkAndADecodedAnswerIsKnownDecoded) {
    EXPECT_TRUE(Reply(kA, 5));
    Ledger().EnteredInMethod(kA, {5}); // no work in hand
    EXPECT_EQ(Carries(kA), Carried(From::Device, 5));
    Ledger().BeginWork(COnlineValueLedger::Now());
    Store(kA, 6); // a post-read action's form of the answer
    Ledger().Decoded(kA);
    Ledger().EndWork();
    EXPECT_EQ(Carries(kA), Carried(From::Device, 6));
    EXPECT_TRUE(IsAnswer(kA));
}

TEST_F(OnlineValueLedgerTest, AnUploadKeepsTheSetsBytesUnderAWriteInHandOrAWorksStore) {
    EXPECT_TRUE(Reply(kA, 5));
    ASSERT_TRUE(Ledger().WriteBegan(kA, TypeAndQueue(kA, 9)));
    CBinaryBuffer read = UploadReading(kA, 6);
    Ledger().Uploaded(read, {kA}, COnlineValueLedger::Now());
    EXPECT_EQ(At(read, kA), 9);
    Ledger().Failed(kA);
    Ledger().BeginWork(COnlineValueLedger::Now());
    Store(kA, 12);
    read = UploadReading(kA, 6);
    Ledger().Uploaded(read, {kA}, COnlineValueLedger::Now());
    EXPECT_EQ(At(read, kA), 12);
    Ledger().EndWork();
}

TEST_F(OnlineValueLedgerTest, AnEditOverAValueChangedUnheardLiesOverWhatTheSetHeld) {
    m_connection = 0;
    EXPECT_TRUE(Reply(kA, 5)); // stored, known on no connection
    m_connection = kConnection;
    m_set.WriteValue(kA, Bytes{6}); // a setter nobody told of
    Type(kA, 9);
    EXPECT_EQ(Carries(kA), Carried(From::BeforeEdits, 6));
}

TEST_F(OnlineValueLedgerTest, OnlyAValueWithBytesInAnOnlineSetHasARecord) {
    constexpr std::int32_t kOutside = 4;
    Ledger().Edited(kOutside, {});
    EXPECT_EQ(Ledger().WriteQueued(kOutside).stamp, 0u);
    Ledger().BeginWork(COnlineValueLedger::Now());
    Ledger().StoredInSet(kOutside);
    EXPECT_EQ(Carries(kOutside), (COnlineValueLedger::Carried{From::BeforeEdits, {}}));
    Ledger().EndWork();
    // A collection whose set is not online.
    CVirtualMemory offline{nullptr, &m_services, L"OfflineParameters", false};
    OnlineSetOnly parameters{offline};
    offline.SetOwner(&parameters);
    test::AddPlain<CUInt8ValueWrapper>(offline, kA, EUInt8);
    EXPECT_TRUE(parameters.GetOnlineValueLedger().BytesInSet(kA).empty());
}

} // namespace
