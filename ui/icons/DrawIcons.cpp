// Draws the shared 16 x 16 icons of the user-interface controls into a
// resource bundle folder: "icon-<id>.png" for the ids 1 to 37 and the print
// icon 202, plus a note on where the pictures come from. The pictures are
// drawn here from a table of shapes and marks, so the bundle needs no binary
// files in the tree.
//
// Usage: DrawIcons <bundle folder> [id...]   (no ids: every icon)
#include "platform/system/Paths.h"
#include "platform/system/TextConversion.h"
#include "platform/windowing/Canvas.h"
#include "platform/windowing/pictures/PictureFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

constexpr int kSize = 16;

enum class Shape { kNone, kDisc, kRing, kSquare, kTriangle, kDiamond, kCylinder, kBox, kPage };
enum class Mark {
    kNone,
    kCross,
    kCheck,
    kDash,
    kBang,
    kUp,
    kDown,
    kRight,
    kArrows,
    kLock,
    kTree,
    kPencil,
    kPrinter,
    kWrench,
    kDot,
    kGap
};

struct IconDrawing {
    int id;
    Shape shape;
    std::uint32_t fill;
    Mark mark;
    std::uint32_t ink;
};

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF202020;
constexpr std::uint32_t kRed = 0xFFD02828;
constexpr std::uint32_t kGreen = 0xFF2E9E44;
constexpr std::uint32_t kYellow = 0xFFF0C020;
constexpr std::uint32_t kOrange = 0xFFF08020;
constexpr std::uint32_t kBlue = 0xFF3070D0;
constexpr std::uint32_t kGrey = 0xFF909090;
constexpr std::uint32_t kLightGrey = 0xFFC8C8C8;
constexpr std::uint32_t kSteel = 0xFF6080A0;

// One line per icon id, in the order of the ids.
constexpr IconDrawing kIcons[] = {
    {1, Shape::kDisc, kRed, Mark::kCross, kWhite},           // connection aborted
    {2, Shape::kDisc, kGrey, Mark::kGap, kWhite},            // disconnected
    {3, Shape::kDisc, kOrange, Mark::kDown, kWhite},         // going offline
    {4, Shape::kDisc, kYellow, Mark::kUp, kBlack},           // going online
    {5, Shape::kDisc, kGreen, Mark::kCheck, kWhite},         // connected
    {6, Shape::kCylinder, kBlue, Mark::kNone, kWhite},       // data set
    {7, Shape::kCylinder, kBlue, Mark::kLock, kYellow},      // data set locked
    {8, Shape::kBox, kSteel, Mark::kNone, kWhite},           // device
    {9, Shape::kBox, kSteel, Mark::kLock, kYellow},          // device locked
    {10, Shape::kSquare, kLightGrey, Mark::kNone, kBlack},   // not shown
    {11, Shape::kSquare, kBlue, Mark::kWrench, kWhite},      // maintenance required
    {12, Shape::kSquare, kRed, Mark::kCross, kWhite},        // failure
    {13, Shape::kTriangle, kOrange, Mark::kBang, kBlack},    // functional check
    {14, Shape::kSquare, kGrey, Mark::kDot, kWhite},         // not shown
    {15, Shape::kSquare, kSteel, Mark::kRight, kWhite},      // direct mode
    {16, Shape::kDisc, kBlue, Mark::kArrows, kWhite},        // communicating, read periodically
    {17, Shape::kRing, kGrey, Mark::kNone, kBlack},          // not shown
    {18, Shape::kDiamond, kGrey, Mark::kNone, kBlack},       // not shown
    {19, Shape::kDiamond, kLightGrey, Mark::kDot, kBlack},   // not shown
    {20, Shape::kPage, kWhite, Mark::kTree, kBlue},          // navigation tree button
    {21, Shape::kRing, kBlue, Mark::kNone, kBlack},          // not shown
    {22, Shape::kRing, kGreen, Mark::kNone, kBlack},         // not shown
    {23, Shape::kRing, kRed, Mark::kNone, kBlack},           // not shown
    {24, Shape::kSquare, kGreen, Mark::kNone, kBlack},       // not shown
    {25, Shape::kSquare, kYellow, Mark::kNone, kBlack},      // not shown
    {26, Shape::kDiamond, kBlue, Mark::kNone, kBlack},       // not shown
    {27, Shape::kDiamond, kGreen, Mark::kNone, kBlack},      // not shown
    {28, Shape::kDiamond, kRed, Mark::kNone, kBlack},        // not shown
    {29, Shape::kDisc, kLightGrey, Mark::kDash, kBlack},     // value not available
    {30, Shape::kDisc, kRed, Mark::kBang, kWhite},           // modified and invalid
    {31, Shape::kDisc, kYellow, Mark::kPencil, kBlack},      // modified
    {32, Shape::kTriangle, kYellow, Mark::kNone, kBlack},    // not shown
    {33, Shape::kTriangle, kLightGrey, Mark::kNone, kBlack}, // not shown
    {34, Shape::kRing, kLightGrey, Mark::kNone, kBlack},     // normal
    {35, Shape::kTriangle, kYellow, Mark::kBang, kBlack},    // off specification
    {36, Shape::kDisc, kGreen, Mark::kCheck, kWhite},        // device OK
    {37, Shape::kBox, kOrange, Mark::kPencil, kBlack},       // modified in device
    {202, Shape::kNone, 0, Mark::kPrinter, kBlack},          // print
};

class Painter {
public:
    explicit Painter(Canvas& canvas) : m_canvas(canvas) {}

    void Fill(int left, int top, int right, int bottom, std::uint32_t color) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                Put(x, y, color);
    }
    // A disc or ring around the middle of the pixel grid.
    void Disc(double radius, std::uint32_t color, double hole = -1) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double distance = std::hypot(x + 0.5 - kSize / 2.0, y + 0.5 - kSize / 2.0);
                if (distance <= radius && distance > hole)
                    Put(x, y, color);
            }
    }
    // A line two pixels thick.
    void Line(int x0, int y0, int x1, int y1, std::uint32_t color) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const int x = x0 + (steps ? (x1 - x0) * i / steps : 0);
            const int y = y0 + (steps ? (y1 - y0) * i / steps : 0);
            Fill(x, y, x + 2, y + 2, color);
        }
    }
    void Triangle(std::uint32_t color) {
        for (int y = 1; y < kSize - 1; ++y) {
            const int half = (y - 1) / 2 + 1;
            Fill(kSize / 2 - half, y, kSize / 2 + half, y + 1, color);
        }
    }
    void Diamond(std::uint32_t color) {
        for (int y = 1; y < kSize - 1; ++y) {
            const int half = y < kSize / 2 ? y : kSize - 1 - y;
            Fill(kSize / 2 - half, y, kSize / 2 + half, y + 1, color);
        }
    }

private:
    void Put(int x, int y, std::uint32_t color) {
        if (m_canvas.Contains(x, y))
            m_canvas.SetPixel(x, y, color);
    }
    Canvas& m_canvas;
};

void DrawShape(Painter& paint, Shape shape, std::uint32_t fill) {
    switch (shape) {
    case Shape::kNone:
        break;
    case Shape::kDisc:
        paint.Disc(7.5, kBlack);
        paint.Disc(6.6, fill);
        break;
    case Shape::kRing:
        paint.Disc(6.5, fill, 4.8);
        break;
    case Shape::kSquare:
        paint.Fill(1, 1, 15, 15, kBlack);
        paint.Fill(2, 2, 14, 14, fill);
        break;
    case Shape::kTriangle:
        paint.Triangle(fill);
        break;
    case Shape::kDiamond:
        paint.Diamond(fill);
        break;
    case Shape::kCylinder:
        paint.Fill(3, 2, 13, 15, fill);
        paint.Fill(3, 4, 13, 5, kWhite);
        paint.Fill(3, 8, 13, 9, kWhite);
        break;
    case Shape::kBox:
        paint.Fill(2, 3, 14, 14, kBlack);
        paint.Fill(3, 4, 13, 13, fill);
        paint.Fill(5, 6, 11, 9, kWhite);
        break;
    case Shape::kPage:
        paint.Fill(2, 1, 14, 15, kGrey);
        paint.Fill(3, 2, 13, 14, fill);
        break;
    }
}

void DrawMark(Painter& paint, Mark mark, std::uint32_t ink) {
    switch (mark) {
    case Mark::kNone:
        break;
    case Mark::kCross:
        paint.Line(4, 4, 10, 10, ink);
        paint.Line(10, 4, 4, 10, ink);
        break;
    case Mark::kCheck:
        paint.Line(4, 7, 6, 10, ink);
        paint.Line(6, 10, 11, 4, ink);
        break;
    case Mark::kDash:
        paint.Fill(4, 7, 12, 9, ink);
        break;
    case Mark::kBang:
        paint.Fill(7, 4, 9, 10, ink);
        paint.Fill(7, 11, 9, 13, ink);
        break;
    case Mark::kUp:
        paint.Fill(7, 5, 9, 12, ink);
        paint.Line(4, 7, 7, 4, ink);
        paint.Line(10, 7, 7, 4, ink);
        break;
    case Mark::kDown:
        paint.Fill(7, 4, 9, 11, ink);
        paint.Line(4, 8, 7, 11, ink);
        paint.Line(10, 8, 7, 11, ink);
        break;
    case Mark::kRight:
        paint.Fill(3, 7, 11, 9, ink);
        paint.Line(8, 4, 11, 7, ink);
        paint.Line(8, 10, 11, 7, ink);
        break;
    case Mark::kArrows:
        paint.Fill(4, 5, 11, 7, ink);
        paint.Line(9, 3, 11, 5, ink);
        paint.Fill(5, 9, 12, 11, ink);
        paint.Line(6, 11, 4, 9, ink);
        break;
    case Mark::kLock:
        paint.Fill(8, 9, 15, 15, ink);
        paint.Fill(9, 6, 10, 9, kBlack);
        paint.Fill(13, 6, 14, 9, kBlack);
        paint.Fill(9, 6, 14, 7, kBlack);
        paint.Fill(11, 11, 12, 13, kBlack);
        break;
    case Mark::kTree:
        paint.Fill(4, 3, 5, 13, kGrey);
        paint.Fill(4, 7, 8, 8, kGrey);
        paint.Fill(4, 12, 8, 13, kGrey);
        paint.Fill(3, 2, 7, 5, ink);
        paint.Fill(8, 6, 12, 9, ink);
        paint.Fill(8, 11, 12, 14, ink);
        break;
    case Mark::kPencil:
        paint.Line(4, 11, 10, 5, ink);
        paint.Fill(3, 12, 5, 14, ink);
        break;
    case Mark::kPrinter:
        paint.Fill(4, 1, 12, 6, kWhite);
        paint.Fill(1, 6, 15, 12, ink);
        paint.Fill(12, 7, 14, 8, kGreen);
        paint.Fill(4, 10, 12, 15, kWhite);
        paint.Fill(5, 12, 11, 13, kGrey);
        break;
    case Mark::kWrench:
        paint.Line(4, 11, 9, 6, ink);
        paint.Fill(8, 3, 12, 7, ink);
        paint.Fill(10, 4, 12, 6, kBlue);
        break;
    case Mark::kDot:
        paint.Fill(6, 6, 10, 10, ink);
        break;
    case Mark::kGap:
        paint.Fill(3, 7, 7, 9, ink);
        paint.Fill(9, 7, 13, 9, ink);
        break;
    }
}

constexpr const char* kNote =
    "Icon bundle\n"
    "===========\n"
    "\n"
    "The 16 x 16 pictures of this folder (icon-<id>.png) are drawn by\n"
    "ui/icons/DrawIcons.cpp of this project when it is built. They are\n"
    "original work of the project, copy no icon theme, and are distributed under the\n"
    "same terms as the project's source code.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: DrawIcons <bundle folder> [id...]\n");
        return 2;
    }
    std::set<int> wanted;
    for (int i = 2; i < argc; ++i)
        wanted.insert(std::atoi(argv[i]));
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const IconDrawing& icon : kIcons) {
        if (!wanted.empty() && !wanted.contains(icon.id))
            continue;
        Canvas picture(kSize, kSize, 0);
        Painter paint(picture);
        DrawShape(paint, icon.shape, icon.fill);
        DrawMark(paint, icon.mark, icon.ink);
        const std::filesystem::path file = folder / ("icon-" + std::to_string(icon.id) + ".png");
        if (!WritePng(picture, Utf8ToWide(file.string()))) {
            std::fprintf(stderr, "cannot write %s\n", file.string().c_str());
            return 1;
        }
    }
    std::ofstream(folder / "README") << kNote;
    return 0;
}
