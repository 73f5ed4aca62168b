// The canvas primitives, the text metrics table, glyph drawing and picture files.
#include "fixtures/TempFolder.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Resources.h"
#include "platform/windowing/TextMetrics.h"
#include "platform/windowing/pictures/PictureFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Canvas pixels carry alpha in the top byte, then red, green and blue, while RGB() puts red in the
// lowest byte. RGB(255, 0, 0) is therefore 0x000000FF as a colour and has to show up as 0xFFFF0000
// in a pixel.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// A memory device context drawing into a white bitmap of its own.
class Surface {
public:
    Surface(int width, int height) {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmapFromCanvas(Canvas(width, height, kWhite));
        // SelectObject answers the object the context held before; it is kept because the
        // destructor has to put it back.
        m_previous = SelectObject(m_dc, ToObject(m_bitmap));
    }
    ~Surface() {
        // The old bitmap goes back first, since a bitmap should not be deleted while a device
        // context still has it selected.
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
        DeleteObject(ToObject(m_bitmap));
    }
    // A copy would own the same three handles and release them a second time.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    HDC Dc() const { return m_dc; }
    Canvas Pixels() const { return CanvasOfBitmap(m_bitmap); }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;
};

// The smallest rectangle that holds every pixel differing from white; empty without ink.
RECT Ink(const Canvas& canvas) {
    // Starts inside out, with left and top at the far edges and right and bottom at 0, so the
    // first inked pixel sets all four sides. A lone pixel at (2, 3) gives {2, 3, 3, 4}.
    RECT ink{canvas.Width(), canvas.Height(), 0, 0};
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (canvas.Pixel(x, y) != kWhite) {
                // Right and bottom are exclusive, hence the + 1. LONG is named because the pixel
                // positions are int and std::min needs both arguments of one type.
                ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y),
                       std::max<LONG>(ink.right, x + 1), std::max<LONG>(ink.bottom, y + 1)};
            }
    // Without ink, right is still 0 and cannot exceed left, so the inside-out start value is never
    // handed out.
    return ink.right > ink.left ? ink : RECT{};
}

TEST(Canvas, AFilledRectangleCoversExactlyItsArea) {
    Surface surface(20, 20);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Covers columns 2 to 11 and rows 3 to 7, which is 10 by 5 pixels.
    const RECT area{2, 3, 12, 8};
    FillRect(surface.Dc(), &area, red);
    // The brush was passed to FillRect and never selected, so it can be deleted at once.
    DeleteObject(ToObject(red));
    const Canvas pixels = surface.Pixels();
    EXPECT_EQ(Ink(pixels), area);
    EXPECT_EQ(pixels.Pixel(2, 3), kRed);
    EXPECT_EQ(pixels.Pixel(11, 7), kRed);
    EXPECT_EQ(pixels.Pixel(12, 7), kWhite) << "right and bottom edges are outside";
}

TEST(Canvas, LinesAndRectanglesUseThePenAndStopBeforeTheEndPoint) {
    Surface surface(20, 20);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    const HGDIOBJ previous = SelectObject(surface.Dc(), ToObject(blue));
    MoveToEx(surface.Dc(), 1, 1, nullptr);
    // Each LineTo starts at the current position and moves it to its own end, so the second line
    // continues from (6, 1).
    LineTo(surface.Dc(), 6, 1);
    LineTo(surface.Dc(), 6, 6);
    MoveToEx(surface.Dc(), 10, 10, nullptr);
    LineTo(surface.Dc(), 14, 14);
    Canvas pixels = surface.Pixels();
    EXPECT_EQ(pixels.Pixel(1, 1), kBlue);
    EXPECT_EQ(pixels.Pixel(5, 1), kBlue);
    EXPECT_EQ(pixels.Pixel(6, 1), kBlue) << "the next line starts there";
    EXPECT_EQ(pixels.Pixel(6, 5), kBlue);
    EXPECT_EQ(pixels.Pixel(6, 6), kWhite) << "the end point is not drawn";
    // The diagonal covers (10, 10) to (13, 13); its end point stays white like that of the
    // straight lines.
    EXPECT_EQ(pixels.Pixel(12, 12), kBlue);
    EXPECT_EQ(pixels.Pixel(14, 14), kWhite);
    SelectObject(surface.Dc(), GetStockObject(NULL_BRUSH));
    // Right and bottom are exclusive here too, so the outline's last corner is (7, 15) and not (8,
    // 16).
    Rectangle(surface.Dc(), 2, 10, 8, 16);
    pixels = surface.Pixels();
    EXPECT_EQ(pixels.Pixel(2, 10), kBlue);
    EXPECT_EQ(pixels.Pixel(7, 15), kBlue);
    EXPECT_EQ(pixels.Pixel(4, 12), kWhite) << "a null brush leaves the inside";
    // The blue pen has to leave the context before it is deleted below.
    SelectObject(surface.Dc(), previous);
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_PEN))) << "stock objects stay";
    DeleteObject(ToObject(blue));
}

TEST(Canvas, ATransparentBlitLeavesTheKeyColourOut) {
    Canvas source(4, 4, 0xFF00FF00);
    // With the blit's offset of (2, 2) this pixel would land on (3, 3) of the target, which
    // therefore has to stay white.
    source.SetPixel(1, 1, 0xFFFF00FF); // the key colour
    HBITMAP bitmap = CreateBitmapFromCanvas(source);
    HDC from = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(from, ToObject(bitmap));
    Surface target(10, 10);
    // Both areas are 4 by 4, so nothing is scaled and each source pixel maps to one target pixel.
    ASSERT_TRUE(TransparentBlt(target.Dc(), 2, 2, 4, 4, from, 0, 0, 4, 4, RGB(255, 0, 255)));
    const Canvas pixels = target.Pixels();
    EXPECT_EQ(pixels.Pixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(pixels.Pixel(3, 3), kWhite) << "the key colour is left out";
    SelectObject(from, previous);
    DeleteDC(from);
    DeleteObject(ToObject(bitmap));
}

TEST(TextMetrics, ExtentsComeFromTheTableAndScaleLinearly) {
    HDC dc = GetDC(nullptr);
    SIZE size;
    GetTextExtentPoint32(dc, L"A", 1, &size);
    EXPECT_EQ(size.cx, 9) << "a fresh device context measures with the system font";
    EXPECT_EQ(size.cy, 16);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32(dc, L"Pump 7", 6, &size);
    // The advances of P, u, m, p, the space and 7, which add up to 37.
    EXPECT_EQ(size.cx, 6 + 6 + 10 + 6 + 3 + 6);
    EXPECT_EQ(size.cy, 13);
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    EXPECT_EQ(metrics.tmAscent, 11);
    EXPECT_EQ(metrics.tmAveCharWidth, 6);
    GetTextExtentPoint32(dc, L"\u00e9", 1, &size);
    EXPECT_EQ(size.cx, 8) << "one advance for characters outside the table";

    LOGFONT twice = DefaultGuiLogFont();
    // A positive height asks for the whole cell, so 26 is twice the 13 of the GUI font.
    twice.lfHeight = 26;
    twice.lfWeight = FW_NORMAL;
    // Tenths of a degree, so the text is turned by 90 degrees. The extent is still measured along
    // the text: 74 by 26, not the other way round.
    twice.lfEscapement = 900;
    HFONT large = CreateFontIndirect(&twice);
    SelectObject(dc, ToObject(large));
    GetTextExtentPoint32(dc, L"Pump 7", 6, &size);
    EXPECT_EQ(size.cx, 2 * 37);
    EXPECT_EQ(size.cy, 26);
    LOGFONT bold = DefaultGuiLogFont();
    bold.lfWeight = FW_BOLD;
    HFONT heavy = CreateFontIndirect(&bold);
    SelectObject(dc, ToObject(heavy));
    GetTextExtentPoint32(dc, L"A", 1, &size);
    EXPECT_EQ(size.cx, 8);
    // The context goes first because the bold font is still selected in it.
    ReleaseDC(nullptr, dc);
    DeleteObject(ToObject(large));
    DeleteObject(ToObject(heavy));
    EXPECT_EQ(DialogBaseUnits(DefaultGuiLogFont()), (SIZE{6, 13}));
}

TEST(TextMetrics, DrawTextMeasuresWrapsAndShortens) {
    HDC dc = GetDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT rect{0, 0, 1000, 0};
    // DT_CALCRECT draws nothing: it shrinks the rectangle to the text and answers the height. The
    // 1000 given as the right edge becomes 29.
    EXPECT_EQ(DrawText(dc, L"&Name", -1, &rect, DT_CALCRECT | DT_SINGLELINE), 13);
    EXPECT_EQ(rect.right, 7 + 6 + 10 + 6) << "the prefix character is not shown";
    rect = {0, 0, 40, 0};
    // Lines break between words, so four words on three lines means that two of them share a line
    // within the 40 pixels.
    EXPECT_EQ(DrawText(dc, L"one two three four", -1, &rect, DT_CALCRECT | DT_WORDBREAK), 3 * 13);
    ReleaseDC(nullptr, dc);
}

// Glyphs are really drawn, but only inside the cell the table gives.
TEST(Glyphs, DrawingAPutsInkOnlyInsideItsCell) {
    ASSERT_TRUE(InstallPictureSupport()) << "the DejaVu fonts are installed";
    Surface surface(40, 40);
    SelectObject(surface.Dc(), GetStockObject(DEFAULT_GUI_FONT));
    // Keeps the background behind the text from being filled, so the ink found below belongs to
    // the glyph.
    SetBkMode(surface.Dc(), TRANSPARENT);
    ASSERT_TRUE(TextOut(surface.Dc(), 10, 12, L"A", 1));
    const RECT ink = Ink(surface.Pixels());
    EXPECT_GT(ink.right - ink.left, 3) << "ink was drawn";
    // The cell starts at (10, 12) and is 7 wide and 13 high. Ink's right and bottom are exclusive,
    // so they may reach 17 and 25 but not pass them.
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + 7);
    EXPECT_GE(ink.top, 12);
    EXPECT_LE(ink.bottom, 12 + 13);
}

TEST(PictureFiles, APngWrittenReadsBackTheSame) {
    TempFolder folder;
    Canvas picture(3, 2, kWhite);
    // The two marked pixels sit in opposite corners, so a flipped or mirrored picture would not
    // compare equal.
    picture.SetPixel(0, 0, kRed);
    // Alpha is 0x80 with blue at full strength; a round trip that dropped alpha or scaled the
    // colour by it would change this value.
    picture.SetPixel(2, 1, 0x800000FF); // half transparent
    const std::wstring path = folder.File("picture.png");
    ASSERT_TRUE(WritePng(picture, path));
    Canvas read;
    ASSERT_TRUE(ReadPng(path, read));
    EXPECT_EQ(read.Width(), 3);
    EXPECT_EQ(read.Height(), 2);
    EXPECT_EQ(read.Pixels(), picture.Pixels());
}

// Binary mode keeps newline bytes as they are. Opening cuts an existing file to nothing, so a
// shorter prefix leaves no old tail, and the stream is closed on return, before a test reads the
// file.
void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes) {
    std::ofstream file(WideToUtf8(path), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 2 x 2 picture with 24 bits per pixel, bottom row first.
std::vector<unsigned char> SmallBmp() {
    // One list: GCC 12 at -O3 takes a vector's insert of the rows for an overflow.
    // clang-format off
    return {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
            2,   0,   0,  0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 16, 0,
            0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0,  0,
            0,   0,   255, 0,   255, 0,   0, 0,  // bottom: red, green, padding
            255, 0,   0,   255, 255, 255, 0, 0}; // top: blue, white, padding
    // clang-format on
}

TEST(PictureFiles, BmpFilesAreReadAndDamagedFilesRefused) {
    TempFolder folder;
    const std::wstring path = folder.File("small.bmp");
    WriteBytes(path, SmallBmp());
    Canvas read;
    ASSERT_TRUE(ReadPicture(path, read));
    // The second stored row is the top one, and its bytes run blue, green, red: 255, 0, 0 is blue.
    EXPECT_EQ(read.Pixel(0, 0), kBlue);
    EXPECT_EQ(read.Pixel(1, 0), kWhite);
    EXPECT_EQ(read.Pixel(0, 1), kRed);
    EXPECT_EQ(read.Pixel(1, 1), 0xFF00FF00u);
    // Every shorter prefix of the file, and a PNG cut short, are refused cleanly.
    const auto bytes = SmallBmp();
    // Tries lengths 0, 5 and so on to 65. Up to 50 the cut lies within the 54 bytes of headers,
    // from 55 on within the pixel rows; 70 is the whole file and ends the loop.
    for (std::size_t length = 0; length < bytes.size(); length += 5) {
        WriteBytes(path,
                   std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(length)));
        EXPECT_FALSE(ReadPicture(path, read)) << length;
        // The canvas still held the good picture before the first failure, so a refused file has
        // to clear it.
        EXPECT_TRUE(read.Empty());
    }
    const std::wstring png = folder.File("cut.png");
    ASSERT_TRUE(WritePng(Canvas(50, 50, kRed), png));
    std::ifstream whole(WideToUtf8(png), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. The bytes are
    // all in memory before the same path is written again.
    std::vector<unsigned char> pngBytes((std::istreambuf_iterator<char>(whole)),
                                        std::istreambuf_iterator<char>());
    WriteBytes(png, std::vector<unsigned char>(pngBytes.begin(),
                                               pngBytes.begin() + static_cast<long>(pngBytes.size() / 2)));
    EXPECT_FALSE(ReadPicture(png, read));
    EXPECT_FALSE(ReadPicture(folder.File("missing.png"), read));
}

TEST(PictureFiles, ResourcesComeFromTheBundleBesideTheLibrary) {
    TempFolder folder;
    const std::wstring bundle = folder.File("Icons.resources");
    std::filesystem::create_directories(WideToUtf8(bundle));
    ASSERT_TRUE(WritePng(Canvas(32, 32, kRed), bundle + L"/icon-34.png"));
    EXPECT_EQ(LoadLibraryEx(folder.File("Missing.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    // No Icons.dll is ever written: the folder Icons.resources beside that path is enough.
    // Missing.dll has no such folder and is refused.
    HINSTANCE module = LoadLibraryEx(folder.File("Icons.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // The bundle holds the picture at 32 by 32 as icon-34.png; the load asks for id 34 at 16 by 16
    // and gets it at that size.
    auto icon =
        static_cast<HICON>(LoadImage(module, MakeIntResource(34), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(CanvasOfIcon(icon).Width(), 16);
    EXPECT_EQ(ImageSourceOf(icon), L"Icons:34");
    EXPECT_EQ(LoadImage(module, MakeIntResource(35), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR), nullptr);
    DestroyIcon(icon);
    // Static, so the table outlives the registration however long the module refers to it.
    static constexpr StringResource kStrings[] = {{7, L"Seven"}};
    RegisterStringTable(module, kStrings);
    wchar_t text[4];
    // Four characters hold three letters and the terminator; the answer counts the letters only.
    EXPECT_EQ(LoadString(module, 7, text, 4), 3) << "cut to the buffer";
    EXPECT_STREQ(text, L"Sev");
    EXPECT_TRUE(FreeLibrary(module));
}

} // namespace
