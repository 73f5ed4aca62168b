// A layout of the transmitter's menus, as the DTM writes it, loaded into a
// control in the simulated frame; the view data comes from the fake DTM.
#include "fixtures/ControlFrameHost.h"
#include "fixtures/FakeDtm.h"
#include "platform/com/Bstr.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/WindowDump.h"
#include "platform/windowing/controls/TreeViewControl.h"
#include "platform/xml/XmlDocument.h"
#include "ui/controls/CustomControlFactory.h"
#include "ui/controls/FdtControlFactory.h"
#include "ui/controls/LayoutDescriptionParser.h"
#include "ui/framework/ApplicationViewBase.h"
#include "ui/framework/FrameTesting.h"
#include "ui/framework/GlobalUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Loads a stored menu layout into a hosted control and checks the tree, the shown view, each
// view's state and a text dump of the whole window. The fixture scripts the fake DTM first; the
// test then fetches the layout through IParameterAccess and loads it, which creates the views.
// Refresh sends a view's own control list to the DTM, ViewDataFor answers it from kParameters, and
// the answer goes back into the same view. The order matters: views exist only after the load, and
// their states and the dump depend on the data refreshed into them.
std::wstring ReadSource(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error, so a missing golden file
    // shows up only as a failed comparison.
    std::wifstream file(std::string(ZELMAR_SOURCE_DIR) + "/" + path);
    std::wstringstream text;
    text << file.rdbuf();
    return text.str();
}

// The data of the transmitter's parameters by tag, as ControlData elements.
const std::map<std::wstring, std::wstring> kParameters = {
    {L"1001", L"<ControlData tag='1001' label='Tag' value='PT-101' parameterType='EPrimitive' enabled='0'/>"},
    {L"1002", L"<ControlData tag='1002' label='Message' value='LINE 4 INLET' valueType='EPackedAscii'/>"},
    {L"1003", L"<ControlData tag='1003' label='Manufacturer' value='17' enabled='0'/>"},
    {L"1004", L"<ControlData tag='1004' label='Device id' value='4711' enabled='0' valueType='EUInt24'/>"},
    {L"2001",
     L"<ControlData tag='2001' label='Pressure' value='1.234' unit='bar' refreshing='1' enabled='0'/>"},
    {L"2002", L"<ControlData tag='2002' label='Loop current' value='12.000' unit='mA' refreshing='1'/>"},
    {L"2003", L"<ControlData tag='2003' label='Percent of range' value='42.5' unit='%' refreshing='1'/>"},
    {L"3001",
     L"<ControlData tag='3001' label='Pressure unit' value='7' semanticError='Unit not supported'/>"},
    {L"3002",
     L"<ControlData tag='3002' label='Damping' value='0.40' unit='s' valueType='EFloat' timestamp='  10  "
     L"20  30   0'><Validator type='numericRange_double' min='0' max='60'/></ControlData>"},
    {L"4001", L"<ControlData tag='4001' label='Lower range value' value='0.000' unit='bar' modified='1'/>"},
    {L"4002",
     L"<ControlData tag='4002' label='Upper range value' value='250.000' unit='bar' valueType='EFloat'>"
     L"<Validator type='numericRange_double' min='-1' max='100'/></ControlData>"},
    {L"4003", L"<ControlData tag='4003' label='Transfer function' value='0' available='0'/>"},
    {L"5001", L"<ControlData tag='5001' label='Alarm direction' value='1' tooltip='Where the current goes on "
              L"alarm'/>"},
    {L"5002", L"<ControlData tag='5002' label='Output status' value='2'/>"},
    {L"5003", L"<ControlData tag='5003' label='Last calibration' value='2024-03-15'/>"},
    {L"6001", L"<ControlData tag='6001' label='Device status' value='64'/>"},
    {L"SelfTest", L"<ControlData tag='SelfTest' label='Self test'/>"},
};

// The view data for a control list: one ControlData per listed tag.
std::wstring ViewDataFor(const std::wstring& controls) {
    // Elements follow the order of the request: a list with 6001 and SelfTest gives those two
    // ControlData elements. A tag that kParameters lacks, or a control with no tag, adds nothing,
    // and a list that does not parse gives an empty ViewData.
    std::wstring data = L"<ViewData>";
    if (const auto list = CGlobalUtilities::LoadXMLDocument(controls))
        for (const XmlNode& control : list->Node().SelectNodes(L"/ListOfControls/Control"))
            if (const auto found = kParameters.find(control.GetAttribute(L"tag").value_or(L""));
                found != kParameters.end())
                data += found->second;
    return data + L"</ViewData>";
}

class MenuLayout : public ::testing::Test {
protected:
    MenuLayout() {
        fixtures::FakeDtmScript script;
        script.layoutDescription = ReadSource("tests/fixtures/layouts/online-menu-layout.xml");
        // A function, not a fixed text, so that each answer fits the control list it was asked
        // with.
        script.viewData = ViewDataFor;
        dtm = fixtures::FakeDtm::Create(script);
        control.Activate();
        CLayoutDescriptionParser::ServeController(control);
    }

    IParameterAccess& Parameters() {
        // Asked for on the first call only; the fixture's pointer keeps the interface for the
        // later ones.
        if (!access)
            dtm->Dtm()->QueryInterface(IParameterAccess::kIid, reinterpret_cast<void**>(access.Put()));
        return *access.Get();
    }
    // What the edit model does when a view is shown: ask for its data and hand it over.
    void Refresh(LONG viewId) {
        // A failed ASSERT leaves only this helper, so the test's loop still goes on to the next
        // view.
        IApplicationView* view = control.Controller().GetView(viewId);
        ASSERT_NE(view, nullptr);
        Bstr list(view->GetControlList());
        BSTR data = nullptr;
        ASSERT_EQ(Parameters().GetViewData(2, list.Get(), &data), S_OK);
        // A null BSTR stands for an empty string, but std::wstring cannot be built from a null
        // pointer.
        control.Controller().UpdateView(viewId, data ? std::wstring(data) : std::wstring());
        // The out string belongs to the caller; freeing null is allowed.
        SysFreeString(data);
    }

    // Members are built in this order and destroyed in reverse: the parent window must exist
    // before the control takes its handle, and the registration goes before the factory it came
    // from. All are ready before the constructor's body runs.
    SharedIconsScope icons;
    ReflectingParent parent{800, 600};
    ControlFrameHost control{parent.Hwnd(), 660, 520};
    std::shared_ptr<fixtures::FakeDtm> dtm;
    ComPtr<IParameterAccess> access;
    // What the edit model registers while it runs.
    CCustomControlFactory editModelFactory;
    CFdtControlFactory::CustomRegistration registration = editModelFactory.Register();
};

TEST_F(MenuLayout, BuildsTheTreeAndViewsAndEachControlGetsItsDataByTag) {
    BSTR layout = nullptr;
    ASSERT_EQ(Parameters().GetLayoutDescription(Bstr(L"ZelmarOnlineUI.UICtrl").Get(), 2, &layout), S_OK);
    control.Controller().LoadLayout(layout);
    SysFreeString(layout);

    TreeViewControl tree(control.NavigationArea().Hwnd());
    EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), L"Identification");
    // No entry has been selected yet: the load itself shows view 1.
    EXPECT_EQ(control.Controller().GetCurrentViewId(), 1);
    // Stops the test here, because the lines below use the views without checking for null.
    for (LONG id = 1; id <= 6; ++id)
        ASSERT_NE(control.Controller().GetView(id), nullptr) << id;
    EXPECT_EQ(
        control.Controller().GetView(6)->GetControlList(),
        // The image's bitmap is not there, so the view has no item for it.
        L"<ListOfControls id=\"6\"><Control tag=\"6001\"/><Control tag=\"SelfTest\"/></ListOfControls>");

    ASSERT_TRUE(control.NavigationArea().SelectView(4));
    EXPECT_EQ(control.Controller().GetCurrentViewId(), 4);
    // The id alone would not show that the windows were really swapped.
    EXPECT_TRUE(Window(control.Controller().GetView(4)->GetWindow()).IsWindowVisible());
    EXPECT_FALSE(Window(control.Controller().GetView(1)->GetWindow()).IsWindowVisible());

    for (LONG id = 1; id <= 6; ++id)
        Refresh(id);
    // Counts the calls of the whole test, so it also proves that loading and selecting asked for
    // no view data.
    EXPECT_EQ(dtm->CallsOf(L"GetViewData").size(), 6u);
    // The highest states: refreshing, invalid (semantic error), not available, none.
    EXPECT_EQ(control.Controller().GetView(2)->GetViewState(), eRefreshing);
    // In kParameters only 3001 has a semanticError and only 4003 has available='0'; editing those
    // attributes changes what these two lines should expect.
    EXPECT_EQ(control.Controller().GetView(3)->GetViewState(), eInvalid);
    EXPECT_EQ(control.Controller().GetView(4)->GetViewState(), eNotAvailable);
    // Neither 6001 nor SelfTest, the two controls this view lists, carries an attribute that
    // raises a state.
    EXPECT_EQ(control.Controller().GetView(6)->GetViewState(), eNormal);

    // Handles the messages still queued, so that the dump shows the settled windows.
    RunUntilIdle();
    // The tree items carry their entries' addresses as data, which the dump leaves out.
    const std::wstring dump = DumpWindow(control.GetControlWindow());
    // Any value of the variable counts, even an empty one. The temporary stream closes at the end
    // of the statement, so the comparison below reads back the text just written.
    if (std::getenv("ZELMAR_WRITE_GOLDEN"))
        std::wofstream(std::string(ZELMAR_SOURCE_DIR) + "/tests/ui/controls/golden/menu-layout.txt") << dump;
    EXPECT_EQ(dump, ReadSource("tests/ui/controls/golden/menu-layout.txt"));
}

} // namespace
