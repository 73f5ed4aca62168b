/*
 * Defines the constant layouts from which the frame's child dialogs are built. The header's extern
 * declarations give these const objects external linkage, so the include must stay. Initialisers
 * are positional: values must keep the field order of the template types.
 */
#include "ui/framework/FrameDialogs.h"

#include "platform/windowing/controls/StaticControl.h"

namespace {

// DS_CONTROL lets Tab move between a child dialog's controls and those of its parent.
constexpr DWORD kChildDialog = WS_CHILD | WS_VISIBLE | DS_SETFONT | DS_CONTROL;
constexpr DWORD kTextLine = WS_CHILD | WS_VISIBLE | SS_LEFT;

// Rows start 10 units apart and are 8 high. The ids don't follow the rows: category (110) stands
// above manufacturer (109).
constexpr DialogItemTemplate kIdentificationItems[] = {
    {kStaticClass, L"", kTextLine, 0, 25, 7, 297, 8, kNameStaticId},
    {kStaticClass, L"", kTextLine, 0, 25, 17, 297, 8, kCategoryStaticId},
    {kStaticClass, L"", kTextLine, 0, 25, 27, 297, 8, kManufacturerStaticId},
};

} // namespace

const DialogTemplate kActionAreaDialog{kChildDialog,    0, 0,         0, 249, 28, L"",
                                       L"MS Shell Dlg", 8, FW_NORMAL, {}};

const DialogTemplate kIdentificationDialog{
    kChildDialog, 0, 0, 0, 351, 43, L"", L"MS Shell Dlg", 8, FW_NORMAL, kIdentificationItems};

// WS_EX_CONTROLPARENT makes dialog navigation descend into the child windows created here later.
const DialogTemplate kApplicationViewDialog{WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | DS_SETFONT,
                                            WS_EX_CONTROLPARENT,
                                            0,
                                            0,
                                            230,
                                            131,
                                            L"",
                                            L"MS Shell Dlg",
                                            8,
                                            FW_NORMAL,
                                            {}};

const DialogTemplate kTabbedPageDialog{
    WS_CHILD | DS_SETFONT, WS_EX_CONTROLPARENT, 0, 0, 230, 131, L"", L"MS Shell Dlg", 8, FW_NORMAL, {}};
