#pragma once
// The objects behind drawing handles and the process-wide table that maps
// handles to them. Internal to the platform library.
//
// Thread: the table has its own lock, never held while drawing. Brushes,
// pens and fonts are immutable; a bitmap's pixels and a device context are
// used by one thread at a time, as the drawing calls' callers guarantee.
#include "platform/windowing/Gdi.h"
#include "platform/windowing/TextMetrics.h"
#include "platform/windowing/WindowApi.h"

#include <memory>

namespace gdi {

enum class Kind { kBrush, kPen, kFont, kBitmap, kDeviceContext, kIcon, kImageList };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    bool stock = false;
    int selections = 0; // device contexts that have it selected (table lock)
};

struct Brush final : Object {
    Brush(COLORREF c, bool n) : Object(Kind::kBrush), color(c), null(n) {}
    const COLORREF color;
    const bool null;
};

struct Pen final : Object {
    Pen(int s, int w, COLORREF c) : Object(Kind::kPen), style(s), width(w), color(c) {}
    const int style;
    const int width;
    const COLORREF color;
};

struct Font final : Object {
    explicit Font(const LOGFONT& description);
    const LOGFONT logFont;
    const FontFace& face;
    const ScaledFace scaled;
};

struct Bitmap final : Object {
    explicit Bitmap(Canvas c) : Object(Kind::kBitmap), canvas(std::make_shared<Canvas>(std::move(c))) {}
    std::shared_ptr<Canvas> canvas;
    std::wstring source; // where the picture was loaded from, for dumps
};

struct Icon final : Object {
    explicit Icon(Canvas c) : Object(Kind::kIcon), picture(std::move(c)) {}
    const Canvas picture;
    std::wstring source;
};

struct DeviceContext final : Object {
    DeviceContext() : Object(Kind::kDeviceContext) {}
    std::shared_ptr<Canvas> surface; // null: measures, draws nowhere
    POINT origin;                    // where logical (0, 0) lies on the surface
    POINT viewport;                  // the part of the origin that SetViewportOrgEx set
    RECT clip;                       // surface coordinates
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr; // memory device contexts
    COLORREF textColor = 0;
    COLORREF backgroundColor = 0xFFFFFF;
    int backgroundMode = OPAQUE;
    int stretchMode = COLORONCOLOR;
    POINT position;
    HWND window = nullptr;
    bool memory = false;
};

HGDIOBJ Add(std::shared_ptr<Object> object, bool counted = true);
// Handles of every kind are looked up by their value.
std::shared_ptr<Object> Lookup(const void* handle);
template <class T> std::shared_ptr<T> LookupAs(const void* handle) {
    return std::dynamic_pointer_cast<T>(Lookup(handle));
}
void Remove(const void* handle);
void AdjustSelection(const void* handle, int delta);

// The font a device context measures with (the system font when none is selected).
std::shared_ptr<Font> FontOf(const DeviceContext& dc);
std::shared_ptr<Font> FontOf(HFONT font);
// A brush's colour; null brushes and handles that are not brushes answer false.
bool BrushColor(HBRUSH brush, COLORREF& color);
// A new device context for a window: measuring only, or on a surface.
HDC NewWindowDC(HWND window, std::shared_ptr<Canvas> surface, POINT origin, RECT clip);

inline std::uint32_t ArgbOfColor(COLORREF color) {
    return ArgbOf(0xFF, GetRValue(color), GetGValue(color), GetBValue(color));
}
inline COLORREF ColorOfArgb(std::uint32_t argb) {
    return RGB(static_cast<BYTE>((argb >> 16) & 0xFF), static_cast<BYTE>((argb >> 8) & 0xFF),
               static_cast<BYTE>(argb & 0xFF));
}

// Primitives in surface coordinates, clipped to the device context.
void FillSurface(const DeviceContext& dc, RECT rect, COLORREF color);
void PutPixel(const DeviceContext& dc, int x, int y, COLORREF color);
// Draws text with its cell top-left at a logical point (escapement turns it).
void DrawTextRun(const DeviceContext& dc, const Font& font, int x, int y, std::wstring_view text);

} // namespace gdi
