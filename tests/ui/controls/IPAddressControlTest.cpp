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
    input::DoubleClick(first, {3, 3});
    input::Type(L"11.1.2.3");
    EXPECT_TRUE(events.lines.empty());
    input::Click(elsewhere);
    EXPECT_EQ(events.lines, std::vector<std::wstring>{L"text ip 11.1.2.3"});
}

} // namespace
