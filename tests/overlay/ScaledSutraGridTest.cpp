// The copying sheet's grid written at a scale: laid out in window pixels and
// drawn in device pixels, each device pixel showing the window pixel under
// its centre, the desktop between the characters untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/PhraseTables.h"
#include "overlay/ScaledSutraGrid.h"

namespace {

// Dense, irregular glyphs with ink up to the cells' edges.
MonoBitmap Noisy(int id)
{
    const int count = PhraseTables::CharacterCount(id - 130);
    MonoBitmap b = MonoBitmap::Blank(27 * count, 27);
    uint32_t seed = static_cast<uint32_t>(id) * 2654435761u;
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < b.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            if ((seed >> 28) < 5) b.SetInk(x, y, true);
        }
    return b;
}

// A desktop no glyph colour can be mistaken for: every pixel its own value.
std::vector<uint32_t> Desktop(int w, int h)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (size_t k = 0; k < pixels.size(); ++k)
        pixels[k] = 0xFF000000u | (static_cast<uint32_t>(k * 2246822519u >> 8) | 0x010101u);
    return pixels;
}

}  // namespace

// The grid at scale s against the grid of the window pixels: device pixel
// (dx, dy) shows window pixel (floor((dx + 0.5) / s), floor((dy + 0.5) / s))
// where the grid wrote that window pixel, and the desktop's own device pixel
// everywhere else.
TEST(DrawSutraGridScaled, EachDevicePixelShowsTheWindowPixelUnderItsCentre)
{
    const SmallGlyphCache cache(&Noisy);
    struct Case {
        int w, h;  // window pixels
        double scale;
    };
    for (const Case& c : {Case{300, 200, 2.0}, Case{301, 203, 1.5}, Case{260, 170, 1.25}, Case{150, 100, 3.0},
                          Case{211, 157, 1.0}}) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.scale);
        // The grid on window pixels over a marker no glyph writes.
        std::vector<uint32_t> window(static_cast<size_t>(c.w) * c.h, 0x00ABCDEFu);
        PixelSurface logical(window.data(), c.w, c.h, c.w);
        DrawSutraGrid(logical, cache);

        const int dw = static_cast<int>(std::ceil(c.w * c.scale)) + 3;
        const int dh = static_cast<int>(std::ceil(c.h * c.scale)) + 3;
        const std::vector<uint32_t> desktop = Desktop(dw, dh);
        std::vector<uint32_t> device = desktop;
        PixelSurface surface(device.data(), dw, dh, dw);
        DrawSutraGridScaled(surface, cache, c.w, c.h, c.scale);

        size_t wrong = 0;
        for (int dy = 0; dy < dh; ++dy)
            for (int dx = 0; dx < dw; ++dx) {
                const int x = static_cast<int>(std::floor((dx + 0.5) / c.scale));
                const int y = static_cast<int>(std::floor((dy + 0.5) / c.scale));
                const size_t at = static_cast<size_t>(dy) * dw + dx;
                uint32_t expected = desktop[at];
                if (x < c.w && y < c.h && window[static_cast<size_t>(y) * c.w + x] != 0x00ABCDEFu)
                    expected = window[static_cast<size_t>(y) * c.w + x];
                wrong += device[at] != expected;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// The clip holds at every scale, and a zero or empty area writes nothing.
TEST(DrawSutraGridScaled, WritesNothingOutsideTheClipOrForAnEmptyArea)
{
    const SmallGlyphCache cache(&Noisy);
    const int dw = 400, dh = 300;
    const std::vector<uint32_t> desktop = Desktop(dw, dh);
    for (double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        std::vector<uint32_t> device = desktop;
        PixelSurface surface(device.data(), dw, dh, dw);
        const PixelRect clip{37, 21, 301, 250};
        surface.SetClip(clip);
        DrawSutraGridScaled(surface, cache, 200, 150, scale);
        size_t outside = 0, inside = 0;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const bool changed = device[static_cast<size_t>(y) * dw + x] != desktop[static_cast<size_t>(y) * dw + x];
                (clip.Contains(x, y) ? inside : outside) += changed;
            }
        EXPECT_EQ(outside, 0u);
        EXPECT_GT(inside, 1000u);
    }
    std::vector<uint32_t> device = desktop;
    PixelSurface surface(device.data(), dw, dh, dw);
    for (auto [w, h, s] : {std::tuple{0, 100, 2.0}, std::tuple{100, 28, 2.0}, std::tuple{100, 100, 0.0},
                           std::tuple{100, 100, -1.0}, std::tuple{100, 100, std::nan("")}})
        DrawSutraGridScaled(surface, cache, w, h, s);
    EXPECT_EQ(device, desktop);
}
