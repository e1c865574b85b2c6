#include "glyphs/GlyphRenderer.h"

#include <algorithm>
#include <array>

namespace {

// One row of an outline box as a bit set, box column bx in bit 127 - bx
// (leftmost first, as in the cells); both boxes are narrower than 128 pixels.
using BoxRow = unsigned __int128;
constexpr int kRowBits = 128;

int LeadingZeros(BoxRow bits)
{
    const auto high = static_cast<uint64_t>(bits >> 64);
    return high ? __builtin_clzll(high) : 64 + __builtin_clzll(static_cast<uint64_t>(bits));
}

// The cell's ink and its outline in box coordinates; the box is the cell
// plus r pixels on every side.
template <int CellW, int CellH, int BytesPerRow, int R>
struct Outline {
    static constexpr int kBoxW = CellW + 2 * R;
    static constexpr int kBoxH = CellH + 2 * R;
    static_assert(kBoxW <= kRowBits && BytesPerRow <= 8 && CellW <= 8 * BytesPerRow);
    std::array<BoxRow, kBoxH> ink{};
    std::array<BoxRow, kBoxH> outline;

    // withOutline false: the ink alone, for fill mode (outline is left unset).
    Outline(int byteCount, const uint8_t* bits, bool withOutline = true)
    {
        constexpr uint64_t kCellMask = ~uint64_t{0} << (64 - CellW);
        for (int v = 0; v < CellH; ++v) {
            // The row's bytes, leftmost pixel in bit 63; missing bytes are paper.
            const int first = v * BytesPerRow;
            uint64_t paper = 0;
            if (first + BytesPerRow <= byteCount) {
                for (int b = 0; b < BytesPerRow; ++b) paper = (paper << 8) | bits[first + b];
            } else {
                for (int b = 0; b < BytesPerRow; ++b)
                    paper = (paper << 8) | (first + b < byteCount ? bits[first + b] : 0xFF);
            }
            paper <<= 8 * (8 - BytesPerRow);
            ink[v + R] = static_cast<BoxRow>(~paper & kCellMask) << (64 - R);
        }
        if (!withOutline) return;
        // A paper pixel joins the outline when an ink pixel lies within
        // Chebyshev distance r: the (2r+1) square around every ink pixel, as
        // a dilation along the row followed by one along the column.
        std::array<BoxRow, kBoxH> wide;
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

// Sets the pixels of box row bits at (x, y) that lie inside the clip.
void PaintBits(PixelSurface& surface, BoxRow bits, int boxWidth, int x, int y, uint32_t colour)
{
    const PixelRect& clip = surface.Clip();
    if (bits == 0 || y < clip.top || y >= clip.bottom) return;
    const int first = std::max(0, clip.left - x), last = std::min(boxWidth, clip.right - x);
    if (first >= last) return;
    const BoxRow all = ~BoxRow{0};
    bits &= (all >> first) & ~(all >> last);
    uint32_t* row = surface.Row(y);
    const uint32_t value = 0xFF000000u | colour;
    // Run by run: the first set bit, then the ones that follow it.
    while (bits != 0) {
        const int start = LeadingZeros(bits);
        const BoxRow rest = ~(bits << start);
        const int length = rest == 0 ? kRowBits - start : LeadingZeros(rest);
        std::fill_n(row + (x + start), length, value);
        bits &= start + length >= kRowBits ? 0 : all >> (start + length);
    }
}

}  // namespace

void DrawGlyph(PixelSurface& surface, int byteCount, const uint8_t* cellBits, int x, int y,
               uint32_t highlightColour, uint32_t normalColour, int fillPercent, int mode)
{
    if (!cellBits) byteCount = 0;
    const int fill = std::clamp(fillPercent, 0, 100);
    constexpr int r = Glyph::kLargeRadius;

    constexpr int boxW = LargeOutline::kBoxW;
    const LargeOutline o(byteCount, cellBits, mode != Glyph::kFillMode);

    if (mode == Glyph::kFillMode) {
        const int rows = fill * Glyph::kLargeHeight / 100;
        for (int v = 0; v < rows; ++v) PaintBits(surface, o.ink[r + v], boxW, x, y + r + v, highlightColour);
        return;
    }

    for (int by = 0; by < LargeOutline::kBoxH; ++by) {
        if (fill == 0)
            PaintBits(surface, o.ink[by], boxW, x, y + by, normalColour);
        else if (fill == 100)
            PaintBits(surface, o.ink[by], boxW, x, y + by, highlightColour);
        PaintBits(surface, o.outline[by], boxW, x, y + by, Glyph::kBlack);
    }
}

void DrawSmallGlyph(PixelSurface& surface, int byteCount, const uint8_t* cellBits, int x, int y)
{
    if (!cellBits) byteCount = 0;
    const SmallOutline o(byteCount, cellBits);
    for (int by = 0; by < SmallOutline::kBoxH; ++by) {
        PaintBits(surface, o.ink[by], SmallOutline::kBoxW, x, y + by, Glyph::kBlack);
        PaintBits(surface, o.outline[by], SmallOutline::kBoxW, x, y + by, Glyph::kWhite);
    }
}
