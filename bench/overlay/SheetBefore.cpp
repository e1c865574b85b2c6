// The copying sheet as it was composed before it was written a pixel at a
// time from the capture: the capture's rows copied in, then the grid's
// cells written over them. Kept to measure the sheet against, in one run.
#include "SheetBefore.h"

#include <QColorSpace>
#include <QPainter>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kBoxW = Glyph::kSmallWidth + 2 * Glyph::kSmallRadius;
constexpr int kBoxH = Glyph::kSmallHeight + 2 * Glyph::kSmallRadius;
// Rows prepared and written together, while they are still in the cache.
constexpr int kChunkRows = 1;
// Pixels written four at a time, in blocks at the same places of the row
// for every cell: a block that overlaps the neighbouring column's is then
// read back whole from the store before it, never half of one (which the
// processor would have to wait for).
constexpr int kBlock = 4;
constexpr int kPad = kBlock;
// The renderer's colours (outline and ink): the byte patterns take up to
// three, a grid of more is written run by run.
constexpr int kColours = 3;

// The first device pixel of each window pixel 0..count.
std::vector<int> DeviceEdges(int count, double scale)
{
    std::vector<int> edges(static_cast<size_t>(count) + 1);
    for (int v = 0; v <= count; ++v) edges[static_cast<size_t>(v)] = static_cast<int>(std::ceil(v * scale - 0.5));
    return edges;
}

// The grid of one area, arranged to be written a device row at a time. A
// row of the screen meets one line of one cell in each column (the boxes
// are as tall as the row pitch), so it is written in one pass from right to
// left, in the order the cells come in the text, and each pixel ends as the
// cell-by-cell drawing leaves it.
struct GridRows {
    std::vector<int> ex;
    PixelRect clip;
    std::vector<int> columnX;   // in text order, right to left
    size_t rows = 0;
    std::vector<int32_t> cell;  // the character of column c, row r at c * rows + r
    // For each device row inside the clip: its grid row and the line of
    // the cells there, or -1 between the rows.
    std::vector<int> gridRow, line;
    // Each stamp's runs by line: those of line l from lineStart[s * (kBoxH + 1) + l].
    std::vector<uint32_t> lineStart;
    // At a whole-number scale every cell line is the same row of device
    // pixels wherever it stands: the stamps' lines laid out once, kBoxW x
    // scale pixels each between kPad pixels on either side, each pixel the
    // number of its colour in the palette, 0 where the stamp leaves it
    // alone. A byte a pixel keeps the lines of a row of cells in the cache.
    int whole = 0;
    int patternStride = 0;
    std::vector<uint8_t> pattern;
    std::array<uint32_t, kColours + 1> palette{};
};

GridRows PlanRows(const PixelSurface& device, const SmallGlyphCache& cells, int width, int height, double scale)
{
    GridRows g;
    g.ex = DeviceEdges(width + kBoxW, scale);
    const std::vector<int> ey = DeviceEdges(height + kBoxH, scale);
    // Nothing is written outside the area, as on a surface of its size.
    g.clip = device.Clip().Intersected({0, 0, g.ex[static_cast<size_t>(width)], ey[static_cast<size_t>(height)]});
    std::vector<int> rowY;
    ForEachGridCell(width, height, cells.Count(), [&](int x, int y, int32_t i) {
        if (g.columnX.empty() || g.columnX.back() != x) g.columnX.push_back(x);
        if (g.columnX.size() == 1) rowY.push_back(y);
        g.cell.push_back(i);
    });
    g.rows = rowY.size();
    if (g.clip.IsEmpty() || g.cell.empty()) return g;

    g.gridRow.assign(static_cast<size_t>(g.clip.Height()), -1);
    g.line.assign(static_cast<size_t>(g.clip.Height()), 0);
    for (size_t r = 0; r < g.rows; ++r)
        for (int l = 0; l < kBoxH; ++l) {
            const size_t v = static_cast<size_t>(rowY[r] + l);
            for (int dy = std::max(ey[v], g.clip.top); dy < std::min(ey[v + 1], g.clip.bottom); ++dy) {
                g.gridRow[static_cast<size_t>(dy - g.clip.top)] = static_cast<int>(r);
                g.line[static_cast<size_t>(dy - g.clip.top)] = l;
            }
        }

    const size_t count = static_cast<size_t>(cells.Count());
    g.lineStart.resize(count * (kBoxH + 1));
    for (size_t s = 0; s < count; ++s) {
        const GlyphStamp& stamp = cells.Stamp(static_cast<int32_t>(s));
        uint32_t k = 0;
        for (int l = 0; l <= kBoxH; ++l) {
            while (k < stamp.size() && stamp[k].row < l) ++k;
            g.lineStart[s * (kBoxH + 1) + static_cast<size_t>(l)] = k;
        }
    }

    constexpr int kMaxWhole = 4;
    if (scale >= 1 && scale <= kMaxWhole && std::floor(scale) == scale) {
        int colours = 0;
        auto number = [&](uint32_t colour) {
            for (int k = 1; k <= colours; ++k)
                if (g.palette[static_cast<size_t>(k)] == colour) return k;
            if (colours == kColours) return -1;
            g.palette[static_cast<size_t>(++colours)] = colour;
            return colours;
        };
        g.whole = static_cast<int>(scale);
        g.patternStride = kBoxW * g.whole + 2 * kPad;
        const size_t w = static_cast<size_t>(g.patternStride);
        g.pattern.assign(count * kBoxH * w, 0);
        for (size_t s = 0; s < count && g.whole; ++s)
            for (const GlyphRun& run : cells.Stamp(static_cast<int32_t>(s))) {
                const int n = number(0xFF000000u | run.colour);
                if (n < 0 || run.row >= kBoxH || run.x + run.length > kBoxW) {
                    g.whole = 0;
                    break;
                }
                uint8_t* p = g.pattern.data() + (s * kBoxH + run.row) * w + kPad;
                std::fill(p + run.x * g.whole, p + (run.x + run.length) * g.whole, static_cast<uint8_t>(n));
            }
        if (!g.whole) g.pattern = {};
    }
    return g;
}

// Writes a pattern's pixels that have a colour over n device pixels.
inline void Stamp(uint32_t* row, const uint8_t* pattern, int n, const std::array<uint32_t, kColours + 1>& palette)
{
    int j = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i c1 = _mm_set1_epi32(static_cast<int>(palette[1]));
    const __m128i c2 = _mm_set1_epi32(static_cast<int>(palette[2]));
    const __m128i c3 = _mm_set1_epi32(static_cast<int>(palette[3]));
    for (; j + 4 <= n; j += 4) {
        int32_t four;
        std::memcpy(&four, pattern + j, 4);
        if (!four) continue;
        const __m128i k = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
        const __m128i m1 = _mm_cmpeq_epi32(k, _mm_set1_epi32(1));
        const __m128i m2 = _mm_cmpeq_epi32(k, _mm_set1_epi32(2));
        const __m128i m3 = _mm_cmpeq_epi32(k, _mm_set1_epi32(3));
        const __m128i colour = _mm_or_si128(_mm_or_si128(_mm_and_si128(m1, c1), _mm_and_si128(m2, c2)),
                                            _mm_and_si128(m3, c3));
        const __m128i written = _mm_or_si128(_mm_or_si128(m1, m2), m3);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j), _mm_or_si128(colour, _mm_andnot_si128(written, d)));
    }
#endif
    for (; j < n; ++j)
        if (pattern[j]) row[j] = palette[pattern[j]];
}

void WriteRow(PixelSurface& device, const SmallGlyphCache& cells, const GridRows& g, int dy)
{
    const int r = g.gridRow[static_cast<size_t>(dy - g.clip.top)];
    if (r < 0) return;
    const int l = g.line[static_cast<size_t>(dy - g.clip.top)];
    uint32_t* row = device.Row(dy);
    for (size_t c = 0; c < g.columnX.size(); ++c) {
        const size_t i = static_cast<size_t>(g.cell[c * g.rows + static_cast<size_t>(r)]);
        if (g.whole) {
            const int w = kBoxW * g.whole;
            const int x0 = g.columnX[c] * g.whole;
            const uint8_t* line =
                g.pattern.data() + (i * kBoxH + static_cast<size_t>(l)) * static_cast<size_t>(g.patternStride) + kPad;
            // Whole blocks from the row's start, the padding's zeros leaving
            // the pixels beside the cell as they are; at the clip's edges
            // only the pixels inside it.
            const int a = x0 - x0 % kBlock;
            const int b = x0 + w + (kBlock - (x0 + w) % kBlock) % kBlock;
            if (x0 >= 0 && a >= g.clip.left && b <= g.clip.right) {
                Stamp(row + a, line + (a - x0), b - a, g.palette);
                continue;
            }
            const int lo = std::max(x0, g.clip.left);
            const int hi = std::min(x0 + w, g.clip.right);
            if (lo < hi) Stamp(row + lo, line + (lo - x0), hi - lo, g.palette);
            continue;
        }
        const GlyphStamp& stamp = cells.Stamp(static_cast<int32_t>(i));
        const size_t x = static_cast<size_t>(g.columnX[c]);
        const uint32_t* start = g.lineStart.data() + i * (kBoxH + 1) + static_cast<size_t>(l);
        for (uint32_t k = start[0]; k < start[1]; ++k) {
            const GlyphRun& run = stamp[k];
            const int x0 = std::max(g.ex[x + run.x], g.clip.left);
            const int x1 = std::min(g.ex[x + run.x + run.length], g.clip.right);
            if (x0 < x1) std::fill(row + x0, row + x1, 0xFF000000u | run.colour);
        }
    }
}

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

namespace before {

void DrawSutraGridScaled(PixelSurface& device, const SmallGlyphCache& cells, int width, int height,
                         double scale, int bands, const std::function<void(int top, int bottom)>& prepare)
{
    const bool drawn = width > 0 && height > 0 && scale > 0;
    const GridRows g = drawn ? PlanRows(device, cells, width, height, scale) : GridRows{};
    const bool anything = drawn && !g.clip.IsEmpty() && !g.cell.empty();
    if (!anything && !prepare) return;
    const int top = prepare ? 0 : g.clip.top;
    const int height_ = prepare ? device.Height() : g.clip.Height();
    if (height_ <= 0) return;
    // Bands of rows on the cores this process may use; a band too thin is
    // not worth a thread.
    constexpr int kMinBandRows = 128;
    if (bands <= 0) bands = std::min(UsableCores(), std::max(1, height_ / kMinBandRows));
    bands = std::clamp(bands, 1, height_);
    auto band = [&](int b) {
        const int from = top + static_cast<int>(static_cast<int64_t>(height_) * b / bands);
        const int to = top + static_cast<int>(static_cast<int64_t>(height_) * (b + 1) / bands);
        for (int y = from; y < to; y += kChunkRows) {
            const int end = std::min(y + kChunkRows, to);
            if (prepare) prepare(y, end);
            if (!anything) continue;
            for (int dy = std::max(y, g.clip.top); dy < std::min(end, g.clip.bottom); ++dy) WriteRow(device, cells, g, dy);
        }
    };
    std::vector<std::thread> helpers;
    for (int b = 1; b < bands; ++b) helpers.emplace_back(band, b);
    band(0);
    for (std::thread& t : helpers) t.join();
}

namespace {

bool WithinAPixel(const QSizeF& a, const QSizeF& b)
{
    return std::abs(a.width() - b.width()) < 1.0 && std::abs(a.height() - b.height()) < 1.0;
}

}  // namespace

QImage ComposeOverlayImage(const QImage& capture, const QSize& size, const SmallGlyphCache& cells,
                           qreal scale)
{
    if (size.isEmpty() || !(scale > 0)) return {};
    // The sheet has the screen's device pixels; the grid is laid out in the
    // window's own pixels and written at the scale.
    const QSizeF dense = QSizeF(size) * scale;
    QImage sheet;
    std::function<void(int, int)> copyIn;
    const bool copied = !capture.isNull() && WithinAPixel(capture.size(), dense) &&
                        capture.format() == QImage::Format_RGB32;
    if (copied) {
        // The capture's rows are copied in band by band just before the grid
        // is written over them, while they are in the cache.
        sheet = QImage(capture.size(), QImage::Format_RGB32);
        if (!sheet.isNull()) {
            sheet.setColorSpace(capture.colorSpace());
            sheet.setDotsPerMeterX(capture.dotsPerMeterX());
            sheet.setDotsPerMeterY(capture.dotsPerMeterY());
        }
    } else if (!capture.isNull() && WithinAPixel(capture.size(), dense)) {
        sheet = capture.convertToFormat(QImage::Format_RGB32);
    } else if (!capture.isNull() && WithinAPixel(capture.deviceIndependentSize(), size)) {
        // A capture of another density than the screen's: each of its
        // pixels on whole device pixels, never smoothed.
        sheet = capture.scaled(dense.toSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    } else {
        // No capture (no access to the screen, or a compositor that refuses
        // it): white paper, with whatever part of a capture there is.
        sheet = QImage(dense.toSize(), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        if (!capture.isNull()) {
            QImage part = capture;
            part.setDevicePixelRatio(1.0);
            QPainter painter(&sheet);
            painter.drawImage(0, 0, part);
        }
    }
    if (sheet.isNull()) return {};
    // bits() detaches the sheet from the capture before it is written, and
    // the rows are not detached again from the bands' threads.
    PixelSurface surface(reinterpret_cast<uint32_t*>(sheet.bits()), sheet.width(), sheet.height(),
                         static_cast<int>(sheet.bytesPerLine() / 4));
    if (copied) {
        const uchar* from = capture.constBits();
        const qsizetype fromStride = capture.bytesPerLine();
        const size_t bytes = static_cast<size_t>(sheet.width()) * 4;
        copyIn = [&surface, from, fromStride, bytes](int top, int bottom) {
            for (int y = top; y < bottom; ++y) std::memcpy(surface.Row(y), from + y * fromStride, bytes);
        };
    }
    DrawSutraGridScaled(surface, cells, size.width(), size.height(), scale, 0, copyIn);
    sheet.setDevicePixelRatio(scale);
    return sheet;
}

}  // namespace before
