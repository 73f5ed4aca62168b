/*
 * Checks that Dispatch brings an event to the one callback method meant for its type and returns
 * whether a handler took it. A table pairs each type code with a factory and the handlers
 * expected; the Get events expect none, so Dispatch gives false for them. A second test looks at
 * the defaults of freshly made events and at the data they copy or receive later.
 */
#include "ui/framework/UIEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records which handler an event reached.
class HandlerLog final : public IUIEventCallback {
public:
    bool OnAction(CActionEvent*) override { return Reached("OnAction"); }
    bool OnCommand(CCommandEvent*) override { return Reached("OnCommand"); }
    bool OnViewActivated(CViewActivatedEvent*) override { return Reached("OnViewActivated"); }
    bool OnViewRequest(CViewRequestEvent*) override { return Reached("OnViewRequest"); }
    bool OnBitEnumSet(CBitEnumSetEvent*) override { return Reached("OnBitEnumSet"); }
    bool OnComboBoxSet(CComboBoxSetEvent*) override { return Reached("OnComboBoxSet"); }
    bool OnTextDataSet(CTextDataSetEvent*) override { return Reached("OnTextDataSet"); }
    bool OnGenericSet(CGenericSetEvent*) override { return Reached("OnGenericSet"); }
    bool OnOptionSet(COptionSetEvent*) override { return Reached("OnOptionSet"); }

    std::vector<std::string> reached;

private:
    // Answers true for every handler, so a false from Dispatch can only mean that no handler was
    // called.
    bool Reached(const char* handler) {
        reached.emplace_back(handler);
        return true;
    }
};

// The row holds a factory instead of an event, so the loop makes a fresh event for each case and
// owns it only for that round. An empty handler list means that nothing may be reached.
struct DispatchCase {
    LONG type;
    std::function<std::unique_ptr<CUIEventBase>()> make;
    std::vector<std::string> handlers;
};

TEST(UIEvents, EachSetEventReachesExactlyItsHandlerAndGetEventsNone) {
    // Two factories capture this choice by reference, so it has to live as long as the table.
    const CChoice choice(L"Caption", L"7", 0);
    const DispatchCase cases[] = {
        {eTextDataGet, [] { return std::make_unique<CTextDataGetEventImpl>(1, 2, L"t"); }, {}},
        {eTextDataSet,
         [] { return std::make_unique<CTextDataSetEventImpl>(1, 2, L"t", L"x", true); },
         {"OnTextDataSet"}},
        {eCommand, [] { return std::make_unique<CCommandEventImpl>(3, 1, 2, L"t"); }, {"OnCommand"}},
        {eAction, [] { return std::make_unique<CActionEventImpl>(100); }, {"OnAction"}},
        {eViewRequest, [] { return std::make_unique<CViewRequestEventImpl>(5); }, {"OnViewRequest"}},
        {eComboBoxGet, [] { return std::make_unique<CComboBoxGetEventImpl>(1, 2, L"t"); }, {}},
        {eComboBoxSet,
         [&] { return std::make_unique<CComboBoxSetEventImpl>(1, 2, L"t", choice, 0); },
         {"OnComboBoxSet"}},
        {eBitEnumGet, [] { return std::make_unique<CBitEnumGetEventImpl>(1, 2, L"t"); }, {}},
        {eBitEnumSet,
         [] { return std::make_unique<CBitEnumSetEventImpl>(1, 2, L"t", 5, true); },
         {"OnBitEnumSet"}},
        {eViewActivated, [] { return std::make_unique<CViewActivatedEventImpl>(5); }, {"OnViewActivated"}},
        {eGenericSet,
         [] { return std::make_unique<CGenericSetEventImpl>(1, 2, L"t", L"2024-01-01", true); },
         {"OnGenericSet"}},
        {eOptionGet,
         [] { return std::make_unique<COptionGetEventImpl>(1, 2, L"t", CChoiceCollection()); },
         {}},
        {eOptionSet,
         [&] { return std::make_unique<COptionSetEventImpl>(1, 2, L"t", choice); },
         {"OnOptionSet"}},
    };
    for (const DispatchCase& c : cases) {
        // A new log for each case keeps the calls of one event out of the next comparison.
        HandlerLog handlers;
        const std::unique_ptr<CUIEventBase> event = c.make();
        EXPECT_EQ(event->GetType(), c.type);
        EXPECT_EQ(event->Dispatch(&handlers), !c.handlers.empty()) << c.type;
        // Comparing the whole list also catches a handler called twice or a second handler called
        // as well.
        EXPECT_EQ(handlers.reached, c.handlers) << c.type;
    }
}

TEST(UIEvents, ErrorMessageAndActionDefaults) {
    CActionEventImpl action(100);
    // An action made from its id alone reports state 2, so a plain test for non-zero would not
    // tell this default from a state of 1.
    EXPECT_EQ(action.GetCheckState(), 2);
    EXPECT_FALSE(action.HasError());
    EXPECT_EQ(action.GetErrorMessage(), L"");
    action.SetErrorMessage(L"refused");
    EXPECT_TRUE(action.HasError());
    EXPECT_EQ(action.GetErrorMessage(), L"refused");

    CCommandEventImpl command(3, 1, 2, L"tag");
    // A command counts as handled from the start, before any handler has touched it.
    EXPECT_TRUE(command.IsHandled());

    // The event carries its own copy of the choice.
    CChoice choice(L"Caption", L"7", 0);
    CComboBoxSetEventImpl combo(1, 2, L"t", choice, 3);
    // Changing the tag to 8 after the event was made must not show in the event, which still gives
    // 7.
    choice.SetTag(L"8");
    EXPECT_EQ(combo.GetChoice().GetTag(), L"7");
    EXPECT_FALSE(combo.GetChoice().IsEmpty());

    CComboBoxGetEventImpl get(1, 2, L"t");
    // Whether choices were given is a state of its own: it is false until SetChoiceCollection is
    // called, and that is how the sender can tell that nobody answered.
    EXPECT_FALSE(get.AreChoicesGiven());
    CChoiceCollection choices;
    choices.Add(choice);
    get.SetChoiceCollection(choices);
    EXPECT_TRUE(get.AreChoicesGiven());
    EXPECT_EQ(get.GetChoiceCollection().GetCount(), 1);
}

} // namespace
