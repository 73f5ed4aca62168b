#include "platform/windowing/ImageList.h"

#include "platform/windowing/GdiObjects.h"

#include <algorithm>
#include <vector>

namespace {

struct ImageListObject final : gdi::Object {
    ImageListObject(int w, int h, int initial, int growBy)
        : Object(gdi::Kind::kImageList), width(w), height(h), capacity(std::max(initial, 0)),
          grow(std::max(growBy, 1)) {}
    const int width;
    const int height;
    int capacity;
    const int grow;
    std::vector<Canvas> images;
    std::vector<std::wstring> sources;
};

std::shared_ptr<ImageListObject> ListOf(HIMAGELIST list) {
    return gdi::LookupAs<ImageListObject>(list);
}

// Pictures of another size are scaled to the list's size.
Canvas Fitted(const ImageListObject& list, const Canvas& picture) {
    if (picture.Width() == list.width && picture.Height() == list.height)
        return picture;
    Canvas fitted(list.width, list.height, 0);
    for (int y = 0; y < list.height; ++y)
        for (int x = 0; x < list.width; ++x)
            fitted.SetPixel(
                x, y, picture.Pixel(x * picture.Width() / list.width, y * picture.Height() / list.height));
    return fitted;
}

int Append(ImageListObject& list, Canvas image, const std::wstring& source) {
    if (static_cast<int>(list.images.size()) >= list.capacity)
        list.capacity += list.grow;
    list.images.push_back(std::move(image));
    list.sources.push_back(source);
    return static_cast<int>(list.images.size()) - 1;
}

// Splits a strip of images into the list's image width.
int AddStrip(ImageListObject& list, const Canvas& strip, const std::wstring& source,
             bool (*transparent)(std::uint32_t pixel, std::uint32_t key), std::uint32_t key) {
    if (strip.Empty())
        return -1;
    const int count = std::max(1, strip.Width() / list.width);
    int first = -1;
    for (int i = 0; i < count; ++i) {
        Canvas image(list.width, list.height, 0);
        for (int y = 0; y < list.height; ++y)
            for (int x = 0; x < list.width; ++x) {
                std::uint32_t pixel = strip.Pixel(i * list.width + x, y);
                if (transparent && transparent(pixel, key))
                    pixel = 0;
                image.SetPixel(x, y, pixel);
            }
        const int index = Append(list, std::move(image), source);
        if (first < 0)
            first = index;
    }
    return first;
}

} // namespace

HIMAGELIST ImageList_Create(int width, int height, UINT, int initial, int grow) {
    if (width <= 0 || height <= 0)
        return nullptr;
    return reinterpret_cast<HIMAGELIST>(
        gdi::Add(std::make_shared<ImageListObject>(width, height, initial, grow)));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (!ListOf(list))
        return FALSE;
    gdi::Remove(list);
    return TRUE;
}

int ImageList_Add(HIMAGELIST handle, HBITMAP image, HBITMAP mask) {
    const auto list = ListOf(handle);
    if (!list)
        return -1;
    Canvas picture = CanvasOfBitmap(image);
    const Canvas maskPicture = CanvasOfBitmap(mask);
    if (!maskPicture.Empty()) {
        // White in the mask marks the pixels that are not drawn.
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x)
                if ((maskPicture.Pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
                    picture.SetPixel(x, y, 0);
    }
    return AddStrip(*list, picture, ImageSourceOf(image), nullptr, 0);
}

int ImageList_AddMasked(HIMAGELIST handle, HBITMAP image, COLORREF mask) {
    const auto list = ListOf(handle);
    if (!list)
        return -1;
    return AddStrip(
        *list, CanvasOfBitmap(image), ImageSourceOf(image),
        [](std::uint32_t pixel, std::uint32_t key) { return (pixel & 0xFFFFFF) == (key & 0xFFFFFF); },
        gdi::ArgbOfColor(mask));
}

int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
    const auto list = ListOf(handle);
    const Canvas picture = CanvasOfIcon(icon);
    if (!list || picture.Empty())
        return -1;
    if (index < 0)
        return Append(*list, Fitted(*list, picture), ImageSourceOf(icon));
    if (index >= static_cast<int>(list->images.size()))
        return -1;
    list->images[static_cast<std::size_t>(index)] = Fitted(*list, picture);
    list->sources[static_cast<std::size_t>(index)] = ImageSourceOf(icon);
    return index;
}

BOOL ImageList_Remove(HIMAGELIST handle, int index) {
    const auto list = ListOf(handle);
    if (!list)
        return FALSE;
    if (index == -1) {
        list->images.clear();
        list->sources.clear();
        return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    list->images.erase(list->images.begin() + index);
    list->sources.erase(list->sources.begin() + index);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
    const auto list = ListOf(handle);
    return list ? static_cast<int>(list->images.size()) : 0;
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

HICON ImageList_GetIcon(HIMAGELIST handle, int index, UINT) {
    const auto list = ListOf(handle);
    if (!list || index < 0 || index >= static_cast<int>(list->images.size()))
        return nullptr;
    HICON icon = CreateIconFromCanvas(list->images[static_cast<std::size_t>(index)]);
    SetImageSource(icon, list->sources[static_cast<std::size_t>(index)]);
    return icon;
}

int ImageListCapacity(HIMAGELIST handle) {
    const auto list = ListOf(handle);
    return list ? list->capacity : 0;
}
