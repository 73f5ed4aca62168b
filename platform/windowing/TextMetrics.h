#pragma once
// The layer's deterministic text metrics: a checked-in table of advances and
// heights for the default GUI font, its bold variant, a fixed-pitch font and
// the system font. Every measurement (text extents, text metrics, dialog base
// units) comes from this table; fonts of other heights scale its advances
// linearly. Glyphs are drawn into the cells the table gives.
//
// Thread: any; the table is constant.
#include "platform/windowing/Gdi.h"

#include <array>
#include <string_view>

enum class FontFamily { kGui, kGuiBold, kFixed, kSystem };

struct FontFace {
    FontFamily family;
    LONG height;          // cell height in pixels
    LONG ascent;          // baseline from the cell top
    LONG internalLeading; // height minus the character height
    LONG weight;
    LONG glyphPixels;              // the size at which glyphs are drawn into a cell of this height
    LONG otherAdvance;             // characters outside printable ASCII
    std::array<BYTE, 95> advances; // ' ' to '~'
    bool fixedPitch;
};

const FontFace& FaceOf(FontFamily family);
// The face a font description resolves to: "System" gives the system font, a
// courier face or fixed pitch the fixed font, a weight of 600 or more the bold
// one, else the GUI one.
const FontFace& FaceFor(const LOGFONT& logFont);
// The cell height of a font description in the face.
LONG CellHeight(const FontFace& face, const LOGFONT& logFont);

// A face at a cell height: advances scaled linearly from the table.
class ScaledFace {
public:
    ScaledFace(const FontFace& face, LONG cellHeight);
    LONG Height() const { return m_height; }
    LONG Ascent() const { return Scale(m_face->ascent); }
    LONG Descent() const { return m_height - Ascent(); }
    // The x position of each character's cell, and the end of the last.
    LONG Extent(std::wstring_view text) const;
    LONG Offset(std::wstring_view text, std::size_t index) const;
    LONG Advance(wchar_t c) const;
    TEXTMETRIC Metrics() const;

private:
    LONG Scale(LONG value) const;
    LONG TableAdvance(wchar_t c) const;

    const FontFace* m_face;
    LONG m_height;
};

// The default GUI font's description ("MS Shell Dlg", 8 points at 96 dpi).
LOGFONT DefaultGuiLogFont();
// The dialog base units of a font: the average width of the letters and the
// cell height.
SIZE DialogBaseUnits(const LOGFONT& logFont);
