/*
 * Connects picture reading and glyph drawing to the drawing layer through one codec object and one
 * painter object, and sends a picture file to the BMP or PNG reader by its first two bytes.
 */
#include "platform/windowing/pictures/PictureFiles.h"

#include "platform/system/TextConversion.h"
#include "platform/windowing/Painting.h"
#include "platform/windowing/PictureSupport.h"
#include "platform/windowing/pictures/GlyphPainter.h"

#include <cstdio>
#include <memory>

namespace {

class PictureCodec final : public IPictureCodec {
public:
    bool Decode(const std::wstring& path, Canvas& picture) const override {
        return ReadPicture(path, picture);
    }
};

// Installed when the library is loaded, so that linking it is enough.
const bool g_installed = InstallPictureSupport();

} // namespace

// The function statics are built on the first call, even one made during static initialisation,
// and later calls hand over the same two objects. Both are installed even when the result is
// false.
bool InstallPictureSupport() {
    static const PictureCodec codec;
    static const GlyphPainter painter;
    SetPictureCodec(&codec);
    SetGlyphPainter(&painter);
    return painter.FontsFound();
}

bool ReadPicture(const std::wstring& path, Canvas& picture) {
    picture = Canvas();
    unsigned char signature[2] = {0, 0};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(WideToUtf8(path).c_str(), "rb"),
                                                         &std::fclose);
    if (!file || std::fread(signature, 1, 2, file.get()) != 2)
        return false;
    // Closed here because the readers open the path themselves.
    file.reset();
    if (signature[0] == 'B' && signature[1] == 'M')
        return ReadBmp(path, picture);
    // Whatever does not start with "BM" goes to the PNG reader, which rejects what it cannot
    // decode.
    return ReadPng(path, picture);
}

bool SaveWindowPicture(HWND hwnd, const std::wstring& path) {
    const Canvas picture = RenderWindow(hwnd);
    return !picture.Empty() && WritePng(picture, path);
}
