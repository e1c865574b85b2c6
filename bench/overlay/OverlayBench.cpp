// One full paint of the copying sheet: the capture copied into the sheet and
// the whole sutra grid written over it. A frame at 60 Hz is 16.7 ms. The
// sheet as it was composed before runs beside it (Before), for a ratio from
// one run: --benchmark_enable_random_interleaving=true mixes them. Here the
// allocator hands each sheet the memory of the one before; the program's
// sheets get fresh memory, which MALLOC_MMAP_THRESHOLD_=1048576 in the
// environment gives every sheet here too.
#include <benchmark/benchmark.h>

#include <QImage>
#include <random>

#include "core/PhraseTables.h"
#include "SheetBefore.h"
#include "overlay/CopyingOverlay.h"

namespace {

// Glyph-like cells: strokes across and down each character, about a
// quarter of the cell in ink, so the outline work is that of real text.
MonoBitmap Strokes(int resourceId)
{
    const int n = resourceId - 130;
    const int count = PhraseTables::CharacterCount(n);
    MonoBitmap b = MonoBitmap::Blank(27 * count, 27);
    std::mt19937 rng(static_cast<unsigned>(resourceId));
    for (int j = 0; j < count; ++j) {
        for (int s = 0; s < 4; ++s) {
            const int at = 3 + static_cast<int>(rng() % 21);
            for (int t = 2; t < 25; ++t) {
                b.SetInk(27 * j + t, at, true);
                b.SetInk(27 * j + t, at + 1, true);
                b.SetInk(27 * j + at, t, true);
                b.SetInk(27 * j + at + 1, t, true);
            }
        }
    }
    return b;
}

QImage Capture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | static_cast<uint32_t>((x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x60);
    }
    return image;
}

// Arguments: the window's width and height, and the screen's scale in
// hundredths; the capture has the screen's device pixels.
enum class Sheet { Before, New, Again };

// Again: the sheet before is given back to be written again, as a sheet
// shown again does.
template <Sheet kSheet>
void OverlayPaint(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const double scale = static_cast<double>(state.range(2)) / 100;
    const SmallGlyphCache cells(&Strokes);
    const QImage capture = Capture(static_cast<int>(w * scale), static_cast<int>(h * scale));
    QImage sheet;
    for (auto _ : state) {
        if (kSheet == Sheet::Before)
            sheet = before::ComposeOverlayImage(capture, QSize(w, h), cells, scale);
        else
            sheet = ComposeOverlayImage(capture, QSize(w, h), cells, scale,
                                        kSheet == Sheet::Again ? std::move(sheet) : QImage());
        benchmark::DoNotOptimize(sheet.constBits());
    }
    state.SetLabel(std::to_string(capture.width()) + "x" + std::to_string(capture.height()) + " device pixels");
}

void BM_OverlayPaint(benchmark::State& state) { OverlayPaint<Sheet::New>(state); }
void BM_OverlayPaintAgain(benchmark::State& state) { OverlayPaint<Sheet::Again>(state); }
void BM_OverlayPaintBefore(benchmark::State& state) { OverlayPaint<Sheet::Before>(state); }

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080, 100})->Args({3840, 2160, 100})->Args({1920, 1080, 200})->Args({2560, 1440, 150});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_OverlayPaint)->Apply(Sizes);
BENCHMARK(BM_OverlayPaintAgain)->Apply(Sizes);
BENCHMARK(BM_OverlayPaintBefore)->Apply(Sizes);
BENCHMARK_MAIN();
