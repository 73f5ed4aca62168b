/*
 * Arranges command buttons and one decoration in a dialog strip, paints the decoration and turns
 * button clicks into events for the controller. WM_INITDIALOG records the strip's height, and
 * Layout does nothing until that height and at least one button exist. Adding or removing a single
 * button, changing the decoration and resizing all run Layout, which also fixes the rectangle
 * Paint draws in. The button list mirrors the child windows, so a record has to leave the list
 * when its window goes.
 */
#include "ui/framework/ActionArea.h"

#include "platform/windowing/controls/ButtonControl.h"
#include "ui/framework/FrameDialogs.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"

namespace {

constexpr int kMargin = 10;
constexpr int kButtonPitch = 110; // a button and the gap after it
constexpr int kCaptionGap = 13;

// A null handle or a failed query gives a size of 0 by 0, which SetBackgroundImage tests for.
SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info;
    if (!bitmap || !GetObject(ToObject(bitmap), sizeof(info), &info))
        return {};
    return {info.bmWidth, info.bmHeight};
}

} // namespace

CActionArea::~CActionArea() {
    if (m_picture)
        DeleteObject(ToObject(m_picture));
}

HWND CActionArea::Create(HWND parent) {
    return DialogObject::Create(parent, &kActionAreaDialog, 0);
}

// The pointer leads into the vector and is valid only until a button is added or removed.
CActionArea::Button* CActionArea::Find(UINT id) {
    for (Button& button : m_buttons) {
        if (button.id == id)
            return &button;
    }
    return nullptr;
}

void CActionArea::EnableButton(UINT id, bool enable) {
    if (Button* button = Find(id))
        ::EnableWindow(button->window, enable ? TRUE : FALSE);
}

void CActionArea::EnableAllButtons(bool enable) {
    for (const Button& button : m_buttons)
        ::EnableWindow(button.window, enable ? TRUE : FALSE);
}

bool CActionArea::AddButton(UINT id, const std::wstring& text, Alignment alignment) {
    // Ids must be unique, since they are what Find looks for and what the click event carries. The
    // dialog window has to exist first, as it becomes the button's parent.
    if (Find(id) || !IsWindow())
        return false;
    // Created at 0, 0 because Layout gives the real place. For a child window the menu argument
    // carries the control id.
    const HWND window = CreateWindowEx(
        0, kButtonClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, 0, 0,
        kButtonWidth, kButtonHeight, m_hWnd, MenuFromId(id), nullptr, nullptr);
    if (!window)
        return false;
    Window button(window);
    // A stock font is shared by the system, so nothing has to delete it.
    button.SetFont(reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    button.SetWindowText(text.c_str());
    button.ShowWindow(SW_SHOW);
    m_buttons.push_back({window, id, alignment});
    Layout();
    return true;
}

bool CActionArea::RemoveButton(UINT id) {
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it) {
        if (it->id != id)
            continue;
        // The handle is copied because erase invalidates the iterator. The record goes before the
        // window, so messages sent during the destruction find no entry for a dying button.
        const HWND window = it->window;
        m_buttons.erase(it);
        ::DestroyWindow(window);
        Layout();
        return true;
    }
    return false;
}

void CActionArea::RemoveAllButtons() {
    // The list is emptied before the first window dies, so code that runs during the destruction
    // sees no buttons.
    std::vector<Button> buttons;
    buttons.swap(m_buttons);
    for (const Button& button : buttons)
        ::DestroyWindow(button.window);
}

bool CActionArea::SetButtonText(const std::wstring& text, UINT id) {
    const Button* button = Find(id);
    return button && ::SetWindowText(button->window, text.c_str());
}

// The caption replaces a picture as the decoration, but the bitmap stays held until another
// picture replaces it or the area is destroyed.
bool CActionArea::SetCaption(const std::wstring& text, const LOGFONT& font, COLORREF colour) {
    m_caption = text;
    m_captionFont = font;
    m_captionColour = colour;
    m_decoration = Decoration::kCaption;
    SetRectEmpty(&m_decorationRect); // measured at the next layout
    Layout();
    Invalidate();
    return true;
}

bool CActionArea::SetBackgroundImage(const std::wstring& path) {
    // Loaded before the old picture is deleted, so a file that cannot be read leaves the present
    // decoration in place. The area must delete the loaded bitmap itself.
    const auto bitmap = static_cast<HBITMAP>(
        LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!bitmap)
        return false;
    if (m_picture)
        DeleteObject(ToObject(m_picture));
    m_picture = bitmap;
    SIZE size = BitmapSize(bitmap);
    if (size.cx == 0 || size.cy == 0)
        return false;
    // Only taller pictures are scaled, with their proportions kept: 200 by 80 at a caption height
    // of 40 gives factor 2 and 100 by 40. Before the dialog is initialised the caption height is 0
    // and the full size stays.
    if (m_captionHeight > 0 && m_captionHeight < size.cy) {
        const double factor = static_cast<double>(size.cy) / m_captionHeight;
        size = {static_cast<LONG>(size.cx / factor), static_cast<LONG>(size.cy / factor)};
    }
    m_decorationRect.right = m_decorationRect.left + size.cx;
    m_decorationRect.bottom = m_decorationRect.top + size.cy;
    m_decoration = Decoration::kPicture;
    // The top-left pixel's colour is the one left out when drawing.
    const HDC screen = GetDC(nullptr);
    // Pixels can be read only through a device context that has the bitmap selected. It must be
    // deselected again below, since a bitmap can be in one context at a time and Paint selects it
    // later.
    const HDC memory = CreateCompatibleDC(screen);
    const HGDIOBJ previous = SelectObject(memory, ToObject(m_picture));
    m_transparentColour = GetPixel(memory, 0, 0);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    Layout();
    Invalidate();
    return true;
}

void CActionArea::Layout() {
    if (!IsWindow() || m_height == 0 || m_buttons.empty())
        return;
    // Width 0 marks a caption not yet measured, so resizing does not measure it again. An empty
    // caption keeps width 0 and takes no room from the left buttons.
    if (m_decoration == Decoration::kCaption && Width(m_decorationRect) == 0) {
        LONG width = 0;
        if (!m_caption.empty()) {
            LOGFONT font = m_captionFont;
            font.lfHeight = m_captionHeight;
            const HFONT measuring = CreateFontIndirect(&font);
            const HDC dc = GetDC(m_hWnd);
            const HGDIOBJ previous = SelectObject(dc, ToObject(measuring));
            SIZE extent;
            GetTextExtentPoint32(dc, m_caption.c_str(), static_cast<int>(m_caption.size()), &extent);
            SelectObject(dc, previous);
            ReleaseDC(m_hWnd, dc);
            DeleteObject(ToObject(measuring));
            width = extent.cx + 3;
        }
        m_decorationRect = {0, 0, width, m_captionHeight};
    }
    const LONG decorationWidth = Width(m_decorationRect);
    // For a decoration 120 wide the offset is 133 and the first left button starts at 143. The
    // decoration covers 10 to 130, which leaves the gap of 13.
    const LONG leftOffset = decorationWidth > 0 ? decorationWidth + kCaptionGap : 0;
    // Moves the rectangle to 10, 10 whatever its place was, so repeated layouts do not make it
    // drift.
    OffsetRect(&m_decorationRect, kMargin - m_decorationRect.left, kMargin - m_decorationRect.top);

    const RECT client = ClientRect();
    // Centres the row: a client height of 60 gives 30 - 14 = 16.
    const LONG top = Height(client) / 2 - kButtonHeight / 2;
    int rightCount = 0;
    for (const Button& button : m_buttons)
        rightCount += button.alignment == Alignment::Right ? 1 : 0;
    int leftPlaced = 0;
    int rightLeft = rightCount;
    for (const Button& button : m_buttons) {
        // Each group has its own counter, so both keep the order of adding. With a client width of
        // 500 and two right buttons, they start at 280 and 390, and the second ends at 490.
        const LONG x = button.alignment == Alignment::Left
                           ? leftOffset + kMargin + kButtonPitch * leftPlaced++
                           : Width(client) - kButtonPitch * rightLeft--;
        ::MoveWindow(button.window, x, top, kButtonWidth, kButtonHeight, TRUE);
    }
}

void CActionArea::Paint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(m_hWnd, &paint);
    if (m_decoration == Decoration::kPicture && m_picture) {
        const SIZE size = BitmapSize(m_picture);
        const HDC memory = CreateCompatibleDC(dc);
        const HGDIOBJ previous = SelectObject(memory, ToObject(m_picture));
        SetStretchBltMode(dc, HALFTONE);
        // The whole bitmap is the source and the decoration rectangle the target, so the scaling
        // happens here at each paint; the stored bitmap keeps its full size.
        TransparentBlt(dc, m_decorationRect.left, m_decorationRect.top, Width(m_decorationRect),
                       Height(m_decorationRect), memory, 0, 0, size.cx, size.cy, m_transparentColour);
        SelectObject(memory, previous);
        DeleteDC(memory);
    } else if (m_decoration == Decoration::kCaption && !m_caption.empty()) {
        const HFONT font = CreateFontIndirect(&m_captionFont);
        const HGDIOBJ previous = SelectObject(dc, ToObject(font));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, m_captionColour);
        RECT rect = m_decorationRect;
        // DT_NOPREFIX draws an ampersand as it is instead of underlining the next character.
        DrawText(dc, m_caption.c_str(), -1, &rect, DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, previous);
        DeleteObject(ToObject(font));
    }
    // Must follow BeginPaint on each path; the pair marks the area as painted, without which
    // WM_PAINT would keep coming.
    EndPaint(m_hWnd, &paint);
}

void CActionArea::OnClick(HWND control) {
    if (!m_receiver)
        return;
    for (const Button& button : m_buttons) {
        if (button.window == control) {
            // The event lives on the stack and is gone when HandleEvent returns. The handler may
            // add or remove buttons, so the loop must not go on after the call.
            CActionEventImpl event(static_cast<LONG>(button.id));
            m_receiver->HandleEvent(&event);
            return;
        }
    }
}

void CActionArea::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                       bool& handled) {
    handled = true;
    result = 0;
    switch (message) {
    case WM_INITDIALOG:
        m_height = Height(WindowRect());
        // A strip 60 high gives 40: the decoration starts at 10, which leaves 10 below it.
        m_captionHeight = m_height - 20;
        result = TRUE;
        return;
    case WM_SIZE:
        Layout();
        return;
    case WM_PAINT:
        Paint();
        return;
    case WM_DESTROY:
        m_buttons.clear(); // the button windows die with the dialog
        handled = false;
        return;
    case WM_COMMAND:
        // BN_CLICKED is 0, the same code a menu command carries; only a non-zero lParam, the
        // control's handle, shows that a button sent it.
        if (HIWORD(wParam) == BN_CLICKED && lParam) {
            OnClick(reinterpret_cast<HWND>(lParam));
            return;
        }
        break;
    default:
        break;
    }
    handled = false;
}
