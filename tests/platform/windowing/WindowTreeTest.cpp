/*
 * Exercises the life of windows from creation to destruction, along with geometry, focus,
 * notifications and calls from another thread. Tests about message order use windows of the
 * logging class: they clear the shared log just before the step in question and compare what it
 * holds afterwards. Tests that need a window with its own behaviour derive a local class from
 * WindowObject, override ProcessWindowMessage and set handled when they answer a message
 * themselves. Children are mostly kept as bare handles, since destroying the frame or parent takes
 * them along.
 */
#include "WindowTesting.h"

#include "platform/threading/Thread.h"
#include "platform/windowing/GuiResources.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/MessageMap.h"
#include "platform/windowing/Painting.h"
#include "platform/windowing/WindowObject.h"
#include "platform/windowing/controls/ButtonControl.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/StaticControl.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(WindowTree, CreationSendsTheMessagesInOrderAndTellsTheParent) {
    TestFrame frame;
    // Drops the messages of the frame's own creation, so the parent notification counted below can
    // only come from the child.
    MessageLog().clear();
    const HWND child = frame.Child(kLoggingClass, 0, {10, 20, 110, 70}, 7);
    ASSERT_NE(child, nullptr);
    // MessagesOf filters but keeps the order of arrival, so the comparison checks the sequence and
    // also that none of the six came twice.
    EXPECT_EQ(MessagesOf(child, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
              (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    const auto parentNotes =
        std::count_if(MessageLog().begin(), MessageLog().end(), [&](const LoggedMessage& m) {
            // WM_PARENTNOTIFY packs the event into the low word of wParam and the child's id into
            // the high word; lParam carries the child's handle.
            return m.hwnd == frame.Hwnd() && m.message == WM_PARENTNOTIFY && LOWORD(m.wParam) == WM_CREATE &&
                   HIWORD(m.wParam) == 7 && reinterpret_cast<HWND>(m.lParam) == child;
        });
    EXPECT_EQ(parentNotes, 1);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    EXPECT_EQ(GetDlgItem(frame.Hwnd(), 7), child);
    EXPECT_EQ(GetParent(child), frame.Hwnd());
    EXPECT_TRUE(IsChild(frame.Hwnd(), child));
    EXPECT_FALSE(IsChild(child, frame.Hwnd()));
}

TEST(WindowTree, CreationFailsForUnknownClassesAndChildrenWithoutParent) {
    EXPECT_EQ(
        CreateWindowEx(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    // Makes the class known, so the second refusal is due to the missing parent and not to the
    // class name.
    RegisterLoggingClass();
    EXPECT_EQ(
        CreateWindowEx(0, kLoggingClass, L"", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

// WM_DESTROY reaches the window before its descendants, all of them alive;
// WM_NCDESTROY reaches the descendants before the window.
TEST(WindowTree, DestructionFollowsTheDocumentedOrder) {
    TestFrame frame;
    // The tree is parent with the children first and second, and grandchild below first.
    const HWND parent = frame.Child(kLoggingClass, 0, {0, 0, 100, 100}, 1);
    const HWND first = CreateWindowEx(0, kLoggingClass, L"", WS_CHILD, 0, 0, 10, 10, parent, MenuFromId(2),
                                      nullptr, nullptr);
    const HWND grandchild =
        CreateWindowEx(0, kLoggingClass, L"", WS_CHILD, 0, 0, 5, 5, first, MenuFromId(3), nullptr, nullptr);
    const HWND second = CreateWindowEx(0, kLoggingClass, L"", WS_CHILD, 0, 0, 10, 10, parent, MenuFromId(4),
                                       nullptr, nullptr);
    MessageLog().clear();
    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (const auto& logged : MessageLog()) {
        if (logged.message == WM_DESTROY || logged.message == WM_NCDESTROY)
            order.emplace_back(logged.hwnd, logged.message);
    }
    // WM_DESTROY walks down the tree, each window before its children and siblings in order of
    // creation. WM_NCDESTROY then runs through the same list backwards.
    const std::vector<std::pair<HWND, UINT>> expected{
        {parent, WM_DESTROY},   {first, WM_DESTROY},        {grandchild, WM_DESTROY}, {second, WM_DESTROY},
        {second, WM_NCDESTROY}, {grandchild, WM_NCDESTROY}, {first, WM_NCDESTROY},    {parent, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    for (const HWND gone : {parent, first, grandchild, second})
        EXPECT_FALSE(IsWindow(gone));
    // The frame itself was not destroyed, but it must no longer list the dead child.
    EXPECT_EQ(GetWindow(frame.Hwnd(), GW_CHILD), nullptr);
}

TEST(WindowTree, FramesShrinkTheClientAreaAndCoordinatesMap) {
    TestFrame frame;
    const HWND child = frame.Child(kLoggingClass, WS_BORDER, {10, 20, 110, 70}, 1, L"", WS_EX_CLIENTEDGE);
    RECT client;
    GetClientRect(child, &client);
    // The child is 100 by 50. The border takes 1 pixel and the client edge 2 on each side, so 6
    // are lost both ways: 94 by 44.
    EXPECT_EQ(client, (RECT{0, 0, 94, 44}));
    RECT window;
    GetWindowRect(child, &window);
    // The frame stands at (100, 50) without a border, so the child at (10, 20) begins at (110, 70)
    // on the screen.
    EXPECT_EQ(window, (RECT{110, 70, 210, 120}));
    POINT point{0, 0};
    ClientToScreen(child, &point);
    // The window's corner plus the 3 pixels of its frame: 110 + 3 and 70 + 3.
    EXPECT_EQ(point.x, 113);
    EXPECT_EQ(point.y, 73);
    ScreenToClient(frame.Hwnd(), &point);
    // Back in the frame's coordinates: 113 - 100 and 73 - 50.
    EXPECT_EQ(point.x, 13);
    EXPECT_EQ(point.y, 23);

    MessageLog().clear();
    // Only x changes, from 10 to 30; 100 by 50 is the size the child already had.
    MoveWindow(child, 30, 20, 100, 50, TRUE);
    EXPECT_TRUE(MessagesOf(child, {WM_SIZE}).empty()) << "same size: no WM_SIZE";
    EXPECT_EQ(MessagesOf(child, {WM_MOVE}).size(), 1u);
    MoveWindow(child, 30, 20, 120, 50, TRUE);
    EXPECT_EQ(MessagesOf(child, {WM_SIZE}).size(), 1u);
}

TEST(WindowTree, StylesVisibilityAndEnabledState) {
    TestFrame frame;
    Window child(frame.Child(kLoggingClass, 0, {0, 0, 10, 10}, 1));
    // The first argument names the styles to remove, the second those to add; the answer tells
    // whether anything changed.
    EXPECT_TRUE(child.ModifyStyle(0, WS_TABSTOP));
    EXPECT_FALSE(child.ModifyStyle(0, WS_TABSTOP)) << "no change";
    EXPECT_TRUE(child.GetStyle() & WS_TABSTOP);
    EXPECT_TRUE(child.IsWindowVisible());
    EXPECT_TRUE(child.ShowWindow(SW_HIDE)) << "answers the previous visibility";
    EXPECT_FALSE(child.IsWindowVisible());
    child.ShowWindow(SW_SHOW);
    // The child was just shown again and keeps its own visible style; the answer below turns false
    // only because of its parent.
    ShowWindow(frame.Hwnd(), SW_HIDE);
    EXPECT_FALSE(child.IsWindowVisible()) << "a hidden parent hides its children";
    // EnableWindow answers whether the window was disabled before, so FALSE is the expected result
    // and not a failure.
    EXPECT_FALSE(child.EnableWindow(FALSE)) << "was enabled";
    EXPECT_FALSE(child.IsWindowEnabled());
}

TEST(WindowTree, TheWindowCountFollowsCreationAndDestructionAndTheQuotaRefusesMore) {
    // Later counts are compared with this one, so windows that exist already do not disturb the
    // test.
    const DWORD before = GetGuiResources(nullptr, GR_USEROBJECTS);
    {
        TestFrame frame;
        frame.Child(kLoggingClass, 0, {0, 0, 10, 10}, 1);
        EXPECT_EQ(GetGuiResources(nullptr, GR_USEROBJECTS), before + 2);
        // The limit equals the present count of frame and child, so the very next window is one
        // too many. Declared after the frame, the quota is lifted before the frame is destroyed.
        ScopedGuiResourceQuota quota(GR_USEROBJECTS, before + 2);
        EXPECT_EQ(frame.Child(kLoggingClass, 0, {0, 0, 10, 10}, 2), nullptr);
    }
    // The child was never destroyed by hand: the frame's destructor took it along.
    EXPECT_EQ(GetGuiResources(nullptr, GR_USEROBJECTS), before);
    const DWORD drawing = GetGuiResources(nullptr, GR_GDIOBJECTS);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), drawing + 1);
    EXPECT_TRUE(DeleteObject(ToObject(brush)));
    EXPECT_FALSE(DeleteObject(ToObject(brush))) << "a stale handle is refused";
    // Back at the starting count, so the refused second deletion was not counted as another
    // release.
    EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), drawing);
}

TEST(WindowTree, FocusMovesWithKillFocusBeforeSetFocus) {
    TestFrame frame;
    const HWND a = frame.Child(kLoggingClass, 0, {0, 0, 10, 10}, 1);
    const HWND b = frame.Child(kLoggingClass, 0, {0, 0, 10, 10}, 2);
    // The first window needs the focus beforehand, or there would be nobody to receive
    // WM_KILLFOCUS.
    SetFocus(a);
    MessageLog().clear();
    EXPECT_EQ(SetFocus(b), a);
    // Exactly two, so the change of focus sends the logging windows nothing else.
    ASSERT_EQ(MessageLog().size(), 2u);
    EXPECT_EQ(MessageLog()[0].hwnd, a);
    EXPECT_EQ(MessageLog()[0].message, static_cast<UINT>(WM_KILLFOCUS));
    // With WM_KILLFOCUS, wParam names the window that receives the focus.
    EXPECT_EQ(reinterpret_cast<HWND>(MessageLog()[0].wParam), b);
    EXPECT_EQ(MessageLog()[1].hwnd, b);
    EXPECT_EQ(MessageLog()[1].message, static_cast<UINT>(WM_SETFOCUS));
    EXPECT_EQ(GetFocus(), b);
    EnableWindow(b, FALSE);
    EXPECT_EQ(GetFocus(), nullptr) << "a disabled window loses the focus";
}

// The focus already names the new window while the old one handles WM_KILLFOCUS.
TEST(WindowTree, GetFocusNamesTheNewWindowDuringKillFocus) {
    TestFrame frame;
    // Static because a member function of a local class cannot use the automatic variables of the
    // function around it.
    static HWND seenDuringKill = nullptr;
    class Recorder : public WindowObject {
    public:
        void ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&, bool&) override {
            // Only observes: handled is left untouched, so the message is still processed as
            // usual.
            if (message == WM_KILLFOCUS)
                seenDuringKill = GetFocus();
        }
    } recorder;
    recorder.Create(frame.Hwnd(), {0, 0, 10, 10});
    const HWND other = frame.Child(kLoggingClass, 0, {0, 0, 10, 10}, 2);
    SetFocus(recorder.Hwnd());
    SetFocus(other);
    EXPECT_EQ(seenDuringKill, other);
}

// A parent that destroys the button inside the button's own BN_CLICKED:
// the button must not touch its freed state afterwards (the sanitizers watch).
TEST(WindowTree, AWindowDestroyedInsideItsOwnNotificationIsLeftAlone) {
    class Parent : public WindowObject {
    public:
        void ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                  bool& handled) override {
            if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
                // Set before the answer is left to the caller, so nobody processes the click any
                // further. The button's handle comes in lParam.
                handled = true;
                ::DestroyWindow(reinterpret_cast<HWND>(lParam));
                result = 0;
                ++clicks;
                return;
            }
        }
        int clicks = 0;
    };
    auto* parent = new Parent;
    ASSERT_NE(parent->Create(nullptr, {0, 0, 200, 100}, L"", WS_POPUP | WS_VISIBLE), nullptr);
    // An auto check box also changes its own check state on a click, so it has more to do with its
    // state than a plain push button.
    const HWND button = CreateWindowEx(0, kButtonClass, L"Go", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10,
                                       10, 80, 20, parent->Hwnd(), MenuFromId(5), nullptr, nullptr);
    input::Click(button);
    EXPECT_FALSE(IsWindow(button));
    EXPECT_EQ(parent->clicks, 1);
    // Window first, object second: destroying the window still sends messages to the object.
    parent->DestroyWindow();
    delete parent;
}

// An object destroyed by its own handler gets its final message only after
// that handler (the outermost message) returned, and may delete itself then.
TEST(WindowTree, TheFinalMessageWaitsForTheOutermostMessage) {
    static std::vector<std::string> events;
    // The list is static and would still hold the events of an earlier run if the test is repeated
    // in one process.
    events.clear();
    class SelfDestroying : public WindowObject {
    public:
        void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result,
                                  bool& handled) override {
            if (message == WM_APP) {
                handled = true;
                events.push_back("handler starts");
                ::DestroyWindow(hwnd);
                // This runs after the window is gone but still inside a member function, so the
                // object has to be alive here.
                events.push_back("handler ends");
                result = 1;
                return;
            }
        }
        void OnFinalMessage(HWND) override {
            events.push_back("final message");
            // Must stay the last statement, as no member may be touched afterwards. It also
            // requires that the object came from new.
            delete this;
        }
    };
    auto* window = new SelfDestroying;
    const HWND hwnd = window->Create(nullptr, {0, 0, 10, 10}, L"", WS_POPUP);
    // The object has deleted itself by the time this returns, so the test neither uses nor deletes
    // it afterwards. The result set in the handler still reaches the sender.
    EXPECT_EQ(SendMessage(hwnd, WM_APP, 0, 0), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"handler starts", "handler ends", "final message"}));
}

// A painter in front of a window's procedure: it sees the messages first
// and passes them on to the procedure it replaced.
TEST(WindowTree, SubclassingPutsAProcedureInFrontOfTheOldOne) {
    TestFrame frame;
    const HWND label = frame.Child(kStaticClass, SS_LEFT, {0, 0, 50, 20}, 1, L"old");
    // The lambda has to turn into a plain function pointer, which the unary plus asks for, so it
    // cannot capture anything; what it needs is static instead.
    static WNDPROC previous;
    static int seen = 0;
    // The initializer of a static runs only once, so a repeated run needs this reset.
    seen = 0;
    previous = SubclassWindow(
        label, +[](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_SETTEXT) {
                ++seen;
                // Hands on a different text than the caller's. Reading back "painted" shows that
                // the new procedure ran first and that the old one still did the storing.
                return CallWindowProc(previous, hwnd, message, wParam, reinterpret_cast<LPARAM>(L"painted"));
            }
            // Everything else goes on unchanged; without this the label would lose its normal
            // behaviour.
            return CallWindowProc(previous, hwnd, message, wParam, lParam);
        });
    ASSERT_TRUE(previous);
    SetWindowText(label, L"new");
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(GetWindowText(label), L"painted");
}

// Two maps chained: the first that handles a message wins; the child's
// notifications come back to the child as reflected messages.
TEST(WindowTree, ChainedMapsAndReflectedNotifications) {
    class Base : public WindowObject {
    public:
        void ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT& result,
                                  bool& handled) override {
            if (message == WM_APP) {
                handled = true;
                result = 1;
            }
        }
    };
    class Derived : public Base {
    public:
        void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                  bool& handled) override {
            // Takes WM_APP only with wParam 2. With wParam 1 the message falls through to the base
            // map, which answers 1.
            if (message == WM_APP && wParam == 2) {
                handled = true;
                result = 2;
                return;
            }
            Base::ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
            // Reflection comes last, so a notification goes back to the child only when neither
            // map has handled it.
            if (!handled) {
                handled = ReflectNotifications(hwnd, message, wParam, lParam, result);
            }
        }
    };
    class ReflectedButton : public WindowObject {
    public:
        void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                  bool& handled) override {
            // OCM_COMMAND is the reflected form of WM_COMMAND: the button receives here the very
            // notification it sent to its parent.
            if (message == OCM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
                handled = true;
                ++reflectedClicks;
                return;
            }
            // Reflected messages not taken above get their default treatment here, and the answer
            // decides whether the message counts as handled.
            handled = DefaultReflectionHandler(hwnd, message, wParam, lParam, result);
        }
        int reflectedClicks = 0;

    protected:
        // Names a new class built on the standard button, so the window clicks like a button while
        // its messages pass through this object first.
        WindowClassInfo GetWindowClassInfo() const override { return {L"TestReflectedButton", kButtonClass}; }
    };
    Derived parent;
    parent.Create(nullptr, {0, 0, 200, 100}, L"", WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(parent.SendMessage(WM_APP, 2), 2) << "the derived map answers first";
    EXPECT_EQ(parent.SendMessage(WM_APP, 1), 1) << "then the chained one";
    ReflectedButton button;
    ASSERT_NE(
        button.Create(parent.Hwnd(), {10, 10, 90, 30}, L"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 9),
        nullptr);
    input::Click(button.Hwnd());
    EXPECT_EQ(button.reflectedClicks, 1);
    // Takes the button's window along while both objects still exist.
    parent.DestroyWindow();
}

// WM_CTLCOLORSTATIC: the parent's brush fills the static.
TEST(WindowTree, AParentColoursItsStaticsThroughCtlColorStatic) {
    class Parent : public WindowObject {
    public:
        void ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result,
                                  bool& handled) override {
            if (message == WM_CTLCOLORSTATIC) {
                handled = true;
                // wParam is the device context the static paints with; its text background is set
                // to match the brush, so text would not stand in boxes of another colour.
                SetBkColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 255));
                // The static only borrows the brush: this object keeps it for later paints and
                // deletes it in its destructor.
                result = reinterpret_cast<LRESULT>(brush);
                return;
            }
        }
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        ~Parent() override { DeleteObject(ToObject(brush)); }
    } parent;
    parent.Create(nullptr, {0, 0, 100, 60}, L"", WS_POPUP | WS_VISIBLE);
    CreateWindowEx(0, kStaticClass, L"", WS_CHILD | WS_VISIBLE, 10, 10, 30, 20, parent.Hwnd(), nullptr,
                   nullptr, nullptr);
    const Canvas picture = RenderWindow(parent.Hwnd());
    // The static covers x from 10 to 39 and y from 10 to 29, so (20, 20) lies inside it and (5, 5)
    // on the parent.
    EXPECT_EQ(picture.Pixel(20, 20), 0xFF0000FFu);
    EXPECT_EQ(picture.Pixel(5, 5), 0xFFFFFFFFu) << "the parent's own background";
    // The window goes while the object and its brush are still there to answer it.
    parent.DestroyWindow();
}

// F1 in a control asks for help; the request climbs to the parent, carrying
// the nearest help context.
TEST(WindowTree, F1SendsHelpWithTheContextUpThroughTheParents) {
    class View : public WindowObject {
    public:
        void ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result,
                                  bool& handled) override {
            if (message == WM_HELP) {
                handled = true;
                const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
                // The id of the context and that of the control come from different windows: the
                // edit has no context of its own, so the view's 4711 is used, while 33 still names
                // the edit.
                context = help->dwContextId;
                control = help->iCtrlId;
                result = TRUE;
                return;
            }
        }
        DWORD context = 0;
        int control = 0;
    } view;
    view.Create(nullptr, {0, 0, 200, 100}, L"", WS_POPUP | WS_VISIBLE);
    SetWindowContextHelpId(view.Hwnd(), 4711);
    const HWND edit = CreateWindowEx(0, kEditClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, view.Hwnd(),
                                     MenuFromId(33), nullptr, nullptr);
    // The key press names no window, so the edit needs the focus to receive F1.
    SetFocus(edit);
    input::Press(VK_F1);
    EXPECT_EQ(view.context, 4711u);
    EXPECT_EQ(view.control, 33);
    view.DestroyWindow();
}

TEST(WindowTree, AnotherThreadSetsTextThroughMessages) {
    TestFrame frame;
    const HWND label = frame.Child(kStaticClass, 0, {0, 0, 50, 20}, 1, L"before");
    // The lambda copies the handle, as it runs on another thread.
    HANDLE worker = StartThread([label] {
        // The label belongs to the test's thread, so this sends WM_SETTEXT there and blocks until
        // that thread has dealt with it.
        SetWindowText(label, L"from another thread");
        return DWORD{0};
    });
    // The owner serves the sent message while it waits.
    while (MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        RunUntilIdle();
    CloseHandle(worker);
    EXPECT_EQ(GetWindowText(label), L"from another thread");
}

} // namespace
