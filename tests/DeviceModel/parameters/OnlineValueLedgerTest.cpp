// The ledger of the online values, rule by rule, against a small online set
// of one-byte values: what a reply may store, what an upload takes over, what
// a command carries, what a printout calls the device's answer, and how an
// edit, its write and the work in hand end.
#include "DeviceModel/parameters/OnlineValueLedger.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "platform/system/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

namespace {

using Bytes = COnlineValueLedger::Bytes;
using From = COnlineValueLedger::Carried::From;
using Reach = COnlineValueLedger::Changes::Reach;
using WriteInHand = COnlineValueLedger::WriteInHand;
using ItsEdit = WriteInHand::ItsEdit;
using Before = COnlineValueLedger::Before;
using ReadFirst = COnlineValueLedger::ReadFirst;
using Does = COnlineValueLedger::CommandDoes;

constexpr std::int32_t kA = 1;
constexpr std::int32_t kB = 2;
constexpr std::int32_t kC = 3;
constexpr std::uint32_t kConnection = 7;

using test::OnlineSetOnly;

class OnlineValueLedgerTest : public ::testing::Test {
protected:
    OnlineValueLedgerTest() {
        m_set.SetOwner(&m_parameters);
        for (const std::int32_t id : {kA, kB, kC})
            test::AddPlain<CUInt8ValueWrapper>(m_set, id, EUInt8);
        Ledger().SetConfirmedConnection([this] { return m_connection; });
        m_set.SetUIManager(&m_ui);
        m_set.RegisterControl(L"window");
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
    // The write of `typed` leaves the queue and is in hand.
    WriteInHand Begin(std::int32_t id, const TypedEdit& typed, Before before = Before::Recorded) {
        std::optional<WriteInHand> write = Ledger().BeginWrite(id, typed, before);
        if (!write)
            throw std::logic_error("no write began");
        return std::move(*write);
    }
    // The command that carries the value alone, and writes it, is sent.
    void Send(std::int32_t id) { Ledger().Sent({id}, {Reach::These, {id}}); }
    // The write of `typed` runs, is carried by its command, and ends.
    enum class Ending { Took, Failed, ReadBack };
    void Write(std::int32_t id, const TypedEdit& typed, Ending ending) {
        WriteInHand write = Begin(id, typed);
        EXPECT_EQ(Ledger().Carries(id).from, From::Write);
        Send(id);
        if (ending == Ending::Took)
            write.Took();
        else if (ending == Ending::Failed)
            write.Failed();
        else
            write.ReadBack();
    }
    bool Available(std::int32_t id) { return m_set.GetPrimitiveParameter(id)->IsAvailable(); }
    COnlineValueLedger::Carried Carries(std::int32_t id) { return Ledger().Carries(id); }
    static COnlineValueLedger::Carried Carried(From from, std::uint8_t value) { return {from, {value}}; }
    bool IsAnswer(std::int32_t id) { return Ledger().IsDevicesAnswer(id, kConnection); }
    // The set's bytes as a completed upload leaves them, its replies telling
    // each value of `told` in turn.
    using Told = std::vector<std::pair<std::int32_t, std::uint8_t>>;
    CBinaryBuffer UploadReading(const Told& told, const std::function<void()>& betweenReplies = {}) {
        CBinaryBuffer read = *m_set.GetBuffer(false);
        COnlineValueLedger::UploadInHand upload = Ledger().BeginUpload();
        for (std::size_t reply = 0; reply < told.size(); ++reply) {
            const auto [id, value] = told[reply];
            if (reply > 0 && betweenReplies)
                betweenReplies();
            const BYTE byte = value;
            read.Write(
                &byte, 1,
                static_cast<std::uint32_t>(m_set.GetPrimitiveParameter(id)->GetValueWrapper()->GetOffset()));
            Ledger().UploadReplied({{id, Bytes{value}}});
        }
        upload.Completed();
        return read;
    }
    CBinaryBuffer UploadReading(std::int32_t id, std::uint8_t value) { return UploadReading({{id, value}}); }
    std::uint8_t At(const CBinaryBuffer& buffer, std::int32_t id) {
        return buffer.GetData()[m_set.GetPrimitiveParameter(id)->GetValueWrapper()->GetOffset()];
    }

    test::TestCommonServices m_services;
    test::RecordingUIManager m_ui;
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
    // The set shows it not available from the change on, until a reply on it tells it.
    Ledger().ShowKnownOnly();
    EXPECT_FALSE(Available(kA));
    EXPECT_TRUE(Reply(kC, 4));
    EXPECT_TRUE(Available(kC)) << "told on this connection";
    EXPECT_TRUE(Reply(kA, 6));
    EXPECT_TRUE(Available(kA));
    m_connection = kConnection;
    Ledger().ShowKnownOnly();
    EXPECT_FALSE(Available(kA)) << "told on the other connection only";
    EXPECT_FALSE(Available(kC));
    EXPECT_TRUE(Reply(kA, 5));
    // A reply while no device is confirmed is stored but not known.
    m_connection = 0;
    EXPECT_TRUE(Reply(kB, 3));
    m_connection = kConnection;
    EXPECT_EQ(Carries(kB), Carried(From::BeforeEdits, 3));
}

// At the start nothing is known of the device: every value of the set is
// shown not available (each window hears once) until a reply of the
// connection confirmed tells it, and only a reply shows it available again.
// A command that may change a value never told marks it so too.
TEST_F(OnlineValueLedgerTest, NoValueIsShownAvailableFromTheStartUntilAReplyTellsIt) {
    ASSERT_TRUE(Available(kC)) << "the set makes its values so";
    Ledger().Sent({}, {Reach::These, {kC}});
    EXPECT_FALSE(Available(kC)) << "never told, yet shown as it was";
    const std::size_t received = m_ui.Texts(100).size();
    const std::size_t told = m_ui.Texts(110).size();
    Ledger().ShowKnownOnly();
    for (const std::int32_t id : {kA, kB, kC})
        EXPECT_FALSE(Available(id)) << id;
    // Shown anew, never as a value received.
    EXPECT_EQ(m_ui.Texts(110).size() - told, 2u) << "each window hears of a change once";
    Ledger().ShowKnownOnly();
    EXPECT_EQ(m_ui.Texts(110).size() - told, 2u);
    EXPECT_EQ(m_ui.Texts(100).size(), received);
    EXPECT_TRUE(Reply(kB, 3));
    EXPECT_TRUE(Available(kB));
    EXPECT_FALSE(Available(kA));
    Ledger().ShowKnownOnly();
    EXPECT_TRUE(Available(kB)) << "known on the connection confirmed now";
    // A failed read's mark stays: nothing but a reply shows a value available.
    m_set.GetPrimitiveParameter(kB)->SetAvailable(false);
    Ledger().ShowKnownOnly();
    EXPECT_FALSE(Available(kB));
    EXPECT_TRUE(Reply(kB, 3));
    EXPECT_TRUE(Available(kB));
}

TEST_F(OnlineValueLedgerTest, AnEditWhoseWriteIsQueuedKeepsEveryReplyOutWhichTellsWhatLiesBeneathIt) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit typed = TypeAndQueue(kA, 9);
    // Even work asked for after the edit.
    EXPECT_FALSE(Reply(kA, 6));
    EXPECT_EQ(InSet(kA), 9);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 6));
    // The write fails once sent: the set gets back what the device told last,
    // no longer known as what it holds, for the write may have reached it.
    Write(kA, typed, Ending::Failed);
    EXPECT_EQ(InSet(kA), 6);
    EXPECT_FALSE(IsAnswer(kA));
    EXPECT_EQ(Carries(kA), Carried(From::BeforeEdits, 6));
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

// Each reply of an upload is a reply of its own. A read asked between two
// of them is served only by what a reply after the ask told; each value is
// as old as the reply that told it last, however long the upload ran; what
// it did not read keeps its time.
TEST_F(OnlineValueLedgerTest, EachReplyOfAnUploadTellsItsValuesAsLateAndAsOldAsItCame) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    EXPECT_TRUE(Reply(kC, 3));
    const std::int64_t cTold = m_set.GetParameter(kC)->GetChangeTime();
    const COnlineValueLedger::ReplyMark beforeTheUpload = Ledger().Replies();
    std::optional<COnlineValueLedger::ReplyMark> askedAfterA;
    CBinaryBuffer read = UploadReading({{kA, 5}, {kB, 6}}, [&] {
        askedAfterA = Ledger().Replies();
        clock.Advance(7000);
    });
    clock.Advance(5000);
    Ledger().Uploaded(read, {kA, kB}, COnlineValueLedger::Now());
    m_set.GetBufferAdministration()->CopyFrom(read);
    ASSERT_TRUE(askedAfterA);
    EXPECT_FALSE(Ledger().ToldSince(kA, *askedAfterA)) << "told before the ask";
    EXPECT_TRUE(Ledger().ToldSince(kB, *askedAfterA));
    EXPECT_TRUE(Ledger().ToldSince(kA, beforeTheUpload));
    EXPECT_EQ(CParameterBase::Now() - m_set.GetParameter(kA)->GetChangeTime(), 12000) << "A's reply";
    EXPECT_EQ(CParameterBase::Now() - m_set.GetParameter(kB)->GetChangeTime(), 5000) << "B's reply";
    EXPECT_EQ(m_set.GetParameter(kC)->GetChangeTime(), cTold) << "not read";
    // Read again later in the same upload: as old as the later reply.
    CBinaryBuffer again = UploadReading({{kA, 5}, {kB, 6}, {kA, 5}}, [&] { clock.Advance(3000); });
    Ledger().Uploaded(again, {kA, kB}, COnlineValueLedger::Now());
    EXPECT_EQ(CParameterBase::Now() - m_set.GetParameter(kA)->GetChangeTime(), 0);
    EXPECT_EQ(CParameterBase::Now() - m_set.GetParameter(kB)->GetChangeTime(), 3000);
}

// A unit an upload told otherwise than known leaves known every value in
// it that one of the upload's replies told, whichever reply told it first.
TEST_F(OnlineValueLedgerTest, AUnitAnUploadToldAnewSparesWhatAnyOfItsRepliesToldInIt) {
    constexpr std::int32_t kUnit = 4;
    CPrimitiveParameter& unit = test::AddPlain<CUInt8ValueWrapper>(m_set, kUnit, EUInt8);
    m_set.GetPrimitiveParameter(kA)->SetUnitRelation(&unit);
    m_set.GetPrimitiveParameter(kB)->SetUnitRelation(&unit);
    for (const auto& [id, value] : Told{{kUnit, 1}, {kA, 5}, {kB, 6}}) {
        Ledger().ReplyBegins();
        ASSERT_TRUE(Reply(id, value));
    }
    // The unit's reply first, A's after it; B not read.
    CBinaryBuffer read = UploadReading({{kUnit, 2}, {kA, 7}});
    Ledger().Uploaded(read, {kA, kUnit}, COnlineValueLedger::Now());
    EXPECT_EQ(Carries(kA), Carried(From::Device, 7));
    EXPECT_TRUE(Available(kA));
    EXPECT_EQ(Carries(kB), Carried(From::BeforeEdits, 6)) << "told in the old unit";
    EXPECT_FALSE(Available(kB));
}

// Putting back what the device is known to hold (an edit cancelled, a
// write not sent) makes no value younger: it is as old as the reply that
// told it, also one that came while the edit lay over it.
TEST_F(OnlineValueLedgerTest, WhatIsPutBackIsAsOldAsTheReplyThatToldIt) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    const auto age = [&](std::int32_t id) {
        return CParameterBase::Now() - m_set.GetParameter(id)->GetChangeTime();
    };
    ASSERT_TRUE(Reply(kA, 5));
    clock.Advance(9000);
    Ledger().NotSent(kA, TypeAndQueue(kA, 9));
    clock.Advance(6000);
    EXPECT_EQ(InSet(kA), 5);
    EXPECT_EQ(age(kA), 15000) << "cancelled";
    // A reply told the value beneath an edit waiting for its write.
    const TypedEdit typed = TypeAndQueue(kA, 8);
    clock.Advance(1000);
    EXPECT_FALSE(Reply(kA, 6));
    clock.Advance(4000);
    Ledger().NotSent(kA, typed);
    EXPECT_EQ(InSet(kA), 6);
    EXPECT_EQ(age(kA), 4000) << "as old as the reply beneath the edit";
}

// Inside an upload the unit rule holds from reply to reply: a value one
// reply told in a unit that a later reply showed the device has left, or
// told before any reply told its unit, is to be read again until a reply
// tells it again; so is one in the unit only as what the unit's write
// re-reads. Replies before the upload began count for nothing.
TEST_F(OnlineValueLedgerTest, AnUploadReadsAgainWhatOneOfItsRepliesToldInAUnitALaterOneShowedLeft) {
    constexpr std::int32_t kUnit = 4;
    CPrimitiveParameter& unit = test::AddPlain<CUInt8ValueWrapper>(m_set, kUnit, EUInt8);
    m_set.GetPrimitiveParameter(kA)->SetUnitRelation(&unit);
    unit.AddRelatedParameter(m_set.GetPrimitiveParameter(kB));
    using Reply = std::vector<std::pair<std::int32_t, Bytes>>;
    const struct {
        const char* name;
        std::vector<Reply> before; // replies into the stored set before the upload began
        std::vector<Reply> replies;
        std::vector<std::int32_t> again;
    } cases[] = {
        {"one unit throughout", {}, {{{kUnit, {1}}, {kA, {5}}}, {{kUnit, {1}}, {kC, {6}}}}, {}},
        {"the unit changed after A's reply",
         {},
         {{{kUnit, {1}}, {kA, {5}}}, {{kUnit, {2}}, {kC, {6}}}},
         {kA}},
        {"A told again in the new unit",
         {},
         {{{kUnit, {1}}, {kA, {5}}}, {{kUnit, {2}}}, {{kUnit, {2}}, {kA, {7}}}},
         {}},
        {"A told again by a reply without the unit after the new one",
         {},
         {{{kUnit, {1}}, {kA, {5}}}, {{kUnit, {2}}}, {{kA, {7}}}},
         {}},
        {"the unit changed and back", {}, {{{kUnit, {1}}, {kA, {5}}}, {{kUnit, {2}}}, {{kUnit, {1}}}}, {}},
        {"A told before any reply told its unit", {}, {{{kA, {5}}}, {{kUnit, {1}}}}, {kA}},
        {"no reply told the unit", {}, {{{kA, {5}}}, {{kC, {6}}}}, {}},
        {"B, which the unit's write re-reads", {}, {{{kUnit, {1}}, {kB, {5}}}, {{kUnit, {2}}}}, {kB}},
        {"C, in no unit", {}, {{{kUnit, {1}}, {kC, {5}}}, {{kUnit, {2}}}}, {}},
        {"A told before the upload began", {{{kUnit, {1}}, {kA, {5}}}}, {{{kUnit, {2}}}}, {}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        for (const Reply& reply : one.before)
            Ledger().UploadReplied(reply);
        const COnlineValueLedger::UploadInHand upload = Ledger().BeginUpload();
        for (const Reply& reply : one.replies)
            Ledger().UploadReplied(reply);
        EXPECT_EQ(upload.ToReadAgain(), one.again);
    }
}

// An upload that ends without completing (failed, cancelled) takes nothing
// into the online set, yet what its replies told is heard: a value one of
// them told otherwise than the device was known to hold is no longer
// known, nor is any value in a unit one told otherwise; one told as known
// stays known. A completed upload leaves that to Uploaded.
TEST_F(OnlineValueLedgerTest, AnUploadThatDoesNotCompleteLeavesWhatItsRepliesToldOtherwiseUnknown) {
    constexpr std::int32_t kUnit = 4;
    CPrimitiveParameter& unit = test::AddPlain<CUInt8ValueWrapper>(m_set, kUnit, EUInt8);
    m_set.GetPrimitiveParameter(kA)->SetUnitRelation(&unit);
    unit.AddRelatedParameter(m_set.GetPrimitiveParameter(kB));
    using Told = std::vector<std::pair<std::int32_t, Bytes>>;
    enum class End { NotCompleted, Completed };
    const struct {
        const char* name;
        std::vector<Told> replies;
        End end;
        std::vector<std::int32_t> unknown;
    } cases[] = {
        {"C told otherwise", {{{kUnit, {1}}, {kA, {5}}}, {{kC, {9}}}}, End::NotCompleted, {kC}},
        {"all told as known", {{{kUnit, {1}}, {kA, {5}}}, {{kB, {6}}, {kC, {7}}}}, End::NotCompleted, {}},
        {"A told otherwise, then as known", {{{kA, {8}}}, {{kA, {5}}}}, End::NotCompleted, {kA}},
        {"the unit told otherwise", {{{kUnit, {2}}}, {{kC, {7}}}}, End::NotCompleted, {kA, kB, kUnit}},
        {"the unit told otherwise and back",
         {{{kUnit, {2}}}, {{kUnit, {1}}}},
         End::NotCompleted,
         {kA, kB, kUnit}},
        {"C told otherwise, completed", {{{kC, {9}}}}, End::Completed, {}},
    };
    const std::vector<std::pair<std::int32_t, std::uint8_t>> known = {{kUnit, 1}, {kA, 5}, {kB, 6}, {kC, 7}};
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        for (const auto& [id, value] : known) {
            Ledger().ReplyBegins();
            ASSERT_TRUE(Reply(id, value));
        }
        {
            COnlineValueLedger::UploadInHand upload = Ledger().BeginUpload();
            for (const Told& reply : one.replies)
                Ledger().UploadReplied(reply);
            if (one.end == End::Completed)
                upload.Completed();
        }
        for (const auto& [id, value] : known) {
            const bool unknown = std::ranges::find(one.unknown, id) != one.unknown.end();
            EXPECT_EQ(Carries(id), Carried(unknown ? From::BeforeEdits : From::Device, value)) << id;
            EXPECT_EQ(Available(id), !unknown) << id;
        }
    }
}

// --- What commands carry

TEST_F(OnlineValueLedgerTest, ACommandCarriesItsOwnWorksValuesElseTheDevicesNeverAnotherEdit) {
    EXPECT_TRUE(Reply(kB, 3));
    Type(kB, 8);         // another window's edit, no write asked
    TypeAndQueue(kC, 4); // another window's edit, its write queued; C never read
    const TypedEdit typed = TypeAndQueue(kA, 9);
    WriteInHand write = Begin(kA, typed);
    EXPECT_EQ(Carries(kA), Carried(From::Write, 9));
    EXPECT_EQ(Carries(kB), Carried(From::Device, 3));
    EXPECT_EQ(Carries(kC), Carried(From::BeforeEdits, 0)) << "what the set held before the edit";
    write.Took();
    // A method's own store goes as stored.
    Ledger().BeginWork(COnlineValueLedger::Now());
    Store(kC, 12);
    EXPECT_EQ(Carries(kC), Carried(From::Work, 12));
    Ledger().EndWork();
}

TEST_F(OnlineValueLedgerTest, AWriteSendsItsEditAsItsPreWriteActionLeftItOnEveryTry) {
    const TypedEdit typed = TypeAndQueue(kA, 9);
    Type(kA, 2); // a newer edit, shown meanwhile
    WriteInHand write = Begin(kA, typed);
    Ledger().ShowWriteInHand();
    EXPECT_EQ(InSet(kA), 9) << "the action works on the write's bytes";
    Store(kA, 10); // the pre-write action
    Ledger().TakeWriteInHand();
    EXPECT_EQ(InSet(kA), 2) << "the newer edit shows again";
    EXPECT_EQ(Carries(kA), Carried(From::Write, 10));
    Send(kA);
    Type(kA, 3);
    EXPECT_EQ(Carries(kA), Carried(From::Write, 10)) << "the retry";
    write.Took();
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
    WriteInHand write = Begin(kA, second);
    Send(kA);
    const TypedEdit newer = TypeAndQueue(kA, 7);
    EXPECT_FALSE(Reply(kA, 100)) << "the newer edit waits for its write";
    write.Took();
    EXPECT_EQ(InSet(kA), 7);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 100));
    Write(kA, newer, Ending::Took);
    EXPECT_EQ(InSet(kA), 7);
}

TEST_F(OnlineValueLedgerTest, AWriteNoCommandCarriedTeachesNothing) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit typed = TypeAndQueue(kA, 9);
    EXPECT_FALSE(Begin(kA, typed).Took().has_value());
    EXPECT_EQ(Carries(kA), Carried(From::Device, 5));
    EXPECT_EQ(InSet(kA), 5);
}

TEST_F(OnlineValueLedgerTest, AReadBackThatToldNothingLeavesTheValueUnknown) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit told = TypeAndQueue(kA, 9);
    WriteInHand write = Begin(kA, told);
    Send(kA);
    EXPECT_TRUE(Reply(kA, 8)); // the read-back
    write.ReadBack();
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
        WriteInHand write = Begin(kA, typed);
        Send(kA);
        Taken taken;
        if (c.readBack) {
            EXPECT_TRUE(Reply(kA, *c.readBack));
            taken = write.ReadBack();
        } else {
            taken = write.Took();
        }
        EXPECT_EQ(taken.has_value(), c.taken);
        if (taken && c.taken) {
            EXPECT_EQ(taken->before, Bytes{5});
            EXPECT_EQ(taken->after, Bytes{9});
        }
    }
    // A read-back that told nothing of the value took nothing.
    const TypedEdit untold = TypeAndQueue(kA, 4);
    WriteInHand write = Begin(kA, untold);
    Send(kA);
    EXPECT_FALSE(write.ReadBack().has_value());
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
    WriteInHand write = Begin(kA, inHand);
    Ledger().NotSent(kA, inHand);
    EXPECT_TRUE(Ledger().HasWriteInHand()) << "the write in hand ends through its handle";
    write.NotSent(ItsEdit::Ends);
    EXPECT_FALSE(Ledger().HasWriteInHand());
    EXPECT_EQ(InSet(kA), 4);
}

TEST_F(OnlineValueLedgerTest, AWriteNotSentForWantOfValuesLeavesItsEditAsNobodysUntilLaterWork) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit queued = TypeAndQueue(kA, 9);
    Begin(kA, queued).NotSent(ItsEdit::StaysUnwritten);
    EXPECT_EQ(InSet(kA), 9);
    const TypedEdit again = Ledger().WriteQueued(kA);
    EXPECT_EQ(again.stamp, queued.stamp) << "the edit is still there to write";
    Ledger().NotSent(kA, again);
    EXPECT_EQ(InSet(kA), 5);
    Type(kA, 9);
    EXPECT_TRUE(Reply(kA, 6));
    EXPECT_EQ(InSet(kA), 6);
}

// A write's number is of the unit shown when it was typed, which the write
// compares with the device's unit told just before it is sent: held still;
// left since, where the device was known to hold it when it was typed (also
// for an edit kept after a write not sent, and one told before its write
// began); else never known held: a unit typed and not written, a unit write
// on its way that the device refused, a unit not known when typed.
TEST_F(OnlineValueLedgerTest, AWritesNumberFindsTheUnitItWasTypedUnderHeldLeftOrNeverKnownHeld) {
    using Unit = COnlineValueLedger::TypedUnder::Unit;
    constexpr std::int32_t kUnit = kC;
    m_set.GetPrimitiveParameter(kA)->SetUnitRelation(m_set.GetPrimitiveParameter(kUnit));
    std::optional<WriteInHand> unitWrite;
    const auto asQueued = [](const TypedEdit& typed) { return typed; };
    const struct {
        const char* name;
        std::function<void()> beforeTyping;
        std::function<TypedEdit(const TypedEdit&)> beforeTheWrite; // what the write then sends
        std::uint8_t held;                                         // told just before it is sent
        Unit unit;
        std::uint8_t typedUnder;
    } cases[] = {
        {"held still", [&] { Reply(kUnit, 12); }, asQueued, 12, Unit::Held, 12},
        {"left since", [&] { Reply(kUnit, 12); }, asQueued, 7, Unit::Changed, 12},
        {"left, told before the write began", [&] { Reply(kUnit, 12); },
         [&](const TypedEdit& typed) {
             Reply(kUnit, 7);
             return typed;
         },
         7, Unit::Changed, 12},
        {"left, told after a write not sent kept the edit", [&] { Reply(kUnit, 12); },
         [&](const TypedEdit& typed) {
             Begin(kA, typed).NotSent(ItsEdit::StaysUnwritten);
             Reply(kUnit, 7);
             return Ledger().WriteQueued(kA);
         },
         7, Unit::Changed, 12},
        {"a unit typed and not written",
         [&] {
             Reply(kUnit, 12);
             Type(kUnit, 7);
         },
         asQueued, 12, Unit::NotHeld, 7},
        {"a unit write on its way, refused",
         [&] {
             Reply(kUnit, 12);
             unitWrite.emplace(Begin(kUnit, TypeAndQueue(kUnit, 7)));
             Send(kUnit);
         },
         [&](const TypedEdit& typed) {
             unitWrite->Failed();
             return typed;
         },
         12, Unit::NotHeld, 7},
        {"a unit not known", [&] { Ledger().NotToldWhenAsked(kUnit); }, asQueued, 7, Unit::NotHeld, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply(kUnit, 12);
        c.beforeTyping();
        const TypedEdit typed = TypeAndQueue(kA, 1);
        WriteInHand write = Begin(kA, c.beforeTheWrite(typed));
        Reply(kUnit, c.held);
        const std::optional<COnlineValueLedger::TypedUnder> under = Ledger().UnitUnderWriteInHand();
        ASSERT_TRUE(under.has_value());
        EXPECT_EQ(under->unit, c.unit);
        EXPECT_EQ(under->parameterId, kA);
        EXPECT_EQ(under->typed, Bytes{c.typedUnder});
        EXPECT_EQ(under->held, Bytes{c.held});
        write.NotSent(ItsEdit::Ends);
    }
    // A value without a unit, and no write in hand: nothing to compare.
    WriteInHand write = Begin(kB, TypeAndQueue(kB, 1));
    EXPECT_FALSE(Ledger().UnitUnderWriteInHand().has_value());
    write.NotSent(ItsEdit::Ends);
    EXPECT_FALSE(Ledger().UnitUnderWriteInHand().has_value());
}

TEST_F(OnlineValueLedgerTest, AnEndedEditBlocksNoReadBack) {
    const TypedEdit sent = TypeAndQueue(kA, 9);
    WriteInHand write = Begin(kA, sent);
    Send(kA);
    const TypedEdit cancelled = TypeAndQueue(kA, 7);
    EXPECT_FALSE(Ledger().MayReadBack(kA)) << "a newer edit waits for its write";
    Ledger().NotSent(kA, cancelled);
    EXPECT_TRUE(Ledger().MayReadBack(kA));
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
    Ledger().Sent({}, {Reach::These, {kA}});
    EXPECT_FALSE(IsAnswer(kA)) << "a command that may have changed it unheard";
    EXPECT_TRUE(Reply(kA, 5));
    Ledger().BeginWork(COnlineValueLedger::Now());
    Store(kA, 4);
    EXPECT_FALSE(IsAnswer(kA)) << "the work's store";
    Store(kA, 5);
    Ledger().Decoded(kA); // a post-read action's form of the answer
    EXPECT_TRUE(IsAnswer(kA));
    Ledger().EndWork();
    EXPECT_TRUE(IsAnswer(kA));
    Ledger().Sent({}, {Reach::These, {kA, kB, kC}});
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
    WriteInHand write = Begin(kA, typed);
    Send(kA);
    EXPECT_TRUE(Reply(kA, 8)); // the nearest value the device could set
    EXPECT_EQ(InSet(kA), 8);
    EXPECT_TRUE(IsAnswer(kA));
    write.Took();
}

TEST_F(OnlineValueLedgerTest, AnUnsentWriteLeavesOnlyItsOwnEditAndOnlyALastOneAsNobodys) {
    // A cancel of an edit never queued leaves it nobody's, not waiting.
    const EditStamp unqueued = Type(kA, 9);
    Ledger().NotSent(kA, TypedEdit{unqueued, {9}});
    EXPECT_TRUE(Reply(kA, 6));
    // Kept in hand under a newer edit: the newer one shows, and it alone stays.
    const TypedEdit inHand = TypeAndQueue(kA, 9);
    WriteInHand write = Begin(kA, inHand);
    Type(kA, 3);
    write.NotSent(ItsEdit::StaysUnwritten);
    EXPECT_EQ(InSet(kA), 3);
    EXPECT_TRUE(Reply(kA, 7));
    EXPECT_EQ(InSet(kA), 7) << "no edit of the write came back under the newer one";
    // Kept when it wrote no edit: no edit is left behind.
    const TypedEdit none = Ledger().WriteQueued(kA);
    ASSERT_EQ(none.stamp, 0u);
    Begin(kA, none).NotSent(ItsEdit::StaysUnwritten);
    EXPECT_TRUE(IsAnswer(kA));
}

TEST_F(OnlineValueLedgerTest, OneWriteIsInHandAtATimeAndOnlyWithSomethingToSend) {
    EXPECT_FALSE(Ledger().BeginWrite(kA, TypedEdit{}, Before::Recorded).has_value());
    EXPECT_FALSE(Ledger().HasWriteInHand());
    EXPECT_TRUE(Reply(kA, 5));
    {
        // A second write waits until the first one ended.
        WriteInHand first = Begin(kA, TypeAndQueue(kA, 9));
        EXPECT_FALSE(Ledger().BeginWrite(kB, TypeAndQueue(kB, 4), Before::Recorded).has_value());
        EXPECT_TRUE(Ledger().HasWriteInHand());
        EXPECT_EQ(InSet(kA), 9);
    }
    // A handle let go ends its write as failed: never sent, the device's value stays known.
    EXPECT_FALSE(Ledger().HasWriteInHand());
    EXPECT_EQ(InSet(kA), 5);
    EXPECT_TRUE(IsAnswer(kA));
    // A handle ends its write once; the next write is another's.
    WriteInHand write = Begin(kA, TypeAndQueue(kA, 7));
    Send(kA);
    EXPECT_TRUE(write.Took().has_value());
    WriteInHand next = Begin(kA, TypeAndQueue(kA, 6));
    EXPECT_FALSE(write.Took().has_value());
    EXPECT_FALSE(write.ReadBack().has_value());
    write.Failed();
    EXPECT_TRUE(Ledger().HasWriteInHand()) << "the next write is still in hand";
    next.Failed();
    EXPECT_EQ(InSet(kA), 7);
    // A write queued twice, one of them in hand: the other one's cancel
    // leaves the edit to the write in hand, and its end to its handle.
    const TypedEdit twice = TypeAndQueue(kA, 8);
    ASSERT_EQ(Ledger().WriteQueued(kA).stamp, twice.stamp);
    WriteInHand first = Begin(kA, twice);
    Ledger().NotSent(kA, twice);
    EXPECT_TRUE(Ledger().HasWriteInHand());
    EXPECT_EQ(InSet(kA), 8);
    Send(kA);
    EXPECT_EQ(first.Took()->after, Bytes{8});
}

TEST_F(OnlineValueLedgerTest, AWriteIsTakenOnlyWhenCarriedAndAsItsFirstPreWriteActionsLeftIt) {
    EXPECT_FALSE(Begin(kA, TypeAndQueue(kA, 9)).Took().has_value()) << "no command carried it";
    const TypedEdit typed = TypeAndQueue(kA, 9);
    Type(kA, 2); // a newer edit, shown meanwhile
    WriteInHand write = Begin(kA, typed);
    Ledger().ShowWriteInHand();
    Store(kA, 10); // the pre-write action
    Ledger().TakeWriteInHand();
    EXPECT_EQ(Carries(kA), Carried(From::Write, 10));
    EXPECT_FALSE(write.WasCarried());
    // A retry's actions run on the carried bytes, not on what the set shows.
    Ledger().ShowWriteInHand();
    Ledger().TakeWriteInHand();
    EXPECT_EQ(InSet(kA), 2);
    Send(kA);
    EXPECT_TRUE(write.WasCarried());
    // Actions around another command: the write carried stays carried.
    Ledger().ShowWriteInHand();
    Ledger().TakeWriteInHand();
    EXPECT_TRUE(write.WasCarried());
    const std::optional<COnlineValueLedger::TakenWrite> taken = write.Took();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->after, Bytes{10});
}

TEST_F(OnlineValueLedgerTest, APreWriteActionsStoreIsTheWritesAndAWriteOutlivesTheWorkUntilItsHandleEnds) {
    EXPECT_TRUE(Reply(kA, 5));
    const TypedEdit typed = TypeAndQueue(kA, 9);
    {
        Ledger().BeginWork(COnlineValueLedger::Now());
        WriteInHand write = Begin(kA, typed);
        Ledger().ShowWriteInHand();
        Store(kA, 10); // the pre-write action, on the work's thread
        Ledger().TakeWriteInHand();
        Ledger().EndWork();
        EXPECT_TRUE(Ledger().HasWriteInHand());
        EXPECT_EQ(Carries(kA), Carried(From::Write, 10));
    } // no command carried the write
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

// --- A command on its way

// One rule, where a command is sent: what it may change is unknown from then
// on, marked not available in the set, until a reply tells it again. A
// command that only reads changes nothing.
TEST_F(OnlineValueLedgerTest, ACommandSentMakesWhatItMayChangeUnknownAndNotAvailableUntilAReplyTellsIt) {
    const struct {
        const char* name;
        Reach reach;
        std::vector<std::int32_t> these;
        std::vector<std::int32_t> unknown;
    } cases[] = {
        {"a read", Reach::Nothing, {}, {}},
        {"a write of A with B related", Reach::These, {kA, kB}, {kA, kB}},
        {"a command that may change every value", Reach::These, {kA, kB, kC}, {kA, kB, kC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const COnlineValueLedger::Changes changes{c.reach, c.these};
        for (const std::int32_t id : {kA, kB, kC})
            EXPECT_TRUE(Reply(id, 5));
        const std::size_t heard = m_ui.Snapshot().size();
        const std::size_t received = m_ui.Texts(100).size();
        const std::size_t shown = m_ui.Texts(110).size();
        Ledger().Sent({kA}, changes);
        for (const std::int32_t id : {kA, kB, kC}) {
            const bool unknown = std::ranges::find(c.unknown, id) != c.unknown.end();
            EXPECT_EQ(Carries(id).from, unknown ? From::BeforeEdits : From::Device) << id;
            EXPECT_EQ(Ledger().MustReadFirst(id, Does::Read), unknown ? ReadFirst::Needed : ReadFirst::No)
                << id;
            EXPECT_EQ(IsAnswer(id), !unknown) << id;
            EXPECT_EQ(Available(id), !unknown) << id;
            EXPECT_EQ(InSet(id), 5) << "the set keeps what it showed";
        }
        EXPECT_EQ(m_ui.Texts(110).size() - shown, c.unknown.size()) << "each window hears once, shown anew";
        EXPECT_EQ(m_ui.Texts(100).size(), received) << "nothing was received";
        // Sent again: nothing more to mark.
        Ledger().Sent({kA}, changes);
        EXPECT_EQ(m_ui.Snapshot().size() - heard, c.unknown.size());
        for (const std::int32_t id : c.unknown) {
            EXPECT_TRUE(Reply(id, 6));
            EXPECT_TRUE(Available(id));
            EXPECT_EQ(Carries(id), Carried(From::Device, 6));
        }
    }
    // A reply of a value shown available tells the windows once (its store), no more.
    const std::size_t told = m_ui.Texts(100).size();
    EXPECT_TRUE(Reply(kA, 9));
    EXPECT_EQ(m_ui.Texts(100).size() - told, 1u);
    // A reply while no device is confirmed tells nothing, and marks nothing available.
    Ledger().Sent({}, {Reach::These, {kA}});
    m_connection = 0;
    EXPECT_TRUE(Reply(kA, 7));
    EXPECT_FALSE(Available(kA));
}

// What a command reads before it is sent: a value it carries whose device
// value is unknown, or, for a command that may change the device, any value
// it carries (another master may have changed it since it was told), unless
// it carries its own work's store; and the write in hand's own value, when
// the audit trail records what the device held before it: while unknown,
// and just before a command that may change the device. A question: asking
// changes nothing.
TEST_F(OnlineValueLedgerTest, ACommandReadsFirstWhatItWouldCarryUnknownAndAWritesOwnValueForTheAuditTrail) {
    EXPECT_TRUE(Reply(kA, 5));
    EXPECT_EQ(Ledger().MustReadFirst(kA, Does::Read), ReadFirst::No) << "known";
    EXPECT_EQ(Ledger().MustReadFirst(kA, Does::Change), ReadFirst::Needed) << "known, maybe changed since";
    EXPECT_EQ(Ledger().MustReadFirst(kB, Does::Read), ReadFirst::Needed) << "never told";
    EXPECT_EQ(Ledger().MustReadFirst(kB, Does::Change), ReadFirst::Needed) << "never told";
    Ledger().BeginWork(COnlineValueLedger::Now());
    Store(kB, 4);
    EXPECT_EQ(Ledger().MustReadFirst(kB, Does::Read), ReadFirst::No) << "the work's own store goes";
    EXPECT_EQ(Ledger().MustReadFirst(kB, Does::Change), ReadFirst::No) << "the work's own store goes";
    Ledger().EndWork();
    const struct {
        const char* name;
        Before before;
        bool known;
        ReadFirst readsFirst;        // by a command that only reads
        ReadFirst readsFirstChanged; // by one that may change the device
    } cases[] = {
        {"recorded, unknown: for the audit trail alone", Before::Recorded, false, ReadFirst::ForTheRecord,
         ReadFirst::ForTheRecord},
        {"recorded, known", Before::Recorded, true, ReadFirst::No, ReadFirst::ForTheRecord},
        {"not recorded, unknown", Before::NotRecorded, false, ReadFirst::No, ReadFirst::No},
        {"not recorded, known", Before::NotRecorded, true, ReadFirst::No, ReadFirst::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.known) {
            EXPECT_TRUE(Reply(kC, 5));
        } else {
            Ledger().Sent({}, {Reach::These, {kC}});
        }
        WriteInHand write = Begin(kC, TypeAndQueue(kC, 9), c.before);
        EXPECT_EQ(Ledger().MustReadFirst(kC, Does::Read), c.readsFirst);
        EXPECT_EQ(Ledger().MustReadFirst(kC, Does::Read), c.readsFirst) << "asked twice";
        EXPECT_EQ(Ledger().MustReadFirst(kC, Does::Change), c.readsFirstChanged);
        EXPECT_EQ(Carries(kC), Carried(From::Write, 9));
        EXPECT_FALSE(write.WasCarried()) << "asking carries nothing";
    }
}

// The write in hand is carried by the command that carries its value, and
// only by it; what the device held before it is what was known when it was
// carried (read first where it was not), else not known.
TEST_F(OnlineValueLedgerTest, AWriteIsCarriedOnlyByItsOwnCommandAndRecordsWhatTheDeviceHeldThen) {
    EXPECT_TRUE(Reply(kA, 5));
    WriteInHand write = Begin(kA, TypeAndQueue(kA, 9));
    Ledger().Sent({kB}, {Reach::These, {kB}});
    EXPECT_FALSE(write.WasCarried()) << "another command";
    EXPECT_FALSE(Reply(kA, 6)); // its read first tells what the device holds now
    EXPECT_EQ(InSet(kA), 9) << "the write shows its own bytes";
    Send(kA);
    EXPECT_TRUE(write.WasCarried());
    EXPECT_EQ(Ledger().MustReadFirst(kA, Does::Read), ReadFirst::ForTheRecord)
        << "carried: unknown until a reply tells it";
    const std::optional<COnlineValueLedger::TakenWrite> taken = write.Took();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->before, Bytes{6});
    EXPECT_EQ(taken->after, Bytes{9});
    // Unknown when carried: not known, never the value beneath its edit.
    Ledger().Sent({}, {Reach::These, {kA}});
    WriteInHand unknown = Begin(kA, TypeAndQueue(kA, 3), Before::NotRecorded);
    Send(kA);
    const std::optional<COnlineValueLedger::TakenWrite> notKnown = unknown.Took();
    ASSERT_TRUE(notKnown.has_value());
    EXPECT_FALSE(notKnown->before.has_value());
    EXPECT_EQ(notKnown->after, Bytes{3});
    // Answered, then carried again (a retry's other command): it stays answered.
    WriteInHand answered = Begin(kA, TypeAndQueue(kA, 4));
    Send(kA);
    EXPECT_TRUE(Reply(kA, 2)); // the nearest value the device could set
    Send(kA);
    EXPECT_EQ(answered.Took()->after, Bytes{2});
}

// A reply and an upload follow one rule over the write in hand: before a
// command carried it, what they tell is known but the set shows the write's
// bytes; once carried, the set shows what they told (the device's answer
// to it, or later).
TEST_F(OnlineValueLedgerTest, AReplyAndAnUploadShowOverTheWriteInHandOnlyOnceACommandCarriedIt) {
    enum class Road { Reply, Upload };
    const struct {
        const char* name;
        Road road;
        bool carried;
        std::uint8_t shown;
    } cases[] = {
        {"a reply before the carry", Road::Reply, false, 9},
        {"an upload before the carry", Road::Upload, false, 9},
        {"a reply after the carry", Road::Reply, true, 6},
        {"an upload after the carry", Road::Upload, true, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Reply(kA, 5));
        WriteInHand write = Begin(kA, TypeAndQueue(kA, 9));
        if (c.carried)
            Send(kA);
        if (c.road == Road::Reply) {
            Reply(kA, 6);
        } else {
            CBinaryBuffer read = UploadReading(kA, 6);
            Ledger().Uploaded(read, {kA}, COnlineValueLedger::Now());
            m_set.GetBufferAdministration()->CopyFrom(read);
        }
        EXPECT_EQ(InSet(kA), c.shown);
        EXPECT_EQ(IsAnswer(kA), c.carried);
        write.Failed();
        EXPECT_EQ(InSet(kA), 6);
        EXPECT_EQ(Carries(kA), Carried(From::Device, 6));
    }
}

// The ends of a write, by how it ended and how far it went: what is known of
// the device afterwards, and what the audit trail records.
TEST_F(OnlineValueLedgerTest, AWritesEndDecidesWhatIsKnownAndWhatTheAuditTrailRecordsByOneTable) {
    enum class End { Took, ReadBack, Failed };
    enum class Stage { Begun, Carried, Answered };
    const struct {
        End end;
        Stage stage;
        std::optional<std::uint8_t> known; // what the device is known to hold afterwards
        std::optional<std::uint8_t> after; // what the audit trail records it took
    } cases[] = {
        {End::Took, Stage::Begun, 5, std::nullopt},
        {End::Took, Stage::Carried, 9, 9},
        {End::Took, Stage::Answered, 8, 8},
        {End::ReadBack, Stage::Begun, 5, std::nullopt},
        {End::ReadBack, Stage::Carried, std::nullopt, std::nullopt},
        {End::ReadBack, Stage::Answered, 8, std::nullopt},
        {End::Failed, Stage::Begun, 5, std::nullopt},
        {End::Failed, Stage::Carried, std::nullopt, std::nullopt},
        {End::Failed, Stage::Answered, 8, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.end) << "/" << int(c.stage));
        EXPECT_TRUE(Reply(kA, 5));
        WriteInHand write = Begin(kA, TypeAndQueue(kA, 9));
        if (c.stage != Stage::Begun)
            Send(kA);
        if (c.stage == Stage::Answered) {
            EXPECT_TRUE(Reply(kA, 8));
        }
        std::optional<COnlineValueLedger::TakenWrite> taken;
        if (c.end == End::Took)
            taken = write.Took();
        else if (c.end == End::ReadBack)
            taken = write.ReadBack();
        else
            write.Failed();
        if (c.known) {
            EXPECT_EQ(Carries(kA), Carried(From::Device, *c.known));
        } else {
            EXPECT_EQ(Carries(kA).from, From::BeforeEdits);
        }
        EXPECT_EQ(Available(kA), c.known.has_value());
        ASSERT_EQ(taken.has_value(), c.after.has_value());
        if (taken) {
            EXPECT_EQ(taken->before, Bytes{5});
            EXPECT_EQ(taken->after, Bytes{*c.after});
        }
    }
    // Read back as carried after a lost answer: taken.
    EXPECT_TRUE(Reply(kA, 5));
    WriteInHand write = Begin(kA, TypeAndQueue(kA, 9));
    Send(kA);
    EXPECT_TRUE(Reply(kA, 9));
    EXPECT_EQ(write.ReadBack()->after, Bytes{9});
}

// A pre-write action holds the values' lock only while it touches a value,
// never while it waits (for the user, for the device): a window may type the
// value meanwhile. The action goes
// on with what it left, and the write takes that; the window's entry shows
// once the write has taken it, an edit nobody asked to write.
TEST_F(OnlineValueLedgerTest, AnEditTypedWhileAPreWriteActionWaitsLeavesTheActionItsBytes) {
    EXPECT_TRUE(Reply(kA, 5));
    WriteInHand write = Begin(kA, TypeAndQueue(kA, 9));
    const EditStamp askedAt = COnlineValueLedger::Now();
    Ledger().BeginWork(askedAt);
    Ledger().ShowWriteInHand();
    EXPECT_EQ(InSet(kA), 9);
    Store(kA, 10); // the action, before it waits
    Type(kA, 3);   // the window, while it waits
    EXPECT_EQ(InSet(kA), 10) << "the action goes on with what it left";
    EXPECT_EQ(Carries(kA), Carried(From::Write, 10)) << "a command of the action carries it";
    Ledger().NotSent(kA, TypedEdit{}); // any other road that shows the top
    EXPECT_EQ(InSet(kA), 10);
    Ledger().TakeWriteInHand();
    Ledger().EndWork();
    EXPECT_EQ(InSet(kA), 3);
    EXPECT_EQ(Carries(kA), Carried(From::Write, 10));
    Send(kA);
    EXPECT_FALSE(Reply(kA, 10, askedAt)) << "the entry typed since the write was asked for stays";
    EXPECT_EQ(write.Took()->after, Bytes{10});
    EXPECT_EQ(InSet(kA), 3);
}

// A command of a pre-write action may read the value being written (the
// device's old value): the reply tells what the device holds, but the set
// keeps what the actions left, and the write sends that, not the device's
// old value.
TEST_F(OnlineValueLedgerTest, AReplyWhilePreWriteActionsRunLeavesThemTheirBytesAndTheWriteSendsThose) {
    EXPECT_TRUE(Reply(kA, 5));
    WriteInHand write = Begin(kA, TypeAndQueue(kA, 9));
    Ledger().ShowWriteInHand();
    Store(kA, 10); // the action
    EXPECT_FALSE(Reply(kA, 5)) << "the action's own command read the value";
    EXPECT_EQ(InSet(kA), 10);
    Ledger().TakeWriteInHand();
    EXPECT_EQ(Carries(kA), Carried(From::Write, 10));
    Send(kA);
    EXPECT_EQ(write.Took()->after, Bytes{10});
    EXPECT_EQ(Carries(kA), Carried(From::Device, 10));
}

// --- Guards of the set's shown values

// A window's edit typed between two stores of the running work lies under
// the later store: the set shows the work's newest store when it shows its top.
TEST_F(OnlineValueLedgerTest, AWindowsEditBetweenTwoStoresOfTheWorkLiesUnderTheLaterStore) {
    EXPECT_TRUE(Reply(kA, 5));
    Ledger().BeginWork(COnlineValueLedger::Now());
    Store(kA, 4);
    Type(kA, 9);
    Store(kA, 12);
    Ledger().NotSent(kA, TypedEdit{}); // a write of no edit: the set shows its top again
    EXPECT_EQ(InSet(kA), 12);
    Ledger().EndWork();
    EXPECT_EQ(InSet(kA), 9) << "the window's edit after the work";
}

// What the set held, changed by no reply, is no answer of the device when an
// edit or a method page's entry lies over it and then ends: the printout reads it again.
TEST_F(OnlineValueLedgerTest, AValueChangedUnheardUnderAnEditOrAnEntryIsNoAnswerOnceItShowsAgain) {
    EXPECT_TRUE(Reply(kA, 5));
    m_set.WriteValue(kA, Bytes{6}); // a setter nobody told of
    const TypedEdit typed = TypeAndQueue(kA, 9);
    Ledger().NotSent(kA, typed);
    EXPECT_EQ(InSet(kA), 6);
    EXPECT_FALSE(IsAnswer(kA));

    EXPECT_TRUE(Reply(kB, 5));
    m_set.WriteValue(kB, Bytes{6});
    Ledger().BeginWork(COnlineValueLedger::Now());
    Store(kB, 7);
    Ledger().EnteredInMethod(kB, {6});
    Ledger().EndWork();
    EXPECT_EQ(InSet(kB), 6) << "the entry gave way to what it hid";
    EXPECT_FALSE(IsAnswer(kB));
}

TEST_F(OnlineValueLedgerTest, AValueShowsItsUnitHeldOnlyWhileTheSetShowsTheUnitTheDeviceIsKnownToHold) {
    constexpr std::int32_t kUnit = kC;
    m_set.GetPrimitiveParameter(kA)->SetUnitRelation(m_set.GetPrimitiveParameter(kUnit));
    const struct {
        const char* name;
        std::function<void()> step;
        bool held;
    } steps[] = {
        {"nothing told", [] {}, false},
        {"the unit told", [&] { Reply(kUnit, 12); }, true},
        {"another unit typed and not written", [&] { Type(kUnit, 7); }, false},
        {"the unit held typed back", [&] { Type(kUnit, 12); }, true},
        {"the unit no longer known", [&] { Ledger().NotToldWhenAsked(kUnit); }, false},
        {"the unit told again", [&] { Reply(kUnit, 12); }, true},
        {"another connection confirmed", [&] { ++m_connection; }, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.step();
        EXPECT_EQ(Ledger().ShowsUnitHeld(kA), s.held);
        EXPECT_TRUE(Ledger().ShowsUnitHeld(kB)) << "a value without a unit";
    }
}

// A value an upload lists whose bytes no reply of it told (the stored set
// keeps others for it) is taken as the set knows it, never from the stored
// set: one known before stays known as it was told, as old as that reply;
// one never known stays not available.
TEST_F(OnlineValueLedgerTest, AValueNoReplyOfAnUploadToldKeepsWhatTheSetKnowsAndItsAge) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    Ledger().ShowKnownOnly();
    ASSERT_TRUE(Reply(kA, 5));
    const std::int64_t aTold = m_set.GetParameter(kA)->GetChangeTime();
    const std::uint8_t cShown = InSet(kC);
    clock.Advance(9000);
    CBinaryBuffer read = UploadReading(kB, 6);
    for (const auto& [id, stored] : Told{{kA, 9}, {kC, 8}}) {
        const BYTE byte = stored;
        read.Write(
            &byte, 1,
            static_cast<std::uint32_t>(m_set.GetPrimitiveParameter(id)->GetValueWrapper()->GetOffset()));
    }
    Ledger().Uploaded(read, {kA, kB, kC}, COnlineValueLedger::Now());
    m_set.GetBufferAdministration()->CopyFrom(read);
    EXPECT_EQ(InSet(kA), 5);
    EXPECT_EQ(Carries(kA), Carried(From::Device, 5));
    EXPECT_EQ(m_set.GetParameter(kA)->GetChangeTime(), aTold) << "as old as its reply";
    EXPECT_EQ(InSet(kC), cShown);
    EXPECT_FALSE(Available(kC));
    EXPECT_FALSE(IsAnswer(kC));
    EXPECT_EQ(Carries(kB), Carried(From::Device, 6));
}

// A unit an upload told otherwise than known spares a value in it whose
// reply came before the unit's last one, where a reply before the value's
// told the same unit; a value told before any reply told its unit is not
// known in any unit: the upload takes it as no longer known.
TEST_F(OnlineValueLedgerTest, AnUploadsUnitToldAgainAfterAValueSparesItOnlyWhereItsReplyHadTheUnit) {
    constexpr std::int32_t kUnit = 4;
    CPrimitiveParameter& unit = test::AddPlain<CUInt8ValueWrapper>(m_set, kUnit, EUInt8);
    m_set.GetPrimitiveParameter(kA)->SetUnitRelation(&unit);
    m_set.GetPrimitiveParameter(kB)->SetUnitRelation(&unit);
    using Reply = std::vector<std::pair<std::int32_t, Bytes>>;
    const struct {
        const char* name;
        std::vector<Reply> replies;
        bool aKnown;
    } cases[] = {
        {"the unit with A first, the unit again last", {{{kUnit, {2}}, {kA, {7}}}, {{kUnit, {2}}}}, true},
        {"A first, the unit last", {{{kA, {7}}}, {{kUnit, {2}}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [id, value] : Told{{kUnit, 1}, {kA, 5}, {kB, 6}}) {
            Ledger().ReplyBegins();
            ASSERT_TRUE(this->Reply(id, value));
        }
        CBinaryBuffer read = *m_set.GetBuffer(false);
        {
            COnlineValueLedger::UploadInHand upload = Ledger().BeginUpload();
            for (const Reply& reply : c.replies) {
                for (const auto& [id, bytes] : reply)
                    read.Write(bytes.data(), 1,
                               static_cast<std::uint32_t>(
                                   m_set.GetPrimitiveParameter(id)->GetValueWrapper()->GetOffset()));
                Ledger().UploadReplied(reply);
            }
            upload.Completed();
        }
        // The order the upload lists them in: A's command before the unit's.
        Ledger().Uploaded(read, {kA, kUnit}, COnlineValueLedger::Now());
        m_set.GetBufferAdministration()->CopyFrom(read);
        EXPECT_EQ(Carries(kUnit), Carried(From::Device, 2));
        EXPECT_EQ(Carries(kA), Carried(c.aKnown ? From::Device : From::BeforeEdits, c.aKnown ? 7 : 5));
        EXPECT_EQ(Available(kA), c.aKnown);
        EXPECT_FALSE(Available(kB)) << "told in the old unit";
    }
}

// A command refused with a code that says the device ran none of it
// changed nothing: what its send made unknown is known again as it was,
// available and as old as the reply that told it; never over a value told
// since, nor one known on another connection; and only for the command
// sent last.
TEST_F(OnlineValueLedgerTest, ACommandThatRanNothingLeavesKnownWhatItsSendMadeUnknown) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    const struct {
        const char* name;
        std::function<void()> between; // after the send, before the refusal
        std::vector<std::int32_t> known;
        std::uint8_t b; // what is known of B then
    } cases[] = {
        {"nothing between", [] {}, {kA, kB}, 6},
        {"B told since", [&] { Reply(kB, 7); }, {kA, kB}, 7},
        {"another command sent since",
         [&] {
             Ledger().Sent({}, {Reach::Nothing, {}});
         },
         {},
         0},
        {"another connection confirmed since", [&] { ++m_connection; }, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_connection = kConnection;
        Ledger().ShowKnownOnly();
        ASSERT_TRUE(Reply(kA, 5));
        ASSERT_TRUE(Reply(kB, 6));
        const std::int64_t aTold = m_set.GetParameter(kA)->GetChangeTime();
        clock.Advance(4000);
        Ledger().Sent({kA}, {Reach::These, {kA, kB, kC}});
        ASSERT_FALSE(Available(kA));
        c.between();
        Ledger().RanNothing();
        for (const std::int32_t id : {kA, kB}) {
            const bool known = std::ranges::find(c.known, id) != c.known.end();
            EXPECT_EQ(Available(id), known) << id;
            EXPECT_EQ(IsAnswer(id), known && m_connection == kConnection) << id;
        }
        if (!c.known.empty()) {
            EXPECT_EQ(Carries(kA), Carried(From::Device, 5));
            EXPECT_EQ(Carries(kB), Carried(From::Device, c.b));
            EXPECT_EQ(m_set.GetParameter(kA)->GetChangeTime(), aTold);
        }
        EXPECT_FALSE(Available(kC)) << "never known";
    }
}

} // namespace
