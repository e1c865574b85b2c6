// The copying sheet's grid: where every cell goes, which character it
// holds, and how the characters are cut from the phrase bitmaps.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/PhraseTables.h"
#include "overlay/NoisyGlyphs.h"
#include "overlay/SutraGrid.h"

namespace {

struct Cell {
    int x, y;
    int32_t i;
};

std::vector<Cell> Grid(int w, int h)
{
    std::vector<Cell> cells;
    ForEachGridCell(w, h, CountCharacters(), [&](int x, int y, int32_t i) { cells.push_back({x, y, i}); });
    return cells;
}

// Differences between successive distinct values, in the order met.
std::vector<int> Steps(std::vector<int> values)
{
    std::vector<int> steps;
    for (size_t k = 1; k < values.size(); ++k) steps.push_back(std::abs(values[k] - values[k - 1]));
    return steps;
}

// Phrase bitmaps whose ink says which character they are: character j of
// phrase n has ink in its top row at column n % 27 and in its second row
// at column j, and a full ink column at its left edge.
MonoBitmap Horizontal(int resourceId)
{
    const int n = resourceId - 130;
    const int count = PhraseTables::CharacterCount(n);
    MonoBitmap b = MonoBitmap::Blank(27 * count, 27);
    for (int j = 0; j < count; ++j) {
        b.SetInk(27 * j + n % 27, 0, true);
        b.SetInk(27 * j + j, 1, true);
        for (int v = 2; v < 27; ++v) b.SetInk(27 * j, v, true);
    }
    return b;
}

bool CellInk(const SmallGlyphCell& cell, int u, int v)
{
    return (cell[static_cast<size_t>(v * 4 + u / 8)] & (0x80 >> (u % 8))) == 0;
}

}  // namespace

TEST(SutraGrid, CountsTheCharactersOfAllPhrases)
{
    EXPECT_EQ(CountCharacters(), 266);
    struct Case {
        int32_t i, phrase, local;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{4, 0, 4}, Case{5, 1, 0}, Case{13, 1, 8}, Case{14, 2, 0}, Case{265, 53, 3}}) {
        const CharacterPlace p = LocateCharacter(c.i);
        EXPECT_EQ(p.phrase, c.phrase) << c.i;
        EXPECT_EQ(p.local, c.local) << c.i;
    }
}

// Every int32 has a place, none overflows, and a place outside the sutra
// cuts a cell of paper, however far outside it lies.
TEST(SutraGrid, LocateCharacterIsTotalAndOutsideTheSutraCutsPaper)
{
    struct Case {
        int32_t i, phrase, local;
    };
    for (const Case& c : {Case{-1, 0, -1}, Case{INT32_MIN, 0, INT32_MIN}, Case{INT32_MIN + 1, 0, INT32_MIN + 1},
                          Case{266, 53, 4}, Case{INT32_MAX, 53, INT32_MAX - 262}}) {
        const CharacterPlace p = LocateCharacter(c.i);
        EXPECT_EQ(p.phrase, c.phrase) << c.i;
        EXPECT_EQ(p.local, c.local) << c.i;
        const SmallGlyphCell cell = GetGlyphCell(c.i, Horizontal);
        int ink = 0;
        for (int v = 0; v < 27; ++v)
            for (int u = 0; u < 32; ++u) ink += CellInk(cell, u, v);
        EXPECT_EQ(ink, 0) << c.i;
    }
}

TEST(SutraGrid, A1920By1080ScreenHas66ColumnsOf37Rows)
{
    const std::vector<Cell> cells = Grid(1920, 1080);
    ASSERT_EQ(cells.size(), 2442u);
    std::vector<int> xs;
    std::map<int, std::vector<int>> rowsOfColumn;
    for (const Cell& c : cells) {
        if (xs.empty() || xs.back() != c.x) xs.push_back(c.x);
        rowsOfColumn[c.x].push_back(c.y);
    }
    ASSERT_EQ(xs.size(), 66u);
    EXPECT_EQ(xs.front(), 1891);
    EXPECT_EQ(xs.back(), 0);  // the last column stands at the left edge
    const std::vector<int> columnSteps = Steps(xs);
    EXPECT_EQ(std::count(columnSteps.begin(), columnSteps.begin() + 6, 30), 6);
    EXPECT_EQ(std::count(columnSteps.begin() + 6, columnSteps.end(), 29), 59);
    for (const auto& [x, ys] : rowsOfColumn) {
        ASSERT_EQ(ys.size(), 37u) << x;
        EXPECT_EQ(ys.front(), 0);
        const std::vector<int> rowSteps = Steps(ys);
        EXPECT_EQ(std::count(rowSteps.begin(), rowSteps.begin() + 7, 30), 7) << x;
        EXPECT_EQ(std::count(rowSteps.begin() + 7, rowSteps.end(), 29), 29) << x;
        // The last outline box ends inside the screen.
        EXPECT_LE(ys.back() + 29, 1080);
    }
}

TEST(SutraGrid, RunsDownEachColumnThenLeftwardsAndWrapsAfterTheLastCharacter)
{
    const std::vector<Cell> cells = Grid(1024, 768);
    ASSERT_EQ(cells.size(), 910u);
    EXPECT_EQ(cells.front().x, 1024 - 29);
    EXPECT_EQ(cells.front().y, 0);
    EXPECT_EQ(cells.front().i, 0);
    for (size_t k = 0; k < cells.size(); ++k) ASSERT_EQ(cells[k].i, static_cast<int32_t>(k % 266)) << k;
    // 26 rows per column: cell 26 heads the second column.
    EXPECT_EQ(cells[26].y, 0);
    EXPECT_LT(cells[26].x, cells[25].x);
    EXPECT_EQ(cells[25].x, cells[0].x);
    // 910 = 3 x 266 + 112: the last cell is the 112th character of the
    // fourth run.
    EXPECT_EQ(cells.back().i, 111);
    EXPECT_EQ(cells[265].i, 265);
    EXPECT_EQ(cells[266].i, 0);
}

TEST(SutraGrid, AnAreaSmallerThanACellGetsNoCells)
{
    EXPECT_TRUE(Grid(28, 1000).empty());
    EXPECT_TRUE(Grid(1000, 28).empty());
    EXPECT_TRUE(Grid(0, 0).empty());
    EXPECT_TRUE(Grid(-5, 600).empty());
    const std::vector<Cell> one = Grid(29, 29);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].x, 0);
    EXPECT_EQ(one[0].y, 0);
    // 58 wide: two columns, the first step 29 with no extra pixels.
    const std::vector<Cell> two = Grid(58, 29);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].x, 29);
    EXPECT_EQ(two[1].x, 0);
}

TEST(GetGlyphCell, CutsCharacterFiveFromBitZeroOfPhraseOnesBitmap)
{
    std::vector<int> loaded;
    const BitmapLoader load = [&](int id) {
        loaded.push_back(id);
        return Horizontal(id);
    };
    const SmallGlyphCell cell = GetGlyphCell(5, load);
    EXPECT_EQ(loaded, std::vector<int>({131}));
    const MonoBitmap source = Horizontal(131);
    for (int v = 0; v < 27; ++v)
        for (int u = 0; u < 32; ++u) ASSERT_EQ(CellInk(cell, u, v), u < 27 && source.IsInk(u, v)) << u << "," << v;
    // Phrase 1's mark in the top row and character 0's in the second.
    EXPECT_TRUE(CellInk(cell, 1, 0));
    EXPECT_TRUE(CellInk(cell, 0, 1));
}

TEST(GetGlyphCell, CutsAtBitOffsetsThatAreNotWholeBytesAndPadsWithPaper)
{
    // Character 3 of phrase 0 starts at bit 81, byte 10 bit 1; character 4,
    // to its right, has its ink column at bit 108, just past the cell.
    const SmallGlyphCell cell = GetGlyphCell(3, &Horizontal);
    EXPECT_TRUE(CellInk(cell, 0, 0));   // phrase 0's mark
    EXPECT_TRUE(CellInk(cell, 3, 1));   // character 3's mark
    EXPECT_FALSE(CellInk(cell, 2, 1));
    for (int v = 2; v < 27; ++v) {
        EXPECT_TRUE(CellInk(cell, 0, v));
        EXPECT_FALSE(CellInk(cell, 26, v));
        // The fourth byte: three picture bits, then five of paper.
        EXPECT_EQ(cell[static_cast<size_t>(v * 4 + 3)] & 0x1F, 0x1F);
    }
    // The last character of the sutra, phrase 53's fourth.
    const SmallGlyphCell last = GetGlyphCell(265, &Horizontal);
    EXPECT_TRUE(CellInk(last, 53 % 27, 0));
    EXPECT_TRUE(CellInk(last, 3, 1));
}

TEST(GetGlyphCell, AMissingBitmapGivesAPaperCell)
{
    const SmallGlyphCell cell = GetGlyphCell(7, [](int) { return MonoBitmap{}; });
    for (uint8_t byte : cell) EXPECT_EQ(byte, 0xFF);
    // A bitmap narrower than its phrase: the missing characters are paper.
    const SmallGlyphCell narrow = GetGlyphCell(2, [](int) {
        MonoBitmap b = MonoBitmap::Blank(40, 27);
        for (int x = 0; x < 40; ++x) b.SetInk(x, 5, true);
        return b;
    });
    for (uint8_t byte : narrow) EXPECT_EQ(byte, 0xFF);
}

TEST(SmallGlyphCache, LoadsEachPhraseBitmapOnceAndHoldsEveryCell)
{
    std::map<int, int> loads;
    const SmallGlyphCache cache([&](int id) {
        ++loads[id];
        return Horizontal(id);
    });
    ASSERT_EQ(cache.Count(), 266);
    EXPECT_EQ(loads.size(), 54u);
    for (const auto& [id, times] : loads) EXPECT_EQ(times, 1) << id;
    for (int32_t i = 0; i < 266; ++i) ASSERT_EQ(cache.Cell(i), GetGlyphCell(i, &Horizontal)) << i;
}

TEST(DrawSutraGrid, WritesEachCellWithTheSmallGlyphOneInFromTheBoxCorner)
{
    // Every character a single ink pixel at its cell's top-left.
    const SmallGlyphCache cache([](int id) {
        const int count = PhraseTables::CharacterCount(id - 130);
        MonoBitmap b = MonoBitmap::Blank(27 * count, 27);
        for (int j = 0; j < count; ++j) b.SetInk(27 * j, 0, true);
        return b;
    });
    const int w = 1920, h = 1080;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFF123456);
    PixelSurface surface(pixels.data(), w, h, w);
    DrawSutraGrid(surface, cache);

    int black = 0, white = 0, untouched = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = surface.Pixel(x, y);
            black += c == 0x000000;
            white += c == 0xFFFFFF;
            untouched += c == 0x123456;
        }
    EXPECT_EQ(black, 2442);
    EXPECT_EQ(white, 2442 * 8);
    EXPECT_EQ(untouched, w * h - 2442 * 9);
    // The first cell: box at (1891, 0), ink at (1892, 1).
    EXPECT_EQ(surface.Pixel(1892, 1), 0x000000u);
    EXPECT_EQ(surface.Pixel(1891, 0), 0xFFFFFFu);
    EXPECT_EQ(surface.Pixel(1893, 2), 0xFFFFFFu);
    // The second row of the first column is 30 pixels down.
    EXPECT_EQ(surface.Pixel(1892, 31), 0x000000u);
    // The last cell of the leftmost column.
    EXPECT_EQ(surface.Pixel(1, 1 + 7 * 30 + 29 * 29), 0x000000u);
}

TEST(DrawSutraGrid, GivesExactlyThePixelsOfTheGlyphRendererCellByCell)
{
    const SmallGlyphCache cache(&overlay_test::NoisyGlyphs);
    struct Case {
        int w, h;
        PixelRect clip;
    };
    for (const Case& c : {Case{1001, 703, {0, 0, 1001, 703}}, Case{640, 480, {13, 7, 601, 455}}}) {
        std::vector<uint32_t> expected(static_cast<size_t>(c.w) * c.h), actual;
        for (size_t k = 0; k < expected.size(); ++k) expected[k] = 0xFF000000u | static_cast<uint32_t>(k * 2246822519u >> 8);
        actual = expected;
        PixelSurface reference(expected.data(), c.w, c.h, c.w), stamped(actual.data(), c.w, c.h, c.w);
        reference.SetClip(c.clip);
        stamped.SetClip(c.clip);
        ForEachGridCell(c.w, c.h, 266, [&](int x, int y, int32_t i) {
            DrawSmallGlyph(reference, Glyph::kSmallBytes, cache.Cell(i).data(), x, y);
        });
        DrawSutraGrid(stamped, cache);
        size_t differ = 0;
        for (size_t k = 0; k < expected.size(); ++k) differ += expected[k] != actual[k];
        EXPECT_EQ(differ, 0u) << c.w << "x" << c.h;
    }
    // A stamp at the surface's corners is cut by the surface, like the
    // renderer's own drawing.
    std::vector<uint32_t> a(50 * 40, 0xFF777777u), b = a;
    PixelSurface sa(a.data(), 50, 40, 50), sb(b.data(), 50, 40, 50);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-20, -15}, {30, 25}, {-40, 20}}) {
        DrawSmallGlyph(sa, Glyph::kSmallBytes, cache.Cell(11).data(), x, y);
        DrawGlyphStamp(sb, cache.Stamp(11), x, y);
    }
    EXPECT_EQ(a, b);
}
