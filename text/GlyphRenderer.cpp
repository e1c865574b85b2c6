#include "text/GlyphRenderer.h"

#include <algorithm>
#include <array>

namespace {

// One row of an outline box as a bit set, bit bx for box column bx; both
// boxes are narrower than 128 pixels.
using BoxRow = unsigned __int128;

// The cell's ink and its outline in box coordinates; the box is the cell
// plus r pixels on every side.
template <int CellW, int CellH, int BytesPerRow, int R>
struct Outline {
    static constexpr int kBoxW = CellW + 2 * R;
    static constexpr int kBoxH = CellH + 2 * R;
    static_assert(kBoxW <= 128);
    std::array<BoxRow, kBoxH> ink{};
    std::array<BoxRow, kBoxH> outline{};

    Outline(int byteCount, const uint8_t* bits)
    {
        for (int v = 0; v < CellH; ++v) {
            BoxRow row = 0;
            for (int u = 0; u < CellW; ++u) {
                const int byte = v * BytesPerRow + u / 8;
                const bool paper = byte >= byteCount || (bits[byte] & (0x80 >> (u % 8)));
                if (!paper) row |= BoxRow{1} << (u + R);
            }
            ink[v + R] = row;
        }
        // A paper pixel joins the outline when an ink pixel lies within
        // Chebyshev distance r: the (2r+1) square around every ink pixel, as
        // a dilation along the row followed by one along the column.
        std::array<BoxRow, kBoxH> wide{};
        for (int by = 0; by < kBoxH; ++by) {
            BoxRow w = ink[by];
            for (int d = 1; d <= R; ++d) w |= (ink[by] << d) | (ink[by] >> d);
            wide[by] = w;
        }
        for (int by = 0; by < kBoxH; ++by) {
            BoxRow w = 0;
            for (int d = std::max(0, by - R); d <= std::min(kBoxH - 1, by + R); ++d) w |= wide[d];
            outline[by] = w & ~ink[by];
        }
    }
};

using LargeOutline = Outline<Glyph::kLargeWidth, Glyph::kLargeHeight, Glyph::kLargeBytesPerRow,
                             Glyph::kLargeRadius>;
using SmallOutline = Outline<Glyph::kSmallWidth, Glyph::kSmallHeight, Glyph::kSmallBytesPerRow,
                             Glyph::kSmallRadius>;

// Sets every pixel of the row whose bit is set.
void PaintBits(PixelSurface& surface, BoxRow bits, int x, int y, uint32_t colour)
{
    for (int bx = 0; bits != 0; ++bx, bits >>= 1)
        if (bits & 1) surface.SetPixel(x + bx, y, colour);
}

}  // namespace

void DrawGlyph(PixelSurface& surface, int byteCount, const uint8_t* cellBits, int x, int y,
               uint32_t highlightColour, uint32_t normalColour, int fillPercent, int mode)
{
    if (!cellBits) byteCount = 0;
    const int fill = std::clamp(fillPercent, 0, 100);
    constexpr int r = Glyph::kLargeRadius;

    if (mode == Glyph::kFillMode) {
        const int rows = fill * Glyph::kLargeHeight / 100;
        for (int v = 0; v < rows; ++v)
            for (int u = 0; u < Glyph::kLargeWidth; ++u) {
                const int byte = v * Glyph::kLargeBytesPerRow + u / 8;
                if (byte < byteCount && !(cellBits[byte] & (0x80 >> (u % 8))))
                    surface.SetPixel(x + r + u, y + r + v, highlightColour);
            }
        return;
    }

    const LargeOutline o(byteCount, cellBits);
    for (int by = 0; by < LargeOutline::kBoxH; ++by) {
        if (fill == 0)
            PaintBits(surface, o.ink[by], x, y + by, normalColour);
        else if (fill == 100)
            PaintBits(surface, o.ink[by], x, y + by, highlightColour);
        PaintBits(surface, o.outline[by], x, y + by, Glyph::kBlack);
    }
}

void DrawSmallGlyph(PixelSurface& surface, int byteCount, const uint8_t* cellBits, int x, int y)
{
    if (!cellBits) byteCount = 0;
    const SmallOutline o(byteCount, cellBits);
    for (int by = 0; by < SmallOutline::kBoxH; ++by) {
        PaintBits(surface, o.ink[by], x, y + by, Glyph::kBlack);
        PaintBits(surface, o.outline[by], x, y + by, Glyph::kWhite);
    }
}
