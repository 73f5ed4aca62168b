// Text: measuring from the metrics table and drawing glyphs into its cells.
#include "platform/windowing/GdiObjects.h"
#include "platform/windowing/PictureSupport.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::shared_ptr<gdi::DeviceContext> DcOf(HDC dc) {
    return gdi::LookupAs<gdi::DeviceContext>(dc);
}

// A negative count means zero-terminated text; otherwise the count is taken as given and no
// terminator is looked for. The view copies nothing, so the text must outlive it.
std::wstring_view Counted(const wchar_t* text, int count) {
    if (!text)
        return {};
    return count < 0 ? std::wstring_view(text) : std::wstring_view(text, static_cast<std::size_t>(count));
}

// "&x" shows "x" (its underline is not drawn); "&&" shows "&".
std::wstring WithoutPrefixes(std::wstring_view text) {
    std::wstring shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skipping the ampersand and taking the next character as it is handles both forms: "Save
        // && E&xit" becomes "Save & Exit". A lone ampersand at the end has nothing to mark and is
        // dropped.
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == L'&')
            continue;
        shown.push_back(text[i]);
    }
    return shown;
}

// Drops characters from the end until the rest and the dots fit. In the GUI face at height 13,
// "Hello" is 26 wide; for a width of 24 it shrinks to "He" (14) plus dots (9). When no character
// fits, the dots come back alone, even if they are wider than the width.
std::wstring Ellipsized(const ScaledFace& face, const std::wstring& text, int width) {
    if (face.Extent(text) <= width)
        return text;
    static constexpr std::wstring_view kDots = L"...";
    std::wstring shown(text);
    while (!shown.empty()) {
        shown.pop_back();
        if (face.Extent(shown) + face.Extent(kDots) <= width)
            break;
    }
    return shown + std::wstring(kDots);
}

// Splits text into lines at line breaks and, when asked, at spaces so that
// each line fits the width (a single word longer than the width stays whole).
std::vector<std::wstring> Lines(const ScaledFace& face, const std::wstring& text, bool wrap, int width) {
    std::vector<std::wstring> lines;
    std::wstring current;
    const auto flush = [&] {
        lines.push_back(current);
        current.clear();
    };
    std::size_t start = 0;
    // The comparison includes the end of the text, so empty text gives one empty line and "a\n"
    // gives "a" and an empty line.
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == L'\r')
            paragraph.pop_back();
        if (!wrap) {
            current = paragraph;
            flush();
        } else {
            std::size_t position = 0;
            // Runs at least once, so an empty paragraph still flushes a blank line. In the GUI
            // face at height 13, "Open file now" in 40 pixels gives "Open" (26), since "Open file"
            // needs 45, and then "file now" (39).
            do {
                std::size_t space = paragraph.find(L' ', position);
                if (space == std::wstring::npos)
                    space = paragraph.size();
                const std::wstring word = paragraph.substr(position, space - position);
                // Spaces at the start of a line vanish, because an empty current line is replaced
                // by the word; spaces between words on the same line are kept.
                const std::wstring candidate = current.empty() ? word : current + L' ' + word;
                // The test for an empty line keeps an overlong first word from pushing a blank
                // line ahead of itself.
                if (!current.empty() && face.Extent(candidate) > width) {
                    flush();
                    current = word;
                } else {
                    current = candidate;
                }
                position = space + 1;
            } while (position <= paragraph.size());
            flush();
        }
        start = end + 1;
    }
    return lines;
}

// Where a point of the text frame lands on the surface, for text turned by
// 0, 90 or 270 degrees (counter-clockwise) about the reference point.
POINT Turned(LONG escapement, POINT reference, int along, int across) {
    // The remainder keeps its sign in C++, so 3600 is added and the remainder taken again: -900
    // becomes 2700. Any other angle falls to the default and is drawn level.
    switch (((escapement % 3600) + 3600) % 3600) {
    case 900:
        return {reference.x + across, reference.y - along};
    case 2700:
        return {reference.x - across, reference.y + along};
    default:
        return {reference.x + along, reference.y + across};
    }
}

} // namespace

namespace gdi {

// x and y are relative to the context's origin, which is added here; the clip rectangle is
// compared with the resulting surface positions. A negative or zero cell width and a space draw no
// ink.
void DrawTextRun(const DeviceContext& dc, const Font& font, int x, int y, std::wstring_view text) {
    if (!dc.surface || text.empty())
        return;
    const ScaledFace& face = font.scaled;
    const LONG escapement = font.logFont.lfEscapement;
    const POINT reference{x + dc.origin.x, y + dc.origin.y};
    const int height = face.Height();
    // The background of the whole run goes down before any glyph, so that ink blends over it. It
    // is painted even when no glyph painter is set.
    if (dc.backgroundMode == OPAQUE) {
        const int extent = face.Extent(text);
        for (int along = 0; along < extent; ++along)
            for (int across = 0; across < height; ++across) {
                const POINT at = Turned(escapement, reference, along, across);
                PutPixel(dc, at.x, at.y, dc.backgroundColor);
            }
    }
    const IGlyphPainter* painter = CurrentGlyphPainter();
    if (!painter)
        return;
    const std::uint32_t ink = ArgbOfColor(dc.textColor);
    std::vector<unsigned char> coverage;
    for (std::size_t i = 0; i < text.size(); ++i) {
        GlyphCell cell;
        cell.character = text[i];
        // The width is the difference of two rounded offsets, so neighbouring cells meet exactly
        // and add up to the extent. The fixed face at height 16 has offsets 0, 7, 15 and 22, hence
        // widths 7, 8 and 7.
        cell.width = face.Offset(text, i + 1) - face.Offset(text, i);
        cell.height = height;
        cell.ascent = face.Ascent();
        // Scales the glyph size with the cell, rounded to nearest: the GUI face's 10 at height 26
        // gives (260 + 6) / 13 = 20.
        cell.glyphPixels =
            static_cast<int>((static_cast<long long>(font.face.glyphPixels) * height + font.face.height / 2) /
                             font.face.height);
        cell.bold = font.face.weight >= FW_SEMIBOLD;
        cell.fixedPitch = font.face.fixedPitch;
        if (cell.width <= 0 || text[i] == L' ')
            continue;
        // The buffer is shared by all cells of the run, so it is resized and zeroed for each;
        // otherwise ink of the previous glyph could show through. It holds one amount per pixel,
        // row by row.
        coverage.assign(static_cast<std::size_t>(cell.width) * cell.height, 0);
        if (!painter->Draw(cell, coverage))
            continue;
        const int start = face.Offset(text, i);
        for (int row = 0; row < cell.height; ++row) {
            for (int column = 0; column < cell.width; ++column) {
                const int amount = coverage[static_cast<std::size_t>(row) * cell.width + column];
                if (!amount)
                    continue;
                // The painter works on an upright cell; turning happens here, pixel by pixel, with
                // the same mapping as the background.
                const POINT at = Turned(escapement, reference, start + column, row);
                if (PtInRect(&dc.clip, at))
                    dc.surface->Blend(at.x, at.y, ink, amount);
            }
        }
    }
}

} // namespace gdi

int DrawText(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format) {
    const auto context = DcOf(dc);
    if (!context || !rect)
        return 0;
    const auto font = gdi::FontOf(*context);
    const ScaledFace& face = font->scaled;
    std::wstring shown(Counted(text, count));
    if (!(format & DT_NOPREFIX))
        shown = WithoutPrefixes(shown);
    const bool single = (format & DT_SINGLELINE) != 0;
    // Breaks are removed, not replaced by a space: "a\nb" is drawn as "ab".
    if (single)
        std::erase_if(shown, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    const int width = Width(*rect);
    std::vector<std::wstring> lines =
        single ? std::vector<std::wstring>{shown} : Lines(face, shown, (format & DT_WORDBREAK) != 0, width);
    // The three flags act alike and cut at the end of each line. This comes before measuring, so
    // DT_CALCRECT reports the shortened text.
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        for (auto& line : lines)
            line = Ellipsized(face, line, width);
    }
    const int lineHeight = face.Height();
    const int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& line : lines)
            widest = std::max<int>(widest, face.Extent(line));
        // Wrapped text keeps the rectangle's width unless a word sticks out: with a width of 40, a
        // widest line of 39 leaves it alone and one of 52 sets it to 52. Other text gets exactly
        // its widest line. Nothing is drawn in this mode.
        if (single || !(format & DT_WORDBREAK) || widest > width)
            rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    int top = rect->top;
    if (single && (format & DT_VCENTER))
        top = rect->top + (Height(*rect) - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        top = rect->bottom - lineHeight;
    // The clip is narrowed on a copy, so the caller's context keeps its own clip after the call.
    gdi::DeviceContext clipped = *context;
    if (!(format & DT_NOCLIP)) {
        RECT bounds = *rect;
        // The rectangle is relative to the origin but the clip is in surface positions, so it must
        // be shifted before the two are intersected.
        OffsetRect(&bounds, context->origin.x, context->origin.y);
        IntersectRect(&clipped.clip, &clipped.clip, &bounds);
    }
    for (const auto& line : lines) {
        // Each line is aligned by its own extent.
        const int extent = face.Extent(line);
        int left = rect->left;
        if (format & DT_CENTER)
            left = rect->left + (width - extent) / 2;
        else if (format & DT_RIGHT)
            left = rect->right - extent;
        gdi::DrawTextRun(clipped, *font, left, top, line);
        top += lineHeight;
    }
    return total;
}

BOOL TextOut(HDC dc, int x, int y, const wchar_t* text, int count) {
    const auto context = DcOf(dc);
    if (!context)
        return FALSE;
    gdi::DrawTextRun(*context, *gdi::FontOf(*context), x, y, Counted(text, count));
    return TRUE;
}

// Measures the text as one run: line breaks and ampersands count as characters here, unlike in
// DrawText. A negative count is refused, and null text measures 0 wide.
BOOL GetTextExtentPoint32(HDC dc, const wchar_t* text, int count, SIZE* size) {
    const auto context = DcOf(dc);
    if (!context || !size || count < 0)
        return FALSE;
    const auto font = gdi::FontOf(*context);
    size->cx = font->scaled.Extent(Counted(text, count));
    size->cy = font->scaled.Height();
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
    const auto context = DcOf(dc);
    if (!context || !metrics)
        return FALSE;
    *metrics = gdi::FontOf(*context)->scaled.Metrics();
    return TRUE;
}
