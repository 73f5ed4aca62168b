/*
 * Wraps a tool bar window and turns its clicks into action events for the receiver. Each way of
 * adding a button ends in InsertButton, which stores the image in the image list and the tool tip
 * in the tool bar's string pool; GetToolTipText later finds the text again through the button's
 * data. Create must have succeeded first, since the adding methods do nothing without a window.
 */
#include "ui/framework/ToolbarArea.h"

#include "platform/windowing/ImageList.h"
#include "platform/windowing/MessageMap.h"
#include "platform/windowing/Resources.h"
#include "platform/windowing/controls/ToolBarControl.h"
#include "platform/windowing/controls/ToolTipControl.h"
#include "ui/framework/ITextResource.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int kImageWidth = 16;
constexpr int kImageHeight = 15;
constexpr int kLongestStoredText = 510;

struct ButtonKind {
    BYTE style;
    BYTE state;
};

// A kind outside the three constants gives a push button that starts disabled.
ButtonKind KindOf(BYTE kind) {
    switch (kind) {
    case CToolbarArea::kCheckedButton:
        return {BTNS_CHECK, TBSTATE_ENABLED | TBSTATE_CHECKED};
    case CToolbarArea::kCheckButton:
        return {BTNS_CHECK, TBSTATE_ENABLED};
    case CToolbarArea::kPushButton:
        return {BTNS_BUTTON, TBSTATE_ENABLED};
    default:
        return {BTNS_BUTTON, 0};
    }
}

// The address of a static in this code identifies the module holding it, so bitmaps load from
// there and not from the host's executable.
HINSTANCE OwnModule() {
    static const int anchor = 0;
    return ModuleOfAddress(&anchor);
}

// Copies at most `limit` characters and always ends the buffer.
void CopyShown(const std::wstring& text, NMTTDISPINFOW* request) {
    const std::size_t count = std::min(text.size(), CToolbarArea::kShownToolTip);
    std::wmemcpy(request->szText, text.data(), count);
    request->szText[count] = L'\0';
}

} // namespace

CToolbarArea::~CToolbarArea() {
    // A tool bar does not destroy its image list, so the list is detached first and then freed
    // here; the window is not left with a dead handle.
    if (IsWindow())
        ToolBarControl(m_hWnd).SetImageList(nullptr);
    if (m_images)
        ImageList_Destroy(m_images);
}

HWND CToolbarArea::Create(HWND parent) {
    const HWND bar = CreateWindowEx(
        0, kToolBarClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_TOOLTIPS,
        0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    if (!bar || !SubclassWindow(bar))
        return nullptr;
    ToolBarControl toolBar(bar);
    // The tool bar must know the size of TBBUTTON before the first button is added.
    toolBar.SetButtonStructSize();
    // Measured once, before there are buttons; GetHeight keeps answering this value.
    m_height = Height(WindowRect());
    m_images = ImageList_Create(kImageWidth, kImageHeight, ILC_COLOR32 | ILC_MASK, 4, 4);
    toolBar.SetImageList(m_images);
    return bar;
}

void CToolbarArea::AddButton(UINT id, HICON icon, BYTE kind, const std::wstring& toolTip) {
    if (!IsWindow() || !icon)
        return;
    // The image list copies the icon, so the caller still owns it. A failed add gives -1, which
    // InsertButton drops.
    InsertButton(id, ImageList_AddIcon(m_images, icon), kind, toolTip);
}

void CToolbarArea::AddButtonFromResource(UINT id, UINT bitmapId, BYTE kind, const std::wstring& toolTip) {
    if (!IsWindow())
        return;
    AddBitmapButton(id,
                    static_cast<HBITMAP>(LoadImage(OwnModule(), MakeIntResource(bitmapId), IMAGE_BITMAP,
                                                   kImageWidth, kImageHeight, LR_DEFAULTCOLOR)),
                    kind, toolTip);
}

void CToolbarArea::AddButtonFromFile(UINT id, const std::wstring& path, BYTE kind,
                                     const std::wstring& toolTip) {
    if (!IsWindow())
        return;
    AddBitmapButton(id,
                    static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, kImageWidth,
                                                   kImageHeight, LR_LOADFROMFILE)),
                    kind, toolTip);
}

void CToolbarArea::AddBitmapButton(UINT id, HBITMAP bitmap, BYTE kind, const std::wstring& toolTip) {
    if (!bitmap)
        return;
    // Black pixels become transparent. The list keeps its own copy, so the bitmap is deleted right
    // after, whether or not the add worked.
    const int image = ImageList_AddMasked(m_images, bitmap, RGB(0, 0, 0));
    DeleteObject(ToObject(bitmap));
    InsertButton(id, image, kind, toolTip);
}

void CToolbarArea::InsertButton(UINT id, int image, BYTE kind, const std::wstring& toolTip) {
    if (image < 0)
        return;
    ToolBarControl toolBar(m_hWnd);
    // A string list entry ends at its first null and holds at most what a
    // button keeps; a longer text is cut, never written past the end.
    wchar_t strings[kToolTipCapacity + 2] = {};
    // The tool bar reads a list of strings closed by an extra null. The zeroed array has 256
    // places, so even a text of 254 characters leaves the two nulls needed.
    const std::size_t length = std::min(std::wcslen(toolTip.c_str()), kToolTipCapacity);
    std::wmemcpy(strings, toolTip.c_str(), length);
    const int stringIndex = toolBar.AddStrings(strings);
    const ButtonKind look = KindOf(kind);
    TBBUTTON button;
    button.iBitmap = image;
    button.idCommand = static_cast<int>(id);
    button.fsState = look.state;
    button.fsStyle = look.style;
    // The string's index is kept as button data, and iString stays -1 so that the text does not
    // appear as a label. GetToolTipText reads the index back from here.
    button.dwData = static_cast<std::uintptr_t>(stringIndex);
    button.iString = -1;
    toolBar.AddButtons(1, &button);
}

void CToolbarArea::RemoveButton(UINT id) {
    if (!IsWindow())
        return;
    ToolBarControl toolBar(m_hWnd);
    const int index = toolBar.CommandToIndex(static_cast<int>(id));
    if (index >= 0)
        toolBar.DeleteButton(index);
}

void CToolbarArea::EnableButton(UINT id, bool enable) {
    if (IsWindow())
        ToolBarControl(m_hWnd).EnableButton(static_cast<int>(id), enable ? TRUE : FALSE);
}

void CToolbarArea::AddSeparator() {
    if (!IsWindow())
        return;
    TBBUTTON separator;
    separator.iBitmap = -1;
    separator.fsStyle = BTNS_SEP;
    ToolBarControl(m_hWnd).AddButtons(1, &separator);
}

// Answers 1 when a text was supplied and 0 otherwise. The buffer is cleared first, so a request
// that fails leaves an empty text.
LRESULT CToolbarArea::GetToolTipText(UINT id, NMTTDISPINFOW* request) {
    if (!request)
        return 0;
    std::fill(std::begin(request->szText), std::end(request->szText), L'\0');
    if (!IsWindow())
        return 0;
    ToolBarControl toolBar(m_hWnd);
    TBBUTTON button;
    const int index = toolBar.CommandToIndex(static_cast<int>(id));
    if (index < 0 || !toolBar.GetButton(index, &button))
        return 0;
    // Comes before the button's own text is read: a disabled button shows text 27 instead, or an
    // empty text without a text resource, and still answers 1.
    if (!toolBar.IsButtonEnabled(static_cast<int>(id))) {
        CopyShown(m_texts ? m_texts->GetText(kDisabledTextId) : std::wstring(), request);
        return 1;
    }
    wchar_t text[kLongestStoredText + 1] = {};
    // The low word carries the buffer size, 511, and the high word the string index; a negative
    // answer means there is no such string.
    const LRESULT length = toolBar.SendMessage(
        TB_GETSTRINGW, MAKEWPARAM(static_cast<WORD>(std::size(text)), static_cast<WORD>(button.dwData)),
        reinterpret_cast<LPARAM>(text));
    if (length < 0)
        return 0;
    text[kLongestStoredText] = L'\0';
    CopyShown(text, request);
    return 1;
}

// A check button reports 0 when it is now checked and 1 when it is not, the same values as
// kCheckedButton and kCheckButton. For a push button no check state is set.
void CToolbarArea::OnClick(UINT id) {
    if (!m_receiver)
        return;
    CActionEventImpl event(static_cast<LONG>(id));
    ToolBarControl toolBar(m_hWnd);
    TBBUTTON button;
    const int index = toolBar.CommandToIndex(static_cast<int>(id));
    // The tool bar has already toggled a check button: report its new state.
    if (index >= 0 && toolBar.GetButton(index, &button) && (button.fsStyle & BTNS_CHECK))
        event.SetCheckState(toolBar.IsButtonChecked(static_cast<int>(id)) ? 0 : 1);
    m_receiver->HandleEvent(&event);
}

void CToolbarArea::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result, bool& handled) {
    handled = true;
    result = 0;
    // Reported as handled with result 0, so the tool bar's own sizing does not run.
    if (message == WM_SIZE)
        return;
    // A high word of 0 marks a click. The id arrives in the low word, so ids must fit in 16 bits.
    if (message == OCM_COMMAND && HIWORD(wParam) == 0) {
        OnClick(LOWORD(wParam));
        return;
    }
    handled = DefaultReflectionHandler(hwnd, message, wParam, lParam, result);
}
