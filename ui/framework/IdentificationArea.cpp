/*
 * Paints and lays out a white dialog band with two pictures and three lines of text. Each picture
 * setter either copies a caller's bitmap or loads one from a resource or file, shrinks it through
 * ScaledSize and hands it to ReplacePicture, which swaps the owned handle and lays the band out
 * again. The picture limit and the background brush come into being in OnInitDialog, so scaling
 * works only from then on. Layout reads its measures from the owned bitmaps, and also runs on
 * WM_SIZE.
 */
#include "ui/framework/IdentificationArea.h"

#include "platform/windowing/Resources.h"
#include "platform/windowing/controls/StaticControl.h"
#include "ui/framework/FrameDialogs.h"

#include <algorithm>

namespace {

constexpr int kMargin = 10;
constexpr int kTextGap = 4;
// Top to bottom order: Layout stacks the lines in this sequence.
constexpr WORD kTextLines[] = {kNameStaticId, kCategoryStaticId, kManufacturerStaticId};

// A null handle or a failed query gives 0 x 0, so in Layout a missing picture takes no room.
SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info;
    if (!bitmap || !GetObject(ToObject(bitmap), sizeof(info), &info))
        return {};
    return {info.bmWidth, info.bmHeight};
}

bool IsTextLine(int id) {
    for (WORD line : kTextLines) {
        if (line == id)
            return true;
    }
    return false;
}

// The address of a static object in this code identifies the module it is linked into, so bitmap
// ids are looked up there and not in the process's executable.
HINSTANCE OwnModule() {
    static const int anchor = 0;
    return ModuleOfAddress(&anchor);
}

} // namespace

CIdentificationArea::~CIdentificationArea() {
    for (HBITMAP bitmap : {m_logoBitmap, m_deviceBitmap}) {
        if (bitmap)
            DeleteObject(ToObject(bitmap));
    }
    if (m_background)
        DeleteObject(ToObject(m_background));
}

HWND CIdentificationArea::Create(HWND parent) {
    return DialogObject::Create(parent, &kIdentificationDialog, 0);
}

bool CIdentificationArea::SetName(const std::wstring& text) {
    return SetDlgItemText(m_hWnd, kNameStaticId, text.c_str()) != FALSE;
}

bool CIdentificationArea::SetCategory(const std::wstring& text) {
    return SetDlgItemText(m_hWnd, kCategoryStaticId, text.c_str()) != FALSE;
}

bool CIdentificationArea::SetManufacturer(const std::wstring& text) {
    return SetDlgItemText(m_hWnd, kManufacturerStaticId, text.c_str()) != FALSE;
}

void CIdentificationArea::SetDeviceImage(HBITMAP bitmap) {
    CopyPicture(Picture::kDevice, bitmap);
}

void CIdentificationArea::SetDeviceImageFromResource(UINT bitmapId) {
    LoadPicture(Picture::kDevice, OwnModule(), MakeIntResource(bitmapId));
}

void CIdentificationArea::SetDeviceImageFromFile(const std::wstring& path) {
    LoadPicture(Picture::kDevice, nullptr, path.c_str());
}

void CIdentificationArea::SetLogo(HBITMAP bitmap) {
    CopyPicture(Picture::kLogo, bitmap);
}

void CIdentificationArea::SetLogoFromResource(UINT bitmapId) {
    LoadPicture(Picture::kLogo, OwnModule(), MakeIntResource(bitmapId));
}

void CIdentificationArea::SetLogoFromFile(const std::wstring& path) {
    LoadPicture(Picture::kLogo, nullptr, path.c_str());
}

// Both sides are divided by the same factor, which keeps the proportions: with a limit of 80, a
// picture of 200 x 160 has factor 2 and becomes 100 x 80. Only the height is limited, never the
// width. Before the dialog initialises the limit is 0 and the size comes back unchanged, which
// also avoids a division by zero.
SIZE CIdentificationArea::ScaledSize(SIZE picture) const {
    if (m_pictureLimit >= picture.cy || m_pictureLimit <= 0)
        return picture;
    const double factor = static_cast<double>(picture.cy) / m_pictureLimit;
    return {static_cast<LONG>(picture.cx / factor), static_cast<LONG>(picture.cy / factor)};
}

void CIdentificationArea::LoadPicture(Picture which, HINSTANCE module, const wchar_t* name) {
    const UINT flags = LR_CREATEDIBSECTION | (module ? 0 : LR_LOADFROMFILE);
    // Width and height 0 without LR_DEFAULTSIZE load the picture at its own size, which is needed
    // to work out the scaled one. Only a picture that is too tall is loaded a second time,
    // stretched by LoadImage.
    auto bitmap = static_cast<HBITMAP>(LoadImage(module, name, IMAGE_BITMAP, 0, 0, flags));
    const SIZE own = BitmapSize(bitmap);
    const SIZE shown = ScaledSize(own);
    if (bitmap && shown != own) {
        DeleteObject(ToObject(bitmap));
        bitmap = static_cast<HBITMAP>(LoadImage(module, name, IMAGE_BITMAP, shown.cx, shown.cy, flags));
    }
    ReplacePicture(which, bitmap); // a picture that cannot be loaded removes the old one
}

// The caller keeps its bitmap; the area owns only the copy. Null leaves the present picture in
// place, unlike a failed load, which clears it.
void CIdentificationArea::CopyPicture(Picture which, HBITMAP bitmap) {
    if (!bitmap)
        return;
    const SIZE shown = ScaledSize(BitmapSize(bitmap));
    ReplacePicture(which, static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, shown.cx, shown.cy, 0)));
}

void CIdentificationArea::ReplacePicture(Picture which, HBITMAP bitmap) {
    HBITMAP& owned = Owned(which);
    // The static control gets the new bitmap before the old one is deleted, so it is not left
    // showing a dead handle.
    if (Frame(which).IsWindow())
        StaticControl(Frame(which)).SetBitmap(bitmap);
    if (owned)
        DeleteObject(ToObject(owned));
    owned = bitmap;
    Layout();
}

void CIdentificationArea::OnInitDialog() {
    constexpr DWORD kPictureStyle = WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BITMAP;
    m_devicePicture.Attach(
        CreateWindowEx(0, kStaticClass, L"", kPictureStyle, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr));
    m_logoPicture.Attach(
        CreateWindowEx(0, kStaticClass, L"", kPictureStyle, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr));
    // Without SS_NOPREFIX an ampersand in a name would be swallowed and underline the next letter.
    for (WORD id : kTextLines)
        Window(GetDlgItem(id)).ModifyStyle(0, SS_NOPREFIX);
    m_height = Height(WindowRect());
    // Leaves kMargin above and below the picture: a band 100 high allows pictures up to 80.
    m_pictureLimit = m_height - 20;
    m_background = CreateSolidBrush(kBackground);
    Layout();
}

void CIdentificationArea::Layout() {
    if (!IsWindow())
        return;
    const LONG width = Width(ClientRect());
    // Four margins: at both edges and on either side of the texts. In a band 600 wide with a
    // device picture of 80 and a logo of 100, the texts get 600 - 40 - 100 - 80 = 380, start at x
    // 100 and end at 480, 10 before the logo at 490.
    LONG textWidth = width - 4 * kMargin;
    const SIZE logo = BitmapSize(m_logoBitmap);
    const SIZE device = BitmapSize(m_deviceBitmap);
    if (m_logoPicture.IsWindow())
        m_logoPicture.MoveWindow(width - logo.cx - kMargin, kMargin, logo.cx, logo.cy);
    textWidth -= logo.cx;
    if (m_devicePicture.IsWindow())
        m_devicePicture.MoveWindow(kMargin, kMargin, device.cx, device.cy);
    textWidth -= device.cx;
    textWidth = std::max<LONG>(textWidth, 0); // pictures wider than the band leave the texts no room
    const LONG x = device.cx + 2 * kMargin;
    LONG y = kMargin;
    for (WORD id : kTextLines) {
        Window line(GetDlgItem(id));
        const LONG lineHeight = Height(line.WindowRect());
        line.MoveWindow(x, y, textWidth, lineHeight);
        y += lineHeight + kTextGap;
    }
}

void CIdentificationArea::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam,
                                               LRESULT& result, bool& handled) {
    // Assumed handled; messages that break out of the switch reach the end, where this is taken
    // back.
    handled = true;
    result = 0;
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return;
    case WM_SIZE:
        Layout();
        return;
    case WM_ERASEBKGND: {
        const RECT client = ClientRect();
        FillRect(reinterpret_cast<HDC>(wParam), &client, m_background);
        result = 1;
        return;
    }
    case WM_CTLCOLORSTATIC:
        // The returned brush fills the control and the background colour fills the cells behind
        // the letters; both must match the band. Other statics get the default treatment.
        if (IsTextLine(::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)))) {
            SetBkColor(reinterpret_cast<HDC>(wParam), kBackground);
            result = reinterpret_cast<LRESULT>(m_background);
            return;
        }
        break;
    default:
        break;
    }
    handled = false;
}
