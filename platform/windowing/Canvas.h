#pragma once
// A software canvas: 32-bit pixels, 0xAARRGGBB, row by row from the top.
// Alpha 0xFF is opaque; bitmaps loaded from pictures keep their alpha, which
// transparent drawing of icons uses.
//
// Thread: a plain value; whoever holds it uses it.
#include <cstdint>
#include <vector>

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, std::uint32_t fill = 0xFFFFFFFF);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width <= 0 || m_height <= 0; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // 0 outside the canvas.
    std::uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, std::uint32_t argb);
    // Puts a colour over the pixel with the given coverage (0-255).
    void Blend(int x, int y, std::uint32_t rgb, int coverage);
    const std::vector<std::uint32_t>& Pixels() const { return m_pixels; }
    std::vector<std::uint32_t>& Pixels() { return m_pixels; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;
};

inline constexpr std::uint32_t ArgbOf(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | b;
}
