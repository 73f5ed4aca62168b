#pragma once
// The dialog templates of the frame's child dialogs: the action area (105, no
// controls of its own), the identification area (107, three text lines), the
// application view (106, empty, hidden until shown) and the tabbed page and
// view (111 and 112, empty). All are child dialogs in the dialog font.
//
// Thread: any (constant tables).
#include "platform/windowing/Dialog.h"

inline constexpr UINT kActionAreaDialogId = 105;
inline constexpr UINT kIdentificationDialogId = 107;
inline constexpr UINT kApplicationViewDialogId = 106;
inline constexpr UINT kTabbedPageDialogId = 111;
inline constexpr UINT kTabbedViewDialogId = 112;
// The three text lines of the identification area, top to bottom: name, device category, manufacturer.
inline constexpr WORD kNameStaticId = 108;
inline constexpr WORD kManufacturerStaticId = 109;
inline constexpr WORD kCategoryStaticId = 110;

extern const DialogTemplate kActionAreaDialog;
extern const DialogTemplate kIdentificationDialog;
extern const DialogTemplate kApplicationViewDialog;
extern const DialogTemplate kTabbedPageDialog;
