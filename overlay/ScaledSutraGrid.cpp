#include "overlay/ScaledSutraGrid.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <thread>
#include <vector>

#include "overlay/SheetRows.h"

namespace {

constexpr int kBoxW = Glyph::kSmallWidth + 2 * Glyph::kSmallRadius;
constexpr int kBoxH = Glyph::kSmallHeight + 2 * Glyph::kSmallRadius;
// The cells' lines are laid into a row's colour numbers this many bytes at
// a time.
constexpr int kLayBlock = 16;
// Where a cell's pixels fall, relative to its first, is the same for every
// column at a whole scale and for a few kinds of column at a fractional
// one (1.5: two, 1.25: four); each kind gets the cells' lines laid out
// once, as long as they stay few and small.
constexpr size_t kMaxPhases = 8;
constexpr size_t kMaxPatternBytes = size_t{8} << 20;

using Offsets = std::array<int, kBoxW + 1>;

// The first device pixel of each window pixel 0..count.
std::vector<int> DeviceEdges(int count, double scale)
{
    std::vector<int> edges(static_cast<size_t>(count) + 1);
    for (int v = 0; v <= count; ++v) edges[static_cast<size_t>(v)] = static_cast<int>(std::ceil(v * scale - 0.5));
    return edges;
}

// The grid of one area, arranged to be written a device row at a time. A
// row of the screen meets one line of one cell in each column (the boxes
// are as tall as the row pitch), so it is laid out in one pass from right
// to left, in the order the cells come in the text, and each pixel ends as
// the cell-by-cell drawing leaves it.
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

    // A row is first laid out as a byte a pixel, the number of its colour
    // in the palette or 0 where no cell writes it, then written from that
    // and the pixels under it. A grid of more colours than the palette
    // holds is written run by run over the pixels under it.
    bool indexed = false;
    SheetRows::Palette palette;
    std::vector<uint32_t> runFirst;  // stamp s's runs' numbers from runFirst[s]
    std::vector<uint8_t> runNumber;
    // The kind of each column, or -1 for one laid run by run; the cells'
    // lines of kind p, line l of every stamp side by side (a row reads only
    // those): that of stamp s at ((p * kBoxH + l) * count + s) * patternStride.
    std::vector<int> columnPhase;
    std::vector<int> columnStart;  // each column's first device pixel
    std::vector<int32_t> rowCell;  // the character of row r, column c at r * columns + c
    int patternStride = 0;
    size_t count = 0;
    std::vector<uint8_t> pattern;
    size_t LineAt(int phase, size_t s, int l) const
    {
        return ((static_cast<size_t>(phase) * kBoxH + static_cast<size_t>(l)) * count + s) *
               static_cast<size_t>(patternStride);
    }
    const uint8_t* Line(int phase, size_t s, int l) const { return pattern.data() + LineAt(phase, s, l); }
    // Where every column has its kind and two columns apart never meet
    // (each cell meets only its neighbours), the columns are copied in,
    // not laid over each other: the even ones into one row, the odd ones
    // into another, the pixels a cell covers of the next column's marked
    // kOver, and the two rows merged.
    bool split = false;
    size_t indexBytes = 0;  // a row's colour numbers, with room for the last cell's line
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
    g.count = count;
    g.lineStart.resize(count * (kBoxH + 1));
    for (size_t s = 0; s < count; ++s) {
        const GlyphStamp& stamp = cells.Stamp(static_cast<int32_t>(s));
        uint32_t k = 0;
        for (int l = 0; l <= kBoxH; ++l) {
            while (k < stamp.size() && stamp[k].row < l) ++k;
            g.lineStart[s * (kBoxH + 1) + static_cast<size_t>(l)] = k;
        }
    }

    // The colours' numbers; a run outside its box (which no stamp has) is
    // written as it is, run by run.
    g.indexed = true;
    g.runFirst.resize(count + 1);
    for (size_t s = 0; s < count && g.indexed; ++s) {
        g.runFirst[s] = static_cast<uint32_t>(g.runNumber.size());
        for (const GlyphRun& run : cells.Stamp(static_cast<int32_t>(s))) {
            const uint32_t colour = 0xFF000000u | run.colour;
            int n = 1;
            while (n <= g.palette.count && g.palette.colour[static_cast<size_t>(n)] != colour) ++n;
            if (n > g.palette.count) {
                if (n > SheetRows::kColours) g.indexed = false;
                else g.palette.colour[static_cast<size_t>(++g.palette.count)] = colour;
            }
            if (run.row >= kBoxH || run.x + run.length > kBoxW) g.indexed = false;
            g.runNumber.push_back(static_cast<uint8_t>(n));
        }
    }
    g.runFirst[count] = static_cast<uint32_t>(g.runNumber.size());
    if (!g.indexed) return g;

    std::vector<Offsets> phases;
    g.columnPhase.assign(g.columnX.size(), -1);
    for (size_t c = 0; c < g.columnX.size(); ++c) {
        const size_t x = static_cast<size_t>(g.columnX[c]);
        Offsets o;
        for (size_t k = 0; k <= kBoxW; ++k) o[k] = g.ex[x + k] - g.ex[x];
        size_t p = std::find(phases.begin(), phases.end(), o) - phases.begin();
        if (p == phases.size()) {
            if (phases.size() == kMaxPhases) continue;
            phases.push_back(o);
        }
        g.columnPhase[c] = static_cast<int>(p);
    }
    int span = 0;
    for (const Offsets& o : phases) span = std::max(span, o[kBoxW]);
    // Whole blocks, the bytes past the cell 0 so that they leave the row's
    // as they are.
    g.patternStride = (span + kLayBlock - 1) / kLayBlock * kLayBlock;
    const size_t patternBytes = phases.size() * count * kBoxH * static_cast<size_t>(g.patternStride);
    if (patternBytes > kMaxPatternBytes) {
        std::fill(g.columnPhase.begin(), g.columnPhase.end(), -1);
        g.patternStride = 0;
    } else {
        g.split = !phases.empty() && std::find(g.columnPhase.begin(), g.columnPhase.end(), -1) == g.columnPhase.end();
        for (size_t c = 0; c + 2 < g.columnX.size() && g.split; ++c)
            g.split = g.ex[static_cast<size_t>(g.columnX[c])] - g.ex[static_cast<size_t>(g.columnX[c + 2])] >= g.patternStride;
        g.pattern.assign(patternBytes, 0);
        for (size_t p = 0; p < phases.size(); ++p)
            for (size_t s = 0; s < count; ++s) {
                const GlyphStamp& stamp = cells.Stamp(static_cast<int32_t>(s));
                for (size_t k = 0; k < stamp.size(); ++k) {
                    const GlyphRun& run = stamp[k];
                    uint8_t* line = g.pattern.data() + g.LineAt(static_cast<int>(p), s, run.row);
                    const uint8_t n = g.runNumber[g.runFirst[s] + k];
                    const int from = phases[p][run.x], to = phases[p][run.x + run.length];
                    // The next column starts no nearer than a pitch on.
                    const int over = g.split ? std::clamp(phases[p][SutraGrid::kPitch], from, to) : to;
                    std::fill(line + from, line + over, n);
                    std::fill(line + over, line + to, static_cast<uint8_t>(n | SheetRows::kOver));
                }
            }
    }
    const size_t columns = g.columnX.size();
    g.columnStart.resize(columns);
    for (size_t c = 0; c < columns; ++c) g.columnStart[c] = g.ex[static_cast<size_t>(g.columnX[c])];
    g.rowCell.resize(g.cell.size());
    for (size_t c = 0; c < columns; ++c)
        for (size_t r = 0; r < g.rows; ++r) g.rowCell[r * columns + c] = g.cell[c * g.rows + r];
    // Only a cell that starts inside the clip is laid.
    g.indexBytes = static_cast<size_t>(device.Width()) + static_cast<size_t>(g.patternStride) + kLayBlock;
    return g;
}

// A row's colour numbers inside the clip, 0 outside it, from the two rows
// of a split grid (which must start as 0 for the band): gives the merged row.
const uint8_t* CopyRow(const GridRows& g, uint8_t* index, int r, int l)
{
    uint8_t* rows[2] = {index, index + g.indexBytes};
    const size_t columns = g.columnX.size();
    const int32_t* cell = g.rowCell.data() + static_cast<size_t>(r) * columns;
    for (size_t c = 0; c < columns; ++c) {
        const int x = g.columnStart[c];
        if (x >= g.clip.right) continue;
        const uint8_t* line = g.Line(g.columnPhase[c], static_cast<size_t>(cell[c]), l);
        uint8_t* to = rows[c & 1] + x;
        for (int j = 0; j < g.patternStride; j += kLayBlock) std::memcpy(to + j, line + j, kLayBlock);
    }
    for (uint8_t* row : rows) {
        std::memset(row, 0, static_cast<size_t>(g.clip.left));
        std::memset(row + g.clip.right, 0, g.indexBytes - static_cast<size_t>(g.clip.right));
    }
    uint8_t* merged = index + 2 * g.indexBytes;
    SheetRows::Merge(merged, rows[0], rows[1], g.clip.right);
    return merged;
}

// A row's colour numbers inside the clip, 0 outside it.
const uint8_t* LayRow(const GridRows& g, const SmallGlyphCache& cells, uint8_t* index, int r, int l)
{
    if (g.split) return CopyRow(g, index, r, l);
    std::memset(index, 0, g.indexBytes);
    for (size_t c = 0; c < g.columnX.size(); ++c) {
        const size_t i = static_cast<size_t>(g.cell[c * g.rows + static_cast<size_t>(r)]);
        const size_t x = static_cast<size_t>(g.columnX[c]);
        const int phase = g.columnPhase[c];
        if (g.ex[x] >= g.clip.right) continue;
        if (phase >= 0) {
            SheetRows::Lay(index + g.ex[x], g.Line(phase, i, l), g.patternStride);
            continue;
        }
        const GlyphStamp& stamp = cells.Stamp(static_cast<int32_t>(i));
        const uint32_t* start = g.lineStart.data() + i * (kBoxH + 1) + static_cast<size_t>(l);
        for (uint32_t k = start[0]; k < start[1]; ++k) {
            const GlyphRun& run = stamp[k];
            const int x0 = g.ex[x + run.x], x1 = std::min(g.ex[x + run.x + run.length], g.clip.right);
            if (x0 < x1) std::memset(index + x0, g.runNumber[g.runFirst[i] + k], static_cast<size_t>(x1 - x0));
        }
    }
    std::memset(index, 0, static_cast<size_t>(g.clip.left));
    std::memset(index + g.clip.right, 0, g.indexBytes - static_cast<size_t>(g.clip.right));
    return index;
}

// The grid's runs of a row written straight over it, for a grid of more
// colours than a row's numbers take.
void WriteRuns(PixelSurface& device, const SmallGlyphCache& cells, const GridRows& g, int dy, int r, int l)
{
    uint32_t* row = device.Row(dy);
    for (size_t c = 0; c < g.columnX.size(); ++c) {
        const size_t i = static_cast<size_t>(g.cell[c * g.rows + static_cast<size_t>(r)]);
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

void DrawSutraGridScaled(PixelSurface& device, const SmallGlyphCache& cells, int width, int height,
                         double scale, int bands, const PixelsUnder& under)
{
    const bool drawn = width > 0 && height > 0 && scale > 0;
    const GridRows g = drawn ? PlanRows(device, cells, width, height, scale) : GridRows{};
    const bool anything = drawn && !g.clip.IsEmpty() && !g.cell.empty();
    const bool copied = under.bits != nullptr;
    if (!anything && !copied) return;
    const int top = copied ? 0 : g.clip.top;
    const int height_ = copied ? device.Height() : g.clip.Height();
    if (height_ <= 0 || device.Width() <= 0) return;
    const SheetRows::Path path = SheetRows::Best();
    // Bands of rows on the cores this process may use; a band too thin is
    // not worth a thread.
    constexpr int kMinBandRows = 128;
    if (bands <= 0) bands = std::min(UsableCores(), std::max(1, height_ / kMinBandRows));
    bands = std::clamp(bands, 1, height_);
    auto band = [&](int b) {
        const int from = top + static_cast<int>(static_cast<int64_t>(height_) * b / bands);
        const int to = top + static_cast<int>(static_cast<int64_t>(height_) * (b + 1) / bands);
        std::vector<uint8_t> index(g.indexed ? g.indexBytes * (g.split ? 3 : 1) : 0);
        for (int dy = from; dy < to; ++dy) {
            uint32_t* row = device.Row(dy);
            const uint32_t* below = copied ? under.bits + under.stride * dy : row;
            const int r = anything && dy >= g.clip.top && dy < g.clip.bottom
                              ? g.gridRow[static_cast<size_t>(dy - g.clip.top)]
                              : -1;
            if (r < 0 || !g.indexed) {
                if (copied) SheetRows::Copy(path, row, below, device.Width(), under.opaque);
                if (r >= 0) WriteRuns(device, cells, g, dy, r, g.line[static_cast<size_t>(dy - g.clip.top)]);
                continue;
            }
            const uint8_t* numbers = LayRow(g, cells, index.data(), r, g.line[static_cast<size_t>(dy - g.clip.top)]);
            if (copied)
                SheetRows::Compose(path, row, below, numbers, device.Width(), g.palette, under.opaque);
            else
                SheetRows::Compose(path, row + g.clip.left, row + g.clip.left, numbers + g.clip.left,
                                   g.clip.Width(), g.palette, 0);
        }
        // The rows were stored past the cache: in memory before the band ends.
        SheetRows::Finish();
    };
    std::vector<std::thread> helpers;
    for (int b = 1; b < bands; ++b) helpers.emplace_back(band, b);
    band(0);
    for (std::thread& t : helpers) t.join();
}
