/*
 * Implements the behaviour of the static control and one wrapper call for it. Messages put an icon
 * or a bitmap into one of two slots; SetPicture swaps the slot, fits the window to the picture
 * where the style allows it and asks for a redraw. Paint then goes by the type bits of the style
 * and draws a filled box, a frame, the picture or the text. Picture handles are borrowed: the
 * previous one goes back to the sender, and nothing here deletes either.
 */
#include "platform/windowing/controls/StaticControl.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/WindowDump.h"

HBITMAP StaticControl::SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(
        SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

namespace windowing {
namespace {

class Static final : public StandardControl {
public:
    using StandardControl::StandardControl;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_NCHITTEST:
            // HTTRANSPARENT makes the system look for another window of the same thread under the
            // cursor, which is how the mouse reaches the parent when SS_NOTIFY is absent.
            return (Style() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (Style() & SS_NOTIFY)
                Command(message == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
            return 0;
        case STM_SETICON:
            // STM_SETICON carries the handle in wParam, while STM_SETIMAGE has the picture type
            // there and the handle in lParam.
            return reinterpret_cast<LRESULT>(SetPicture(reinterpret_cast<HANDLE>(wParam), m_icon, true));
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(m_icon);
        case STM_SETIMAGE:
            if (wParam == IMAGE_ICON)
                return reinterpret_cast<LRESULT>(SetPicture(reinterpret_cast<HANDLE>(lParam), m_icon, true));
            if (wParam == IMAGE_BITMAP)
                return reinterpret_cast<LRESULT>(
                    SetPicture(reinterpret_cast<HANDLE>(lParam), m_bitmap, false));
            return 0;
        case STM_GETIMAGE:
            return reinterpret_cast<LRESULT>(wParam == IMAGE_ICON     ? m_icon
                                             : wParam == IMAGE_BITMAP ? m_bitmap
                                                                      : nullptr);
        case WM_SETTEXT: {
            // The default procedure takes the text first, so that the redraw shows the new one.
            const LRESULT result = ::DefWindowProc(hwnd, message, wParam, lParam);
            Redraw();
            return result;
        }
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        if (m_icon)
            out.Field(L"icon", Named(m_icon));
        if (m_bitmap)
            out.Field(L"bitmap", Named(m_bitmap));
    }

private:
    static std::wstring Named(HANDLE picture) {
        const std::wstring source = ImageSourceOf(picture);
        return source.empty() ? L"(unnamed)" : source;
    }

    // Stores the picture and returns the one it replaces. The window is resized only if its type
    // matches the picture and neither SS_CENTERIMAGE nor SS_REALSIZECONTROL is set: a 32 by 32
    // icon shrinks a 100 by 20 SS_ICON static to 32 by 32. A picture of the other type is kept and
    // can be read back, but Paint does not draw it.
    HANDLE SetPicture(HANDLE picture, HANDLE& slot, bool icon) {
        HANDLE previous = std::exchange(slot, picture);
        // The type is a number, not a set of flags, so it is masked out and compared whole:
        // SS_ICON (0x03) and SS_BITMAP (0x0E) have a bit in common.
        const DWORD kind = Style() & SS_TYPEMASK;
        const bool pictureStatic = icon ? kind == SS_ICON : kind == SS_BITMAP;
        if (pictureStatic && !(Style() & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) {
            SIZE size{0, 0};
            const Canvas canvas = icon ? CanvasOfIcon(static_cast<HICON>(picture))
                                       : CanvasOfBitmap(static_cast<HBITMAP>(picture));
            size = {canvas.Width(), canvas.Height()};
            // Taking the icon away leaves the window at its present size.
            if (!icon || picture)
                SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Redraw();
        return previous;
    }

    void Paint(HDC dc, const RECT& client) override {
        const DWORD style = Style();
        const DWORD kind = style & SS_TYPEMASK;
        const HBRUSH background = ColorsFromParent(dc, WM_CTLCOLORSTATIC);
        // Asking for colours runs the parent's code, which may destroy this control; after that
        // its members must not be used.
        if (!Alive())
            return;
        switch (kind) {
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT:
            FillRect(dc, &client,
                     GetSysColorBrush(kind == SS_BLACKRECT  ? COLOR_WINDOWFRAME
                                      : kind == SS_GRAYRECT ? COLOR_3DSHADOW
                                                            : COLOR_WINDOW));
            return;
        case SS_BLACKFRAME:
            FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
            return;
        case SS_ETCHEDHORZ:
        case SS_ETCHEDVERT:
        case SS_ETCHEDFRAME: {
            RECT edge = client;
            DrawEdge(dc, &edge, EDGE_ETCHED, BF_RECT);
            return;
        }
        default:
            break;
        }
        FillRect(dc, &client, background);
        if (kind == SS_ICON) {
            if (m_icon) {
                const Canvas picture = CanvasOfIcon(static_cast<HICON>(m_icon));
                // The offset goes negative when the picture is larger than the window, which crops
                // it evenly: height 20 with an icon of 32 gives -6.
                const int x = (style & SS_CENTERIMAGE) ? (Width(client) - picture.Width()) / 2 : 0;
                const int y = (style & SS_CENTERIMAGE) ? (Height(client) - picture.Height()) / 2 : 0;
                // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, not
                // the system's icon size.
                DrawIconEx(dc, x, y, static_cast<HICON>(m_icon), 0, 0, 0, nullptr, DI_NORMAL);
            }
            return;
        }
        if (kind == SS_BITMAP) {
            if (m_bitmap) {
                HDC memory = CreateCompatibleDC(dc);
                const HGDIOBJ previous = SelectObject(memory, static_cast<HGDIOBJ>(m_bitmap));
                const Canvas picture = CanvasOfBitmap(static_cast<HBITMAP>(m_bitmap));
                const int x = (style & SS_CENTERIMAGE) ? (Width(client) - picture.Width()) / 2 : 0;
                const int y = (style & SS_CENTERIMAGE) ? (Height(client) - picture.Height()) / 2 : 0;
                BitBlt(dc, x, y, picture.Width(), picture.Height(), memory, 0, 0, SRCCOPY);
                // A bitmap can be selected into only one device context at a time, so it is taken
                // out again before the context goes.
                SelectObject(memory, previous);
                DeleteDC(memory);
            }
            return;
        }
        UINT format = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        // An ellipsis needs a single line, so these styles turn wrapping off too.
        if (kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP || (style & SS_ELLIPSISMASK))
            format |= DT_SINGLELINE;
        else
            format |= DT_WORDBREAK;
        // DT_VCENTER works only together with DT_SINGLELINE; wrapped text starts at the top.
        if ((style & SS_CENTERIMAGE) && (format & DT_SINGLELINE))
            format |= DT_VCENTER;
        if (style & SS_NOPREFIX)
            format |= DT_NOPREFIX;
        if (style & SS_ELLIPSISMASK)
            format |= DT_END_ELLIPSIS;
        const COLORREF color = Enabled() ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
        if (GetBkMode(dc) == OPAQUE) {
            // The parent's text background stands behind the text only.
            RECT text = client;
            // DT_CALCRECT draws nothing; it fits the rectangle to the measured text, and only that
            // part is filled.
            DrawText(dc, Text().c_str(), -1, &text, format | DT_CALCRECT);
            HBRUSH behind = CreateSolidBrush(GetBkColor(dc));
            FillRect(dc, &text, behind);
            DeleteObject(ToObject(behind));
        }
        DrawLabel(dc, Text(), client, format, color);
    }

    HANDLE m_icon = nullptr;
    HANDLE m_bitmap = nullptr;
};

} // namespace

// CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive and thus for STN_DBLCLK to be sent.
WNDCLASSEX StaticClass() {
    return StandardClass<Static>(kStaticClass, CS_DBLCLKS, nullptr);
}

} // namespace windowing
