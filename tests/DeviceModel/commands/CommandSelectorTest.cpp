// Which command reads or writes a parameter, command identifiers named in
// XML, and the read optimizer's claims from two threads.
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/CommandIdentifierHelper.h"
#include "DeviceModel/commands/CommunicationOptimizer.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/commands/CommandAssembler.h"
#include "framework/CaughtException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LanguageSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

class CommandSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language texts are shared by the whole process, so they are cleared first to keep
        // texts set by another test out of these checks.
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetText(L"COMMAND_SELECTOR_NO_COMMAND_READ", L"No read command");
        GetLanguageSupport().SetText(L"COMMAND_SELECTOR_NO_COMMAND_WRITE", L"No write command");
    }
    test::TestCommonServices m_common;
    // The selector is given the address of m_common, so m_common is declared first and destroyed
    // last.
    CCommandSelector m_selector{&m_common};
};

TEST_F(CommandSelectorTest, TheFirstRegisteredCommandIsTheOneUsed) {
    // The arguments are the parameter id, the command number, the transaction number and whether
    // the command writes. Parameter 5 thus has two read commands, 3 and 9, and one write command,
    // 35.
    m_selector.AddCommandIdentifier(5, 3, 0, false);
    m_selector.AddCommandIdentifier(5, 9, 1, false);
    m_selector.AddCommandIdentifier(5, 35, 0, true);
    EXPECT_TRUE(m_selector.HasReadCommand(5));
    const CCommandIdentifier read = m_selector.GetCommandIdentifierForParameter(5, false);
    EXPECT_EQ(read.GetCommandNumber(), 3);
    EXPECT_EQ(m_selector.GetCommandIdentifierForParameter(5, true).GetCommandNumber(), 35);
    // The full list keeps the order of registration, so the preferred command 3 comes first and 9
    // second, with its own transaction number.
    const auto all = m_selector.GetCommandIdentifiers(5, false);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].GetCommandNumber(), 9);
    EXPECT_EQ(all[1].GetTransactionNumber(), 1);
    EXPECT_TRUE(m_common.logger.records.empty());
}

TEST_F(CommandSelectorTest, AMissingCommandIsLoggedAndThrown) {
    // Parameter 6 gets a write command only. Reads and writes are looked up separately, so this
    // one does not serve as its read command.
    m_selector.AddCommandIdentifier(6, 35, 0, true);
    EXPECT_FALSE(m_selector.HasReadCommand(6));
    const CBaseException failure =
        test::CaughtFrom([&] { m_selector.GetCommandIdentifierForParameter(6, false); });
    EXPECT_EQ(failure.GetText(), L"No read command");
    // The log names the parameter id, while the exception carries the language text meant for the
    // user.
    EXPECT_EQ(m_common.logger.records.back(),
              (test::LogRecord{LogLevel::Error, L"No command to read parameter with ID 6", L""}));

    // Caught as std::exception to check that what() gives the same language text in narrow
    // characters.
    try {
        // Asking for the whole list throws as well when there is none; it does not return an empty
        // list.
        m_selector.GetCommandIdentifiers(7, true);
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "No write command");
    }
    EXPECT_EQ(m_common.logger.records.back().title, L"No commands to write parameter with ID 7");
}

TEST(CommandIdentifierHelper, ReadsOneByteNumbersOfTheElement) {
    struct Case {
        const wchar_t* text;
        std::int32_t command; // -1: fails
        std::int32_t transaction;
        // Null where the case expects success, or where only the failure itself is checked and not
        // its details.
        const wchar_t* failure;
    };
    // Both attributes must be present and fit one byte: 255 passes and 300 is out of range. A
    // minus sign is refused as bad format, not as a range error. The element is also found below
    // another root.
    const Case cases[] = {
        {L"<CommandIdentifier commandNumber='3' commandTransaction='0'/>", 3, 0, nullptr},
        {L"<Call><CommandIdentifier commandNumber='255' commandTransaction='2'/></Call>", 255, 2, nullptr},
        {L"<CommandIdentifier commandNumber='300' commandTransaction='0'/>", -1, 0, L"Value is out of range"},
        {L"<CommandIdentifier commandNumber='3'/>", -1, 0, L"Input is empty"},
        {L"<CommandIdentifier commandNumber='x3' commandTransaction='0'/>", -1, 0,
         L"Input format is not valid"},
        {L"<CommandIdentifier commandNumber='-1' commandTransaction='0'/>", -1, 0,
         L"Input format is not valid"},
        {L"<Other/>", -1, 0, nullptr},
        {L"<CommandIdentifier", -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A new helper for each case, so numbers left by an earlier parse cannot satisfy the
        // checks.
        CCommandIdentifierHelper helper;
        CBaseException failure;
        try {
            helper.Parse(c.text);
        }
        // The macro supplies the catch clauses of this try block and stores what was thrown in
        // failure, which stays without error when Parse succeeds.
        ZELMAR_CATCH_AND_STORE(L"test", failure)
        if (c.command >= 0) {
            EXPECT_FALSE(failure.HasError()) << c.text;
            EXPECT_EQ(helper.GetCommandNumber(), c.command);
            EXPECT_EQ(helper.GetTransactionNumber(), c.transaction);
            continue;
        }
        EXPECT_TRUE(failure.HasError()) << c.text;
        // A failed parse leaves the command number undefined even when that attribute was valid,
        // as in the case with number 3 and no transaction.
        EXPECT_EQ(helper.GetCommandNumber(), CCommandIdentifier::kUndefined) << c.text;
        if (c.failure) {
            EXPECT_EQ(failure.GetDetails(), c.failure) << c.text;
        }
    }
}

// Commands 1 (reply 1, 2, a constant) and 2 (reply 3, 4, an indexed item);
// parameter 9 is only written.
class OptimizerTest : public ::testing::Test {
protected:
    OptimizerTest() {
        auto first = std::make_unique<CHARTCommand>(1);
        first->AddResponseParameter(1, 0, 0, -1);
        first->AddResponseParameter(2, 0, 0, -1);
        first->AddResponseConstant(0, 0);
        m_assembler.AddCommand(std::move(first), 1);
        auto second = std::make_unique<CHARTCommand>(2);
        second->AddResponseParameter(3, 0, 0, -1);
        second->AddResponseParameter(4, 0, 0, -1);
        // This indexed item is what makes command 2 behave differently from command 1 in the tests
        // below.
        second->AddResponseIndexedParameter(5, 0, 0, {{0, 0}});
        m_assembler.AddCommand(std::move(second), 2);
        for (std::int32_t id : {1, 2})
            m_selector.AddCommandIdentifier(id, 1, 0, false);
        for (std::int32_t id : {3, 4})
            m_selector.AddCommandIdentifier(id, 2, 0, false);
        m_selector.AddCommandIdentifier(9, 6, 0, true);
    }
    test::TestCommonServices m_common;
    CCommandSelector m_selector{&m_common};
    CCommandAssembler m_assembler{nullptr, &m_common, nullptr};
    // The optimizer asks the selector which command reads a parameter and the assembler what that
    // command's reply contains, so it is declared after both.
    CCommunicationOptimizer m_optimizer{&m_selector, &m_assembler};
};

TEST_F(OptimizerTest, TheFirstRequestClaimsTheWholeReplyUntilItArrives) {
    EXPECT_TRUE(m_optimizer.NeedsCommand(1));
    // Parameter 2 comes in the reply already claimed for parameter 1, so no second command is
    // needed. The constant in that reply adds no pending id.
    EXPECT_FALSE(m_optimizer.NeedsCommand(2));
    EXPECT_EQ(m_optimizer.GetPendingIds(), (std::vector<std::uint32_t>{1, 2}));
    // Claims are removed parameter by parameter as values arrive. With both gone, the next request
    // claims the reply anew.
    m_optimizer.Remove(1);
    m_optimizer.Remove(2);
    EXPECT_TRUE(m_optimizer.NeedsCommand(2));

    // A read that wrote nothing releases everything its command claimed.
    m_optimizer.ReleaseReadCommand(2);
    EXPECT_TRUE(m_optimizer.GetPendingIds().empty());

    // An indexed reply item is always worth a read.
    EXPECT_TRUE(m_optimizer.NeedsCommand(3));
    // Parameter 4 shares its reply with 3, which was just claimed. Without the indexed item this
    // would be false, as it was for parameter 2.
    EXPECT_TRUE(m_optimizer.NeedsCommand(4));
    m_optimizer.Clear();
    EXPECT_TRUE(m_optimizer.GetPendingIds().empty());

    // No read command: false and nothing to release, which is no failure
    // (a view may show a parameter that no command reads): nothing is logged.
    EXPECT_FALSE(m_optimizer.NeedsCommand(9));
    m_optimizer.ReleaseReadCommand(9);
    EXPECT_TRUE(m_common.logger.records.empty());
    // Remember marks an id as pending without asking for a read command, so it works even for
    // parameter 9.
    m_optimizer.Remember(9);
    EXPECT_EQ(m_optimizer.GetPendingIds(), std::vector<std::uint32_t>{9});
}

TEST_F(OptimizerTest, ClaimsAndReleasesFromTwoThreadsLoseNothing) {
    // The request thread queues a read whenever the optimizer says one is
    // needed; the worker delivers each queued read. When both are done every
    // claim has been delivered and nothing stays pending.
    constexpr int kRequests = 20000;
    std::atomic<int> queued{0};
    std::atomic<bool> requesting{true};
    std::thread requests([&] {
        // On past the count until a claim came after a delivery, however fast the loop ran.
        for (int i = 0; i < kRequests || queued < 2; ++i)
            if (m_optimizer.NeedsCommand(1 + i % 2))
                ++queued;
        // Cleared only after the last claim has been counted, so a worker that sees false also
        // sees the final value of queued.
        requesting = false;
    });
    // Needs no atomic: only the worker touches it while the threads run, and the join makes its
    // value visible here.
    int delivered = 0;
    std::thread worker([&] {
        // The flag is tested before the counts. In the other order the worker could find the
        // counts equal, miss one last claim and then see the flag cleared.
        while (requesting || delivered < queued) {
            if (delivered == queued) {
                std::this_thread::yield();
                continue;
            }
            // A new claim may slip in between these two removals and lose parameter 2 early. It is
            // counted separately, so a later round removes both ids again.
            m_optimizer.Remove(1);
            m_optimizer.Remove(2);
            ++delivered;
        }
    });
    requests.join();
    worker.join();
    // The first claim blocks all others until a removal, so a count above 1 proves that a claim
    // succeeded after a delivery.
    EXPECT_GT(queued.load(), 1);
    EXPECT_EQ(delivered, queued.load());
    EXPECT_TRUE(m_optimizer.GetPendingIds().empty());
}

} // namespace
