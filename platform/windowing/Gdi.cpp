// Drawing objects, device contexts, system colours and the primitives that
// fill, frame and draw lines.
#include "platform/windowing/GdiObjects.h"
#include "platform/windowing/GuiResources.h"
#include "platform/windowing/Painting.h"
#include "platform/windowing/PictureSupport.h"
#include "platform/windowing/WindowState.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Registry behind the drawing handles: an object is stored under a number, callers hold that
// number cast to a handle type, and drawing calls turn it back into a shared pointer through
// Lookup. Device contexts live here beside the brushes, pens, fonts and bitmaps they refer to, and
// they keep those as handles, not pointers. The selection counts of the objects are changed and
// tested under the same lock, which is what lets DeleteObject refuse an object still in use.
struct ObjectTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<gdi::Object>> objects; // lock
    // Grows by 4 for each object and is never wound back, so a stale handle finds nothing instead
    // of a newer object. Starting at 0x20000 keeps handles clear of the small numbers that
    // ResolveBrush reads as system colours.
    std::uintptr_t nextHandle = 0x20000;                                      // lock
};

ObjectTable& Objects() {
    static ObjectTable* table = new ObjectTable; // threads may outlive static destruction
    return *table;
}

// Add and Remove both ask here which quota to charge, so the unit given back is of the kind that
// was taken.
DWORD QuotaKind(gdi::Kind kind) {
    return kind == gdi::Kind::kIcon ? GR_USEROBJECTS : GR_GDIOBJECTS;
}

// Indexed by the COLOR_ constants of Gdi.h, so the order is part of the interface: entry 15 must
// stay the button face because COLOR_BTNFACE is 15. A new colour goes at the end, together with
// its constant.
constexpr COLORREF kSystemColors[] = {
    RGB(200, 200, 200), // scroll bar
    RGB(0, 99, 177),    // background
    RGB(153, 180, 209), // active caption
    RGB(191, 205, 219), // inactive caption
    RGB(240, 240, 240), // menu
    RGB(255, 255, 255), // window
    RGB(100, 100, 100), // window frame
    RGB(0, 0, 0),       // menu text
    RGB(0, 0, 0),       // window text
    RGB(0, 0, 0),       // caption text
    RGB(180, 180, 180), // active border
    RGB(244, 247, 252), // inactive border
    RGB(171, 171, 171), // application workspace
    RGB(0, 120, 215),   // highlight
    RGB(255, 255, 255), // highlight text
    RGB(240, 240, 240), // button face
    RGB(160, 160, 160), // button shadow
    RGB(109, 109, 109), // grey text
    RGB(0, 0, 0),       // button text
    RGB(67, 78, 84),    // inactive caption text
    RGB(255, 255, 255), // button highlight
    RGB(105, 105, 105), // dark shadow
    RGB(227, 227, 227), // light
    RGB(0, 0, 0),       // info text
    RGB(255, 255, 225), // info background
};
constexpr int kSystemColorCount = static_cast<int>(std::size(kSystemColors));

// Handles of the objects made once by Stock. Indexes without an object, such as 9, 10 and 14 to
// 16, stay null, and GetStockObject passes that null on.
struct StockObjects {
    std::array<HGDIOBJ, 18> byIndex{};
    std::array<HBRUSH, kSystemColorCount> colorBrushes{};
    HBITMAP defaultBitmap = nullptr;
};

// Sets the flag before the object enters the table. An object added uncounted needs it: Remove
// gives back a quota unit for whatever is not marked as stock.
HGDIOBJ AddStock(std::shared_ptr<gdi::Object> object) {
    object->stock = true;
    return gdi::Add(std::move(object), false);
}

// Builds the stock objects on first use; the static's initialisation runs once even when threads
// race. The initialiser must not call GetStockObject or GetSysColorBrush, since both come back
// here while the static is still being initialised.
const StockObjects& Stock() {
    static const StockObjects* stock = [] {
        auto* objects = new StockObjects;
        const auto brush = [](COLORREF color, bool null = false) {
            return AddStock(std::make_shared<gdi::Brush>(color, null));
        };
        const auto pen = [](int style, COLORREF color) {
            return AddStock(std::make_shared<gdi::Pen>(style, 1, color));
        };
        objects->byIndex[WHITE_BRUSH] = brush(RGB(255, 255, 255));
        objects->byIndex[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
        objects->byIndex[GRAY_BRUSH] = brush(RGB(128, 128, 128));
        objects->byIndex[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
        objects->byIndex[BLACK_BRUSH] = brush(RGB(0, 0, 0));
        objects->byIndex[NULL_BRUSH] = brush(0, true);
        objects->byIndex[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
        objects->byIndex[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
        objects->byIndex[NULL_PEN] = pen(PS_NULL, 0);
        LOGFONT fixed = DefaultGuiLogFont();
        std::wcsncpy(fixed.lfFaceName, L"Courier", 31);
        fixed.lfPitchAndFamily = FIXED_PITCH;
        objects->byIndex[ANSI_FIXED_FONT] = AddStock(std::make_shared<gdi::Font>(fixed));
        objects->byIndex[ANSI_VAR_FONT] = AddStock(std::make_shared<gdi::Font>(DefaultGuiLogFont()));
        LOGFONT system;
        // A positive height means cell height, so the system font gets exactly the height of its
        // table face.
        system.lfHeight = FaceOf(FontFamily::kSystem).height;
        system.lfWeight = FW_BOLD;
        // Copying at most 31 characters leaves the last of the 32 elements at its zero
        // initialiser, so the name is always terminated.
        std::wcsncpy(system.lfFaceName, L"System", 31);
        objects->byIndex[SYSTEM_FONT] = AddStock(std::make_shared<gdi::Font>(system));
        objects->byIndex[DEFAULT_GUI_FONT] = AddStock(std::make_shared<gdi::Font>(DefaultGuiLogFont()));
        for (int i = 0; i < kSystemColorCount; ++i)
            objects->colorBrushes[static_cast<std::size_t>(i)] =
                reinterpret_cast<HBRUSH>(brush(kSystemColors[i]));
        objects->defaultBitmap =
            reinterpret_cast<HBITMAP>(AddStock(std::make_shared<gdi::Bitmap>(Canvas(1, 1))));
        return objects;
    }();
    return *stock;
}

std::shared_ptr<gdi::DeviceContext> DcOf(HDC dc) {
    return gdi::LookupAs<gdi::DeviceContext>(dc);
}

// A system colour index plus one stands for that colour's brush.
HBRUSH ResolveBrush(HBRUSH brush) {
    const auto value = reinterpret_cast<std::uintptr_t>(brush);
    // COLOR_WINDOW is 5, so the value 6 yields the window colour's brush. Real handles lie far
    // above this range, and null falls below it and is returned as it is.
    if (value >= 1 && value <= static_cast<std::uintptr_t>(kSystemColorCount))
        return GetSysColorBrush(static_cast<int>(value - 1));
    return brush;
}

// Moves a rectangle from the logical coordinates of the caller to those of the canvas, which
// FillSurface and PutPixel expect.
RECT ToSurface(const gdi::DeviceContext& dc, RECT rect) {
    OffsetRect(&rect, dc.origin.x, dc.origin.y);
    return rect;
}

// Fetches what is needed to draw with the selected pen. False means draw no line, and then the
// outputs keep the values the caller gave them. A width of 0 or less becomes 1.
bool PenColor(const gdi::DeviceContext& dc, COLORREF& color, int& width, int& style) {
    const auto pen = gdi::LookupAs<gdi::Pen>(dc.pen);
    if (!pen || pen->style == PS_NULL)
        return false;
    color = pen->color;
    width = std::max(pen->width, 1);
    style = pen->style;
    return true;
}

// Bresenham's algorithm, one pixel per step, stopping before the end point; equal points draw
// nothing. From (0,0) to (3,1), dx is 3, dy is -1 and the error starts at 2, which inks (0,0),
// (1,0) and (2,1).
void Line(const gdi::DeviceContext& dc, POINT from, POINT to) {
    COLORREF color = 0;
    int width = 1;
    int style = PS_SOLID;
    if (!PenColor(dc, color, width, style))
        return;
    int x = from.x;
    int y = from.y;
    const int dx = std::abs(to.x - from.x);
    const int dy = -std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    int error = dx + dy;
    for (int step = 0; x != to.x || y != to.y; ++step) {
        // The pattern counts steps from the start of this line: dots ink every second step, dashes
        // six steps out of eight. Each call starts the pattern afresh.
        const bool ink = style == PS_DOT ? step % 2 == 0 : style == PS_DASH ? step % 8 < 6 : true;
        if (ink) {
            // Wide pens stamp a square around the point: width 3 covers offsets -1 to 1, width 2
            // covers -1 and 0.
            for (int wx = 0; wx < width; ++wx)
                for (int wy = 0; wy < width; ++wy)
                    gdi::PutPixel(dc, x + wx - width / 2 + dc.origin.x, y + wy - width / 2 + dc.origin.y,
                                  color);
        }
        // Both tests need the error as it was before this step. The first branch changes it, so it
        // is saved here; when both hold, the step is diagonal.
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += sx;
        }
        if (doubled <= dx) {
            error += dx;
            y += sy;
        }
    }
}

// Plain pointers that are not owned here: an installed codec or painter must outlive its use. Both
// are null until something is installed, so readers have to check. They are atomic because any
// thread may read them.
std::atomic<const IPictureCodec*> g_codec{nullptr};
std::atomic<const IGlyphPainter*> g_glyphs{nullptr};

} // namespace

namespace gdi {

// The scaled face is computed from the member face, so face has to be declared before scaled in
// the class: members are initialised in declaration order, not in the order written here.
Font::Font(const LOGFONT& description)
    : Object(Kind::kFont), logFont(description), face(FaceFor(description)),
      scaled(face, CellHeight(face, description)) {}

// Takes the quota unit first, so a refusal leaves the table untouched and returns null; the object
// then goes away with its last shared pointer. Callers that create objects pass this null on.
HGDIOBJ Add(std::shared_ptr<Object> object, bool counted) {
    if (counted && !windowing::AcquireGuiResource(QuotaKind(object->kind)))
        return nullptr;
    auto& table = Objects();
    std::lock_guard lock(table.lock);
    const std::uintptr_t value = table.nextHandle;
    table.nextHandle += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

// The shared pointer keeps the object alive for the caller even if another thread removes the
// handle meanwhile. Null and unknown handles give null.
std::shared_ptr<Object> Lookup(const void* handle) {
    auto& table = Objects();
    std::lock_guard lock(table.lock);
    const auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

void Remove(const void* handle) {
    // Declared outside the locked block so that the table's reference is dropped after the lock is
    // released; a destructor that came back to the table would otherwise deadlock on the mutex.
    std::shared_ptr<Object> removed;
    {
        auto& table = Objects();
        std::lock_guard lock(table.lock);
        const auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == table.objects.end())
            return;
        removed = std::move(it->second);
        table.objects.erase(it);
    }
    if (!removed->stock)
        windowing::ReleaseGuiResource(QuotaKind(removed->kind));
}

// Counts in how many places an object is selected. Handles not in the table, null included, are
// ignored, so callers can pass a previous selection without testing it.
void AdjustSelection(const void* handle, int delta) {
    auto& table = Objects();
    std::lock_guard lock(table.lock);
    const auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it != table.objects.end())
        it->second->selections += delta;
}

// Falls back to the system font when the handle resolves to no font, so that text can still be
// measured.
std::shared_ptr<Font> FontOf(HFONT font) {
    if (auto found = LookupAs<Font>(font))
        return found;
    return LookupAs<Font>(GetStockObject(SYSTEM_FONT));
}

std::shared_ptr<Font> FontOf(const DeviceContext& dc) {
    return FontOf(dc.font);
}

// Accepts a brush handle or a system colour index plus one. False, with the colour untouched, for
// a null brush as well as for an unknown handle: in both cases there is nothing to fill.
bool BrushColor(HBRUSH brush, COLORREF& color) {
    const auto found = LookupAs<Brush>(ResolveBrush(brush));
    if (!found || found->null)
        return false;
    color = found->color;
    return true;
}

// The initial brush, pen and font are not counted as selected. That needs no balancing because
// they are stock objects, which DeleteObject refuses before it looks at the count. Returns null
// when the quota is used up.
HDC NewWindowDC(HWND window, std::shared_ptr<Canvas> surface, POINT origin, RECT clip) {
    auto dc = std::make_shared<DeviceContext>();
    dc->window = window;
    dc->surface = std::move(surface);
    dc->origin = origin;
    dc->clip = clip;
    dc->brush = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc->pen = reinterpret_cast<HPEN>(GetStockObject(BLACK_PEN));
    dc->font = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    return reinterpret_cast<HDC>(Add(std::move(dc)));
}

// Takes canvas coordinates, so the origin must already be added. Right and bottom are exclusive,
// and only the part inside the clip is written. Without a surface, as for a device context that
// only measures, it does nothing.
void FillSurface(const DeviceContext& dc, RECT rect, COLORREF color) {
    if (!dc.surface)
        return;
    RECT visible;
    if (!IntersectRect(&visible, &rect, &dc.clip))
        return;
    const std::uint32_t argb = ArgbOfColor(color);
    for (LONG y = visible.top; y < visible.bottom; ++y)
        for (LONG x = visible.left; x < visible.right; ++x)
            dc.surface->SetPixel(x, y, argb);
}

void PutPixel(const DeviceContext& dc, int x, int y, COLORREF color) {
    if (dc.surface && PtInRect(&dc.clip, POINT{x, y}))
        dc.surface->SetPixel(x, y, ArgbOfColor(color));
}

} // namespace gdi

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= static_cast<int>(Stock().byIndex.size()))
        return nullptr;
    return Stock().byIndex[static_cast<std::size_t>(index)];
}

// An index outside the table gives 0, which is also black, so the result alone does not reveal a
// bad index.
COLORREF GetSysColor(int index) {
    return index >= 0 && index < kSystemColorCount ? kSystemColors[index] : 0;
}

HBRUSH GetSysColorBrush(int index) {
    return index >= 0 && index < kSystemColorCount ? Stock().colorBrushes[static_cast<std::size_t>(index)]
                                                   : nullptr;
}

// The mask keeps the three colour bytes and drops the top one; CreatePen and the colour setters do
// the same.
HBRUSH CreateSolidBrush(COLORREF color) {
    return reinterpret_cast<HBRUSH>(gdi::Add(std::make_shared<gdi::Brush>(color & 0xFFFFFF, false)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    return reinterpret_cast<HPEN>(gdi::Add(std::make_shared<gdi::Pen>(style, width, color & 0xFFFFFF)));
}

HFONT CreateFontIndirect(const LOGFONT* logFont) {
    if (!logFont)
        return nullptr;
    return reinterpret_cast<HFONT>(gdi::Add(std::make_shared<gdi::Font>(*logFont)));
}

// Device contexts and icons are turned away because they have their own calls: ReleaseDC or
// DeleteDC, and DestroyIcon.
BOOL DeleteObject(HGDIOBJ object) {
    const auto found = gdi::Lookup(object);
    if (!found || found->stock || found->kind == gdi::Kind::kDeviceContext || found->kind == gdi::Kind::kIcon)
        return FALSE;
    {
        // The count changes under the table lock, so it is read under it too. The block ends
        // before Remove, which takes the same non-recursive mutex.
        auto& table = Objects();
        std::lock_guard lock(table.lock);
        if (found->selections > 0)
            return FALSE;
    }
    gdi::Remove(object);
    return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
    const auto found = gdi::Lookup(object);
    if (!found)
        return 0;
    // Shared size protocol: a null buffer asks for the size needed, a buffer that is too small
    // gets nothing and the answer 0, and a larger one is filled only up to the size of the value.
    const auto answer = [&](const auto& value) {
        const int needed = static_cast<int>(sizeof(value));
        if (!buffer)
            return needed;
        if (size < needed)
            return 0;
        std::memcpy(buffer, &value, sizeof(value));
        return needed;
    };
    switch (found->kind) {
    case gdi::Kind::kFont:
        return answer(static_cast<const gdi::Font&>(*found).logFont);
    case gdi::Kind::kBitmap: {
        const auto& canvas = *static_cast<const gdi::Bitmap&>(*found).canvas;
        BITMAP bitmap;
        bitmap.bmWidth = canvas.Width();
        bitmap.bmHeight = canvas.Height();
        // Four bytes per pixel, matching the 32 bits the record declares: a bitmap 10 wide has
        // rows of 40 bytes.
        bitmap.bmWidthBytes = canvas.Width() * 4;
        return answer(bitmap);
    }
    case gdi::Kind::kBrush:
        return answer(static_cast<const gdi::Brush&>(*found).color);
    default:
        return 0;
    }
}

// Puts the object in the slot for its kind and returns the handle that was there, which the caller
// selects again before deleting its own object. Null, with nothing changed, for unknown handles
// and for kinds that cannot be selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    const auto context = DcOf(dc);
    const auto found = gdi::Lookup(object);
    if (!context || !found)
        return nullptr;
    HGDIOBJ previous = nullptr;
    switch (found->kind) {
    case gdi::Kind::kBrush:
        previous = reinterpret_cast<HGDIOBJ>(std::exchange(context->brush, reinterpret_cast<HBRUSH>(object)));
        break;
    case gdi::Kind::kPen:
        previous = reinterpret_cast<HGDIOBJ>(std::exchange(context->pen, reinterpret_cast<HPEN>(object)));
        break;
    case gdi::Kind::kFont:
        previous = reinterpret_cast<HGDIOBJ>(std::exchange(context->font, reinterpret_cast<HFONT>(object)));
        break;
    case gdi::Kind::kBitmap: {
        // Only memory device contexts take a bitmap; a window's context keeps the surface it was
        // created with.
        if (!context->memory)
            return nullptr;
        const auto& bitmap = static_cast<const gdi::Bitmap&>(*found);
        previous =
            reinterpret_cast<HGDIOBJ>(std::exchange(context->bitmap, reinterpret_cast<HBITMAP>(object)));
        // The context shares the bitmap's canvas, so drawing changes the bitmap itself. The clip
        // has to follow the new size, or drawing would still be limited to the previous bitmap's
        // area.
        context->surface = bitmap.canvas;
        context->origin = {};
        context->clip = {0, 0, bitmap.canvas->Width(), bitmap.canvas->Height()};
        break;
    }
    default:
        return nullptr;
    }
    // Raised before the old one is lowered, so selecting the object that is already selected
    // leaves its count where it was.
    gdi::AdjustSelection(object, 1);
    gdi::AdjustSelection(previous, -1);
    return previous;
}

// A null window gives a context without a surface, while a handle that is not one of the layer's
// own windows gives null. When PaintTarget has nothing to offer, the context still carries a font
// for measuring, but fills and pixels are dropped.
HDC GetDC(HWND hwnd) {
    if (hwnd && !windowing::FindOwn(hwnd))
        return nullptr;
    std::shared_ptr<Canvas> surface;
    POINT origin;
    RECT clip;
    if (hwnd && windowing::PaintTarget(hwnd, surface, origin, clip))
        return gdi::NewWindowDC(hwnd, std::move(surface), origin, clip);
    return gdi::NewWindowDC(hwnd, nullptr, {}, {});
}

// The window argument is not used. Memory contexts are refused and belong to DeleteDC. Giving back
// the selections matters: otherwise a pen left selected could never be deleted.
int ReleaseDC(HWND, HDC dc) {
    const auto context = DcOf(dc);
    if (!context || context->memory)
        return 0;
    gdi::AdjustSelection(context->brush, -1);
    gdi::AdjustSelection(context->pen, -1);
    gdi::AdjustSelection(context->font, -1);
    gdi::Remove(dc);
    return 1;
}

// Starts on the 1 x 1 stock bitmap, so a caller must select a bitmap of its own before drawing
// anything larger. The argument is ignored, since all canvases share one pixel format.
HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_shared<gdi::DeviceContext>();
    dc->memory = true;
    dc->brush = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc->pen = reinterpret_cast<HPEN>(GetStockObject(BLACK_PEN));
    dc->font = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    dc->bitmap = Stock().defaultBitmap;
    // This reference outlives the temporary pointer from the lookup. It stays valid because the
    // table itself holds the stock bitmap, which DeleteObject will not remove.
    const auto& canvas = gdi::LookupAs<gdi::Bitmap>(dc->bitmap)->canvas;
    dc->surface = canvas;
    dc->clip = {0, 0, canvas->Width(), canvas->Height()};
    return reinterpret_cast<HDC>(gdi::Add(std::move(dc)));
}

BOOL DeleteDC(HDC dc) {
    const auto context = DcOf(dc);
    if (!context)
        return FALSE;
    gdi::AdjustSelection(context->brush, -1);
    gdi::AdjustSelection(context->pen, -1);
    gdi::AdjustSelection(context->font, -1);
    gdi::AdjustSelection(context->bitmap, -1);
    gdi::Remove(dc);
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    const auto context = DcOf(dc);
    return context ? std::exchange(context->textColor, color & 0xFFFFFF) : CLR_INVALID;
}

COLORREF GetTextColor(HDC dc) {
    const auto context = DcOf(dc);
    return context ? context->textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    const auto context = DcOf(dc);
    return context ? std::exchange(context->backgroundColor, color & 0xFFFFFF) : CLR_INVALID;
}

COLORREF GetBkColor(HDC dc) {
    const auto context = DcOf(dc);
    return context ? context->backgroundColor : CLR_INVALID;
}

// Returns the previous mode. 0 signals failure and cannot be mistaken for a mode, as only 1 and 2
// are accepted.
int SetBkMode(HDC dc, int mode) {
    const auto context = DcOf(dc);
    if (!context || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(context->backgroundMode, mode);
}

int GetBkMode(HDC dc) {
    const auto context = DcOf(dc);
    return context ? context->backgroundMode : 0;
}

int SetStretchBltMode(HDC dc, int mode) {
    const auto context = DcOf(dc);
    return context ? std::exchange(context->stretchMode, mode) : 0;
}

// Applies the difference between the new and the old viewport, so repeated calls do not add up.
// With a starting origin of (10,10), setting (5,0) gives (15,10), and then setting (2,0) gives
// (12,10).
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    const auto context = DcOf(dc);
    if (!context)
        return FALSE;
    if (previous)
        *previous = context->viewport;
    // The logical origin moves relative to where the device context started.
    context->origin.x += x - context->viewport.x;
    context->origin.y += y - context->viewport.y;
    // Stored last, because both origin updates above need the old value.
    context->viewport = {x, y};
    return TRUE;
}

// Answers 0 when the brush has no colour, as with NULL_BRUSH. It answers 1 even if the clip or a
// missing surface leaves nothing to paint.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    const auto context = DcOf(dc);
    COLORREF color = 0;
    if (!context || !rect || !gdi::BrushColor(brush, color))
        return 0;
    gdi::FillSurface(*context, ToSurface(*context, *rect), color);
    return 1;
}

// The frame is one pixel thick and lies inside the rectangle: for {0,0,10,5} the last row is 4 and
// the last column 9. The brush gives the colour; the pen plays no part.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    const auto context = DcOf(dc);
    COLORREF color = 0;
    if (!context || !rect || !gdi::BrushColor(brush, color))
        return 0;
    const RECT r = ToSurface(*context, *rect);
    gdi::FillSurface(*context, {r.left, r.top, r.right, r.top + 1}, color);
    gdi::FillSurface(*context, {r.left, r.bottom - 1, r.right, r.bottom}, color);
    gdi::FillSurface(*context, {r.left, r.top, r.left + 1, r.bottom}, color);
    gdi::FillSurface(*context, {r.right - 1, r.top, r.right, r.bottom}, color);
    return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    const auto context = DcOf(dc);
    if (!context)
        return FALSE;
    COLORREF fill = 0;
    COLORREF line = 0;
    int width = 1;
    int style = PS_SOLID;
    const bool outline = PenColor(*context, line, width, style);
    // The fill keeps clear of the outline: from 0 to 10 with a pen of width 2, it covers 2 up to,
    // not including, 8. Without a pen the inset is 0 and the fill reaches the edges.
    const int inset = outline ? width : 0;
    if (gdi::BrushColor(context->brush, fill))
        gdi::FillSurface(
            *context, ToSurface(*context, {left + inset, top + inset, right - inset, bottom - inset}), fill);
    if (outline) {
        const RECT r = ToSurface(*context, {left, top, right, bottom});
        gdi::FillSurface(*context, {r.left, r.top, r.right, r.top + width}, line);
        gdi::FillSurface(*context, {r.left, r.bottom - width, r.right, r.bottom}, line);
        gdi::FillSurface(*context, {r.left, r.top, r.left + width, r.bottom}, line);
        gdi::FillSurface(*context, {r.right - width, r.top, r.right, r.bottom}, line);
    }
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    const auto context = DcOf(dc);
    if (!context)
        return FALSE;
    if (previous)
        *previous = context->position;
    context->position = {x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    const auto context = DcOf(dc);
    if (!context)
        return FALSE;
    Line(*context, context->position, {x, y});
    // The position moves even when a null pen drew nothing. As the end pixel is left out, the next
    // line starts on it and a chain of lines inks each joint once.
    context->position = {x, y};
    return TRUE;
}

// Returns the colour passed in, even when the pixel is clipped away or there is no surface.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    const auto context = DcOf(dc);
    if (!context)
        return CLR_INVALID;
    gdi::PutPixel(*context, x + context->origin.x, y + context->origin.y, color);
    return color;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    const auto context = DcOf(dc);
    if (!context || !context->surface)
        return CLR_INVALID;
    const int sx = x + context->origin.x;
    const int sy = y + context->origin.y;
    // Tested against the canvas, not the clip, so pixels that drawing could not touch can still be
    // read.
    if (!context->surface->Contains(sx, sy))
        return CLR_INVALID;
    return gdi::ColorOfArgb(context->surface->Pixel(sx, sy));
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    const auto context = DcOf(dc);
    if (!context || !rect)
        return FALSE;
    const RECT r = ToSurface(*context, *rect);
    // Every second pixel in black, starting at the top left: a width of 5 inks offsets 0, 2 and 4
    // of the top and bottom rows.
    for (LONG x = r.left; x < r.right; x += 2) {
        gdi::PutPixel(*context, x, r.top, 0);
        gdi::PutPixel(*context, x, r.bottom - 1, 0);
    }
    for (LONG y = r.top; y < r.bottom; y += 2) {
        gdi::PutPixel(*context, r.left, y, 0);
        gdi::PutPixel(*context, r.right - 1, y, 0);
    }
    return TRUE;
}

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
    const auto context = DcOf(dc);
    if (!context || !rect)
        return FALSE;
    // Draws a ring one pixel thick. The bottom and right sides come last, so the top right and
    // bottom left corner pixels take their colour.
    const auto ring = [&](RECT r, COLORREF topLeft, COLORREF bottomRight) {
        const RECT s = ToSurface(*context, r);
        gdi::FillSurface(*context, {s.left, s.top, s.right, s.top + 1}, topLeft);
        gdi::FillSurface(*context, {s.left, s.top, s.left + 1, s.bottom}, topLeft);
        gdi::FillSurface(*context, {s.left, s.bottom - 1, s.right, s.bottom}, bottomRight);
        gdi::FillSurface(*context, {s.right - 1, s.top, s.right, s.bottom}, bottomRight);
    };
    // Works on a copy that shrinks by one pixel on each side per ring drawn. EDGE_RAISED on
    // {0,0,20,10} leaves {2,2,18,8}, and the caller sees that inner rectangle only with BF_ADJUST.
    RECT r = *rect;
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        const bool raised = edge & BDR_RAISEDOUTER;
        ring(r, GetSysColor(raised ? COLOR_3DLIGHT : COLOR_3DSHADOW),
             GetSysColor(raised ? COLOR_3DDKSHADOW : COLOR_3DHIGHLIGHT));
        InflateRect(&r, -1, -1);
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        const bool raised = edge & BDR_RAISEDINNER;
        ring(r, GetSysColor(raised ? COLOR_3DHIGHLIGHT : COLOR_3DDKSHADOW),
             GetSysColor(raised ? COLOR_3DSHADOW : COLOR_3DLIGHT));
        InflateRect(&r, -1, -1);
    }
    if (flags & BF_ADJUST)
        *rect = r;
    return TRUE;
}

BOOL SystemParametersInfo(UINT action, UINT size, void* data, UINT) {
    if (action != SPI_GETNONCLIENTMETRICS || !data)
        return FALSE;
    // The smallest size accepted: everything through the end of the message font, since callers
    // rely on that field being filled.
    constexpr UINT kUpToMessageFont = offsetof(NONCLIENTMETRICS, lfMessageFont) + sizeof(LOGFONT);
    if (size < kUpToMessageFont)
        return FALSE;
    NONCLIENTMETRICS metrics;
    metrics.iBorderWidth = 1;
    metrics.iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    metrics.iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    metrics.iCaptionWidth = GetSystemMetrics(SM_CYCAPTION);
    metrics.iCaptionHeight = GetSystemMetrics(SM_CYCAPTION);
    metrics.lfCaptionFont = DefaultGuiLogFont();
    metrics.lfCaptionFont.lfWeight = FW_BOLD;
    metrics.lfSmCaptionFont = DefaultGuiLogFont();
    metrics.lfMenuFont = DefaultGuiLogFont();
    metrics.lfStatusFont = DefaultGuiLogFont();
    metrics.lfMessageFont = DefaultGuiLogFont();
    // Never writes past the size the caller stated; a larger buffer keeps its remaining bytes as
    // they were.
    std::memcpy(data, &metrics, std::min<std::size_t>(size, sizeof(metrics)));
    return TRUE;
}

// Replaces the codec for the whole process at once. Passing null takes it out again, after which
// CurrentPictureCodec returns null.
void SetPictureCodec(const IPictureCodec* codec) {
    g_codec.store(codec);
}

void SetGlyphPainter(const IGlyphPainter* painter) {
    g_glyphs.store(painter);
}

const IPictureCodec* CurrentPictureCodec() {
    return g_codec.load();
}

const IGlyphPainter* CurrentGlyphPainter() {
    return g_glyphs.load();
}
