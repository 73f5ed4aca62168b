/*
 * Looks up three font faces through fontconfig, opens them with FreeType and renders single
 * characters into a coverage buffer the size of one cell. The constructor of Fonts does the lookup
 * once; after that Draw picks a face, measures the character, narrows it if its advance exceeds
 * the cell, and merges the rendered pixels into the caller's buffer. Each draw changes the size,
 * transform and glyph slot of a shared face, so Draw holds the lock from choosing the face to
 * copying the last pixel.
 */
#include "platform/windowing/pictures/GlyphPainter.h"

#include "platform/system/Mutex.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The faces the metrics table was measured with; fontconfig says where they lie.
struct FaceChoice {
    const char* family;
    int weight;
};
constexpr FaceChoice kRegular{"DejaVu Sans", FC_WEIGHT_REGULAR};
constexpr FaceChoice kBold{"DejaVu Sans", FC_WEIGHT_BOLD};
constexpr FaceChoice kFixed{"DejaVu Sans Mono", FC_WEIGHT_REGULAR};

using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
// Our own configuration, let go once the faces are found: fontconfig's
// process-wide one would stay allocated to the end.
using Configuration = std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)>;

// The file of the face, or empty when fontconfig knows no face of that family:
// its nearest other face would not fit the table's cells.
std::string FontFile(FcConfig* configuration, const FaceChoice& choice) {
    const Pattern wanted(FcPatternCreate(), &FcPatternDestroy);
    if (!configuration || !wanted)
        return {};
    FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(choice.family));
    FcPatternAddInteger(wanted.get(), FC_WEIGHT, choice.weight);
    // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
    // rules first and the defaults after them.
    FcConfigSubstitute(configuration, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    const Pattern found(FcFontMatch(configuration, wanted.get(), &result), &FcPatternDestroy);
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    if (!found || FcPatternGetString(found.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
        FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch ||
        std::string(reinterpret_cast<const char*>(family)) != choice.family)
        return {};
    // The string belongs to the found pattern, which is destroyed on return, so the path is copied
    // into the result.
    return reinterpret_cast<const char*>(file);
}

} // namespace

struct GlyphPainter::Fonts {
    Mutex lock;
    // Set once by the constructor; the library and faces they point to change
    // with every glyph drawn, under the lock.
    FT_Library library ZELMAR_PT_GUARDED_BY(lock) = nullptr;
    FT_Face regular ZELMAR_PT_GUARDED_BY(lock) = nullptr;
    FT_Face bold ZELMAR_PT_GUARDED_BY(lock) = nullptr;
    FT_Face fixed ZELMAR_PT_GUARDED_BY(lock) = nullptr;

    Fonts() {
        // Without FreeType the faces stay null as well: Draw then returns false and the destructor
        // has nothing to release.
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        const Configuration configuration(FcInitLoadConfigAndFonts(), &FcConfigDestroy);
        regular = Open(configuration.get(), kRegular);
        bold = Open(configuration.get(), kBold);
        fixed = Open(configuration.get(), kFixed);
    }
    ~Fonts() {
        // Faces go before the library, because FT_Done_FreeType destroys faces that are still open
        // and a later FT_Done_Face would touch freed memory.
        for (FT_Face face : {regular, bold, fixed}) {
            if (face)
                FT_Done_Face(face);
        }
        if (library)
            FT_Done_FreeType(library);
    }
    // Text drawn without its face would be missing from every picture: say so once.
    FT_Face Open(FcConfig* configuration, const FaceChoice& choice) const {
        const std::string path = FontFile(configuration, choice);
        FT_Face face = nullptr;
        if (!path.empty() && FT_New_Face(library, path.c_str(), 0, &face) == 0)
            return face;
        std::fprintf(stderr, "Font \"%s\" (weight %d) not found through fontconfig: its text is not drawn\n",
                     choice.family, choice.weight);
        return nullptr;
    }
};

GlyphPainter::GlyphPainter() : m_fonts(std::make_unique<Fonts>()) {}

GlyphPainter::~GlyphPainter() = default;

// Stricter than Draw, which replaces a missing bold or fixed face by the regular one.
bool GlyphPainter::FontsFound() const {
    return m_fonts->regular != nullptr && m_fonts->bold != nullptr && m_fonts->fixed != nullptr;
}

// The buffer is written only after the glyph has been rendered, so a false result leaves it as it
// was.
bool GlyphPainter::Draw(const GlyphCell& cell, std::vector<unsigned char>& coverage) const {
    if (cell.width <= 0 || cell.height <= 0 || cell.glyphPixels <= 0 ||
        coverage.size() != static_cast<std::size_t>(cell.width) * cell.height) {
        return false;
    }
    MutexLock lock(m_fonts->lock);
    FT_Face face = cell.fixedPitch ? m_fonts->fixed : cell.bold ? m_fonts->bold : m_fonts->regular;
    if (!face)
        face = m_fonts->regular;
    if (!face || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(cell.glyphPixels)) != 0)
        return false;
    // Squeeze glyphs that are wider than their cell.
    FT_Set_Transform(face, nullptr, nullptr);
    // The transform stays with the face between calls and also applies to the advance. Without the
    // reset, a squeeze left by an earlier character would make this one measure too narrow.
    if (FT_Load_Char(face, static_cast<FT_ULong>(cell.character), FT_LOAD_DEFAULT) != 0)
        return false;
    const long natural = face->glyph->advance.x; // 26.6
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};
    // The factor is 16.16 fixed point: a cell 8 pixels wide and an advance of 640 (10 pixels) give
    // 512 * 65536 / 640 = 52428, about 0.8. Only xx changes, so the height stays. The product
    // needs long long where long has 32 bits.
    if (natural > static_cast<long>(cell.width) * 64)
        matrix.xx = static_cast<FT_Fixed>(static_cast<long long>(cell.width) * 64 * 0x10000 / natural);
    FT_Set_Transform(face, &matrix, nullptr);
    if (FT_Load_Char(face, static_cast<FT_ULong>(cell.character), FT_LOAD_RENDER) != 0)
        return false;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return false;
    // A glyph that reaches left of its origin is moved to column 0 instead of losing its left
    // edge.
    const int left = std::max(0, static_cast<int>(face->glyph->bitmap_left));
    // bitmap_top counts upwards from the baseline: with an ascent of 12 and a top of 9 the first
    // bitmap row lands on cell row 3.
    const int top = cell.ascent - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = top + static_cast<int>(row);
        if (y < 0 || y >= cell.height)
            continue;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int x = left + static_cast<int>(column);
            if (x < 0 || x >= cell.width)
                continue;
            // Rows lie pitch bytes apart, which can be more than the bitmap's width.
            const unsigned char ink = bitmap.buffer[static_cast<long>(row) * bitmap.pitch + column];
            unsigned char& target = coverage[static_cast<std::size_t>(y) * cell.width + x];
            // Keeps the stronger of old and new ink, so a second glyph drawn into the same cell
            // does not erase the first.
            target = std::max(target, ink);
        }
    }
    return true;
}
