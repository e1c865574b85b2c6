/*
 * Cuts the phrases' one-bit bitmaps into characters, turns each into a stamp of coloured runs, and
 * lays the stamps over a surface as a grid of vertical text. The cache prepares all stamps up
 * front in text order, so an index means the same character in LocateCharacter, the cache and the
 * grid walk. ForEachGridCell alone decides positions and the wrap of the text; painting a stamp
 * only clips and fills.
 */
#include "overlay/SutraGrid.h"

#include <algorithm>

#include "core/PhraseTables.h"

int32_t CountCharacters()
{
    int32_t total = 0;
    for (int32_t n = 0; n < PhraseTables::kPhraseCount; ++n) total += PhraseTables::CharacterCount(n);
    return total;
}

CharacterPlace LocateCharacter(int32_t i)
{
    // Before the first character: that index in the first phrase, which
    // cuts a cell of paper, with no arithmetic that could overflow.
    if (i < 0) return {0, i};
    // The sum is the index of phrase n's first character. With two phrases of 5 and 7 characters,
    // i = 6 gives {1, 1}, and i = 14 falls through to {1, 14 - (12 - 7)} = {1, 9}.
    int32_t sum = 0;
    for (int32_t n = 0; n < PhraseTables::kPhraseCount; ++n) {
        const int32_t count = PhraseTables::CharacterCount(n);
        if (i >= sum && i < sum + count) return {n, i - sum};
        sum += count;
    }
    // Beyond the last character: its own index in the last phrase, which
    // cuts a cell of paper.
    return {PhraseTables::kPhraseCount - 1, i - (sum - PhraseTables::CharacterCount(PhraseTables::kPhraseCount - 1))};
}

SmallGlyphCell CutGlyphCell(const MonoBitmap& horizontal, int32_t local)
{
    SmallGlyphCell cell;
    cell.fill(0xFF);
    // In 64 bits, since local may lie far outside the phrase, negative included.
    const int64_t first = static_cast<int64_t>(local) * SutraGrid::kGlyphSize;
    for (int v = 0; v < SutraGrid::kGlyphSize; ++v) {
        uint8_t* row = cell.data() + v * Glyph::kSmallBytesPerRow;
        for (int u = 0; u < SutraGrid::kGlyphSize; ++u) {
            const int64_t bx = first + u;
            // Ink clears a bit, the leftmost pixel's being the highest: u = 10 clears 0x20 in the
            // row's byte 1.
            if (bx >= 0 && bx <= INT32_MAX && horizontal.IsInk(static_cast<int>(bx), v))
                row[u / 8] = static_cast<uint8_t>(row[u / 8] & ~(0x80 >> (u % 8)));
        }
    }
    return cell;
}

SmallGlyphCell GetGlyphCell(int32_t i, const BitmapLoader& load)
{
    const CharacterPlace place = LocateCharacter(i);
    return CutGlyphCell(load(PhraseTables::HorizontalBitmap(place.phrase)), place.local);
}

GlyphStamp MakeGlyphStamp(const SmallGlyphCell& cell)
{
    constexpr int kBoxW = Glyph::kSmallWidth + 2 * Glyph::kSmallRadius;
    constexpr int kBoxH = Glyph::kSmallHeight + 2 * Glyph::kSmallRadius;
    // Drawn over two different backgrounds, a pixel the renderer leaves
    // alone keeps each background; any other pixel was written.
    std::array<uint32_t, kBoxW * kBoxH> a, b;
    a.fill(0xFF000001u);
    b.fill(0xFFFFFFFEu);
    PixelSurface sa(a.data(), kBoxW, kBoxH, kBoxW), sb(b.data(), kBoxW, kBoxH, kBoxW);
    DrawSmallGlyph(sa, Glyph::kSmallBytes, cell.data(), 0, 0);
    DrawSmallGlyph(sb, Glyph::kSmallBytes, cell.data(), 0, 0);
    GlyphStamp stamp;
    for (int v = 0; v < kBoxH; ++v) {
        for (int u = 0; u < kBoxW;) {
            const size_t at = static_cast<size_t>(v * kBoxW + u);
            // Both tests are needed: a glyph pixel written as 0xFF000001 looks untouched in a, but
            // b shows it.
            if (a[at] == 0xFF000001u && b[at] == 0xFFFFFFFEu) {
                ++u;
                continue;
            }
            const uint32_t colour = sa.Pixel(u, v);
            int end = u + 1;
            while (end < kBoxW && a[static_cast<size_t>(v * kBoxW + end)] == a[at] &&
                   b[static_cast<size_t>(v * kBoxW + end)] == b[at])
                ++end;
            // Runs come out row by row, and PlanRows finds a line's runs by relying on that order.
            // Their fields are bytes, so the box may not exceed 255 either way.
            stamp.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(u), static_cast<uint8_t>(end - u), colour});
            u = end;
        }
    }
    return stamp;
}

void DrawGlyphStamp(PixelSurface& surface, const GlyphStamp& stamp, int x, int y)
{
    const PixelRect& clip = surface.Clip();
    for (const GlyphRun& run : stamp) {
        const int64_t py = static_cast<int64_t>(y) + run.row;
        if (py < clip.top || py >= clip.bottom) continue;
        // A run from -2 of length 5, with the clip's left at 0, is cut to the pixels 0 to 2.
        const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(x) + run.x, clip.left);
        const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + run.x + run.length, clip.right);
        if (x0 >= x1) continue;
        uint32_t* row = surface.Row(static_cast<int>(py));
        std::fill(row + x0, row + x1, 0xFF000000u | run.colour);
    }
}

SmallGlyphCache::SmallGlyphCache(const BitmapLoader& load)
{
    m_cells.reserve(static_cast<size_t>(CountCharacters()));
    for (int32_t n = 0; n < PhraseTables::kPhraseCount; ++n) {
        const MonoBitmap bitmap = load(PhraseTables::HorizontalBitmap(n));
        for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k) m_cells.push_back(CutGlyphCell(bitmap, k));
    }
    m_stamps.reserve(m_cells.size());
    for (const SmallGlyphCell& cell : m_cells) m_stamps.push_back(MakeGlyphStamp(cell));
}

void ForEachGridCell(int width, int height, int32_t total,
                     const std::function<void(int x, int y, int32_t i)>& visit)
{
    if (width <= 0 || height <= 0 || total <= 0) return;
    // Pixels left over by the division widen the first gaps by one each. If the pitch were 20, a
    // height of 103 would put rows at 0, 21, 42, 63 and 83, the last ending at 103, and a width of
    // 45 columns at 25 and 4.
    const int rows = height / SutraGrid::kPitch;
    const int extraRows = height % SutraGrid::kPitch;
    int extraColumns = width % SutraGrid::kPitch;
    int32_t i = 0;
    for (int64_t x = static_cast<int64_t>(width) - SutraGrid::kPitch; x >= 0;) {
        int y = 0;
        int r = extraRows;
        for (int row = 0; row < rows; ++row) {
            visit(static_cast<int>(x), y, i);
            y += SutraGrid::kPitch;
            if (r > 0) {
                ++y;
                --r;
            }
            // The text runs on from one column's foot to the next one's head, and begins again
            // after its last character.
            if (++i == total) i = 0;
        }
        x -= SutraGrid::kPitch;
        if (extraColumns > 0) {
            --x;
            --extraColumns;
        }
    }
}

// The layout follows the whole surface, not its clip, so a clipped repaint puts the same
// characters in the same places. Where stamps overlap, the one visited later stays.
void DrawSutraGrid(PixelSurface& surface, const SmallGlyphCache& cells)
{
    ForEachGridCell(surface.Width(), surface.Height(), cells.Count(), [&](int x, int y, int32_t i) {
        DrawGlyphStamp(surface, cells.Stamp(i), x, y);
    });
}
