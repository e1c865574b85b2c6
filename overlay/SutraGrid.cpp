#include "overlay/SutraGrid.h"

#include <algorithm>

#include "app/PhraseTables.h"

int32_t CountCharacters()
{
    int32_t total = 0;
    for (int32_t n = 0; n < PhraseTables::kPhraseCount; ++n) total += PhraseTables::CharacterCount(n);
    return total;
}

CharacterPlace LocateCharacter(int32_t i)
{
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
    const int64_t first = static_cast<int64_t>(local) * SutraGrid::kGlyphSize;
    for (int v = 0; v < SutraGrid::kGlyphSize; ++v) {
        uint8_t* row = cell.data() + v * Glyph::kSmallBytesPerRow;
        for (int u = 0; u < SutraGrid::kGlyphSize; ++u) {
            const int64_t bx = first + u;
            if (bx <= INT32_MAX && horizontal.IsInk(static_cast<int>(bx), v))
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

SmallGlyphCache::SmallGlyphCache(const BitmapLoader& load)
{
    m_cells.reserve(static_cast<size_t>(CountCharacters()));
    for (int32_t n = 0; n < PhraseTables::kPhraseCount; ++n) {
        const MonoBitmap bitmap = load(PhraseTables::HorizontalBitmap(n));
        for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k) m_cells.push_back(CutGlyphCell(bitmap, k));
    }
}

void ForEachGridCell(int width, int height, int32_t total,
                     const std::function<void(int x, int y, int32_t i)>& visit)
{
    if (width <= 0 || height <= 0 || total <= 0) return;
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
            if (++i == total) i = 0;
        }
        x -= SutraGrid::kPitch;
        if (extraColumns > 0) {
            --x;
            --extraColumns;
        }
    }
}

void DrawSutraGrid(PixelSurface& surface, const SmallGlyphCache& cells)
{
    ForEachGridCell(surface.Width(), surface.Height(), cells.Count(), [&](int x, int y, int32_t i) {
        DrawSmallGlyph(surface, Glyph::kSmallBytes, cells.Cell(i).data(), x, y);
    });
}
