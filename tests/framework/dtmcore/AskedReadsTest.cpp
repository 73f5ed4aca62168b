// Whether a read a user interface asks goes to the device, case by case:
// covered by a read queued before it, served by the replies after the ask
// (each reply of an upload its own), or sent.
#include "framework/dtmcore/AskedReads.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/commands/ICommunicationOptimizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>

namespace {

using Goes = CAskedReads::Goes;

// The asks are all for kA. kB is the second value such a read stores, so a case can have one told
// and the other not.
constexpr std::int32_t kA = 1;
constexpr std::int32_t kB = 2;
constexpr std::uint32_t kConnection = 7;

// Claims each value once, as a queued read's command would.
class ClaimingOptimizer : public ICommunicationOptimizer {
public:
    void Remove(std::int32_t parameterId) override { m_pending.erase(parameterId); }
    void Remember(std::int32_t parameterId) override { m_pending.insert(parameterId); }
    // The insert succeeds only for an id not yet in the set: the first call for kA returns true, a
    // second returns false until the id is erased again.
    bool NeedsCommand(std::int32_t parameterId) override { return m_pending.insert(parameterId).second; }
    void Clear() override { m_pending.clear(); }
    void ReleaseReadCommand(std::int32_t parameterId) override { m_pending.erase(parameterId); }

private:
    std::set<std::int32_t> m_pending;
};

class AskedReadsTest : public ::testing::Test {
protected:
    // The set needs its owner and both one-byte values before a reply can be written into it.
    AskedReadsTest() {
        m_set.SetOwner(&m_parameters);
        for (const std::int32_t id : {kA, kB})
            test::AddPlain<CUInt8ValueWrapper>(m_set, id, EUInt8);
        // The ledger gets a callback, not a number: assigning m_connection later changes the
        // confirmed connection without registering again.
        Ledger().SetConfirmedConnection([this] { return m_connection; });
    }
    COnlineValueLedger& Ledger() { return m_parameters.GetOnlineValueLedger(); }
    // A plain reply is announced first, then offered to the ledger with its time. The set is
    // written only if the ledger accepts the answer.
    void Reply(std::int32_t id) {
        Ledger().ReplyBegins();
        const COnlineValueLedger::Bytes bytes{5};
        if (Ledger().Answered(id, bytes, COnlineValueLedger::Now()))
            m_set.WriteValue(id, bytes);
    }
    Goes Ask(ICommunicationOptimizer* claims = nullptr) { return m_reads.Asked(&Ledger(), claims, kA); }
    Goes AtItsTurn(const std::vector<std::int32_t>& stores) { return m_reads.AtItsTurn(Ledger(), stores); }

    // The order of these members matters: m_set takes the address of m_services, and m_parameters
    // is built on m_set, so each must be constructed after what it uses and destroyed before it.
    test::TestCommonServices m_services;
    CVirtualMemory m_set{nullptr, &m_services, L"OnlineParameters", true};
    test::OnlineSetOnly m_parameters{m_set};
    std::uint32_t m_connection = kConnection;
    CAskedReads m_reads;
};

TEST_F(AskedReadsTest, AReadAskedIsCoveredOnlyByOneQueuedBeforeItThatClaimsWhatItStores) {
    ClaimingOptimizer claims;
    EXPECT_EQ(Ask(), Goes::ToTheDevice) << "nothing claims";
    EXPECT_EQ(Ask(&claims), Goes::ToTheDevice) << "the first claims";
    EXPECT_EQ(Ask(&claims), Goes::CoveredByQueued);
    // Releasing erases the claim, so the same ask that was covered a moment ago claims again and
    // goes to the device.
    claims.ReleaseReadCommand(kA);
    EXPECT_EQ(Ask(&claims), Goes::ToTheDevice) << "released";
}

// Served only when every value the read stores was told after the newest
// ask, on the connection confirmed now; each reply of an upload counts for
// itself.
TEST_F(AskedReadsTest, AReadGoesToNoDeviceOnlyWhenARepliesAfterTheNewestAskToldAllItStores) {
    // When each value is told relative to the ask, and whether by a plain reply or by one of an
    // upload's replies.
    enum class Told { BeforeTheAsk, AfterTheAsk, ByAnUploadReplyBeforeTheAsk, ByAnUploadReplyAfterTheAsk };
    const struct {
        const char* name;
        Told a;
        Told b;
        std::uint32_t connectionAtItsTurn;
        Goes goes;
    } cases[] = {
        {"both after", Told::AfterTheAsk, Told::AfterTheAsk, kConnection, Goes::ServedSince},
        {"one before", Told::BeforeTheAsk, Told::AfterTheAsk, kConnection, Goes::ToTheDevice},
        {"both by the upload's replies after", Told::ByAnUploadReplyAfterTheAsk,
         Told::ByAnUploadReplyAfterTheAsk, kConnection, Goes::ServedSince},
        {"one by the upload's reply before", Told::ByAnUploadReplyBeforeTheAsk,
         Told::ByAnUploadReplyAfterTheAsk, kConnection, Goes::ToTheDevice},
        {"after, on a connection ended since", Told::AfterTheAsk, Told::AfterTheAsk, kConnection + 1,
         Goes::ToTheDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ledger and m_reads carry over from case to case, so the connection is set back here.
        // Replies of an earlier case are older than this case's ask and can't serve it.
        m_connection = kConnection;
        const auto after = [](Told when) {
            return when == Told::AfterTheAsk || when == Told::ByAnUploadReplyAfterTheAsk;
        };
        // Looking at c.a is enough, because no case mixes upload replies with plain ones.
        const bool upload =
            c.a == Told::ByAnUploadReplyBeforeTheAsk || c.a == Told::ByAnUploadReplyAfterTheAsk;
        // Engaged only in the upload cases; it lives to the end of the iteration, so the upload is
        // in hand while its replies are told.
        std::optional<COnlineValueLedger::UploadInHand> inHand;
        if (upload)
            inHand.emplace(Ledger().BeginUpload());
        CBinaryBuffer read = *m_set.GetBuffer(false);
        // Called once on each side of the ask, it tells just the values due there. In "one
        // before", tell(false) replies for kA and tell(true) for kB.
        const auto tell = [&](bool asked) {
            for (const auto& [id, when] : {std::pair{kA, c.a}, std::pair{kB, c.b}}) {
                if (after(when) != asked)
                    continue;
                if (upload)
                    Ledger().UploadReplied({{id, {5}}});
                else
                    Reply(id);
            }
        };
        tell(false);
        EXPECT_EQ(Ask(), Goes::ToTheDevice);
        tell(true);
        // The upload ends after the ask in both upload cases. The one whose kA reply came before
        // the ask must still go to the device, so the end of the upload does not count as telling
        // kA anew.
        if (upload) {
            inHand->Completed();
            Ledger().Uploaded(read, {kA, kB}, COnlineValueLedger::Now());
        }
        // Changed only after the last reply: the values were told on connection 7, and the turn in
        // the last case finds 8.
        m_connection = c.connectionAtItsTurn;
        EXPECT_EQ(AtItsTurn({kA, kB}), c.goes);
        // With an empty list, "every value was told" would hold trivially; the read must be sent
        // all the same.
        EXPECT_EQ(AtItsTurn({}), Goes::ToTheDevice) << "a read that stores nothing";
    }
}

} // namespace
