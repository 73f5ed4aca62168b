#pragma once
// The dialog templates of the frame's two child dialogs: the action area
// (105, no controls of its own) and the identification area (107, three text
// lines). Both are child dialogs in the dialog font.
//
// Thread: any (constant tables).
#include "platform/windowing/Dialog.h"

inline constexpr UINT kActionAreaDialogId = 105;
inline constexpr UINT kIdentificationDialogId = 107;
// The three text lines of the identification area, top to bottom: name, device category, manufacturer.
inline constexpr WORD kNameStaticId = 108;
inline constexpr WORD kManufacturerStaticId = 109;
inline constexpr WORD kCategoryStaticId = 110;

extern const DialogTemplate kActionAreaDialog;
extern const DialogTemplate kIdentificationDialog;
