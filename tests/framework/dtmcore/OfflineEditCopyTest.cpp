// The owner of the stored data set's edit copy on a small data set of four
// one-byte values: each rule of its entries, applies, discards and
// transfers on its own.
#include "framework/dtmcore/OfflineEditCopy.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "framework/foundation/LanguageSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr std::int32_t kA = 1;
constexpr std::int32_t kB = 2;
constexpr std::int32_t kC = 3;
constexpr std::int32_t kD = 4;

class OfflineEditCopy : public ::testing::Test {
protected:
    OfflineEditCopy() {
        for (const auto& [id, name] :
             {std::pair{kA, L"a"}, std::pair{kB, L"b"}, std::pair{kC, L"c"}, std::pair{kD, L"d"}})
            m_store.AddParameter(std::make_unique<CUInt8Parameter>(id, name, &m_store), id);
        m_store.BeginEdit();
    }

    CValueWrapper& Wrapper(std::int32_t id) { return *m_store.GetPrimitiveParameter(id)->GetValueWrapper(); }
    BYTE At(const CBinaryBuffer& buffer, std::int32_t id) {
        return buffer.GetData()[static_cast<std::uint32_t>(Wrapper(id).GetOffset())];
    }
    // What the data set stores, and what its windows show.
    BYTE Stored(std::int32_t id) { return At(*m_store.GetBuffer(false), id); }
    BYTE Shown(std::int32_t id) { return At(*m_store.GetBuffer(true), id); }
    // A window types the value; the refusal, empty when it was taken.
    std::wstring Type(std::int32_t id, BYTE value, const std::wstring& window = L"w1") {
        const std::wstring refusal = m_edits.Type(m_parameters, m_store, id, [&] {
            Wrapper(id).SetUInt8(value);
            return std::wstring();
        });
        if (refusal.empty())
            m_edits.Name(window);
        return refusal;
    }
    std::optional<COfflineEditCopy::Stored> Apply() {
        return m_edits.Store(m_parameters, m_store, m_edits.Take(m_parameters, m_store));
    }
    // What the stored set holds besides the edit copy: a transfer's values.
    void Replace(std::int32_t id, BYTE value) {
        m_store.GetBuffer(false)->GetData()[static_cast<std::uint32_t>(Wrapper(id).GetOffset())] = value;
    }

    test::LockOnlyParameters m_parameters;
    test::TestCommonServices m_services;
    CVirtualMemory m_store{nullptr, &m_services, L"OfflineParameters", false};
    COfflineEditCopy m_edits;
};

// An entry is pending until an apply takes it; the apply stores exactly what
// it took, and an entry typed after it stays pending, shown over what is stored.
TEST_F(OfflineEditCopy, AnApplyStoresWhatItTookAndALaterEntryStaysPending) {
    ASSERT_EQ(Type(kA, 5), L"");
    const COfflineEditCopy::Taken taken = m_edits.Take(m_parameters, m_store);
    ASSERT_EQ(Type(kA, 6), L"");
    ASSERT_EQ(Type(kB, 7), L"");
    EXPECT_TRUE(m_edits.Store(m_parameters, m_store, taken).value().changed);
    EXPECT_EQ(Stored(kA), 5);
    EXPECT_EQ(Stored(kB), 0);
    EXPECT_EQ(Shown(kA), 6);
    EXPECT_EQ(Shown(kB), 7);
    EXPECT_TRUE(m_edits.HasUnapplied(m_parameters, m_store));
}

// Nothing the edit copy holds besides the entries goes into an apply: the
// stored set replaced meanwhile (an upload) is neither undone by the apply
// nor shown as an edit after it.
TEST_F(OfflineEditCopy, AnApplyNeverStoresTheEditCopyBesidesItsEntries) {
    ASSERT_EQ(Type(kA, 5), L"");
    const COfflineEditCopy::Taken taken = m_edits.Take(m_parameters, m_store);
    Replace(kB, 9);
    m_store.GetBuffer(true)->GetData()[static_cast<std::uint32_t>(Wrapper(kC).GetOffset())] = 4;
    m_edits.Store(m_parameters, m_store, taken);
    EXPECT_EQ(Stored(kA), 5);
    EXPECT_EQ(Stored(kB), 9);
    EXPECT_EQ(Stored(kC), 0) << "a byte of the edit copy that no entry holds is stored by no apply";
    EXPECT_EQ(Shown(kB), 9);
    EXPECT_EQ(Shown(kC), 0);
    EXPECT_FALSE(m_edits.HasUnapplied(m_parameters, m_store));
}

// A later apply takes only the entries pending when it is asked for: never
// what an earlier apply took, also once the stored set was replaced between them.
TEST_F(OfflineEditCopy, ALaterApplyNeverStoresAnEarlierApplysValueAgain) {
    ASSERT_EQ(Type(kA, 5), L"");
    const COfflineEditCopy::Taken first = m_edits.Take(m_parameters, m_store);
    ASSERT_EQ(Type(kB, 7), L"");
    const COfflineEditCopy::Taken second = m_edits.Take(m_parameters, m_store);
    m_edits.Store(m_parameters, m_store, first);
    Replace(kA, 2);
    m_edits.Store(m_parameters, m_store, second);
    EXPECT_EQ(Stored(kA), 2);
    EXPECT_EQ(Stored(kB), 7);
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ(second->front().id, kB);
}

// A value typed back to the stored one while an apply of another waits is an
// entry all the same: the later apply stores it.
TEST_F(OfflineEditCopy, AValueTypedBackWhileAnApplyWaitsIsStoredByTheNextApply) {
    ASSERT_EQ(Type(kA, 5), L"");
    const COfflineEditCopy::Taken first = m_edits.Take(m_parameters, m_store);
    ASSERT_EQ(Type(kA, 0), L"");
    EXPECT_TRUE(m_edits.HasUnapplied(m_parameters, m_store))
        << "shown as modified against what is being stored";
    const COfflineEditCopy::Taken second = m_edits.Take(m_parameters, m_store);
    m_edits.Store(m_parameters, m_store, first);
    EXPECT_EQ(Shown(kA), 0);
    m_edits.Store(m_parameters, m_store, second);
    EXPECT_EQ(Stored(kA), 0);
}

// While an apply waits, the edit copy shows its values as being stored, not
// as edits; an entry over one of them is an edit.
TEST_F(OfflineEditCopy, WaitingValuesAreShownAsBeingStored) {
    ASSERT_EQ(Type(kA, 5), L"");
    ASSERT_EQ(Type(kB, 6), L"");
    const COfflineEditCopy::Taken taken = m_edits.Take(m_parameters, m_store);
    EXPECT_TRUE(m_store.GetModifiedIds().empty());
    EXPECT_FALSE(m_edits.HasUnapplied(m_parameters, m_store));
    ASSERT_EQ(Type(kB, 8), L"");
    EXPECT_EQ(m_store.GetModifiedIds(), std::vector<std::int32_t>{kB});
    m_edits.Store(m_parameters, m_store, taken);
    EXPECT_EQ(m_store.GetModifiedIds(), std::vector<std::int32_t>{kB});
    m_edits.Discard(m_parameters, m_store);
    ASSERT_EQ(Type(kC, 0), L"");
    EXPECT_FALSE(m_edits.HasUnapplied(m_parameters, m_store)) << "an entry of the stored value is no change";
}

// A value that changes others (its evaluations) makes entries of them too,
// named by the window that typed it; a place it left as it was makes none.
TEST_F(OfflineEditCopy, ATypedValueAndWhatItChangedAreEntriesOfItsWindow) {
    ASSERT_EQ(Type(kC, 3, L"w2"), L"");
    const std::wstring refusal = m_edits.Type(m_parameters, m_store, kA, [&] {
        Wrapper(kA).SetUInt8(5);
        Wrapper(kB).SetUInt8(6);
        return std::wstring();
    });
    ASSERT_EQ(refusal, L"");
    m_edits.Name(L"w1");
    const COfflineEditCopy::Taken taken = m_edits.Take(m_parameters, m_store);
    ASSERT_EQ(taken->size(), 3u);
    for (const OfflineEntry& entry : *taken) {
        ASSERT_TRUE(entry.window.has_value());
        EXPECT_EQ(*entry.window, entry.id == kC ? L"w2" : L"w1") << entry.id;
    }
}

// A refused value makes no entry.
TEST_F(OfflineEditCopy, ARefusedValueMakesNoEntry) {
    EXPECT_EQ(m_edits.Type(m_parameters, m_store, kA, [] { return std::wstring(L"no"); }), L"no");
    EXPECT_TRUE(m_edits.Take(m_parameters, m_store)->empty());
}

// A discard drops the pending entries, not what an apply waits to store, and
// names the windows whose shown values went; an entry that shows the stored
// value names nobody.
TEST_F(OfflineEditCopy, ADiscardDropsThePendingEntriesAndNamesTheirWindows) {
    ASSERT_EQ(Type(kA, 5, L"w1"), L"");
    const COfflineEditCopy::Taken taken = m_edits.Take(m_parameters, m_store);
    ASSERT_EQ(Type(kB, 6, L"w2"), L"");
    ASSERT_EQ(Type(kC, 0, L"w3"), L"");
    ASSERT_EQ(Type(kB, 7, L"w2"), L"");
    ASSERT_EQ(Type(kD, 3, L"w2"), L"");
    const COfflineEditCopy::Dropped dropped = m_edits.Discard(m_parameters, m_store);
    EXPECT_TRUE(dropped.any);
    EXPECT_EQ(dropped.entriesOf, std::vector<std::wstring>{L"w2"});
    EXPECT_EQ(Shown(kA), 5);
    EXPECT_EQ(Shown(kB), 0);
    EXPECT_FALSE(m_edits.Discard(m_parameters, m_store).any) << "nothing is left to drop";
    m_edits.Store(m_parameters, m_store, taken);
    EXPECT_EQ(Stored(kA), 5);
    EXPECT_EQ(Stored(kB), 0);
}

// An apply that will store nothing gives its entries back as pending, but
// where a later entry took the place; once it has ended, nothing stores it.
TEST_F(OfflineEditCopy, AnApplyReturnedUnstoredLeavesItsEntriesPending) {
    ASSERT_EQ(Type(kA, 5), L"");
    ASSERT_EQ(Type(kB, 6), L"");
    const COfflineEditCopy::Taken taken = m_edits.Take(m_parameters, m_store);
    ASSERT_EQ(Type(kB, 8), L"");
    m_edits.Return(&m_parameters, &m_store, taken);
    EXPECT_FALSE(m_edits.Store(m_parameters, m_store, taken).has_value())
        << "an apply that ended stores nothing";
    EXPECT_EQ(Stored(kA), 0);
    EXPECT_EQ(Shown(kA), 5);
    EXPECT_EQ(Shown(kB), 8);
    Apply();
    EXPECT_EQ(Stored(kA), 5);
    EXPECT_EQ(Stored(kB), 8);
}

// From a transfer's request to its end the copy takes no entry; an apply
// returned meanwhile leaves none pending; the end shows the stored set the
// transfer left, with the entries still waiting laid over it.
TEST_F(OfflineEditCopy, ATransferHoldsTheCopyUntilItEnds) {
    ASSERT_EQ(Type(kA, 5), L"");
    const COfflineEditCopy::Taken waiting = m_edits.Take(m_parameters, m_store);
    ASSERT_EQ(Type(kB, 6), L"");
    const COfflineEditCopy::Taken returned = m_edits.Take(m_parameters, m_store);
    int ended = 0;
    std::optional<COfflineEditCopy::TransferHold> hold;
    hold.emplace(m_edits.HoldForTransfer(m_parameters, [&] {
        ++ended;
        m_edits.TransferEnded(&m_parameters, &m_store);
    }));
    EXPECT_EQ(m_edits.State(), COfflineEditCopy::Copy::HeldForTransfer);
    bool written = false;
    EXPECT_EQ(m_edits.Type(m_parameters, m_store, kC,
                           [&] {
                               written = true;
                               return std::wstring();
                           }),
              GetLanguageText(COfflineEditCopy::kHeldForTransferKey));
    EXPECT_FALSE(written) << "the value is not written";
    m_edits.Return(&m_parameters, &m_store, returned);
    Replace(kC, 9);
    hold->End();
    hold.reset();
    EXPECT_EQ(ended, 1) << "a hold ends once";
    EXPECT_EQ(m_edits.State(), COfflineEditCopy::Copy::Open);
    EXPECT_EQ(Shown(kA), 5);
    EXPECT_EQ(Shown(kB), 0) << "returned while the transfer held the copy: not pending";
    EXPECT_EQ(Shown(kC), 9);
    EXPECT_FALSE(m_edits.HasUnapplied(m_parameters, m_store));
    ASSERT_EQ(Type(kC, 1), L"");
    m_edits.TransferEnded(&m_parameters, &m_store);
    EXPECT_EQ(Shown(kC), 1) << "an end without a hold changes nothing";
    EXPECT_EQ(m_edits.State(), COfflineEditCopy::Copy::Open);
}

// Two transfers hold the copy until the last one ends.
TEST_F(OfflineEditCopy, TheCopyOpensWhenTheLastTransferEnds) {
    const auto end = [&] { m_edits.TransferEnded(&m_parameters, &m_store); };
    COfflineEditCopy::TransferHold first = m_edits.HoldForTransfer(m_parameters, end);
    COfflineEditCopy::TransferHold second = m_edits.HoldForTransfer(m_parameters, end);
    first.End();
    EXPECT_EQ(m_edits.State(), COfflineEditCopy::Copy::HeldForTransfer);
    COfflineEditCopy::TransferHold moved = std::move(second);
    second.End();
    EXPECT_EQ(m_edits.State(), COfflineEditCopy::Copy::HeldForTransfer)
        << "a moved hold ends with its new owner";
    moved.End();
    EXPECT_EQ(m_edits.State(), COfflineEditCopy::Copy::Open);
}

// An apply says which stored values it changed, from and to, as the data set shows them.
TEST_F(OfflineEditCopy, AnApplyNamesTheValuesItChanged) {
    Replace(kB, 4);
    ASSERT_EQ(Type(kA, 5), L"");
    ASSERT_EQ(Type(kB, 4), L"");
    const COfflineEditCopy::Stored stored = Apply().value();
    EXPECT_TRUE(stored.changed);
    ASSERT_EQ(stored.changes.size(), 1u) << "the value typed as stored changed nothing";
    EXPECT_EQ(stored.changes[0].name, L"a");
    EXPECT_EQ(stored.changes[0].from, L"0");
    EXPECT_EQ(stored.changes[0].to, L"5");
    EXPECT_FALSE(Apply().value().changed);
}

// A value's text may depend on another value of the data set (here the
// value of d, as a unit would). An apply names each change as the whole data
// set showed it: what it replaced as stored before, what it stored as after,
// never the one formatted within the other.
TEST_F(OfflineEditCopy, AnApplyNamesWhatItReplacedAsTheStoredSetShowedIt) {
    class ValueInUnit final : public CUInt8Parameter {
    public:
        using CUInt8Parameter::CUInt8Parameter;
        std::wstring GetEngineeringValue() override {
            const std::uint8_t unit = GetDataSet()->GetPrimitiveParameter(kD)->GetValueWrapper()->GetUInt8();
            return CUInt8Parameter::GetEngineeringValue() + L" in " + std::to_wstring(unit);
        }
    };
    constexpr std::int32_t kInUnit = 5;
    m_store.AddParameter(std::make_unique<ValueInUnit>(kInUnit, L"e", &m_store), kInUnit);
    m_store.BeginEdit();
    ASSERT_EQ(Type(kD, 2), L"");
    ASSERT_EQ(Type(kInUnit, 7), L"");
    const COfflineEditCopy::Stored stored = Apply().value();
    ASSERT_EQ(stored.changes.size(), 2u);
    EXPECT_EQ(stored.changes[1].name, L"e");
    EXPECT_EQ(stored.changes[1].from, L"0 in 0");
    EXPECT_EQ(stored.changes[1].to, L"7 in 2");
}

// An apply with nothing pending was asked for the entries pending last, by a
// window that had not yet heard what became of them. Taken by an apply, they
// are stored by it: the empty apply waits behind it. Dropped (by a discard, a
// transfer's request, whether that transfer still holds the copy, ended or
// was cancelled, or an apply given back while a transfer holds the copy),
// they are gone: the empty apply waits for nothing and stores nothing.
TEST_F(OfflineEditCopy, AnApplyWithNothingPendingEndsAsTheEntriesPendingLast) {
    const auto end = [&] { m_edits.TransferEnded(&m_parameters, &m_store); };
    std::optional<COfflineEditCopy::TransferHold> hold;
    const struct {
        const char* whatBecameOfThem;
        std::function<void()> step;
        bool emptyApplyWaits;
        bool entryStored = false;
    } cases[] = {
        {"an apply took them", [&] { Apply(); }, true, true},
        {"a discard dropped them", [&] { EXPECT_TRUE(m_edits.Discard(m_parameters, m_store).any); }, false},
        {"a transfer holding the copy dropped them",
         [&] {
             hold.emplace(m_edits.HoldForTransfer(m_parameters, end));
             EXPECT_TRUE(m_edits.Discard(m_parameters, m_store).any);
         },
         false},
        {"a transfer that ended dropped them",
         [&] {
             COfflineEditCopy::TransferHold ended = m_edits.HoldForTransfer(m_parameters, end);
             EXPECT_TRUE(m_edits.Discard(m_parameters, m_store).any);
         },
         false},
        {"a transfer dropped them, and an apply took a later entry",
         [&] {
             COfflineEditCopy::TransferHold ended = m_edits.HoldForTransfer(m_parameters, end);
             EXPECT_TRUE(m_edits.Discard(m_parameters, m_store).any);
             ended.End();
             ASSERT_EQ(Type(kB, 7), L"");
             EXPECT_TRUE(Apply().value().changed);
         },
         true},
        {"an apply that took them was given back while a transfer held the copy",
         [&] {
             const COfflineEditCopy::Taken taken = m_edits.Take(m_parameters, m_store);
             COfflineEditCopy::TransferHold held = m_edits.HoldForTransfer(m_parameters, end);
             m_edits.Return(&m_parameters, &m_store, taken);
         },
         false},
    };
    BYTE typed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whatBecameOfThem);
        const BYTE stored = Stored(kA);
        ASSERT_EQ(Type(kA, ++typed), L"");
        c.step();
        const COfflineEditCopy::Taken empty = m_edits.Take(m_parameters, m_store);
        EXPECT_TRUE(empty->empty());
        EXPECT_EQ(m_edits.Store(m_parameters, m_store, empty).has_value(), c.emptyApplyWaits);
        hold.reset();
        EXPECT_EQ(Stored(kA), c.entryStored ? typed : stored);
        EXPECT_EQ(Shown(kA), Stored(kA));
    }
    EXPECT_EQ(Stored(kB), 7);
}

// Only a waiting apply gives its entries back: a second end of one that
// ended already gives none, also once the stored value changed since (an
// upload), where a given-back entry would show as an edit.
TEST_F(OfflineEditCopy, AnApplyThatEndedGivesNothingBack) {
    struct Case {
        const char* ended;
        std::function<void(const COfflineEditCopy::Taken&)> end;
    };
    const Case cases[] = {
        {"stored",
         [&](const COfflineEditCopy::Taken& taken) { m_edits.Store(m_parameters, m_store, taken); }},
        {"returned, its entries discarded",
         [&](const COfflineEditCopy::Taken& taken) {
             m_edits.Return(&m_parameters, &m_store, taken);
             m_edits.Discard(m_parameters, m_store);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ended);
        ASSERT_EQ(Type(kA, 5), L"");
        const COfflineEditCopy::Taken taken = m_edits.Take(m_parameters, m_store);
        c.end(taken);
        Replace(kA, 2);
        m_edits.Return(&m_parameters, &m_store, taken);
        EXPECT_FALSE(m_edits.HasUnapplied(m_parameters, m_store));
        EXPECT_TRUE(m_edits.Take(m_parameters, m_store)->empty());
    }
}

// Of two waiting applies of one place, the later one is what is being
// stored: the value shown, its own, is no edit.
TEST_F(OfflineEditCopy, TheLaterOfTwoWaitingAppliesIsWhatIsBeingStored) {
    ASSERT_EQ(Type(kA, 5), L"");
    const COfflineEditCopy::Taken first = m_edits.Take(m_parameters, m_store);
    ASSERT_EQ(Type(kA, 6), L"");
    const COfflineEditCopy::Taken second = m_edits.Take(m_parameters, m_store);
    const std::vector<BYTE>* beingStored =
        m_store.ValueBeingStored(static_cast<std::uint32_t>(Wrapper(kA).GetOffset()));
    ASSERT_NE(beingStored, nullptr);
    EXPECT_EQ(*beingStored, std::vector<BYTE>{6});
    EXPECT_EQ(Shown(kA), 6);
    EXPECT_TRUE(m_store.GetModifiedIds().empty());
}

// In a stage of its own (a method's working copy) the data set has no edit
// copy besides what it stores: a value is stored as typed and makes no entry.
TEST_F(OfflineEditCopy, AValueTypedIntoAStageIsStoredAsTypedAndMakesNoEntry) {
    m_store.BeginStage();
    ASSERT_EQ(Type(kA, 5), L"");
    m_store.EndStage(true);
    EXPECT_EQ(Stored(kA), 5);
    EXPECT_TRUE(m_edits.Take(m_parameters, m_store)->empty());
}

} // namespace
