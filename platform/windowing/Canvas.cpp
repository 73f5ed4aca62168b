/*
 * Keeps the pixels in one array, row after row, and checks the position in Pixel, SetPixel and
 * Blend, so drawing over an edge needs no clipping by the caller.
 */
#include "platform/windowing/Canvas.h"

#include <algorithm>

// Negative sizes become 0 before they are multiplied; m_pixels relies on both sizes being declared
// ahead of it.
Canvas::Canvas(int width, int height, std::uint32_t fill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), fill) {}

std::uint32_t Canvas::Pixel(int x, int y) const {
    return Contains(x, y) ? m_pixels[static_cast<std::size_t>(y) * m_width + x] : 0;
}

void Canvas::SetPixel(int x, int y, std::uint32_t argb) {
    if (Contains(x, y))
        m_pixels[static_cast<std::size_t>(y) * m_width + x] = argb;
}

void Canvas::Blend(int x, int y, std::uint32_t rgb, int coverage) {
    if (!Contains(x, y) || coverage <= 0)
        return;
    coverage = std::min(coverage, 255);
    std::uint32_t& pixel = m_pixels[static_cast<std::size_t>(y) * m_width + x];
    // Adding 127 rounds to nearest: 255 over 0 at coverage 128 gives 32767 / 255 = 128.
    const auto mix = [&](int shift) {
        const int below = static_cast<int>((pixel >> shift) & 0xFF);
        const int over = static_cast<int>((rgb >> shift) & 0xFF);
        return static_cast<std::uint32_t>((below * (255 - coverage) + over * coverage + 127) / 255) << shift;
    };
    pixel = 0xFF000000u | mix(16) | mix(8) | mix(0);
}
