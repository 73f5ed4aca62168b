/*
 * Turns a font description into pixel measurements by integer arithmetic on a constant table.
 * FaceFor picks the face, CellHeight turns lfHeight into a cell height, and a ScaledFace made from
 * the two answers offsets, extents and metrics. The face and the cell height must belong together,
 * since scaling is relative to the face's own height. A ScaledFace points into the table, which
 * lives as long as the program.
 */
#include "platform/windowing/TextMetrics.h"

#include "platform/system/CaseFolding.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

// Advances of ' ' to '~', sixteen to a row. Taken once from the faces that
// draw the glyphs, rounded to whole pixels, and fixed here for good.
constexpr FontFace kFaces[] = {
    {FontFamily::kGui,
     13,
     11,
     2,
     FW_NORMAL,
     10,
     8,
     {3,  4, 5, 8, 6, 10, 8, 3,  4, 4, 5, 8, 3, 4,  3, 3, //
      6,  6, 6, 6, 6, 6,  6, 6,  6, 6, 3, 3, 8, 8,  8, 5, //
      10, 7, 7, 7, 8, 6,  6, 8,  8, 3, 3, 7, 6, 9,  7, 8, //
      6,  8, 7, 6, 6, 7,  7, 10, 7, 6, 7, 4, 3, 4,  8, 5, //
      5,  6, 6, 6, 6, 6,  4, 6,  6, 3, 3, 6, 3, 10, 6, 6, //
      6,  6, 4, 5, 4, 6,  6, 8,  6, 6, 5, 6, 3, 6,  8},
     false},
    {FontFamily::kGuiBold,
     13,
     11,
     2,
     FW_BOLD,
     10,
     9,
     {3,  5, 5, 8, 7, 10, 9, 3,  5, 5, 5, 8, 4, 4,  4, 4, //
      7,  7, 7, 7, 7, 7,  7, 7,  7, 7, 4, 4, 8, 8,  8, 6, //
      10, 8, 8, 7, 8, 7,  7, 8,  8, 4, 4, 8, 6, 10, 8, 9, //
      7,  9, 8, 7, 7, 8,  8, 11, 8, 7, 7, 5, 4, 5,  8, 5, //
      5,  7, 7, 6, 7, 7,  4, 7,  7, 3, 3, 7, 3, 10, 7, 7, //
      7,  7, 5, 6, 5, 7,  7, 9,  6, 7, 6, 7, 4, 7,  8},
     false},
    {FontFamily::kFixed,
     13,
     11,
     2,
     FW_NORMAL,
     10,
     6,
     {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, //
      6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, //
      6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, //
      6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, //
      6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, //
      6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
     true},
    {FontFamily::kSystem,
     16,
     13,
     3,
     FW_BOLD,
     12,
     10,
     {4,  5,  6, 10, 8,  12, 10, 4,  5,  5, 6, 10, 5,  5,  5,  4,  //
      8,  8,  8, 8,  8,  8,  8,  8,  8,  8, 5, 5,  10, 10, 10, 7,  //
      12, 9,  9, 9,  10, 8,  8,  10, 10, 4, 4, 9,  8,  12, 10, 10, //
      9,  10, 9, 9,  8,  10, 9,  13, 9,  9, 9, 5,  4,  5,  10, 6,  //
      6,  8,  9, 7,  9,  8,  5,  9,  9,  4, 4, 8,  4,  13, 9,  8,  //
      9,  9,  6, 7,  6,  9,  8,  11, 8,  8, 7, 9,  4,  9,  10},
     false},
};

// The length is bounded because a name may fill its 32 characters without a terminator. Parts of
// names match in either case, so "Courier New" and "DejaVu Sans Mono" both count.
bool NamesCourier(const wchar_t* faceName) {
    const std::wstring name = FoldCase(std::wstring_view(faceName, wcsnlen(faceName, 32)));
    return name.find(L"courier") != std::wstring::npos || name.find(L"fixedsys") != std::wstring::npos ||
           name.find(L"mono") != std::wstring::npos;
}

} // namespace

const FontFace& FaceOf(FontFamily family) {
    for (const FontFace& face : kFaces) {
        if (face.family == family)
            return face;
    }
    // A family without an entry falls back to the first one, so the GUI face must stay at the
    // front of the table.
    return kFaces[0];
}

// The order decides: the exact name "System" wins over pitch and weight, and fixed pitch wins over
// weight, so a bold Courier still gets the fixed face.
const FontFace& FaceFor(const LOGFONT& logFont) {
    if (std::wstring_view(logFont.lfFaceName, wcsnlen(logFont.lfFaceName, 32)) == L"System")
        return FaceOf(FontFamily::kSystem);
    if ((logFont.lfPitchAndFamily & FIXED_PITCH) || NamesCourier(logFont.lfFaceName))
        return FaceOf(FontFamily::kFixed);
    return FaceOf(logFont.lfWeight >= FW_SEMIBOLD ? FontFamily::kGuiBold : FontFamily::kGui);
}

// A positive height is the cell height itself and 0 takes the table's. A negative one is a
// character height, to which leading is added in proportion: -11 in the GUI face gives (11 * 13 +
// 5) / 11 = 13, and -22 gives 26.
LONG CellHeight(const FontFace& face, const LOGFONT& logFont) {
    if (logFont.lfHeight > 0)
        return logFont.lfHeight;
    if (logFont.lfHeight == 0)
        return face.height;
    const LONG character = face.height - face.internalLeading;
    const long long magnitude = -static_cast<long long>(logFont.lfHeight);
    return static_cast<LONG>((magnitude * face.height + character / 2) / character);
}

// The height is held to at least 1, so scaled text keeps a cell to draw in.
ScaledFace::ScaledFace(const FontFace& face, LONG cellHeight)
    : m_face(&face), m_height(std::max<LONG>(cellHeight, 1)) {}

// Adding half the divisor rounds to nearest for the non-negative table values.
LONG ScaledFace::Scale(LONG value) const {
    return static_cast<LONG>((static_cast<long long>(value) * m_height + m_face->height / 2) /
                             m_face->height);
}

// 'A' is 65 - 32 = entry 33. Control characters, line breaks among them, also take the advance for
// other characters.
LONG ScaledFace::TableAdvance(wchar_t c) const {
    if (c >= L' ' && c <= L'~')
        return m_face->advances[static_cast<std::size_t>(c - L' ')];
    return m_face->otherAdvance;
}

// Sums the table advances first and rounds once, so errors do not pile up: "ii" in the GUI face at
// height 20 ends at (6 * 20 + 6) / 13 = 9, while two advances rounded singly give 10. An index
// beyond the text answers the full extent.
LONG ScaledFace::Offset(std::wstring_view text, std::size_t index) const {
    long long sum = 0;
    for (std::size_t i = 0; i < index && i < text.size(); ++i)
        sum += TableAdvance(text[i]);
    return static_cast<LONG>((sum * m_height + m_face->height / 2) / m_face->height);
}

LONG ScaledFace::Extent(std::wstring_view text) const {
    return Offset(text, text.size());
}

// Rounded on its own, so adding up advances may differ from Extent; use Offset to place
// characters.
LONG ScaledFace::Advance(wchar_t c) const {
    return Scale(TableAdvance(c));
}

TEXTMETRIC ScaledFace::Metrics() const {
    TEXTMETRIC metrics;
    metrics.tmHeight = m_height;
    metrics.tmAscent = Ascent();
    metrics.tmDescent = Descent();
    metrics.tmInternalLeading = Scale(m_face->internalLeading);
    metrics.tmExternalLeading = 0;
    const LONG letters = Extent(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Averages the 52 letters in two steps, the second rounding up a half. The GUI face at height
    // 13 has 322 / 26 = 12, then (12 + 1) / 2 = 6.
    metrics.tmAveCharWidth = (letters / 26 + 1) / 2;
    metrics.tmMaxCharWidth = Scale(*std::max_element(m_face->advances.begin(), m_face->advances.end()));
    metrics.tmWeight = m_face->weight;
    metrics.tmPitchAndFamily = m_face->fixedPitch ? 0 : FIXED_PITCH; // the bit is set for variable pitch
    return metrics;
}

LOGFONT DefaultGuiLogFont() {
    LOGFONT logFont;
    logFont.lfHeight = -11;
    logFont.lfWeight = FW_NORMAL;
    std::wcsncpy(logFont.lfFaceName, L"MS Shell Dlg", 31);
    return logFont;
}

// For the GUI face with lfHeight -11 this gives 6 by 13.
SIZE DialogBaseUnits(const LOGFONT& logFont) {
    const FontFace& face = FaceFor(logFont);
    const ScaledFace scaled(face, CellHeight(face, logFont));
    const TEXTMETRIC metrics = scaled.Metrics();
    return {metrics.tmAveCharWidth, metrics.tmHeight};
}
