// The services every user interface of the DTM uses through
// IDTMBaseServices: registration with data-set locks, texts, items and the
// status document, reached as the controls reach them.
#include "DTMCoreTestBase.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/xml/XmlDocument.h"

namespace {

using test::DtmCoreOnFrame;

constexpr const wchar_t* kOffline = L"ZelmarOfflineUI.UICtrl";
constexpr const wchar_t* kOnline = L"ZelmarOnlineUI.UICtrl";

class BaseServices : public DtmCoreOnFrame {
protected:
    // Counts the calls recorded so far, so expectations built on it are running totals.
    std::size_t FrameCalls(const wchar_t* method) const { return m_frame->Container().Calls(method).size(); }
    // The manager is asked inside OnFrame, and the answer comes back through the captured local.
    bool Registered(const wchar_t* progId) {
        bool registered = false;
        OnFrame([&] { registered = m_core->GetUIManager().IsControlRegistered(progId); });
        return registered;
    }
};

// The steps build on one another: each starts with the registrations and locks its predecessors
// left, so they can't be reordered or run singly.
TEST_F(BaseServices, TakeAControlsLockOnlyWhenAskedAndGiveBackOnlyTheLockItTook) {
    ASSERT_TRUE(Create());
    Configure();
    fixtures::ScriptedUserInterface& offline = UserInterface(kOffline);
    fixtures::ScriptedUserInterface& online = UserInterface(kOnline);
    // The two counts are totals since the start, not calls made by the step. A step that must not
    // reach the frame repeats the numbers of the one before it.
    struct Step {
        const char* what;
        std::function<std::wstring()> call;
        std::wstring answer;
        std::size_t frameLocks, frameUnlocks;
    };
    // Called inside a step, so the frame's answer changes when that step runs and not when the
    // table is built. "0" refuses the lock and "-1", the text of VARIANT_TRUE, grants it.
    const auto frameAnswersLock = [&](const wchar_t* answer) {
        m_frame->Container().Script(L"LockDataSet", S_OK, answer);
    };
    // Flag 1 differs from VARIANT_TRUE, which is -1, and so takes no lock. The refused control
    // registers as "b" and leaves as "B"; the check after the loop expects it to be gone.
    const Step steps[] = {
        {"flag 1 takes no lock", [&] { return offline.Register(L"a", 1); }, L"TRUE", 0, 0},
        {"unregistering with 1 gives none back", [&] { return offline.Unregister(L"a", 1); }, L"TRUE", 0, 0},
        {"another party holds the lock",
         [&] {
             frameAnswersLock(L"0");
             return offline.Register(L"b", VARIANT_TRUE);
         },
         L"FALSE", 1, 0},
        {"the next control gets it",
         [&] {
             frameAnswersLock(L"-1");
             return online.Register(L"c", VARIANT_TRUE);
         },
         L"TRUE", 2, 0},
        {"the refused control unlocks nothing", [&] { return offline.Unregister(L"B", VARIANT_TRUE); },
         L"TRUE", 2, 0},
        {"two nested locks ask the frame once",
         [&] {
             // Starts as VARIANT_FALSE, so the TRUE answer must come from the call. The control
             // already holds the lock from registering, hence the frame's count stays at 2.
             VARIANT_BOOL locked = VARIANT_FALSE;
             online.BaseServices().LockDataSet(&locked);
             return std::wstring(locked == VARIANT_TRUE ? L"TRUE" : L"FALSE");
         },
         L"TRUE", 2, 0},
        {"the holder's unlock keeps the nested one", [&] { return online.Unregister(L"c", VARIANT_TRUE); },
         L"TRUE", 2, 0},
        {"the last unlock releases at the frame",
         [&] {
             // Registering and LockDataSet took the lock twice, and Unregister gave one back. This
             // call gives back the second, and only now does the frame see its first
             // UnlockDataSet.
             VARIANT_BOOL unlocked = VARIANT_FALSE;
             online.BaseServices().UnlockDataSet(&unlocked);
             return std::wstring(unlocked == VARIANT_TRUE ? L"TRUE" : L"FALSE");
         },
         L"TRUE", 2, 1},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(FromInterface(step.call), step.answer) << step.what;
        EXPECT_EQ(FrameCalls(L"LockDataSet"), step.frameLocks) << step.what;
        EXPECT_EQ(FrameCalls(L"UnlockDataSet"), step.frameUnlocks) << step.what;
        // Must be checked within the loop, since a later step unregisters this control.
        if (std::string(step.what) == "another party holds the lock") {
            EXPECT_TRUE(Registered(kOffline)) << "a refused lock leaves the control registered";
        }
    }
    EXPECT_FALSE(Registered(kOffline));
    EXPECT_FALSE(Registered(kOnline));
}

TEST_F(BaseServices, AnswerTextsItemsAndErrorsAsTheControlsReadThem) {
    ASSERT_TRUE(Create());
    Configure();
    fixtures::ScriptedUserInterface& ui = UserInterface();
    struct Item {
        const wchar_t* name;
        VARTYPE type;
    };
    // Only the type of each value is compared. A name that isn't known still succeeds and yields
    // VT_EMPTY, unlike SetItem below, which fails for one.
    const Item items[] = {
        {L"CyclicTimeInterval", VT_UINT}, {L"Manufacturer", VT_BSTR}, {L"Nothing", VT_EMPTY}};
    OnFrame([&] {
        Bstr text;
        // A key without a text is no error: the answer is the key itself behind "##", so the gap
        // shows in the interface.
        EXPECT_EQ(ui.BaseServices().GetText(Bstr(L"no.such.key").Get(), text.Put()), S_OK);
        EXPECT_EQ(text.Str(), L"##no.such.key");
        for (const Item& item : items) {
            Variant value;
            EXPECT_EQ(ui.BaseServices().GetItem(Bstr(item.name).Get(), &value), S_OK) << item.name;
            EXPECT_EQ(value.vt, item.type) << item.name;
        }
        Variant three(L"3");
        // Preset to VARIANT_TRUE so that the VARIANT_FALSE expected below proves the failing call
        // wrote its output.
        VARIANT_BOOL accepted = VARIANT_TRUE;
        EXPECT_EQ(ui.BaseServices().SetItem(Bstr(L"NoSuchItem").Get(), three, &accepted),
                  static_cast<HRESULT>(0x8004020C));
        EXPECT_EQ(accepted, VARIANT_FALSE);
        // Read before the next service call, so that the description belongs to the SetItem that
        // was just refused.
        EXPECT_EQ(fixtures::ScriptedUserInterface::ErrorDescription(),
                  L"Item was not found in the collection");
        EXPECT_EQ(ui.BaseServices().SetItem(Bstr(L"MaxNumberOfWorkerQueueItems").Get(), three, &accepted),
                  S_OK);
        EXPECT_EQ(accepted, VARIANT_TRUE);
        EXPECT_EQ(ui.BaseServices().GetItem(Bstr(L"CyclicTimeInterval").Get(), nullptr), E_POINTER);
    });
    // The item was set as the text "3" and has to arrive in the core as the number 3.
    EXPECT_EQ(m_core->GetMaxQueuedRequests(), 3u);
}

TEST_F(BaseServices, WriteTheStatusDocumentInItsOrderAndAnswerItsFallbackOnFailure) {
    ASSERT_TRUE(Create());
    fixtures::ScriptedUserInterface& ui = UserInterface();
    // Hands back the document whatever the result was, so the text written on failure can be
    // checked as well.
    const auto status = [&](HRESULT& result) {
        Bstr document;
        OnFrame([&] { result = ui.BaseServices().GetDTMInfo(document.Put()); });
        return document.Str();
    };
    HRESULT result = S_OK;
    // Asked before Configure, the call fails and still fills in an empty but well-formed document.
    EXPECT_EQ(status(result), L"<DTMInfo/>");
    EXPECT_EQ(result, static_cast<HRESULT>(0x80040210)) << "no device type yet";

    Configure();
    OnFrame([&] {
        // The tag holds an apostrophe and all of < & >, the characters that need escaping in the
        // attribute.
        test::CoreParameterDocument tagged(L"0", L"PT '<&> 1");
        m_core->Callback_SetParameters(tagged);
    });
    const std::wstring text = status(result);
    EXPECT_EQ(result, S_OK);
    // Compared as one whole string, which pins the order of the attributes and the exact escapes
    // as well as the values.
    EXPECT_EQ(text,
              L"<DTMInfo state=\"Configured\" dataSetState=\"default\" tag=\"PT &apos;&lt;&amp;&gt; 1\" "
              L"name=\"Test transmitter\" userLevel=\"maintenance\" isPrivateDialogEnabled=\"0\" "
              L"modifiedInDevice=\"0\"/>");
    // Parsing the text must turn the escapes back into the original tag. A missing attribute reads
    // as empty and fails the comparison.
    XmlDocument parsed;
    ASSERT_TRUE(parsed.LoadXml(text));
    EXPECT_EQ(parsed.DocumentElement().GetAttribute(L"tag").value_or(L""), L"PT '<&> 1");
}

} // namespace
