// Uncompressed BMP files: a file header, an information header of at least
// 40 bytes, an optional palette and rows padded to four bytes, bottom-up
// unless the height is negative. Every size is checked against the file
// before it is used.
#include "platform/windowing/pictures/PictureFiles.h"

#include "platform/system/TextConversion.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Held in 64 bits so that it compares directly with the widened height in ReadBmp. The file limit
// can bite first: 16384 x 16384 pixels of 8 bits fill 268435456 bytes, exactly kLargestFile,
// leaving no room for the headers.
constexpr std::int64_t kLargestSide = 16384;
constexpr std::size_t kLargestFile = 256u * 1024 * 1024;

// Little-endian and unchecked: the caller must know that at + 3 lies inside the vector. The bytes
// are widened before shifting because a byte of 0x80 or more shifted by 24 would not fit a signed
// int.
std::uint32_t Read32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint16_t Read16(const std::vector<unsigned char>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Appends to bytes, so the caller passes an empty vector. The unique_ptr closes the file on each
// way out.
bool ReadAll(const std::wstring& path, std::vector<unsigned char>& bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(WideToUtf8(path).c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return false;
    unsigned char block[65536];
    std::size_t count = 0;
    while ((count = std::fread(block, 1, sizeof(block), file.get())) > 0) {
        bytes.insert(bytes.end(), block, block + count);
        // Checked after each block, so an oversized file is dropped at most 65536 bytes past the
        // limit and not read to its end.
        if (bytes.size() > kLargestFile)
            return false;
    }
    return true;
}

} // namespace

// The picture is emptied first and filled only at the very end, so a false result leaves an empty
// canvas and never a half-decoded one.
bool ReadBmp(const std::wstring& path, Canvas& picture) {
    picture = Canvas();
    std::vector<unsigned char> bytes;
    // 54 is the 14-byte file header plus the smallest information header, 40 bytes. This test
    // covers the fixed offsets read below, the last being 46 to 49.
    if (!ReadAll(path, bytes) || bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const std::uint32_t pixelsAt = Read32(bytes, 10);
    const std::uint32_t headerSize = Read32(bytes, 14);
    if (headerSize < 40 || 14 + static_cast<std::uint64_t>(headerSize) > bytes.size())
        return false;
    const auto width = static_cast<std::int32_t>(Read32(bytes, 18));
    const auto rawHeight = static_cast<std::int32_t>(Read32(bytes, 22));
    const std::uint16_t bits = Read16(bytes, 28);
    const std::uint32_t compression = Read32(bytes, 30);
    const bool topDown = rawHeight < 0;
    // Widened before negating, since the lowest 32-bit value has no positive counterpart; it
    // becomes 2147483648 and fails the side limit.
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
        return false;
    // 32-bit pictures may name their masks (bit fields); only the usual layout is read.
    if (!(compression == 0 || (compression == 3 && bits == 32)) || (bits != 8 && bits != 24 && bits != 32))
        return false;
    // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 words, so 16 bytes for 15 of colour.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    // The offset is tested first because the unsigned subtraction would otherwise wrap round to a
    // huge number.
    if (pixelsAt > bytes.size() || stride * static_cast<std::uint64_t>(height) > bytes.size() - pixelsAt)
        return false;
    std::vector<std::uint32_t> palette;
    if (bits == 8) {
        std::uint32_t colors = Read32(bytes, 46);
        if (colors == 0 || colors > 256)
            colors = 256;
        const std::uint64_t paletteAt = 14 + static_cast<std::uint64_t>(headerSize);
        // The palette must end before the pixels, whose offset is already known to be inside the
        // file, so the reads below stay in bounds. With a 40-byte header, 256 colours end at 54 +
        // 1024 = 1078.
        if (paletteAt + colors * 4ull > pixelsAt)
            return false;
        for (std::uint32_t i = 0; i < colors; ++i)
            palette.push_back(0xFF000000u |
                              (Read32(bytes, static_cast<std::size_t>(paletteAt + i * 4)) & 0xFFFFFF));
    }
    Canvas decoded(width, static_cast<int>(height), 0);
    for (std::int64_t row = 0; row < height; ++row) {
        const std::size_t line =
            static_cast<std::size_t>(pixelsAt + stride * static_cast<std::uint64_t>(row));
        // In a bottom-up file of height 3, row 0 lands on y = 2.
        const int y = static_cast<int>(topDown ? row : height - 1 - row);
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            if (bits == 8) {
                const unsigned index = bytes[line + static_cast<std::size_t>(x)];
                // A palette may hold fewer than 256 colours; an index past its end gives opaque
                // black.
                pixel = index < palette.size() ? palette[index] : 0xFF000000u;
            } else if (bits == 24) {
                const std::size_t at = line + static_cast<std::size_t>(x) * 3;
                // Bytes are stored blue, green, red: 10 20 30 in hex becomes 0xFF302010.
                pixel = 0xFF000000u | bytes[at] | (bytes[at + 1] << 8) |
                        (static_cast<std::uint32_t>(bytes[at + 2]) << 16);
            } else {
                // The fourth byte is unused by most writers: the picture is opaque.
                pixel = 0xFF000000u | (Read32(bytes, line + static_cast<std::size_t>(x) * 4) & 0xFFFFFF);
            }
            decoded.SetPixel(x, y, pixel);
        }
    }
    picture = std::move(decoded);
    return true;
}
