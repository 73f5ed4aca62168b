// Bitmaps, icons and pictures: creation, loading, copying between device
// contexts (plain, stretched, transparent) and gradient fills.
#include "platform/windowing/GdiObjects.h"
#include "platform/windowing/PictureSupport.h"
#include "platform/windowing/Resources.h"

#include <algorithm>

namespace {

// The side of a loaded icon when the caller gives neither a size nor LR_DEFAULTSIZE.
constexpr int kDefaultIconSize = 16;

// Null when the handle is not a device context. The shared pointer keeps the context alive while
// the caller draws.
std::shared_ptr<gdi::DeviceContext> DcOf(HDC dc) {
    return gdi::LookupAs<gdi::DeviceContext>(dc);
}

// Each target pixel takes the average of the source pixels it covers.
Canvas Halftone(const Canvas& source, int width, int height) {
    Canvas result(width, height, 0);
    // A picture without pixels scales to a zeroed one of the wanted size, which also keeps the
    // divisions below away from a zero size.
    if (source.Empty() || width <= 0 || height <= 0)
        return result;
    for (int y = 0; y < height; ++y) {
        const int top = y * source.Height() / height;
        // Shrinking 5 rows to 2 gives the ranges 0-1 and 2-4, so each source row counts once.
        // Enlarging 2 rows to 4 would give row 0 the empty range 0 to 0; the max widens it to one
        // row, and without it count would be 0 in the division below.
        const int bottom = std::max(top + 1, (y + 1) * source.Height() / height);
        for (int x = 0; x < width; ++x) {
            const int left = x * source.Width() / width;
            const int right = std::max(left + 1, (x + 1) * source.Width() / width);
            unsigned long sums[4] = {0, 0, 0, 0};
            unsigned long count = 0;
            for (int sy = top; sy < bottom; ++sy)
                for (int sx = left; sx < right; ++sx) {
                    const std::uint32_t pixel = source.Pixel(sx, sy);
                    for (int channel = 0; channel < 4; ++channel)
                        sums[channel] += (pixel >> (channel * 8)) & 0xFF;
                    ++count;
                }
            std::uint32_t pixel = 0;
            // Adding half the count rounds to the nearest value: a sum of 7 over 2 pixels gives 4,
            // not 3. Alpha is averaged like the colours, so the edges of a shrunk icon become
            // partly transparent.
            for (int channel = 0; channel < 4; ++channel)
                pixel |= static_cast<std::uint32_t>((sums[channel] + count / 2) / count) << (channel * 8);
            result.SetPixel(x, y, pixel);
        }
    }
    return result;
}

// Takes one source pixel for each target pixel and mixes none: 2 columns widened to 4 read columns
// 0, 0, 1, 1. A width or height of 0 or less never reaches the division, as the loops do not run.
Canvas Nearest(const Canvas& source, int width, int height) {
    Canvas result(width, height, 0);
    if (source.Empty())
        return result;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result.SetPixel(x, y, source.Pixel(x * source.Width() / width, y * source.Height() / height));
    return result;
}

Canvas Scaled(const Canvas& source, int width, int height, bool halftone) {
    // At equal size the pixels are copied unchanged, whichever method was asked for.
    if (width == source.Width() && height == source.Height())
        return source;
    return halftone ? Halftone(source, width, height) : Nearest(source, width, height);
}

// The part of the source that a copy reads, as its own canvas.
Canvas Excerpt(const gdi::DeviceContext& source, int x, int y, int width, int height) {
    // A negative size gives an empty picture. Without a surface the picture stays all zero, which
    // an opaque copy then draws as black.
    Canvas part(std::max(width, 0), std::max(height, 0), 0);
    if (!source.surface)
        return part;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            part.SetPixel(column, row,
                          source.surface->Pixel(x + column + source.origin.x, y + row + source.origin.y));
    return part;
}

// How Put treats a pixel: kOpaque ignores its alpha, kKeyed leaves out those of the key colour,
// and kAlpha uses its alpha as coverage.
enum class Copy { kOpaque, kKeyed, kAlpha };

void Put(const gdi::DeviceContext& target, int x, int y, const Canvas& picture, Copy mode, COLORREF key = 0) {
    if (!target.surface)
        return;
    for (int row = 0; row < picture.Height(); ++row) {
        for (int column = 0; column < picture.Width(); ++column) {
            const int sx = x + column + target.origin.x;
            const int sy = y + row + target.origin.y;
            // The clip is tested after the origin is added, so it is in surface coordinates, not
            // in those of the caller. PtInRect leaves out the right and bottom edges.
            if (!PtInRect(&target.clip, POINT{sx, sy}))
                continue;
            const std::uint32_t pixel = picture.Pixel(column, row);
            switch (mode) {
            case Copy::kOpaque:
                // Alpha is forced to 0xFF, so a copied pixel is opaque on the target whatever the
                // source held.
                target.surface->SetPixel(sx, sy, pixel | 0xFF000000u);
                break;
            case Copy::kKeyed:
                // A COLORREF keeps red in the low byte and the canvas keeps it in bits 16 to 23:
                // RGB(255, 128, 0) is 0x0080FF as a key but 0xFF8000 as a pixel. The key is
                // therefore converted first, and alpha is masked off on both sides.
                if ((pixel & 0xFFFFFF) != (gdi::ArgbOfColor(key) & 0xFFFFFF))
                    target.surface->SetPixel(sx, sy, pixel | 0xFF000000u);
                break;
            case Copy::kAlpha:
                // The colour goes in unmultiplied, with its alpha as a separate coverage.
                target.surface->Blend(sx, sy, pixel & 0xFFFFFF, static_cast<int>(pixel >> 24));
                break;
            }
        }
    }
}

// An empty canvas is the one sign of failure: no path, no codec or a failed decode. A picture left
// half filled by a failed decode is dropped.
Canvas DecodeFile(const std::wstring& path) {
    Canvas picture;
    const IPictureCodec* codec = CurrentPictureCodec();
    if (path.empty() || !codec || !codec->Decode(path, picture))
        return {};
    return picture;
}

} // namespace

// An empty canvas still gets a bitmap handle here, unlike in CreateIconFromCanvas.
HBITMAP CreateBitmapFromCanvas(const Canvas& canvas) {
    return reinterpret_cast<HBITMAP>(gdi::Add(std::make_shared<gdi::Bitmap>(canvas)));
}

Canvas CanvasOfBitmap(HBITMAP bitmap) {
    const auto found = gdi::LookupAs<gdi::Bitmap>(bitmap);
    // Returns a copy of the pixels. An unknown handle and a bitmap without pixels both give an
    // empty canvas; CopyImage has to tell them apart.
    return found ? *found->canvas : Canvas();
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD) {
    const auto to = DcOf(target);
    const auto from = DcOf(source);
    if (!to || !from)
        return FALSE;
    // Excerpt copies the source pixels before Put writes any, so source and target may overlap on
    // one surface. A direct copy one pixel to the right would read pixels it had just overwritten.
    Put(*to, x, y, Excerpt(*from, sourceX, sourceY, width, height), Copy::kOpaque);
    return TRUE;
}

BOOL TransparentBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, UINT transparent) {
    const auto to = DcOf(target);
    const auto from = DcOf(source);
    if (!to || !from || width <= 0 || height <= 0)
        return FALSE;
    // Scaled by nearest pixels, so that no blended pixel takes a colour near the key.
    const Canvas part = Excerpt(*from, sourceX, sourceY, sourceWidth, sourceHeight);
    Put(*to, x, y, Scaled(part, width, height, false), Copy::kKeyed, transparent);
    return TRUE;
}

HICON CreateIconFromCanvas(const Canvas& canvas) {
    if (canvas.Empty())
        return nullptr;
    return reinterpret_cast<HICON>(gdi::Add(std::make_shared<gdi::Icon>(canvas)));
}

BOOL DestroyIcon(HICON icon) {
    // The typed lookup comes first so that a handle of another kind, such as a bitmap, is not
    // removed through this call.
    const auto found = gdi::LookupAs<gdi::Icon>(icon);
    if (!found)
        return FALSE;
    gdi::Remove(reinterpret_cast<HGDIOBJ>(icon));
    return TRUE;
}

Canvas CanvasOfIcon(HICON icon) {
    const auto found = gdi::LookupAs<gdi::Icon>(icon);
    return found ? found->picture : Canvas();
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH background, UINT) {
    const auto context = DcOf(dc);
    const auto found = gdi::LookupAs<gdi::Icon>(icon);
    if (!context || !found)
        return FALSE;
    // A width or height of 0 or less means the icon's own, each on its own.
    const int w = width > 0 ? width : found->picture.Width();
    const int h = height > 0 ? height : found->picture.Height();
    // The brush goes down first because the alpha copy lets it show through the transparent parts
    // of the icon.
    if (background) {
        const RECT box{x, y, x + w, y + h};
        FillRect(dc, &box, background);
    }
    Put(*context, x, y, Scaled(found->picture, w, h, true), Copy::kAlpha);
    return TRUE;
}

// Finds the picture by file path or by integer resource, decodes it, scales it and records where
// it came from. A text name without LR_LOADFROMFILE leaves the path empty, so the decode fails and
// the result is null.
HANDLE LoadImage(HINSTANCE module, const wchar_t* name, UINT type, int width, int height, UINT flags) {
    if (!name || (type != IMAGE_BITMAP && type != IMAGE_ICON))
        return nullptr;
    std::wstring path;
    std::wstring source;
    if (flags & LR_LOADFROMFILE) {
        path = name;
        // Keeps the file name only: "art/logo.png" gives "logo.png". Without a slash, npos + 1
        // wraps to 0 and the whole name stays.
        source = path.substr(path.find_last_of(L'/') + 1);
    } else if (IsIntResource(name)) {
        // The pointer itself carries the number; it must not be read as text.
        const auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
        path = PictureResourcePath(module, id, type == IMAGE_ICON);
        const std::wstring folder = ResourceFolder(module);
        // The source becomes the folder's last part up to its first dot, then the number: a folder
        // "/data/Panel.res" and id 120 give "Panel:120".
        std::wstring bundle = folder.substr(folder.find_last_of(L'/') + 1);
        bundle = bundle.substr(0, bundle.find(L'.'));
        source = bundle + L":" + std::to_wstring(id);
    }
    Canvas picture = DecodeFile(path);
    if (picture.Empty())
        return nullptr;
    HANDLE image = nullptr;
    if (type == IMAGE_ICON) {
        // The caller's size wins, then 32 with LR_DEFAULTSIZE, then kDefaultIconSize. The
        // picture's own size is not used for icons, only for bitmaps below.
        const int w = width > 0 ? width : (flags & LR_DEFAULTSIZE) ? 32 : kDefaultIconSize;
        const int h = height > 0 ? height : (flags & LR_DEFAULTSIZE) ? 32 : kDefaultIconSize;
        image = CreateIconFromCanvas(Scaled(picture, w, h, true));
    } else {
        const int w = width > 0 ? width : picture.Width();
        const int h = height > 0 ? height : picture.Height();
        image = CreateBitmapFromCanvas(Scaled(picture, w, h, true));
    }
    SetImageSource(image, source);
    return image;
}

// Tries the handle as an icon, then as a bitmap. The text is empty for other handles and for
// images that had no source set.
std::wstring ImageSourceOf(const void* image) {
    if (const auto icon = gdi::LookupAs<gdi::Icon>(image))
        return icon->source;
    if (const auto bitmap = gdi::LookupAs<gdi::Bitmap>(image))
        return bitmap->source;
    return {};
}

// A handle that is neither icon nor bitmap is ignored, so callers may pass on a failed creation.
void SetImageSource(const void* image, const std::wstring& source) {
    // Set right after creation, before the handle is shared.
    if (const auto icon = gdi::LookupAs<gdi::Icon>(image))
        icon->source = source;
    else if (const auto bitmap = gdi::LookupAs<gdi::Bitmap>(image))
        bitmap->source = source;
}

HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT) {
    if (type == IMAGE_ICON) {
        const Canvas picture = CanvasOfIcon(static_cast<HICON>(image));
        if (picture.Empty())
            return nullptr;
        // Each missing dimension falls back by itself: a 32 by 16 picture copied with width 64 and
        // height 0 becomes 64 by 16, so the proportions may change.
        HICON copy = CreateIconFromCanvas(Scaled(picture, width > 0 ? width : picture.Width(),
                                                 height > 0 ? height : picture.Height(), true));
        // The copy keeps the source text of the original, so ImageSourceOf answers the same for
        // both.
        SetImageSource(copy, ImageSourceOf(image));
        return copy;
    }
    const Canvas picture = CanvasOfBitmap(static_cast<HBITMAP>(image));
    // An empty canvas may come from a real bitmap without pixels or from a wrong handle. The
    // second lookup separates them, and only the wrong handle fails.
    if (type != IMAGE_BITMAP || (picture.Empty() && !gdi::LookupAs<gdi::Bitmap>(image)))
        return nullptr;
    HBITMAP copy = CreateBitmapFromCanvas(
        Scaled(picture, width > 0 ? width : picture.Width(), height > 0 ? height : picture.Height(), true));
    SetImageSource(copy, ImageSourceOf(image));
    return copy;
}
