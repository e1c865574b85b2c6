#include "overlay/ScaledSutraGrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The first device pixel of each window pixel 0..count.
std::vector<int> DeviceEdges(int count, double scale)
{
    std::vector<int> edges(static_cast<size_t>(count) + 1);
    for (int v = 0; v <= count; ++v) edges[static_cast<size_t>(v)] = static_cast<int>(std::ceil(v * scale - 0.5));
    return edges;
}

}  // namespace

void DrawSutraGridScaled(PixelSurface& device, const SmallGlyphCache& cells, int width, int height,
                         double scale)
{
    if (width <= 0 || height <= 0 || !(scale > 0)) return;
    // A cell's box reaches past the area's right and bottom edges by at most
    // its own size.
    constexpr int kBoxW = Glyph::kSmallWidth + 2 * Glyph::kSmallRadius;
    constexpr int kBoxH = Glyph::kSmallHeight + 2 * Glyph::kSmallRadius;
    const std::vector<int> ex = DeviceEdges(width + kBoxW, scale);
    const std::vector<int> ey = DeviceEdges(height + kBoxH, scale);
    // Nothing is written outside the area, as on a surface of its size.
    const PixelRect clip = device.Clip().Intersected(
        {0, 0, ex[static_cast<size_t>(width)], ey[static_cast<size_t>(height)]});
    ForEachGridCell(width, height, cells.Count(), [&](int x, int y, int32_t i) {
        for (const GlyphRun& run : cells.Stamp(i)) {
            const size_t v = static_cast<size_t>(y + run.row);
            const int y0 = std::max(ey[v], clip.top);
            const int y1 = std::min(ey[v + 1], clip.bottom);
            const int x0 = std::max(ex[static_cast<size_t>(x + run.x)], clip.left);
            const int x1 = std::min(ex[static_cast<size_t>(x + run.x + run.length)], clip.right);
            if (x0 >= x1 || y0 >= y1) continue;
            const uint32_t colour = 0xFF000000u | run.colour;
            for (int dy = y0; dy < y1; ++dy) std::fill(device.Row(dy) + x0, device.Row(dy) + x1, colour);
        }
    });
}
