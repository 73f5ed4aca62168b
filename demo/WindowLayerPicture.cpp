// A picture of the window layer: a sample dialog with one of each control,
// drawn headless and written as window-layer.png in the working folder.
#include "demo/WindowLayerPicture.h"

#include "platform/windowing/Dialog.h"
#include "platform/windowing/ImageList.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/controls/ButtonControl.h"
#include "platform/windowing/controls/ComboBoxControl.h"
#include "platform/windowing/controls/DateTimePickerControl.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/IpAddressControl.h"
#include "platform/windowing/controls/ProgressBarControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/windowing/controls/StatusBarControl.h"
#include "platform/windowing/controls/ToolBarControl.h"
#include "platform/windowing/controls/TreeViewControl.h"
#include "platform/windowing/pictures/PictureFiles.h"

#include <cstdio>
#include <vector>

namespace {

// The ids run from 100 for kTree to 109 for kStatus. kToolBar and kStatus have no entry in kItems,
// because those two bars are created after the dialog exists. The labels share id 0, since nothing
// looks them up.
enum : WORD { kTree = 100, kName, kMode, kCyclic, kIcons, kProgress, kDate, kAddress, kToolBar, kStatus };

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Each entry ends with x, y, width, height and id, in dialog units. Labels start at x 112 and
// their controls at 170 with width 110, so the right column ends at 280 inside the 286 wide
// dialog. The order of the entries is also the tab order. The 80 units of the combo box include
// its drop-down list, which is why it may overlap the rows below.
constexpr DialogItemTemplate kItems[] = {
    {kTreeViewClass, L"",
     kChild | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
     WS_EX_CLIENTEDGE, 4, 22, 100, 128, kTree},
    {kStaticClass, L"Tag:", kChild | SS_LEFT, 0, 112, 26, 50, 8, 0},
    {kEditClass, L"PT-101", kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 170, 24, 110, 12, kName},
    {kStaticClass, L"Mode:", kChild | SS_LEFT, 0, 112, 44, 50, 8, 0},
    {kComboBoxClass, L"", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 170, 42, 110, 80, kMode},
    {kButtonClass, L"Cyclic refresh", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 112, 62, 100, 10, kCyclic},
    {kButtonClass, L"State icons", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 112, 76, 100, 10, kIcons},
    {kStaticClass, L"Calibrated:", kChild | SS_LEFT, 0, 112, 94, 50, 8, 0},
    {kDateTimePickerClass, L"", kChild | WS_TABSTOP, 0, 170, 91, 110, 14, kDate},
    {kStaticClass, L"Address:", kChild | SS_LEFT, 0, 112, 112, 50, 8, 0},
    {kIpAddressClass, L"", kChild | WS_TABSTOP, WS_EX_CLIENTEDGE, 170, 109, 110, 14, kAddress},
    {kStaticClass, L"Upload:", kChild | SS_LEFT, 0, 112, 130, 50, 8, 0},
    {kProgressBarClass, L"", kChild, 0, 170, 129, 110, 10, kProgress},
    {kButtonClass, L"OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 176, 146, 50, 14, IDOK},
    {kButtonClass, L"Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 230, 146, 50, 14, IDCANCEL},
};

// The tree starts at y 22 and the buttons end at 160 of 176, which leaves a strip at the top for
// the tool bar and one at the bottom for the status bar. DS_SETFONT is what makes the font name,
// size and weight count, and the dialog units scale with that font.
constexpr DialogTemplate kDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME,
                                 0,
                                 0,
                                 0,
                                 286,
                                 176,
                                 L"Window layer",
                                 L"MS Shell Dlg",
                                 8,
                                 FW_NORMAL,
                                 kItems};

// A small round icon of one colour.
HICON Dot(std::uint32_t color) {
    Canvas picture(16, 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The centre of a 16 pixel square lies between pixels 7 and 8, so the distances are
            // doubled to stay whole numbers: they run from -15 to 15 in odd steps. The radius 13
            // therefore means 6.5 pixels. At y 7, x 2 gives 121 + 1 = 122 and is painted, while x
            // 1 gives 169 + 1 = 170, just above 169, and keeps the initial 0.
            const int dx = 2 * x - 15;
            const int dy = 2 * y - 15;
            if (dx * dx + dy * dy <= 13 * 13)
                picture.SetPixel(x, y, color);
        }
    return CreateIconFromCanvas(picture);
}

// Owns the three icons and both image lists. Pass it by reference: a copy would destroy the same
// handles a second time. It has to outlive the dialog, whose controls use these handles.
struct Pictures {
    HICON connected = Dot(0xFF20A040);
    HICON modified = Dot(0xFFE0A000);
    HICON invalid = Dot(0xFFD02020);
    HIMAGELIST tree = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 2);
    HIMAGELIST tools = ImageList_Create(16, 15, ILC_COLOR32 | ILC_MASK, 4, 4);
    ~Pictures() {
        for (HICON icon : {connected, modified, invalid})
            DestroyIcon(icon);
        ImageList_Destroy(tree);
        ImageList_Destroy(tools);
    }
};

// The order of the AddIcon calls fixes the image numbers used below: 0 is connected, 1 modified, 2
// invalid. Each InsertItem names the normal and the selected image, here the same one, so
// selecting an item does not change its dot.
void FillTree(HWND dialog, const Pictures& pictures) {
    ImageList_AddIcon(pictures.tree, pictures.connected);
    ImageList_AddIcon(pictures.tree, pictures.modified);
    ImageList_AddIcon(pictures.tree, pictures.invalid);
    TreeViewControl tree(GetDlgItem(dialog, kTree));
    tree.SetImageList(pictures.tree);
    const HTREEITEM device = tree.InsertItem(L"Device", 0, 0, TVI_ROOT, TVI_LAST);
    const HTREEITEM process = tree.InsertItem(L"Process values", 0, 0, device, TVI_LAST);
    tree.InsertItem(L"Pressure", 1, 1, process, TVI_LAST);
    tree.InsertItem(L"Loop current", 0, 0, process, TVI_LAST);
    const HTREEITEM setup = tree.InsertItem(L"Setup", 2, 2, device, TVI_LAST);
    tree.InsertItem(L"Damping", 0, 0, setup, TVI_LAST);
    tree.InsertItem(L"Diagnosis", 0, 0, device, TVI_LAST);
    // Expansion comes after the inserts because an item without children has nothing to expand.
    for (HTREEITEM item : {device, process, setup})
        tree.Expand(item);
    // The focus later goes to the tag field; the selection still shows because the tree has
    // TVS_SHOWSELALWAYS.
    tree.SelectItem(process);
}

void AddToolBar(HWND dialog, const Pictures& pictures) {
    ToolBarControl bar(CreateWindowEx(0, kToolBarClass, L"", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 0, 0,
                                      0, 0, dialog, MenuFromId(kToolBar), nullptr, nullptr));
    // A tool bar must know the size of TBBUTTON before it is given any button.
    bar.SetButtonStructSize();
    ImageList_AddIcon(pictures.tools, pictures.connected);
    ImageList_AddIcon(pictures.tools, pictures.modified);
    bar.SetImageList(pictures.tools);
    // The list of strings must end with two nulls: one is written out, the other is the literal's
    // own terminator. The result is the index of the first string, so "Print" is at strings + 1.
    const int strings = bar.AddStrings(L"Navigation tree\0Print\0");
    TBBUTTON buttons[3];
    // The string index goes into the button's data field, while the last field, the label, stays
    // -1. The first two numbers are the image index and the command id.
    buttons[0] = {
        0, 10, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECK, {}, static_cast<std::uintptr_t>(strings), -1};
    buttons[1] = {0, 0, 0, BTNS_SEP, {}, 0, -1};
    buttons[2] = {1, 11, TBSTATE_ENABLED, BTNS_BUTTON, {}, static_cast<std::uintptr_t>(strings + 1), -1};
    bar.AddButtons(3, buttons);
}

void AddStatusBar(HWND dialog, const Pictures& pictures) {
    MultiPaneStatusBar bar(CreateWindowEx(0, kStatusBarClass, L"", WS_CHILD | WS_VISIBLE | SBARS_TOOLTIPS, 0,
                                          0, 0, 0, dialog, MenuFromId(kStatus), nullptr, nullptr));
    // The bar is created outside the template, so it does not get the dialog's font by itself.
    bar.SetFont(reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0)), FALSE);
    // Panes are addressed by these ids from here on, not by position; the ids and the edges below
    // must therefore have the same count and order.
    const int panes[] = {500, 501, 502};
    bar.SetPanes(panes, 3, false);
    // Right edges, not widths: the panes are 120 and 26 wide, and -1 lets the last one reach the
    // border.
    const int edges[] = {120, 146, -1};
    bar.SetParts(3, edges);
    bar.SetPaneIcon(500, pictures.connected);
    bar.SetPaneText(500, L"Connected");
    bar.SetPaneIcon(501, pictures.modified);
    // The narrow middle pane holds only an icon, so its meaning is given as a tip, which needs
    // SBARS_TOOLTIPS on the bar.
    bar.SetPaneTipText(501, L"Modified");
    bar.SetPaneText(502, L"Ready");
}

void FillControls(HWND dialog) {
    ComboBoxControl mode(GetDlgItem(dialog, kMode));
    for (const wchar_t* text : {L"Automatic", L"Manual", L"Fixed current"})
        mode.AddString(text);
    // A drop-down list without a selection shows an empty field.
    mode.SetCurSel(0);
    CheckDlgButton(dialog, kCyclic, BST_CHECKED);
    // A fixed date keeps the picture the same from day to day; the time fields stay zero.
    SYSTEMTIME calibrated{};
    calibrated.wYear = 2024;
    calibrated.wMonth = 3;
    calibrated.wDay = 5;
    DateTimePickerControl(GetDlgItem(dialog, kDate)).SetSystemTime(GDT_VALID, &calibrated);
    // The macro packs the first number into the highest byte: 192, 168, 10, 21 becomes 0xC0A80A15.
    IpAddressControl(GetDlgItem(dialog, kAddress)).SetAddress(MAKEIPADDRESS(192, 168, 10, 21));
    ProgressBarControl progress(GetDlgItem(dialog, kProgress));
    // The range is set first because a position is held within the range; 60 of 100 fills three
    // fifths.
    progress.SetRange(0, 100);
    progress.SetPos(60);
}

} // namespace

// Missing fonts only cause a warning and the picture is still written; a dialog that cannot be
// created or a file that cannot be saved returns 1.
int WriteWindowLayerPicture() {
    if (!InstallPictureSupport())
        std::fprintf(stderr, "The DejaVu fonts are missing: the picture shows no text\n");
    // Declared before the dialog, so it is released on every return, and after DestroyWindow on
    // the path where the dialog exists.
    const Pictures pictures;
    const HWND dialog = CreateDialogIndirectParam(nullptr, &kDialog, nullptr, DLGPROC(), 0);
    if (!dialog) {
        std::fprintf(stderr, "The sample dialog could not be created\n");
        return 1;
    }
    FillTree(dialog, pictures);
    AddToolBar(dialog, pictures);
    AddStatusBar(dialog, pictures);
    FillControls(dialog);
    SetFocus(GetDlgItem(dialog, kName));
    // Lets the messages caused by the steps above be handled before the window is saved.
    RunUntilIdle();
    const bool written = SaveWindowPicture(dialog, L"window-layer.png");
    // The window goes before the result is tested, so success and failure both release it.
    DestroyWindow(dialog);
    if (!written) {
        std::fprintf(stderr, "window-layer.png could not be written\n");
        return 1;
    }
    std::printf("Wrote window-layer.png: a sample dialog drawn by the window layer\n");
    return 0;
}
