// Repainting a 100 x 100 corner of a 36 MB title picture (3464 x 3464, 24
// bits): decoded again for the paint, as the packed picture alone allows,
// and from the image the title window decodes once.
//   build/bench/title_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <vector>

#include "title/PackedBmp.h"
#include "title/PaintBmp.h"

namespace {

// Builds a whole BMP file in memory and has LoadBmpFile parse it, so the headers must be ones it
// accepts: the result is dereferenced directly.
PackedBmp LargeTitle()
{
    const int w = 3464, h = 3464;
    // Rows are padded to a multiple of 4 bytes; 3464 * 3 = 10392 already is one, giving 35,997,942
    // bytes with the headers.
    const int stride = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> file(54 + static_cast<size_t>(stride) * h);
    // Writes the low byte first, as BMP fields are stored: 54 becomes 54, 0, 0, 0.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    // One plane and 24 bits; the fields left at zero include the compression, meaning plain
    // pixels.
    file[26] = 1, file[28] = 24;
    for (size_t i = 54; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);
    MemoryPictureFile f(file);
    return *LoadBmpFile(f).picture;
}

const PackedBmp& Title()
{
    static const PackedBmp title = LargeTitle();
    return title;
}

void BM_RepaintCornerDecodingEachTime(benchmark::State& st)
{
    QImage target(100, 100, QImage::Format_RGB32);
    for (auto _ : st) {
        QPainter painter(&target);
        benchmark::DoNotOptimize(PaintBmp(painter, QRect(0, 0, 100, 100), &Title(), QRect(0, 0, 100, 100), nullptr));
    }
}
BENCHMARK(BM_RepaintCornerDecodingEachTime)->Unit(benchmark::kMillisecond);

void BM_RepaintCornerFromTheDecodedImage(benchmark::State& st)
{
    // Decoded ahead of the loop, so only the painting is timed.
    const QImage decoded = DecodePackedBmp(Title());
    QImage target(100, 100, QImage::Format_RGB32);
    for (auto _ : st) {
        QPainter painter(&target);
        benchmark::DoNotOptimize(PaintBmp(painter, QRect(0, 0, 100, 100), decoded, QRect(0, 0, 100, 100)));
    }
}
BENCHMARK(BM_RepaintCornerFromTheDecodedImage)->Unit(benchmark::kMicrosecond);

}  // namespace
