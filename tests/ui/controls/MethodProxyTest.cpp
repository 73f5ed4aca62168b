// The method proxy in a control shell with the real layout parser and
// controls, against the fake DTM: the pages are the ones the DTM's page
// built-ins write (tests/fixtures/pages), answered through simulated input
// and read back with the queries the built-ins use.
#include "fixtures/ControlFrameHost.h"
#include "fixtures/ControlInput.h"
#include "fixtures/FakeDtm.h"
#include "platform/system/TextConversion.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/controls/SelectionInput.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/WindowApi.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/xml/XmlDocument.h"
#include "ui/controls/CustomControlFactory.h"
#include "ui/controls/FdtControlFactory.h"
#include "ui/controls/LayoutDescriptionParser.h"
#include "ui/framework/ApplicationViewBase.h"
#include "ui/framework/EditModelBase.h"
#include "ui/framework/FrameTesting.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/MethodProxy.h"
#include "ui/framework/UIEvents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

constexpr wchar_t kControlName[] = L"ZelmarOnlineUI.UICtrl";
constexpr LONG kPageView = CMethodProxy::kMethodViewId;

std::string PagePath(const std::string& name) {
    return std::string(ZELMAR_SOURCE_DIR) + "/tests/fixtures/pages/" + name + ".xml";
}

std::wstring Page(const std::string& name) {
    std::ifstream file(PagePath(name), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return Utf8ToWide(bytes.str());
}

// The answers are stored too: the DTM's built-ins read them in their own test.
// With ZELMAR_WRITE_PAGES set they are written anew.
void ExpectStoredAnswer(const std::string& name, const std::wstring& answer) {
    if (std::getenv("ZELMAR_WRITE_PAGES")) {
        std::ofstream(PagePath("answered/" + name), std::ios::binary) << WideToUtf8(answer);
        return;
    }
    EXPECT_EQ(Page("answered/" + name), answer) << name;
}

// The page with every tag attribute `from` renamed `to`.
std::wstring Retagged(const std::wstring& page, const std::wstring& from, const std::wstring& to) {
    std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(page);
    for (const XmlNode& tag : document->SelectNodes(L"//@tag"))
        if (tag.Text() == from)
            tag.SetNodeValue(to);
    return document->Xml();
}

std::wstring At(const std::wstring& page, const wchar_t* query) {
    const std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(page);
    const XmlNode node = document ? document->SelectSingleNode(query) : XmlNode();
    return node ? node.Text() : L"<missing>";
}

using fixtures::FindBelow;

// An edit model that offers every event and notification to its proxy (the
// one its base keeps, whose page decides what the page's controls take) first.
class MethodEditModel final : public CEditModelBase {
public:
    void Initialize(IUIController* controller, ITextResource* texts, IDtm* dtm, const std::wstring& invokeId,
                    const std::wstring& controlName) override {
        CEditModelBase::Initialize(controller, texts, dtm, invokeId, controlName);
        proxy.Initialize(controller, GetDTMBaseServices().Get());
        proxy.SetCaller(GetMethodCaller());
    }
    bool HandleEvent(CUIEventBase* event) override {
        return proxy.HandleEvent(event) || CEditModelBase::HandleEvent(event);
    }
    void UpdateUI(LONG code, const std::wstring& text) override {
        claimed = proxy.UpdateUI(code, text);
        if (onNotification)
            onNotification();
    }
    bool OnValueEntered(CUIEventBase& event, const std::optional<CEditModelServices::EnteredValue>& value,
                        bool) override {
        if (value)
            entered.push_back(value->tag + L"=" + value->value);
        return CEditModelBase::OnValueEntered(event, value, false);
    }

    CMethodProxy& proxy = MethodProxy();
    bool claimed = false;
    // What the edit model does after the proxy on a notification.
    std::function<void()> onNotification;
    // The entries the edit model took, as tag=value.
    std::vector<std::wstring> entered;
};

// One view of one text control, opened by the only navigation entry.
constexpr wchar_t kNormalLayout[] =
    L"<UILayoutDescription><NavigationArea><Entry label='Setup' assignedApplicationViewId='1' tag='RootItem'/>"
    L"</NavigationArea><ApplicationArea><GenericView viewId='1' layoutManager='SingleColumnLayout'>"
    L"<FdtTextControl controlId='1' label='Tag' tag='1001'/></GenericView></ApplicationArea></UILayoutDescription>";

class MethodProxy : public ::testing::Test {
protected:
    MethodProxy() {
        control.Activate();
        CLayoutDescriptionParser::ServeController(control);
        Controller().SetEditModel(&model);
        Controller().SetDataSetLocked(true);
        model.Initialize(&Controller(), &control.Texts(), dtm->Dtm().Get(), L"invoke", kControlName);
        control.ActionArea().AddButton(100, L"Close", IActionArea::Alignment::Right);
        Controller().LoadLayout(kNormalLayout);
        // The empty view the edit model shows while a method starts.
        auto empty = std::make_unique<CGenericApplicationView>();
        empty->Create(Controller().GetApplicationAreaWindow());
        empty->SetViewId(0);
        Controller().AddView(0, empty.release());
        Controller().ShowView(1);
    }

    CUIController& Controller() { return control.Controller(); }
    // The frame lays itself out again after a change, as it does before the user sees it.
    void Notify(LONG code, const std::wstring& text) {
        control.UpdateUI(code, Variant(text));
        RunUntilIdle();
    }
    HWND PageWindow() { return Controller().GetView(kPageView)->GetWindow(); }
    void Click(const std::wstring& label) {
        const HWND button = FindBelow(PageWindow(), L"ZelmarFdtButton", label);
        ASSERT_NE(button, nullptr) << label;
        input::Click(button);
    }
    void TypeIntoField(const std::wstring& text) {
        const HWND edit = FindBelow(PageWindow(), L"ZelmarFdtEdit");
        ASSERT_NE(edit, nullptr);
        ::SetWindowText(edit, L"");
        input::Click(edit);
        input::Type(text);
        input::Press(VK_RETURN);
    }
    std::vector<std::wstring> Answers() {
        std::vector<std::wstring> pages;
        for (const std::wstring& call : dtm->CallsOf(L"RespondToMethod"))
            pages.push_back(call.substr(std::wstring(L"RespondToMethod ").size()));
        return pages;
    }
    bool ButtonsEnabled() {
        return ::IsWindowEnabled(::GetDlgItem(control.ActionArea().Hwnd(), 100)) != FALSE;
    }
    void ExpectLocked(LONG viewId) {
        EXPECT_EQ(model.proxy.GetMethodState(), 1);
        EXPECT_TRUE(Controller().IsNavigationAreaHidden());
        EXPECT_FALSE(control.ToolbarArea().IsVisible());
        EXPECT_FALSE(ButtonsEnabled());
        EXPECT_EQ(Controller().GetCurrentViewId(), viewId);
    }
    void ExpectRestored(const std::wstring& level, bool focusMoved = true) {
        EXPECT_EQ(model.proxy.GetMethodState(), 0);
        EXPECT_FALSE(Controller().IsNavigationAreaHidden());
        EXPECT_TRUE(control.ToolbarArea().IsVisible());
        EXPECT_TRUE(ButtonsEnabled());
        EXPECT_EQ(Controller().GetCurrentViewId(), 1);
        const HWND view = Controller().GetView(1)->GetWindow();
        if (focusMoved) {
            EXPECT_TRUE(::GetFocus() == view || ::IsChild(view, ::GetFocus()));
        }
        EXPECT_EQ(Controller().GetUserLevel(), level);
    }

    SharedIconsScope icons;
    ReflectingParent parent{800, 600};
    ControlFrameHost control{parent.Hwnd(), 660, 520};
    std::shared_ptr<fixtures::FakeDtm> dtm = fixtures::FakeDtm::Create();
    MethodEditModel model;
    CCustomControlFactory editModelFactory;
    CFdtControlFactory::CustomRegistration registration = editModelFactory.Register();
};

TEST_F(MethodProxy, AMethodTheDtmDidNotQueueLeavesTheFrameAsItWas) {
    fixtures::FakeDtmScript script;
    script.callMethodAnswer = VARIANT_FALSE;
    dtm->Script(script);
    model.proxy.CallMethod(L"zero_trim");
    EXPECT_EQ(dtm->CallsOf(L"CallMethod"), std::vector<std::wstring>{L"CallMethod invoke|zero_trim"});
    ExpectRestored(L"", false);
    Notify(120, L"21");
    EXPECT_FALSE(model.claimed);
}

// A method is asked and cancelled under the window's invoke id, which reaches
// it alone among windows of its kind; a window the frame gave no invoke id
// names its kind (an empty caller would name no window at all).
TEST_F(MethodProxy, TheCallsNameTheWindowByItsInvokeIdOrWithoutOneByItsKind) {
    const std::pair<const wchar_t*, std::wstring> cases[] = {{L"invoke-2", L"invoke-2"}, {L"", kControlName}};
    for (const auto& [invokeId, caller] : cases) {
        SCOPED_TRACE(WideToUtf8(caller));
        model.Initialize(&Controller(), &control.Texts(), dtm->Dtm().Get(), invokeId, kControlName);
        model.proxy.CallMethod(L"zero_trim");
        model.proxy.CancelMethod();
        EXPECT_EQ(dtm->CallsOf(L"CallMethod").back(), L"CallMethod " + caller + L"|zero_trim");
        EXPECT_EQ(dtm->CallsOf(L"CancelMethod").back(), L"CancelMethod " + caller);
    }
}

TEST_F(MethodProxy, EachPageKindIsShownAnsweredAndTheFrameComesBack) {
    enum class Input { None, Choose, Type };
    struct Case {
        const char* page;
        Input input;
        const wchar_t* typed;
        const wchar_t* button;
        const wchar_t* clicked;
        const wchar_t* value; // of the page's Value element; null: not looked at
        const wchar_t* levelBefore;
    };
    const Case cases[] = {
        {"acknowledge", Input::None, L"", L"OK", L"ok", nullptr, L"observer"},
        {"select-from-list", Input::Choose, L"", L"OK", L"ok", L"1", L""},
        {"device-value", Input::Type, L"2.5", L"OK", L"ok", L"2.5", L"planningEngineer"},
        {"local-value", Input::Type, L"7", L"OK", L"ok", L"7", L"observer"},
        {"delay", Input::None, L"", L"Cancel", L"cancel", nullptr, L"observer"},
        {"display-dynamics", Input::None, L"", L"OK", L"ok", nullptr, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Controller().SetUserLevel(c.levelBefore);
        const std::size_t answered = Answers().size();
        model.proxy.CallMethod(L"zero_trim");
        ExpectLocked(0);
        model.proxy.CallMethod(L"another");
        EXPECT_EQ(dtm->CallsOf(L"CallMethod").size(), answered + 1);

        Notify(5000, Page(c.page));
        EXPECT_TRUE(model.claimed);
        ASSERT_EQ(Controller().GetCurrentViewId(), kPageView);
        EXPECT_EQ(Controller().GetUserLevel(), L"PlanningEngineer");
        Notify(120, L"21");
        EXPECT_TRUE(model.claimed);
        if (c.input == Input::Choose)
            input::SelectComboItem(FindBelow(PageWindow(), L"ZelmarFdtComboBox"), 1);
        if (c.input == Input::Type)
            TypeIntoField(c.typed);
        Click(c.button);

        const std::vector<std::wstring> answers = Answers();
        ASSERT_EQ(answers.size(), answered + 1);
        EXPECT_EQ(At(answers.back(), L"//@clicked"), c.clicked);
        if (c.value) {
            EXPECT_EQ(At(answers.back(), L"//Response/Value/@value"), c.value);
        }
        EXPECT_EQ(Controller().GetUserLevel(), L"observer");
        ExpectStoredAnswer(c.page, answers.back());

        Notify(5001, L"");
        EXPECT_TRUE(model.claimed);
        ExpectRestored(c.levelBefore);
        Notify(120, L"21");
        EXPECT_FALSE(model.claimed);
    }
}

// A method waits on its page: the page's button and field take the user's
// answer whatever stops the edits (the lock held elsewhere, as when the
// window is offline; an observer's level told meanwhile), and the edits'
// view keeps the edits' rule. Once answered, the page takes nothing more
// until the next page comes.
TEST_F(MethodProxy, APagesControlsFollowItsMethodWhileTheEditsAreStopped) {
    struct Case {
        const char* name;
        std::function<void(CUIController&)> stopEdits;
    };
    const Case cases[] = {
        {"lock elsewhere", [](CUIController& controller) { controller.SetDataSetLocked(false); }},
        {"observer told", [](CUIController& controller) { controller.SetUserLevel(L"observer"); }},
    };
    const auto takesInput = [](HWND window) {
        return ::IsWindowEnabled(window) && (::GetWindowLongPtr(window, GWL_STYLE) & ES_READONLY) == 0;
    };
    const HWND edit = FindBelow(Controller().GetView(1)->GetWindow(), L"ZelmarFdtEdit");
    ASSERT_NE(edit, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controller().SetDataSetLocked(true);
        model.proxy.CallMethod(L"zero_trim");
        Notify(5000, Page("device-value"));
        c.stopEdits(Controller());
        Controller().RefreshAllViews();
        ASSERT_FALSE(model.IsEditable());
        const HWND ok = FindBelow(PageWindow(), L"ZelmarFdtButton", L"OK");
        const HWND field = FindBelow(PageWindow(), L"ZelmarFdtEdit");
        EXPECT_TRUE(takesInput(ok) && takesInput(field));
        EXPECT_FALSE(takesInput(edit)) << "an edit taken while the edits are stopped";
        const std::size_t answered = Answers().size();
        Click(L"OK");
        EXPECT_EQ(Answers().size(), answered + 1);
        EXPECT_FALSE(takesInput(ok)) << "an answered page answered again";
        Notify(5000, Page("acknowledge"));
        EXPECT_TRUE(takesInput(FindBelow(PageWindow(), L"ZelmarFdtButton", L"OK")));
        Notify(5001, L"");
        EXPECT_EQ(model.proxy.GetMethodState(), 0);
    }
}

TEST_F(MethodProxy, AnyTagTextFindsItsValueAndADatePickerAnswersIntoThePage) {
    const std::wstring page = Page("device-value");
    const std::wstring tag = At(page, L"//Response/Value/@tag");
    Controller().SetUserLevel(L"observer");
    model.proxy.CallMethod(L"zero_trim");
    Notify(5000, Retagged(page, tag, L"it's \"x\""));
    TypeIntoField(L"3.5");
    Click(L"OK");
    ASSERT_EQ(Answers().size(), 1u);
    EXPECT_EQ(At(Answers()[0], L"//Response/Value/@value"), L"3.5");

    // A generic set (the date picker's event) of the page goes into the page, not into a data set.
    Notify(5000, page);
    CGenericSetEventImpl picked(kPageView, 3, tag, L"2024-03-06", true);
    EXPECT_TRUE(Controller().HandleEvent(&picked));
    Click(L"OK");
    ASSERT_EQ(Answers().size(), 2u);
    EXPECT_EQ(At(Answers()[1], L"//Response/Value/@value"), L"2024-03-06");
    EXPECT_TRUE(dtm->CallsOf(L"SetEngineeringValue").empty());
    EXPECT_TRUE(dtm->CallsOf(L"ManageEditSession").empty());
    Notify(5001, L"");
    ExpectRestored(L"observer");
}

TEST_F(MethodProxy, EventsOfThePageViewAnswerIntoThePageByKind) {
    const std::wstring page = Page("device-value");
    const std::wstring tag = At(page, L"//Response/Value/@tag");
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CUIEventBase>()> event;
        bool handled;
        const wchar_t* value; // of the Value element when the page is answered
    };
    const Case cases[] = {
        // A text the control refuses goes back as typed, for the DTM to refuse with its reason.
        {"refused text", [&] { return std::make_unique<CTextDataSetEventImpl>(kPageView, 3, tag, L"9", false); },
         true, L"9"},
        {"text", [&] { return std::make_unique<CTextDataSetEventImpl>(kPageView, 3, tag, L"9", true); }, true,
         L"9"},
        {"bits", [&] { return std::make_unique<CBitEnumSetEventImpl>(kPageView, 3, tag, 0x80000000u, true); },
         true, L"2147483648"},
        {"choice", [&] { return std::make_unique<CComboBoxSetEventImpl>(kPageView, 3, tag, CChoice(L"On", L"1", 1), 1); },
         true, L"1"},
        {"no choice", [&] { return std::make_unique<CComboBoxSetEventImpl>(kPageView, 3, tag, CChoice(true), -1); },
         false, L"1.50"},
        {"option", [&] { return std::make_unique<COptionSetEventImpl>(kPageView, 3, tag, CChoice(L"On", L"1", 1)); },
         false, L"1.50"},
        {"unknown tag", [&] { return std::make_unique<CTextDataSetEventImpl>(kPageView, 3, L"22", L"9", true); },
         true, L"1.50"},
    };
    model.proxy.CallMethod(L"zero_trim");
    for (const Case& c : cases) {
        Notify(5000, page);
        const std::unique_ptr<CUIEventBase> event = c.event();
        EXPECT_EQ(model.proxy.HandleEvent(event.get()), c.handled) << c.name;
        Click(L"OK");
        EXPECT_EQ(At(Answers().back(), L"//Response/Value/@value"), c.value) << c.name;
    }
}

TEST_F(MethodProxy, APageThatIsNoXmlShowsNothingAndLeavesTheLevel) {
    Controller().SetUserLevel(L"observer");
    model.proxy.CallMethod(L"zero_trim");
    for (const wchar_t* broken : {L"<MethodPage><UILayoutDescription>", L"", L"not xml"}) {
        Notify(5000, broken);
        EXPECT_TRUE(model.claimed);
        EXPECT_EQ(Controller().GetCurrentViewId(), 0);
        EXPECT_EQ(Controller().GetUserLevel(), L"observer");
        EXPECT_FALSE(model.proxy.HasButtons());
    }
    Notify(5001, L"");
    ExpectRestored(L"observer");
    EXPECT_TRUE(Answers().empty());
}

TEST_F(MethodProxy, EditActionPagesComeWith1600AndTheActionEndsWith1601) {
    Controller().SetUserLevel(L"observer");
    CCommandEventImpl elsewhere(eCommand, 1, 1, L"zero_trim");
    EXPECT_FALSE(model.proxy.HandleEvent(&elsewhere));
    model.proxy.ExpectEditActionPage();
    ExpectLocked(1);
    Notify(1600, Page("acknowledge"));
    EXPECT_EQ(Controller().GetCurrentViewId(), kPageView);
    Notify(5001, L"");
    EXPECT_TRUE(model.claimed);
    EXPECT_EQ(Controller().GetCurrentViewId(), kPageView);
    Click(L"OK");
    EXPECT_EQ(At(Answers().at(0), L"//@clicked"), L"ok");
    Notify(1601, L"");
    EXPECT_TRUE(model.claimed);
    ExpectRestored(L"observer");
    EXPECT_TRUE(dtm->CallsOf(L"CallMethod").empty());
}

// The navigation of the normal layout, without its view: loaded, it shows the view of its entry.
constexpr wchar_t kNavigationOnly[] = L"<UILayoutDescription><NavigationArea>"
                                      L"<Entry label='Setup' assignedApplicationViewId='1' tag='RootItem'/>"
                                      L"</NavigationArea></UILayoutDescription>";

// Every road that builds the window's layout anew while a method waits on
// its page (a layout loaded, every view removed, the page's own view
// removed) keeps the page shown and the frame locked; a page whose view went
// is built again from the page, and takes the answer. An answered page stays
// shown until the next comes, and takes nothing.
TEST_F(MethodProxy, EveryLayoutLoadKeepsTheWaitingPageShownAndTheFrameLocked) {
    const struct {
        const char* name;
        std::function<void(CUIController&)> load;
    } loads[] = {
        {"a layout loaded", [](CUIController& controller) { controller.LoadLayout(kNormalLayout); }},
        {"a layout of the navigation alone",
         [](CUIController& controller) { controller.LoadLayout(kNavigationOnly); }},
        {"every view removed", [](CUIController& controller) { controller.RemoveAllViews(); }},
        {"the page's view removed", [](CUIController& controller) { controller.RemoveView(kPageView); }},
        {"a layout loaded in a notification",
         [&](CUIController& controller) {
             model.onNotification = [&controller] { controller.LoadLayout(kNormalLayout); };
             Notify(130, L"");
             model.onNotification = nullptr;
         }},
    };
    const std::wstring page = Page("device-value");
    for (const auto& load : loads) {
        SCOPED_TRACE(load.name);
        model.proxy.CallMethod(L"zero_trim");
        Notify(5000, page);
        load.load(Controller());
        RunUntilIdle();
        ExpectLocked(kPageView);
        ASSERT_NE(Controller().GetView(kPageView), nullptr);
        const HWND field = FindBelow(PageWindow(), L"ZelmarFdtEdit");
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(::IsWindowEnabled(field) && (::GetWindowLongPtr(field, GWL_STYLE) & ES_READONLY) == 0);
        const std::size_t answered = Answers().size();
        TypeIntoField(L"4.5");
        ASSERT_EQ(Answers().size(), answered + 1) << "the page was not answered";
        EXPECT_EQ(At(Answers().back(), L"//Response/Value/@value"), L"4.5");
        load.load(Controller());
        RunUntilIdle();
        ExpectLocked(kPageView);
        EXPECT_FALSE(::IsWindowEnabled(FindBelow(PageWindow(), L"ZelmarFdtButton", L"OK")))
            << "an answered page answered again";
        Notify(5001, L"");
        EXPECT_EQ(model.proxy.GetMethodState(), 0);
        // The normal view back for the next row.
        if (!Controller().GetView(1))
            Controller().LoadLayout(kNormalLayout);
        Controller().ShowView(1);
    }
}

// A method's end leaves no page for the next method: a layout loaded before
// the second method's first page keeps the frame locked and shows no page of
// the first, answered, method.
TEST_F(MethodProxy, ALayoutLoadBeforeTheNextMethodsFirstPageShowsNoPageOfTheMethodBefore) {
    model.proxy.CallMethod(L"zero_trim");
    Notify(5000, Page("acknowledge"));
    Click(L"OK");
    Notify(5001, L"");
    ExpectRestored(L"");
    model.proxy.CallMethod(L"another");
    Controller().LoadLayout(kNormalLayout);
    RunUntilIdle();
    EXPECT_EQ(model.proxy.GetMethodState(), 1);
    EXPECT_NE(Controller().GetCurrentViewId(), kPageView) << "the first method's page is shown again";
    EXPECT_FALSE(ButtonsEnabled());
    EXPECT_TRUE(Controller().IsNavigationAreaHidden());
    Notify(5000, Page("acknowledge"));
    EXPECT_EQ(Controller().GetCurrentViewId(), kPageView);
    Click(L"OK");
    Notify(5001, L"");
    ExpectRestored(L"");
}

// The window stops, cancelling its method: a page of a method the frame asks
// under its address afterwards finds no window to run it, and is not shown.
TEST_F(MethodProxy, APageArrivingAfterTheWindowStoppedIsNotShown) {
    model.proxy.CallMethod(L"zero_trim");
    model.proxy.CancelMethod();
    Notify(5000, Page("acknowledge"));
    EXPECT_EQ(model.proxy.GetMethodState(), 0);
    EXPECT_NE(Controller().GetCurrentViewId(), kPageView);
    EXPECT_EQ(Controller().GetView(kPageView), nullptr);
}

// A value typed into the shown view and not confirmed when the frame's
// method brings its page goes to the edit model first, as when the user
// navigates away, never into the page.
TEST_F(MethodProxy, ATypedValueNotConfirmedGoesToTheEditModelBeforeTheFramesPageCoversIt) {
    const HWND edit = FindBelow(Controller().GetView(1)->GetWindow(), L"ZelmarFdtEdit");
    ASSERT_NE(edit, nullptr);
    input::Click(edit);
    input::Type(L"TT-1");
    Notify(5000, Page("device-value"));
    ASSERT_EQ(Controller().GetCurrentViewId(), kPageView);
    EXPECT_EQ(model.entered, std::vector<std::wstring>{L"1001=TT-1"});
    Click(L"OK");
    EXPECT_EQ(At(Answers().back(), L"//Response/Value/@value"), L"1.50") << "the typing went into the page";
    Notify(5001, L"");
    ExpectRestored(L"");
}

} // namespace
