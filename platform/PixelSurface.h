#pragma once
// A plain 32-bit pixel buffer with a clip rectangle: the drawing surface of
// the views and the overlay. Pixels are 0xAARRGGBB words (the layout of an
// RGB32 image); colours are passed as 0xRRGGBB and written opaque.
#include <algorithm>
#include <cstdint>

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;   // exclusive
    int bottom = 0;  // exclusive

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    PixelRect Intersected(const PixelRect& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    }
};

class PixelSurface {
public:
    PixelSurface() = default;
    // stride is in pixels (words), not bytes.
    PixelSurface(uint32_t* bits, int width, int height, int stride)
        : m_bits(bits), m_width(width), m_height(height), m_stride(stride),
          m_clip{0, 0, width, height} {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_stride; }

    // Drawing is restricted to the clip, which never extends past the surface.
    void SetClip(const PixelRect& r) { m_clip = r.Intersected({0, 0, m_width, m_height}); }
    void ResetClip() { m_clip = {0, 0, m_width, m_height}; }
    const PixelRect& Clip() const { return m_clip; }

    void SetPixel(int x, int y, uint32_t rgb) {
        if (m_clip.Contains(x, y)) m_bits[static_cast<long>(y) * m_stride + x] = 0xFF000000u | rgb;
    }
    // The colour at (x, y) as 0xRRGGBB; 0 outside the surface.
    uint32_t Pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
        return m_bits[static_cast<long>(y) * m_stride + x] & 0xFFFFFFu;
    }
    uint32_t* Row(int y) { return m_bits + static_cast<long>(y) * m_stride; }
    const uint32_t* Row(int y) const { return m_bits + static_cast<long>(y) * m_stride; }

    // Fills the part of r that lies inside the clip.
    void FillRect(const PixelRect& r, uint32_t rgb) {
        const PixelRect c = r.Intersected(m_clip);
        if (c.IsEmpty()) return;
        const uint32_t v = 0xFF000000u | rgb;
        for (int y = c.top; y < c.bottom; ++y) std::fill(Row(y) + c.left, Row(y) + c.right, v);
    }

private:
    uint32_t* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    PixelRect m_clip{};
};
