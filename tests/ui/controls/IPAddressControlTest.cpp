/*
 * Checks the IP address control in two parts: the conversion between dotted text and a 32-bit
 * number, and the behaviour of the real window under simulated input. Values arrive through
 * UpdateFromControlData, and edits leave through the controller as lines in the event log. An edit
 * is reported once the focus leaves the control as a whole, and a refresh must not disturb the
 * caret.
 */
#include "ui/controls/FdtIPAddressControl.h"

#include "ControlTesting.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/controls/EditControl.h"

namespace {

TEST(IPAddressText, ConvertsToAndFromThirtyTwoBits) {
    const struct {
        const wchar_t* text;
        DWORD address;
    } cases[] = {{L"192.168.1.20", 0xC0A80114}, {L"0.0.0.0", 0},      {L"255.255.255.255", 0xFFFFFFFF},
                 {L"1.2.3", 0},                 {L"1.2.3.256", 0},     {L"1.2.x.4", 0},
                 {L"1.2.3.4.5", 0},             {L"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CFdtIPAddressControl::ToAddress(c.text), c.address) << c.text;
    EXPECT_EQ(CFdtIPAddressControl::ToText(0xC0A80114), L"192.168.1.20");
}

class IPAddressControl : public ControlTest {
protected:
    IPAddressControl() {
        controller.SetEditModel(&events);
        address.Create();
        address.SetTag(L"ip");
        address.SetViewId(3);
    }
    // The log is a member and is destroyed before the base class with its controller, so the
    // controller must let go of it first.
    ~IPAddressControl() override { controller.SetEditModel(nullptr); }

    EventLog events;
    CFdtIPAddressControl address{4, &view, &controller, false};
    HWND elsewhere = CreateWindowEx(0, kEditClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 400, 300, 100, 20,
                                    frame.Hwnd(), nullptr, nullptr, nullptr);
};

TEST_F(IPAddressControl, CommitsWhenTheFocusLeavesTheWholeControl) {
    address.UpdateFromControlData(Element(L"<ViewData><ControlData value='10.0.0.1'/></ViewData>"));
    EXPECT_EQ(address.GetAddressText(), L"10.0.0.1");
    const HWND first = ::GetWindow(address.AddressWindow(), GW_CHILD);
    // The double click selects the old "10" so that typing replaces it, and each dot moves on to
    // the next field.
    input::DoubleClick(first, {3, 3});
    input::Type(L"11.1.2.3");
    // Moving between the four fields is no commit, so nothing is logged until the click outside.
    EXPECT_TRUE(events.lines.empty());
    input::Click(elsewhere);
    EXPECT_EQ(events.lines, std::vector<std::wstring>{L"text ip 11.1.2.3"});
}

// A refresh keeps the caret of the field being worked in: in place for the
// same address, cut to the field's new length for another.
TEST_F(IPAddressControl, ARefreshLeavesTheCaretOfTheFieldBeingWorkedIn) {
    const auto feed = [&](const std::wstring& value) {
        address.UpdateFromControlData(Element(L"<ViewData><ControlData value='" + value + L"'/></ViewData>"));
    };
    feed(L"10.0.0.123");
    HWND last = ::GetWindow(address.AddressWindow(), GW_CHILD);
    // The four fields are siblings in address order; three steps lead from the first to the last.
    for (int field = 1; field < 4; ++field)
        last = ::GetWindow(last, GW_HWNDNEXT);
    input::Click(last);
    // End puts the caret at 3, behind "123", and Left moves it to 2.
    input::Press(VK_END);
    input::Press(VK_LEFT);
    const auto caret = [&] {
        DWORD from = 99;
        DWORD to = 99;
        ::SendMessage(last, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return std::pair(from, to);
    };
    // Position 2 still fits into "45" but not into "7", where the caret is cut to 1. The order
    // matters, as each refresh starts from the caret the previous one left.
    const struct {
        const wchar_t* value;
        std::pair<DWORD, DWORD> caret;
    } refreshes[] = {{L"10.0.0.123", {2, 2}}, {L"10.0.0.45", {2, 2}}, {L"10.0.0.7", {1, 1}}};
    for (const auto& refresh : refreshes) {
        feed(refresh.value);
        EXPECT_EQ(address.GetAddressText(), refresh.value);
        EXPECT_EQ(caret(), refresh.caret) << refresh.value;
    }
}

} // namespace
