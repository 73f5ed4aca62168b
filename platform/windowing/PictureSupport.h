#pragma once
// What the drawing layer asks of the picture library: decoding picture files
// and drawing glyphs. The picture library installs both when it is loaded;
// without it, pictures do not load and text leaves no ink (its layout is the
// same either way, as it comes from the metrics table).
//
// Thread: both are called from any thread and must not keep state between calls.
#include "platform/windowing/Canvas.h"

#include <string>
#include <vector>

class IPictureCodec {
public:
    virtual ~IPictureCodec() = default;
    // Reads a PNG or BMP file into a canvas; false when it cannot.
    virtual bool Decode(const std::wstring& path, Canvas& picture) const = 0;
};

struct GlyphCell {
    wchar_t character = 0;
    int width = 0; // the cell the metrics table gives
    int height = 0;
    int ascent = 0;      // baseline from the top of the cell
    int glyphPixels = 0; // the size at which to draw the glyph
    bool bold = false;
    bool fixedPitch = false;
};

class IGlyphPainter {
public:
    virtual ~IGlyphPainter() = default;
    // Fills `coverage` (width x height, row by row) with the glyph's ink, 0-255,
    // scaled so that it stays inside the cell. False when it cannot draw.
    virtual bool Draw(const GlyphCell& cell, std::vector<unsigned char>& coverage) const = 0;
};

// Installs an implementation (null removes it); the caller keeps it alive.
void SetPictureCodec(const IPictureCodec* codec);
void SetGlyphPainter(const IGlyphPainter* painter);
const IPictureCodec* CurrentPictureCodec();
const IGlyphPainter* CurrentGlyphPainter();
