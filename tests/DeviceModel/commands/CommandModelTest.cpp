// The command model: transactions, items, response codes, identifiers and
// the command store.
#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandIdentifier.h"
#include "DeviceModel/commands/CommandStore.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/LookupService.h"
#include "framework/CaughtException.h"

#include <gtest/gtest.h>

namespace {

// A new command already owns transaction 0, so the first number it hands out by itself is 1.
TEST(HARTCommand, NumbersTransactionsInSequenceBesideExplicitNumbers) {
    CHARTCommand command(3);
    EXPECT_EQ(command.GetName(), L"3");
    EXPECT_EQ(command.GetCommandNumber(), 3);
    ASSERT_NE(command.GetTransaction(0), nullptr);
    EXPECT_EQ(command.GetTransaction(1), nullptr);

    struct Step {
        std::int32_t asked;
        std::int32_t given;
    };
    // Asking for 0 requests the next number in sequence. A nonzero number is taken as given and
    // does not move the sequence: after 5 the next request for 0 yields 3, not 6.
    const Step steps[] = {{0, 1}, {0, 2}, {5, 5}, {0, 3}, {0, 4}, {7, 7}};
    for (const Step& step : steps) {
        EXPECT_EQ(command.AddTransaction(step.asked), step.given);
        EXPECT_NE(command.GetTransaction(step.given), nullptr);
    }
    EXPECT_EQ(CHARTCommand(48).GetName(), L"48");
}

TEST(HARTCommand, ItemsGoToTheirTransactionInOrderAndAMissingTransactionIsRefused) {
    CHARTCommand command(1);
    command.AddResponseConstant(254, 0);
    // The transaction number comes second here, as it does for constants. The mask 0xF8 and the
    // index parameter id -1 are read back unchanged below.
    command.AddResponseParameter(7, 0, 0xF8, -1);
    command.AddRequestIndexedParameter(9, 0, 0, {{2, 0}, {11, 1}});
    const CTransaction& transaction = *command.GetTransaction(0);
    ASSERT_EQ(transaction.GetResponseItems().size(), 2u);
    EXPECT_EQ(transaction.GetResponseItems()[0]->GetKind(), ItemConstant);
    EXPECT_EQ(transaction.GetResponseItems()[0]->GetConstant(), 254);
    EXPECT_EQ(transaction.GetResponseItems()[1]->GetKind(), ItemParameter);
    EXPECT_EQ(transaction.GetResponseItems()[1]->GetBitMask(), 0xF8u);
    EXPECT_EQ(transaction.GetResponseItems()[1]->GetIndexParameterId(), -1);
    // Request and response items are kept in separate lists, so this item does not count among the
    // two of the response.
    ASSERT_EQ(transaction.GetRequestItems().size(), 1u);
    EXPECT_EQ(transaction.GetRequestItems()[0]->GetKind(), ItemIndexedParameter);
    EXPECT_EQ(transaction.GetRequestItems()[0]->GetIndexList().size(), 2u);

    // Transaction 4 was never added. Adding an item to it throws instead of creating it, which the
    // null lookup afterwards confirms.
    EXPECT_TRUE(test::CaughtFrom([&] { command.AddRequestParameter(1, 4, 0, -1); }).HasError());
    EXPECT_TRUE(test::CaughtFrom([&] { command.AddResponseConstant(1, 4); }).HasError());
    EXPECT_EQ(command.GetTransaction(4), nullptr);
}

TEST(HARTCommand, ResponseCodesOfTheTransactionComeBeforeThoseOfTheCommand) {
    CHARTCommand command(6);
    command.AddResponseCode(std::make_unique<CHARTResponseCode>(8, 1, L"update_failure", L""));
    // The same code is added twice with different types. The later entry is the one found, so the
    // type is 2.
    command.AddResponseCode(std::make_unique<CHARTResponseCode>(8, 2, L"set_to_nearest_possible_value", L""));
    ASSERT_NE(command.GetResponseCode(8), nullptr);
    EXPECT_EQ(command.GetResponseCode(8)->GetType(), 2);
    EXPECT_EQ(command.GetResponseCode(9), nullptr);

    auto& transaction = dynamic_cast<CHARTTransaction&>(*command.GetTransaction(0));
    transaction.AddResponseCode(std::make_unique<CHARTResponseCode>(8, 4, L"busy", L""));
    // Transaction 0 now has its own entry for code 8, which hides the command's: type 4 is found,
    // not 2.
    EXPECT_EQ(command.FindResponseCode(0, 8)->GetType(), 4);
    command.AddTransaction(0);
    // Transaction 1, just added, has no codes of its own, so the search falls back to the command
    // and finds type 2. Code 32 is in neither place and gives null.
    EXPECT_EQ(command.FindResponseCode(1, 8)->GetType(), 2);
    EXPECT_EQ(command.FindResponseCode(1, 32), nullptr);
}

TEST(CommandIdentifier, CopiesCarryNumbersAndValueLists) {
    CCommandIdentifier identifier(48, 0);
    identifier.AddReadValue(3, 7);
    const CCommandIdentifier copy(identifier);
    EXPECT_EQ(copy.GetCommandNumber(), 48);
    EXPECT_EQ(copy.GetTransactionNumber(), 0);
    EXPECT_EQ(copy.GetReadValues(), (std::vector<CCommandIdentifier::ValuePair>{{3, 7}}));
    EXPECT_TRUE(copy.GetWriteValues().empty());
    CCommandIdentifier assigned;
    // A default-constructed identifier starts undefined, so the assignment below has to bring over
    // the numbers and the value lists.
    EXPECT_EQ(assigned.GetCommandNumber(), CCommandIdentifier::kUndefined);
    assigned = copy;
    EXPECT_EQ(assigned.GetReadValues().size(), 1u);
}

TEST(CommandStore, TheFirstCommandOfANumberWinsAndNamesAreRegisteredBesideParameterIds) {
    CLookupService lookup;
    test::TestCommonServices common(&lookup);
    CCommandStore store(&common);

    struct Case {
        std::int32_t number;
        std::int32_t nameId;
    };
    // Up to 29998 the name id is the number plus 30000, so 29998 gives 59998. The cases 29999 and
    // 40000 use the number itself as the id.
    const Case cases[] = {{0, 30000},     {48, 30048},    {255, 30255},
                          {29998, 59998}, {29999, 29999}, {40000, 40000}};
    for (const Case& c : cases) {
        EXPECT_TRUE(store.AddCommand(std::make_unique<CHARTCommand>(c.number), c.number));
        EXPECT_EQ(lookup.GetNameForID(c.nameId), std::to_wstring(c.number));
        EXPECT_EQ(CCommandStore::NameIdOf(c.number), c.nameId);
    }

    const CCommand* first = store.GetCommand(48);
    auto second = std::make_unique<CHARTCommand>(48);
    // The extra transaction tells the duplicate from the first command. Had the store replaced or
    // merged the two, transaction 1 would be found below.
    second->AddTransaction(0);
    EXPECT_FALSE(store.AddCommand(std::move(second), 48));
    EXPECT_EQ(store.GetCommand(48), first);
    EXPECT_EQ(first->GetTransaction(1), nullptr);
    // One record in all: the refused duplicate is logged as an error, and the six additions before
    // it logged nothing.
    ASSERT_EQ(common.logger.records.size(), 1u);
    EXPECT_EQ(common.logger.records[0].level, LogLevel::Error);

    // A name registered already is not registered again under another id.
    EXPECT_TRUE(store.AddCommand(std::make_unique<CCommand>(L"48"), 49));
    // The command itself is accepted under 49, but its name already belongs to id 30048, so id
    // 30049 stays free.
    EXPECT_FALSE(lookup.HasID(30049));

    store.RemoveCommand(48);
    // Removing a number the store does not hold has no effect and does not throw.
    store.RemoveCommand(1234);
    EXPECT_EQ(store.GetCommand(48), nullptr);
    // Removing a command leaves its name registered in the lookup service.
    EXPECT_EQ(lookup.GetNameForID(30048), L"48");
}

// Stores filled from one description hold one set until one of them
// changes: the change copies it, and the others never see it.
TEST(CommandStore, StoresShareOneSetAndCopyItOnTheirFirstChange) {
    CCommandStore first(nullptr);
    for (const std::int32_t number : {0, 48})
        first.AddCommand(std::make_unique<CHARTCommand>(number), number);
    // This handle keeps the original set reachable, so the checks below can compare against it
    // after the stores have changed.
    const CCommandStore::SharedCommands shared = first.GetCommands();

    CLookupService lookup;
    test::TestCommonServices common(&lookup);
    CCommandStore second(&common);
    // A store without common services has no lookup to register names in; it still shares and
    // finds commands.
    CCommandStore third(nullptr);
    EXPECT_TRUE(second.IsEmpty());
    second.Share(shared);
    third.Share(shared);
    EXPECT_FALSE(second.IsEmpty());
    EXPECT_EQ(second.GetCommands(), shared);
    EXPECT_EQ(second.GetCommand(48), first.GetCommand(48));
    // Sharing a set registers the names of its commands too, just as adding them one by one does.
    EXPECT_EQ(lookup.GetNameForID(30000), L"0");
    EXPECT_EQ(lookup.GetNameForID(30048), L"48");

    EXPECT_TRUE(second.AddCommand(std::make_unique<CHARTCommand>(3), 3));
    // Both changes start from the same shared set: the second store gains 3 and keeps 48, the
    // first loses 48 and never gets 3.
    first.RemoveCommand(48);
    EXPECT_NE(second.GetCommands(), shared);
    EXPECT_EQ(first.GetCommand(3), nullptr);
    EXPECT_EQ(first.GetCommand(48), nullptr);
    EXPECT_NE(second.GetCommand(48), nullptr);
    EXPECT_EQ(third.GetCommand(3), nullptr);
    // The third store changed nothing, so it still returns the very command object of the original
    // set, which keeps its two entries.
    EXPECT_EQ(third.GetCommand(48), shared->at(48).get());
    EXPECT_EQ(shared->size(), 2u);
    EXPECT_EQ(lookup.GetNameForID(30003), L"3");

    // Sharing null leaves an empty store whose lookups give null.
    third.Share(nullptr);
    EXPECT_TRUE(third.IsEmpty());
    EXPECT_EQ(third.GetCommand(0), nullptr);
}

} // namespace
