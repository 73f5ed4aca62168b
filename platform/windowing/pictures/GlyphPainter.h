#pragma once
// Draws glyphs of the DejaVu fonts through FreeType into the cells of the
// metrics table: the glyph is scaled to the cell's width where it would not
// fit, and clipped to the cell, so that ink never leaves it.
//
// Thread: any; one lock serialises the use of FreeType.
#include "platform/windowing/PictureSupport.h"

#include <memory>

class GlyphPainter final : public IGlyphPainter {
public:
    GlyphPainter();
    ~GlyphPainter() override;
    GlyphPainter(const GlyphPainter&) = delete;
    GlyphPainter& operator=(const GlyphPainter&) = delete;

    bool FontsFound() const;
    bool Draw(const GlyphCell& cell, std::vector<unsigned char>& coverage) const override;

private:
    struct Fonts;
    std::unique_ptr<Fonts> m_fonts;
};
