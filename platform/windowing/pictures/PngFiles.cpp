/*
 * Writes and reads canvases as PNG through libpng's simplified png_image interface, passing the
 * canvas's own pixel memory to libpng without a converted copy.
 */
#include "platform/windowing/pictures/PictureFiles.h"

#include "platform/system/TextConversion.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace {

// Bounds the memory that a file's header can ask for: 16384 * 16384 pixels of 4 bytes are 1 GiB.
constexpr int kLargestSide = 16384;

// The canvas keeps 0xAARRGGBB words; in memory that is blue, green, red, alpha.
constexpr png_uint_32 kFormat = PNG_FORMAT_BGRA;

} // namespace

bool WritePng(const Canvas& picture, const std::wstring& path) {
    if (picture.Empty() || picture.Width() > kLargestSide || picture.Height() > kLargestSide)
        return false;
    png_image image;
    // libpng requires a zeroed structure with only the version set before it begins.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.Width());
    image.height = static_cast<png_uint_32>(picture.Height());
    image.format = kFormat;
    // The stride of 0 tells libpng that the rows follow each other without padding.
    const bool written = png_image_write_to_file(&image, WideToUtf8(path).c_str(), 0, picture.Pixels().data(),
                                                 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

bool ReadPng(const std::wstring& path, Canvas& picture) {
    picture = Canvas();
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, WideToUtf8(path).c_str()))
        return false;
    // Checked before the canvas is allocated, since these sizes come straight from the file.
    if (image.width == 0 || image.height == 0 || image.width > kLargestSide || image.height > kLargestSide) {
        png_image_free(&image);
        return false;
    }
    // Set after the header has been read, because beginning the read fills in the file's own
    // format; this asks libpng to convert to the canvas's layout.
    image.format = kFormat;
    Canvas decoded(static_cast<int>(image.width), static_cast<int>(image.height), 0);
    if (!png_image_finish_read(&image, nullptr, decoded.Pixels().data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    // Decoding went into a separate canvas, so a picture that breaks off halfway leaves the
    // caller's canvas empty.
    picture = std::move(decoded);
    return true;
}
