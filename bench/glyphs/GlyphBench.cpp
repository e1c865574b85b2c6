// One character through the glyph renderer: the outlined draw of a page
// column, the fill of a highlight, and the overlay's small character.
//   build/bench/glyph_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "glyphs/GlyphRenderer.h"

namespace {

// Strokes three pixels wide over the character's part of the cell and a
// column of dots for the reading.
template <int W, int H, int BPR>
std::array<uint8_t, BPR * H> StrokedCell(int cellW)
{
    std::array<uint8_t, BPR * H> bits;
    bits.fill(0xFF);
    for (int v = 3; v < H - 3; ++v)
        for (int u = 3; u < cellW - 3; ++u)
            if (u % 9 < 3 || v % 11 < 3) bits[v * BPR + u / 8] &= static_cast<uint8_t>(~(0x80 >> (u % 8)));
    return bits;
}

struct Surface {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(200 * 100, 0xFF808080u);
    PixelSurface surface{pixels.data(), 200, 100, 200};
};

void BM_DrawGlyphOutline(benchmark::State& st)
{
    const auto cell = StrokedCell<64, 40, 8>(40);
    Surface s;
    for (auto _ : st) {
        DrawGlyph(s.surface, 320, cell.data(), 10, 10, 0x00FF00, 0xFFFFFF, 0, 0);
        benchmark::DoNotOptimize(s.pixels.data());
    }
}

void BM_DrawGlyphFill(benchmark::State& st)
{
    const auto cell = StrokedCell<64, 40, 8>(40);
    Surface s;
    for (auto _ : st) {
        DrawGlyph(s.surface, 320, cell.data(), 10, 10, 0x00FF00, 0xFFFFFF, 100, 1);
        benchmark::DoNotOptimize(s.pixels.data());
    }
}

void BM_DrawSmallGlyph(benchmark::State& st)
{
    const auto cell = StrokedCell<32, 27, 4>(27);
    Surface s;
    for (auto _ : st) {
        DrawSmallGlyph(s.surface, 108, cell.data(), 10, 10);
        benchmark::DoNotOptimize(s.pixels.data());
    }
}

BENCHMARK(BM_DrawGlyphOutline);
BENCHMARK(BM_DrawGlyphFill);
BENCHMARK(BM_DrawSmallGlyph);

}  // namespace

BENCHMARK_MAIN();
