#pragma once
// Small fixtures for drawing tests: a pixel buffer with its surface, glyph
// cells built bit by bit, and a glyph source of in-memory bitmaps.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/MonoBitmap.h"
#include "platform/PixelSurface.h"
#include "recitation/SutraLayout.h"

namespace testing_support {

// A background colour that no drawing step ever writes.
inline constexpr uint32_t kBackdrop = 0x123456;

struct Canvas {
    int width;
    int height;
    std::vector<uint32_t> pixels;
    PixelSurface surface;

    Canvas(int w, int h, uint32_t rgb = kBackdrop)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0xFF000000u | rgb),
          surface(pixels.data(), w, h, w)
    {
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu; }
    void Set(int x, int y, uint32_t rgb) { pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | rgb; }
    bool SameAs(const Canvas& o) const { return pixels == o.pixels; }
    void CopyFrom(const Canvas& o) { pixels = o.pixels; }
};

// A glyph cell of the given size, all paper.
struct Cell {
    int width;
    int height;
    int bytesPerRow;
    std::vector<uint8_t> bits;

    Cell(int w, int h, int bpr) : width(w), height(h), bytesPerRow(bpr), bits(static_cast<size_t>(bpr) * h, 0xFF) {}
    static Cell Large() { return Cell(64, 40, 8); }
    static Cell Small() { return Cell(32, 27, 4); }

    void Ink(int u, int v)
    {
        bits[static_cast<size_t>(v) * bytesPerRow + u / 8] &= static_cast<uint8_t>(~(0x80 >> (u % 8)));
    }
    void InkAll()
    {
        for (int v = 0; v < height; ++v)
            for (int u = 0; u < width; ++u) Ink(u, v);
    }
    bool IsInk(int u, int v) const
    {
        if (u < 0 || v < 0 || u >= width || v >= height) return false;
        return !(bits[static_cast<size_t>(v) * bytesPerRow + u / 8] & (0x80 >> (u % 8)));
    }
    int Bytes() const { return static_cast<int>(bits.size()); }
};

// Bitmaps by resource number; a number not given is a null bitmap.
class FakeGlyphs : public GlyphSource {
public:
    std::map<int, MonoBitmap> bitmaps;
    const MonoBitmap& Bitmap(int resourceId) override
    {
        auto it = bitmaps.find(resourceId);
        return it == bitmaps.end() ? m_null : it->second;
    }

private:
    MonoBitmap m_null;
};

}  // namespace testing_support
