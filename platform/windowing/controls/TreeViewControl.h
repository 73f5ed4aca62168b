/*
 * Declares the vocabulary of the tree view (messages, flags, notification codes and the structures
 * they carry) together with a thin wrapper class around it. The wrapper keeps no fields of its
 * own: its inline methods pack their arguments into SendMessage and convert the result, so the
 * items and the selection live behind the messages. Callers hold items as HTREEITEM handles, got
 * from an insert, a hit test or a navigation call, and pass them back to later calls. News travels
 * the other way as TVN_ codes with an NMTREEVIEWW.
 */
#pragma once
// The tree view class ("SysTreeView32"): items with text, data, an image and
// a selected image, expanded or collapsed, in the order they were inserted.
// TVM_SELECTITEM sends TVN_SELCHANGING and TVN_SELCHANGED before it returns;
// a click on an item selects it (TVC_BYMOUSE); a right click sends NM_RCLICK
// and leaves the selection alone. TVM_EXPAND notifies nothing; a user's
// expand or collapse sends TVN_ITEMEXPANDING and TVN_ITEMEXPANDED.
// Scroll bars come and go with the rows and the widest label (vertically by
// rows, horizontally by pixels; TVS_NOHSCROLL keeps the horizontal one away).
// The wheel scrolls three rows a notch; the arrow, page, Home and End keys
// move the selection and keep it in view; with Ctrl they only scroll.
#include "platform/windowing/Window.h"

#include <string>

inline constexpr const wchar_t* kTreeViewClass = L"SysTreeView32";

inline constexpr DWORD TVS_HASBUTTONS = 0x0001;
inline constexpr DWORD TVS_HASLINES = 0x0002;
inline constexpr DWORD TVS_LINESATROOT = 0x0004;
inline constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

// These markers are small negative numbers dressed as handles, so they may be compared or passed
// along but must not be dereferenced. Going through intptr_t keeps the sign at pointer width. They
// are const and not constexpr because reinterpret_cast is not allowed in a constant expression.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

inline constexpr UINT TVIF_TEXT = 0x0001;
inline constexpr UINT TVIF_IMAGE = 0x0002;
inline constexpr UINT TVIF_PARAM = 0x0004;
inline constexpr UINT TVIF_STATE = 0x0008;
inline constexpr UINT TVIF_HANDLE = 0x0010;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
inline constexpr UINT TVIF_CHILDREN = 0x0040;

inline constexpr UINT TVIS_SELECTED = 0x0002;
inline constexpr UINT TVIS_BOLD = 0x0010;
inline constexpr UINT TVIS_EXPANDED = 0x0020;

inline constexpr UINT TVE_COLLAPSE = 0x0001;
inline constexpr UINT TVE_EXPAND = 0x0002;
// Equals TVE_COLLAPSE | TVE_EXPAND (1 | 2 = 3), so the codes must be compared as whole values: a
// bit test for TVE_EXPAND would match a toggle as well.
inline constexpr UINT TVE_TOGGLE = 0x0003;

inline constexpr UINT TVGN_ROOT = 0x0000;
inline constexpr UINT TVGN_NEXT = 0x0001;
inline constexpr UINT TVGN_PREVIOUS = 0x0002;
inline constexpr UINT TVGN_PARENT = 0x0003;
inline constexpr UINT TVGN_CHILD = 0x0004;
inline constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
inline constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
inline constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
inline constexpr UINT TVGN_CARET = 0x0009;
inline constexpr UINT TVGN_LASTVISIBLE = 0x000A;

inline constexpr UINT TVHT_NOWHERE = 0x0001;
inline constexpr UINT TVHT_ONITEMICON = 0x0002;
inline constexpr UINT TVHT_ONITEMLABEL = 0x0004;
// A union of bits, 0x02 | 0x04 | 0x40: icon, label and one more bit that has no name of its own
// here. Test it with flags & TVHT_ONITEM being nonzero; a hit on the label alone gives 0x04, which
// does not equal 0x46.
inline constexpr UINT TVHT_ONITEM = 0x0046;
inline constexpr UINT TVHT_ONITEMINDENT = 0x0008;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x0020;

inline constexpr WPARAM TVSIL_NORMAL = 0;

inline constexpr UINT TVM_DELETEITEM = 0x1101;
inline constexpr UINT TVM_EXPAND = 0x1102;
inline constexpr UINT TVM_GETITEMRECT = 0x1104;
inline constexpr UINT TVM_GETCOUNT = 0x1105;
inline constexpr UINT TVM_GETINDENT = 0x1106;
inline constexpr UINT TVM_GETIMAGELIST = 0x1108;
inline constexpr UINT TVM_SETIMAGELIST = 0x1109;
inline constexpr UINT TVM_GETNEXTITEM = 0x110A;
inline constexpr UINT TVM_SELECTITEM = 0x110B;
inline constexpr UINT TVM_GETVISIBLECOUNT = 0x1110;
inline constexpr UINT TVM_HITTEST = 0x1111;
inline constexpr UINT TVM_ENSUREVISIBLE = 0x1114;
inline constexpr UINT TVM_SETITEMHEIGHT = 0x111B;
inline constexpr UINT TVM_GETITEMHEIGHT = 0x111C;
inline constexpr UINT TVM_GETITEMSTATE = 0x1127;
inline constexpr UINT TVM_INSERTITEMW = 0x1132;
inline constexpr UINT TVM_GETITEMW = 0x113E;
inline constexpr UINT TVM_SETITEMW = 0x113F;

// The codes are negative numbers stored unsigned: -450 becomes 4294966846. Compare them as UINT,
// since a wider signed -450 would not match.
inline constexpr UINT TVN_SELCHANGINGW = static_cast<UINT>(-450);
inline constexpr UINT TVN_SELCHANGEDW = static_cast<UINT>(-451);
inline constexpr UINT TVN_ITEMEXPANDINGW = static_cast<UINT>(-454);
inline constexpr UINT TVN_ITEMEXPANDEDW = static_cast<UINT>(-455);
inline constexpr UINT TVN_DELETEITEMW = static_cast<UINT>(-458);

inline constexpr UINT TVC_UNKNOWN = 0x0000;
inline constexpr UINT TVC_BYMOUSE = 0x0001;
inline constexpr UINT TVC_BYKEYBOARD = 0x0002;

// The mask says which of the other fields count, so a field set without its TVIF_ bit is not part
// of the request. That matters for the images, where the default 0 is also a valid index. pszText
// is a plain pointer that the structure neither allocates nor frees, so its buffer must outlive
// the call that uses it.
struct TVITEMW {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    wchar_t* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};

// The parent and the place among its children travel beside the item because TVITEMW has no field
// for either.
struct TVINSERTSTRUCTW {
    HTREEITEM hParent = nullptr;
    HTREEITEM hInsertAfter = nullptr;
    TVITEMW item;
};

// hdr has to stay the first member: a handler receives a pointer to NMHDR and, once the code shows
// a tree view notification, casts it to this larger structure.
struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action = 0;
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};

// pt goes in; flags and hItem are the answer.
struct TVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};

class TreeViewControl : public Window {
public:
    using Window::Window;
    // parent and after have the same type, so swapping them compiles without a warning. after
    // takes a sibling's handle or one of the TVI_ position markers.
    HTREEITEM InsertItem(const wchar_t* text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after,
                         LPARAM data = 0);
    BOOL DeleteItem(HTREEITEM item) {
        // The result is compared with zero and not cast, because LRESULT can be wider than BOOL
        // and a cast could drop the bits that make it nonzero.
        return SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)) ? TRUE : FALSE;
    }
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code = TVE_EXPAND) {
        return SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)) ? TRUE : FALSE;
    }
    // Common route for the navigation helpers below: the relation goes in WPARAM, the starting
    // item in LPARAM. To walk one level, start with GetRootItem or GetChildItem and repeat
    // GetNextSiblingItem until the handle is null.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    // Handlers of both selection notifications run inside this call, so whatever they read must be
    // ready beforehand, and a handler that selects again re-enters it.
    BOOL SelectItem(HTREEITEM item) {
        return SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) ? TRUE : FALSE;
    }
    BOOL EnsureVisible(HTREEITEM item) {
        return SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)) ? TRUE : FALSE;
    }
    std::wstring GetItemText(HTREEITEM item) const;
    LPARAM GetItemData(HTREEITEM item) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    // Here the item travels in WPARAM and the mask in LPARAM, the reverse of the other inline
    // wrappers that take an item. Passing TVIS_EXPANDED, for example, asks about that bit alone.
    UINT GetItemState(HTREEITEM item, UINT mask) const {
        return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
    }
    BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
    HTREEITEM HitTest(POINT point, UINT* flags) const;
    HIMAGELIST SetImageList(HIMAGELIST list, WPARAM kind = TVSIL_NORMAL) {
        return reinterpret_cast<HIMAGELIST>(
            SendMessage(TVM_SETIMAGELIST, kind, reinterpret_cast<LPARAM>(list)));
    }
    UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
};
