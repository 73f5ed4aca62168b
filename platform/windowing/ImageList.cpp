/*
 * Stores image lists as objects in the shared handle table, each a vector of equally sized
 * canvases addressed by position. Bitmaps are cut into images by column and icons are scaled to
 * fit before they are stored. Drawing wraps the stored canvas in a temporary icon and leaves the
 * painting to the icon code.
 */
#include "platform/windowing/ImageList.h"

#include "platform/windowing/GdiObjects.h"

#include <algorithm>
#include <vector>

namespace {

struct ImageListObject final : gdi::Object {
    ImageListObject(int w, int h) : Object(gdi::Kind::kImageList), width(w), height(h) {}
    const int width;
    const int height;
    std::vector<Canvas> images;
};

// Null for unknown handles and for handles of another kind, as the lookup casts dynamically. The
// shared pointer keeps the list alive for the duration of the call.
std::shared_ptr<ImageListObject> ListOf(HIMAGELIST list) {
    return gdi::LookupAs<ImageListObject>(list);
}

// Pictures of another size are scaled to the list's size.
Canvas Fitted(const ImageListObject& list, const Canvas& picture) {
    // Scaling takes the nearest source pixel, without blending: from a 32-wide picture to a
    // 16-wide list, column 5 reads column 10.
    if (picture.Width() == list.width && picture.Height() == list.height)
        return picture;
    Canvas fitted(list.width, list.height, 0);
    for (int y = 0; y < list.height; ++y)
        for (int x = 0; x < list.width; ++x)
            fitted.SetPixel(
                x, y, picture.Pixel(x * picture.Width() / list.width, y * picture.Height() / list.height));
    return fitted;
}

int Append(ImageListObject& list, Canvas image) {
    list.images.push_back(std::move(image));
    return static_cast<int>(list.images.size()) - 1;
}

// Splits a strip of images into the list's image width; pixels of the key
// colour become transparent.
int AddStrip(ImageListObject& list, const Canvas& strip, std::uint32_t key) {
    if (strip.Empty())
        return -1;
    // Leftover columns are dropped: a strip 40 wide in a list of width 16 gives 2 images. A strip
    // narrower than one image still gives 1.
    const int count = std::max(1, strip.Width() / list.width);
    int first = -1;
    for (int i = 0; i < count; ++i) {
        Canvas image(list.width, list.height, 0);
        for (int y = 0; y < list.height; ++y)
            for (int x = 0; x < list.width; ++x) {
                std::uint32_t pixel = strip.Pixel(i * list.width + x, y);
                // Alpha is left out of the comparison, so the key matches at any opacity; 0 clears
                // colour and alpha together.
                if ((pixel & 0xFFFFFF) == (key & 0xFFFFFF))
                    pixel = 0;
                image.SetPixel(x, y, pixel);
            }
        const int index = Append(list, std::move(image));
        if (first < 0)
            first = index;
    }
    return first;
}

} // namespace

HIMAGELIST ImageList_Create(int width, int height, UINT, int, int) {
    // The scaling and strip code divide by these sizes, so a list with a zero dimension must never
    // exist.
    if (width <= 0 || height <= 0)
        return nullptr;
    return reinterpret_cast<HIMAGELIST>(gdi::Add(std::make_shared<ImageListObject>(width, height)));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    // Checking the kind first keeps this call from removing a brush or other object from the
    // shared table.
    if (!ListOf(list))
        return FALSE;
    gdi::Remove(list);
    return TRUE;
}

int ImageList_AddMasked(HIMAGELIST handle, HBITMAP image, COLORREF mask) {
    const auto list = ListOf(handle);
    if (!list)
        return -1;
    // The mask has red in its low byte while canvas pixels have it in bits 16 to 23, hence the
    // conversion: 0x0000FF becomes 0xFFFF0000.
    return AddStrip(*list, CanvasOfBitmap(image), gdi::ArgbOfColor(mask));
}

int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
    const auto list = ListOf(handle);
    const Canvas picture = CanvasOfIcon(icon);
    if (!list || picture.Empty())
        return -1;
    // Any negative index appends, not just -1; an index past the end fails rather than growing the
    // list.
    if (index < 0)
        return Append(*list, Fitted(*list, picture));
    if (index >= static_cast<int>(list->images.size()))
        return -1;
    list->images[static_cast<std::size_t>(index)] = Fitted(*list, picture);
    return index;
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* width, int* height) {
    const auto list = ListOf(handle);
    if (!list || !width || !height)
        return FALSE;
    *width = list->width;
    *height = list->height;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST handle, int index, HDC dc, int x, int y, UINT) {
    const auto list = ListOf(handle);
    if (!list || index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    HICON icon = CreateIconFromCanvas(list->images[static_cast<std::size_t>(index)]);
    const BOOL drawn = DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
    return drawn;
}
