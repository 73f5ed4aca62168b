/*
 * Checks what an edit model gets from its base class alone, through a subclass that adds nothing.
 * Whether it is editable is decided by the controller it was initialized with; the services come
 * from the DTM given to Initialize and are gone after Stop. Function ids and texts work without
 * Initialize.
 */
#include "ui/framework/EditModelBase.h"
#include "fixtures/FakeDtm.h"
#include "ui/framework/UIController.h"
#include "ui/framework/UIEvents.h"

#include <gtest/gtest.h>

namespace {

class QuietModel final : public CEditModelBase {};

TEST(EditModelBase, EditableOnlyWithTheLockAndAUserLevelOtherThanObserver) {
    struct Case {
        const wchar_t* userLevel;
        bool locked;
        bool editable;
    };
    // The level is compared with exact case: observer blocks editing even with the lock, while
    // Observer, or no level at all, does not. Without the lock, planningEngineer cannot edit
    // either.
    const Case cases[] = {
        {L"observer", true, false}, {L"Observer", true, true},           {L"planningEngineer", true, true},
        {L"", true, true},          {L"planningEngineer", false, false},
    };
    for (const Case& c : cases) {
        CUIController controller;
        QuietModel model;
        model.Initialize(&controller, nullptr, nullptr, L"id", L"name");
        controller.SetUserLevel(c.userLevel);
        controller.SetDataSetLocked(c.locked);
        // The model's own user level plays no part.
        model.SetUserLevel(L"observer");
        EXPECT_EQ(model.IsEditable(), c.editable) << c.userLevel << " " << c.locked;
    }
}

TEST(EditModelBase, HandlesNoEventClosesAlwaysAndStopsTwice) {
    const std::shared_ptr<fixtures::FakeDtm> dtm = fixtures::FakeDtm::Create();
    CUIController controller;
    QuietModel model;
    model.Initialize(&controller, nullptr, dtm->Dtm().Get(), L"id", L"name");
    EXPECT_TRUE(model.GetDTMBaseServices());
    CActionEventImpl action(100);
    CTextDataSetEventImpl text(1, 2, L"3", L"x", true);
    CViewRequestEventImpl request(5);
    for (CUIEventBase* event : std::initializer_list<CUIEventBase*>{&action, &text, &request})
        EXPECT_FALSE(model.HandleEvent(event));
    EXPECT_TRUE(model.CanClose());
    model.Stop();
    // The second Stop finds the services already released and must do no harm.
    model.Stop();
    EXPECT_FALSE(model.GetDTMBaseServices());
}

TEST(EditModelBase, TheFunctionIdIsZeroWithoutANumberAndTextsAreKeysWithoutServices) {
    struct Case {
        const wchar_t* functionCall;
        ULONG id;
    };
    // Only a numeric functionId in the functions namespace counts. The row with 7 has neither
    // prefix nor namespace and gives 0, as do x1, broken XML and empty text.
    const Case cases[] = {
        {L"<FDT xmlns:func='x-schema:DTMFunctionsSchema.xml'><func:Function func:functionId='42'/></FDT>", 42},
        {L"<FDT xmlns:func='x-schema:DTMFunctionsSchema.xml'><func:Function/></FDT>", 0},
        {L"<FDT xmlns:func='x-schema:DTMFunctionsSchema.xml'><func:Function func:functionId='x1'/></FDT>", 0},
        {L"<FDT><Function functionId='7'/></FDT>", 0},
        {L"<FDT", 0},
        {L"", 0},
    };
    for (const Case& c : cases) {
        QuietModel model;
        model.SetFunctionCall(c.functionCall);
        EXPECT_EQ(model.GetFunctionId(), c.id) << c.functionCall;
    }
    QuietModel model;
    EXPECT_EQ(model.GetText(L"IDS_TITLE"), L"##IDS_TITLE");
}

} // namespace
