/*
 * Checks how a layout description becomes a navigation tree and a set of views in a control frame.
 * Load hands the text to the controller, which the parser serves; the tests then compare the tree
 * as text, look views up by id and inspect their windows. State carries over between loads: a
 * layout without entries keeps the tree, views that are not named again stay, and the selection is
 * restored by view id. A failing view ends the load with an exception, while text that is no XML
 * changes nothing.
 */
#include "ui/controls/LayoutDescriptionParser.h"

#include "fixtures/ControlFrameHost.h"
#include "platform/windowing/Gdi.h"
#include "platform/windowing/WindowDump.h"
#include "platform/windowing/controls/TreeViewControl.h"
#include "ui/controls/DefaultLabelWidth.h"
#include "ui/framework/ApplicationViewBase.h"
#include "ui/framework/FrameTesting.h"
#include "ui/framework/ILayoutManager.h"
#include "ui/framework/LayoutManagers.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace {

// A control frame whose controller loads layouts with the parser.
class LayoutParser : public ::testing::Test {
protected:
    LayoutParser() {
        control.Activate();
        // Connects the parser to the controller, so that Load can go through LoadLayout just as a
        // caller of the controller would.
        CLayoutDescriptionParser::ServeController(control);
    }

    void Load(const std::wstring& layout) { control.Controller().LoadLayout(layout); }

    // "label=view" per entry, children in brackets, siblings by commas.
    std::wstring Tree(HTREEITEM parent = TVI_ROOT) {
        TreeViewControl tree(control.NavigationArea().Hwnd());
        std::wstring text;
        // TVI_ROOT is a pseudo handle and not an item, so the top level starts from GetRootItem.
        // Deeper levels recurse through the children, which gives text such as A=1[B=2,C=3[D=4]].
        HTREEITEM item = parent == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(parent);
        for (; item; item = tree.GetNextSiblingItem(item)) {
            if (!text.empty())
                text += L",";
            text += tree.GetItemText(item) + L"=" +
                    std::to_wstring(control.NavigationArea().GetItemData(item)->viewId);
            if (tree.GetChildItem(item))
                text += L"[" + Tree(item) + L"]";
        }
        return text;
    }
    // The view id of the selected entry, -1 without a selection.
    LONG Selected() {
        TreeViewControl tree(control.NavigationArea().Hwnd());
        const NavigationItem* item = control.NavigationArea().GetItemData(tree.GetSelectedItem());
        return item ? item->viewId : -1;
    }
    CApplicationViewBase* View(LONG id) {
        // Gives null for an id without a view, which the tests use to show that a view was not
        // built. Functions that dereference the result need the view to exist.
        return dynamic_cast<CApplicationViewBase*>(control.Controller().GetView(id));
    }
    // The width of the first window of the view: a row control's label.
    int FirstLabelWidth(LONG viewId) {
        RECT rect = Window(GetWindow(View(viewId)->Hwnd(), GW_CHILD)).WindowRect();
        return rect.right - rect.left;
    }

    SharedIconsScope icons;
    // The parent must be declared before the control frame, which is created inside its window and
    // destroyed before it.
    ReflectingParent parent{800, 600};
    ControlFrameHost control{parent.Hwnd(), 660, 520};
};

std::wstring Layout(const std::wstring& navigation, const std::wstring& views) {
    // Both arguments are inserted as markup without escaping, and an empty one leaves its area
    // present but without content.
    return L"<UILayoutDescription><NavigationArea>" + navigation + L"</NavigationArea><ApplicationArea>" +
           views + L"</ApplicationArea></UILayoutDescription>";
}

TEST_F(LayoutParser, EntriesBecomeTheTreeWithTheirViewIds) {
    struct Case {
        const wchar_t* entries;
        const wchar_t* tree;
    };
    // An id is read up to the first non-digit: '12ab' gives 12, and 'x1' gives 0, as does a
    // missing id. Entries count only directly below the navigation area or another Entry, so the
    // one inside Other is lost.
    const Case cases[] = {
        {L"<Entry label='A'/>", L"A=0"},
        {L"<Entry label='A' assignedApplicationViewId='12ab'/><Entry label='B' "
         L"assignedApplicationViewId='x1'/>",
         L"A=12,B=0"},
        {L"<Entry label='A' assignedApplicationViewId='1'><Entry label='B' assignedApplicationViewId='2'/>"
         L"<Entry label='C' assignedApplicationViewId='3'><Entry label='D' "
         L"assignedApplicationViewId='4'/></Entry>"
         L"<Other><Entry label='Lost'/></Other></Entry>",
         L"A=1[B=2,C=3[D=4]]"},
    };
    for (const Case& c : cases) {
        // The Entry placed in the application area must not turn up in the tree.
        Load(Layout(c.entries, L"<Entry label='Elsewhere'/>"));
        EXPECT_EQ(Tree(), c.tree) << c.entries;
    }
    EXPECT_EQ(control.NavigationArea().FindItemByTag(L"RootItem"), nullptr);
    Load(Layout(L"<Entry label='Device' tag='RootItem'/>", L""));
    ASSERT_NE(control.NavigationArea().FindItemByTag(L"RootItem"), nullptr);
}

TEST_F(LayoutParser, ALayoutWithoutEntriesKeepsTheTreeAndItsSelection) {
    Load(Layout(
        L"<Entry label='A' assignedApplicationViewId='1'/><Entry label='B' assignedApplicationViewId='2'/>",
        L""));
    ASSERT_TRUE(control.NavigationArea().SelectView(2));
    // The navigation area is empty here, yet the application area is still processed: view 5 is
    // built while tree and selection stay.
    Load(Layout(L"", L"<GenericView viewId='5'/>"));
    Load(L"<UILayoutDescription/>");
    Load(L"<UILayoutDescription><NavigationArea"); // no XML: nothing happens
    EXPECT_EQ(Tree(), L"A=1,B=2");
    EXPECT_EQ(Selected(), 2);
    EXPECT_NE(View(5), nullptr);
}

TEST_F(LayoutParser, OnlyTheTextOneHidesTheNavigationArea) {
    Load(L"<UILayoutDescription><NavigationArea hide='true'/></UILayoutDescription>");
    EXPECT_FALSE(control.Controller().IsNavigationAreaHidden());
    Load(L"<UILayoutDescription><NavigationArea hide='1'/></UILayoutDescription>");
    EXPECT_TRUE(control.Controller().IsNavigationAreaHidden());
    // hide='0' does not bring the area back. The attribute can hide it, but a later layout cannot
    // undo that this way.
    Load(L"<UILayoutDescription><NavigationArea hide='0'/></UILayoutDescription>");
    EXPECT_TRUE(control.Controller().IsNavigationAreaHidden());
}

TEST_F(LayoutParser, RestoresTheSelectionByViewId) {
    const std::wstring views = L"<GenericView viewId='1'/><GenericView viewId='2'/><GenericView viewId='3'/>";
    // Nothing selected before: the first root entry.
    Load(Layout(
        L"<Entry label='A' assignedApplicationViewId='1'/><Entry label='B' assignedApplicationViewId='2'/>",
        views));
    EXPECT_EQ(Selected(), 1);
    // Selecting the entry also makes its view the current one.
    EXPECT_EQ(control.Controller().GetCurrentViewId(), 1);
    // The selected view occurs again, deeper: that entry.
    ASSERT_TRUE(control.NavigationArea().SelectView(2));
    Load(Layout(
        L"<Entry label='X' assignedApplicationViewId='3'><Entry label='B2' assignedApplicationViewId='2'/>"
        L"</Entry>",
        views));
    EXPECT_EQ(Selected(), 2);
    // It does not occur: nothing is selected.
    Load(Layout(L"<Entry label='Y' assignedApplicationViewId='3'/>", views));
    // The fallback to the first root entry applies when nothing was selected before, not when the
    // earlier selection has vanished.
    EXPECT_EQ(Selected(), -1);
}

TEST_F(LayoutParser, ALaterViewWithTheSameIdReplacesTheEarlierOne) {
    Load(Layout(L"",
                L"<GenericView viewId='4'><FdtCaptionControl controlId='1' label='first'/></GenericView>"
                L"<GenericView viewId='4'><FdtCaptionControl controlId='1' label='second'/></GenericView>"
                L"<GenericView viewId='6'/>"));
    ASSERT_NE(View(4), nullptr);
    EXPECT_NE(DumpWindow(View(4)->Hwnd()).find(L"second"), std::wstring::npos);
    // A second layout replaces the views it names again and keeps the others.
    CApplicationViewBase* kept = View(6);
    Load(Layout(L"", L"<GenericView viewId='4' layoutManager='SingleColumnLayout'/>"));
    // The same pointer shows that view 6 was left alone and not rebuilt with equal content.
    EXPECT_EQ(View(6), kept);
    // The replacement starts empty: the caption of the earlier view 4 is not carried over.
    EXPECT_EQ(View(4)->GetControlList(), L"<ListOfControls id=\"4\"/>");
}

TEST_F(LayoutParser, ViewsGetTheirLayoutManagerHelpIdAndLabelWidths) {
    const HDC dc = GetDC(control.Splitter().Hwnd());
    SIZE longest{0, 0};
    // This text becomes the widest label of view 3. Its width depends on the font, so it is
    // measured and not written as a number.
    const std::wstring longText = L"A rather long label for a row";
    GetTextExtentPoint32(dc, longText.c_str(), static_cast<int>(longText.size()), &longest);
    ReleaseDC(control.Splitter().Hwnd(), dc);

    Load(Layout(L"", L"<GenericView viewId='1'><FdtTextControl label='Short'/></GenericView>"
                     L"<GenericView viewId='2' autoSizeLables='1'><FdtTextControl tag='a'/></GenericView>"
                     L"<GenericView viewId='3' autoSizeLables='true' layoutManager='SingleColumnLayout' "
                     L"helpContextId='77'><FdtTextControl label='Short'/><FdtCaptionControl label='" +
                         longText +
                         L"'/></GenericView>"
                         L"<GenericView viewId='4' layoutManager='singlecolumnlayout'/>"
                         L"<OtherView viewId='9'/><!-- note -->"));
    // Without autoSizeLables a view uses the initial width. With it, the widest label of the view
    // decides: 0 in view 2, whose control has no label, and the long caption's width in view 3,
    // even for the row labelled 'Short'.
    EXPECT_EQ(FirstLabelWidth(1), CDefaultLabelWidth::kInitial);
    EXPECT_EQ(FirstLabelWidth(2), 0);
    EXPECT_EQ(FirstLabelWidth(3), longest.cx);
    // The default width is shared, so the load must put it back; otherwise the widths of view 3
    // would leak into later views.
    EXPECT_EQ(CDefaultLabelWidth::Get(), CDefaultLabelWidth::kInitial);
    // A missing layoutManager gives the dummy layout, but an unknown name gives none at all. Names
    // are matched by case, so 'singlecolumnlayout' is unknown.
    EXPECT_NE(dynamic_cast<CDummyLayout*>(View(1)->GetLayoutManager()), nullptr);
    EXPECT_NE(dynamic_cast<CSingleColumnLayout*>(View(3)->GetLayoutManager()), nullptr);
    EXPECT_EQ(View(4)->GetLayoutManager(), nullptr);
    EXPECT_EQ(GetWindowContextHelpId(View(3)->Hwnd()), 77u);
    // The sum is 80: a row of 32 and a caption of 20, with 12 + 8 + 8 of spacing around them.
    EXPECT_EQ(View(3)->GetScrollSize().cy, 12 + 32 + 8 + 20 + 8);
    EXPECT_EQ(View(9), nullptr);
}

TEST_F(LayoutParser, AFailingViewEndsTheLoadAndLeavesNeitherWidthNorWindowsBehind) {
    // Counts the splitter's child windows apart from that of view 1, which is built before the
    // failure and rightly stays. What remains must match the count from before the load.
    const auto views = [&] {
        int count = 0;
        for (HWND child = GetWindow(control.Splitter().Hwnd(), GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT))
            count += View(1) && child == View(1)->Hwnd() ? 0 : 1;
        return count;
    };
    const int before = views();
    // The first view fails at its second control, after label sizing has begun and a control has
    // been built. The second fails on the flag itself, as 'yes' is no accepted value.
    for (const wchar_t* failing :
         {L"<GenericView viewId='2' autoSizeLables='1'><FdtTextControl label='Wide label'/>"
          L"<FdtTextControl stringLength='abc'/></GenericView>",
          L"<GenericView viewId='2' autoSizeLables='yes'/>"}) {
        EXPECT_THROW(Load(Layout(L"", std::wstring(L"<GenericView viewId='1'/>") + failing +
                                          L"<GenericView viewId='3'/>")),
                     std::exception)
            << failing;
        // The exception leaves in the middle of a view, and the shared width must be restored on
        // that way out too.
        EXPECT_EQ(CDefaultLabelWidth::Get(), CDefaultLabelWidth::kInitial) << failing;
        EXPECT_NE(View(1), nullptr);
        EXPECT_EQ(View(2), nullptr);
        // View 3 is well formed but comes after the failing one, so it is not reached.
        EXPECT_EQ(View(3), nullptr);
        EXPECT_EQ(views(), before) << failing;
    }
}

TEST_F(LayoutParser, EveryPrefixOfALayoutLeavesTheTreeOrBuildsWhatItHolds) {
    const std::wstring layout = Layout(
        L"<Entry label='A' assignedApplicationViewId='1'><Entry label='B' assignedApplicationViewId='2'/>"
        L"</Entry>",
        L"<GenericView viewId='1' layoutManager='SingleColumnLayout'><FdtTextControl tag='1' "
        L"stringLength='4'/></GenericView><GenericView viewId='2'><FdtCaptionControl label='x'/>"
        L"</GenericView>");
    // A tree that differs from the one under test, so that any effect of a prefix would show.
    Load(Layout(L"<Entry label='Old' assignedApplicationViewId='9'/>", L""));
    // The length stops one short of the whole text, so each prefix lacks at least the final ">"
    // and is no complete XML. It must neither throw nor touch the tree.
    for (std::size_t length = 0; length < layout.size(); ++length) {
        Load(layout.substr(0, length));
        ASSERT_EQ(Tree(), L"Old=9") << length;
    }
    Load(layout);
    EXPECT_EQ(Tree(), L"A=1[B=2]");
    // The list names controls by their tag, here the '1' of the text control.
    EXPECT_EQ(View(1)->GetControlList(), L"<ListOfControls id=\"1\"><Control tag=\"1\"/></ListOfControls>");
}

} // namespace
