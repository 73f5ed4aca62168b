/*
 * Checks a list of choices (caption, tag, value) on a three-entry fixture in which two entries
 * share the tag 2. The cases read outside the list, select by tag or index, and compare and copy.
 * The selection is an index kept beside the entries, so it can outlive them and plays no part in
 * equality.
 */
#include "ui/framework/Choice.h"

#include <gtest/gtest.h>

namespace {

CChoiceCollection ThreeChoices() {
    CChoiceCollection choices;
    choices.Add(CChoice(L"Low", L"1", 0));
    choices.Add(CChoice(L"High", L"2", 0));
    choices.Add(CChoice(L"High again", L"2", 0));
    return choices;
}

TEST(ChoiceCollection, OutsideTheListIsTheEmptyDefaultChoice) {
    CChoiceCollection choices = ThreeChoices();
    const CChoiceCollection empty;
    EXPECT_TRUE(empty.GetSelected().IsEmpty());
    EXPECT_EQ(empty.GetSelected().GetCaption(), L"");
    EXPECT_EQ(empty.GetSelected().GetTag(), L"");
    for (LONG index : {-1, 3, 1000})
        EXPECT_TRUE(choices.GetAt(index).IsEmpty()) << index;
    EXPECT_FALSE(choices.GetAt(0).IsEmpty());
}

TEST(ChoiceCollection, SelectionByTag) {
    CChoiceCollection choices = ThreeChoices();
    EXPECT_EQ(choices.SelectByTag(L"2"), 1); // the first of two
    EXPECT_EQ(choices.FindByTag(L"9"), -1);
    EXPECT_EQ(choices.GetSelectedIndex(), 1); // kept
    EXPECT_EQ(choices.SelectByTag(L"9"), -1);
    EXPECT_EQ(choices.GetSelectedIndex(), -1); // cleared

    choices.SetSelectedIndex(2);
    choices.SetSelectedIndex(3); // not below the count: unchanged
    EXPECT_EQ(choices.GetSelectedIndex(), 2);
    // Clear drops the entries but leaves the index at 2, which now lies past an empty list, so the
    // selected choice reads as the empty default.
    choices.Clear();
    EXPECT_EQ(choices.GetSelectedIndex(), 2);
    EXPECT_TRUE(choices.GetSelected().IsEmpty());
}

TEST(ChoiceCollection, ComparisonAndCopiesIgnoreTheSelection) {
    CChoiceCollection a = ThreeChoices();
    CChoiceCollection b = ThreeChoices();
    a.SelectByTag(L"1");
    EXPECT_TRUE(a == b);
    b.Add(CChoice(L"More", L"3", 0));
    EXPECT_TRUE(a != b);

    // The copy has its own entries and selection: clearing a afterwards leaves it with 3 entries
    // and with index 0, set by SelectByTag on tag 1.
    const CChoiceCollection copy(a);
    a.Clear();
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetSelectedIndex(), 0);

    // Value and empty flag do not count for equality.
    EXPECT_TRUE(CChoice(L"A", L"1", 5) == CChoice(L"A", L"1", 0));
    EXPECT_FALSE(CChoice(L"A", L"1", 0) == CChoice(L"a", L"1", 0));
}

} // namespace
