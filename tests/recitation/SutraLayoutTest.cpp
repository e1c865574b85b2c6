// Geometry of the idle page and the page layout, on in-memory bitmaps.
#include <gtest/gtest.h>

#include <vector>

#include "core/PhraseTables.h"
#include "glyphs/GlyphRenderer.h"
#include "support/TestSurface.h"

using testing_support::Canvas;
using testing_support::FakeGlyphs;
using testing_support::kBackdrop;

namespace {

// Vertical bitmaps whose cell i of phrase n holds one ink pixel at (n, i),
// so that the drawn picture tells which phrase and character stand where.
FakeGlyphs MarkedVerticals()
{
    FakeGlyphs g;
    for (int n = 0; n < PhraseTables::kPhraseCount; ++n) {
        const int count = PhraseTables::CharacterCount(n);
        MonoBitmap b = MonoBitmap::Blank(64, 40 * count);
        for (int i = 0; i < count; ++i) b.SetInk(n, 40 * i + i, true);
        g.bitmaps[PhraseTables::VerticalBitmap(n)] = std::move(b);
    }
    return g;
}

// Phrase 3, of five characters, with a bar across the middle row of each
// cell (x 5 to 49), where a highlight or a reveal shows.
FakeGlyphs BarredPhrase3()
{
    FakeGlyphs g;
    MonoBitmap b = MonoBitmap::Blank(64, 40 * 5);
    for (int i = 0; i < 5; ++i)
        for (int u = 5; u < 50; ++u) b.SetInk(u, 40 * i + 20, true);
    g.bitmaps[PhraseTables::VerticalBitmap(3)] = std::move(b);
    return g;
}

MonoBitmap InkedAll(int w, int h)
{
    MonoBitmap b = MonoBitmap::Blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetInk(x, y, true);
    return b;
}

// The phrase drawn in column c (-1: the column was not touched), checking
// that each of its characters sits in its box with its outline.
int PhraseInColumn(const Canvas& c, int column)
{
    const int x = c.width - 114 * (column + 1);
    int phrase = -1;
    bool touched = false;
    for (int y = 0; y < c.height; ++y)
        for (int dx = 0; dx < 114; ++dx)
            if (c.At(x + dx, y) != kBackdrop) touched = true;
    if (!touched) return -1;
    int chars = 0;
    for (int i = 0; i < 10; ++i) {
        const int top = 10 + 40 * i;
        std::vector<int> found;
        for (int u = 0; u < 64; ++u)
            if (c.At(x + 3 + u, top + 3 + i) == Glyph::kNormalColour) found.push_back(u);
        if (found.empty()) break;
        if (found.size() != 1) return -2;
        if (phrase == -1) phrase = found[0];
        if (found[0] != phrase) return -2;
        if (c.At(x + 3 + phrase - 3, top + 3 + i - 3) != Glyph::kBlack) return -3;
        ++chars;
    }
    if (phrase < 0) return -4;
    if (chars != PhraseTables::CharacterCount(phrase)) return -5;
    return phrase;
}

TEST(SutraLayout, ColumnsCountFromTheRightEdge)
{
    EXPECT_EQ(SutraLayout::ColumnCount(727), 6);
    EXPECT_EQ(SutraLayout::ColumnCount(114), 1);
    EXPECT_EQ(SutraLayout::ColumnCount(113), 0);
    EXPECT_EQ(SutraLayout::ColumnCount(0), 0);
    EXPECT_EQ(SutraLayout::ColumnCount(-3), 0);

    struct Case {
        int n, left;
    };
    for (const Case& k : {Case{0, 613}, Case{5, 43}, Case{6, 613}, Case{7, 499}, Case{53, 43}}) {
        const PixelRect r = SutraLayout::ColumnRect(727, 457, k.n);
        EXPECT_EQ(r.left, k.left) << "phrase " << k.n;
        EXPECT_EQ(r.right, k.left + 114) << "phrase " << k.n;
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.bottom, 457);
    }
    EXPECT_EQ(SutraLayout::ColumnRect(727, 457, 0).right - 1, 726);
    EXPECT_EQ(SutraLayout::ColumnRect(727, 457, 5).right - 1, 156);
    EXPECT_TRUE(SutraLayout::ColumnRect(113, 457, 0).IsEmpty());
    EXPECT_TRUE(SutraLayout::ColumnRect(727, 457, -1).IsEmpty());
    EXPECT_TRUE(SutraLayout::ColumnRect(727, 457, 54).IsEmpty());
}

TEST(SutraLayout, PageShowsTheCurrentPhraseAndTheRestOfItsPage)
{
    struct Case {
        int current;
        std::vector<int> columns;  // phrase per column 0..5, -1 for none
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5}},
        {7, {-1, 7, 8, 9, 10, 11}},
        {11, {-1, -1, -1, -1, -1, 11}},
        {12, {12, 13, 14, 15, 16, 17}},
        {52, {-1, -1, -1, -1, 52, 53}},
        {53, {-1, -1, -1, -1, -1, 53}},
    };
    FakeGlyphs glyphs = MarkedVerticals();
    for (const Case& k : cases) {
        Canvas c(727, 457);
        const PixelRect drawn = SutraLayout::DrawPage(c.surface, glyphs, k.current);
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(PhraseInColumn(c, col), k.columns[col]) << "current " << k.current << " column " << col;
        // The 43 pixels left of column 5 hold none.
        for (int y = 0; y < 457; ++y)
            for (int x = 0; x < 43; ++x) ASSERT_EQ(c.At(x, y), kBackdrop);
        EXPECT_GE(drawn.left, 43);
        EXPECT_LE(drawn.right, 727);
    }
}

TEST(SutraLayout, TheTenCharacterPhraseReachesRow415)
{
    FakeGlyphs glyphs;
    glyphs.bitmaps[PhraseTables::VerticalBitmap(38)] = InkedAll(64, 400);
    Canvas c(727, 500);
    const PixelRect drawn = SutraLayout::DrawColumn(c.surface, glyphs, 38);
    int lowest = -1, left = 727, right = -1;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 727; ++x)
            if (c.At(x, y) != kBackdrop) {
                lowest = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_EQ(lowest, 415);
    EXPECT_EQ(left, 727 - 114 * 3);  // 38 mod 6 = 2
    EXPECT_EQ(right, left + 69);
    EXPECT_EQ(drawn.bottom, 416);

    // A lower view cuts the column off.
    Canvas low(727, 200);
    SutraLayout::DrawColumn(low.surface, glyphs, 38);
    EXPECT_EQ(low.At(left, 199), Glyph::kBlack);
}

TEST(SutraLayout, HighlightTurnsOneCharacterGreenInsideItsOutline)
{
    FakeGlyphs glyphs = BarredPhrase3();
    Canvas c(727, 457);
    SutraLayout::DrawColumn(c.surface, glyphs, 3);
    const PixelRect box = SutraLayout::HighlightChar(c.surface, glyphs, 3, 2);
    const int x = 727 - 114 * 4;
    EXPECT_EQ(box.left, x);
    EXPECT_EQ(box.top, 10 + 80);
    EXPECT_EQ(box.Width(), 70);
    EXPECT_EQ(box.Height(), 46);
    for (int i = 0; i < 5; ++i) {
        const int y = 10 + 40 * i + 3 + 20;
        EXPECT_EQ(c.At(x + 3 + 5, y), i == 2 ? Glyph::kHighlightColour : Glyph::kNormalColour) << i;
        EXPECT_EQ(c.At(x + 3 + 4, y), Glyph::kBlack) << i;
    }
}

TEST(SutraLayout, NoColumnOrNoSuchPhraseDrawsNothing)
{
    FakeGlyphs glyphs = MarkedVerticals();
    {
        // Narrower than one column: every page operation would divide by 0.
        Canvas c(113, 457);
        EXPECT_TRUE(SutraLayout::DrawPage(c.surface, glyphs, 0).IsEmpty());
        EXPECT_TRUE(SutraLayout::DrawColumn(c.surface, glyphs, 3).IsEmpty());
        EXPECT_TRUE(SutraLayout::HighlightChar(c.surface, glyphs, 3, 0).IsEmpty());
        Canvas blank(113, 457);
        EXPECT_TRUE(c.SameAs(blank));
    }
    Canvas c(727, 457), blank(727, 457);
    SutraLayout::DrawPage(c.surface, glyphs, -1);
    SutraLayout::DrawPage(c.surface, glyphs, 54);
    SutraLayout::DrawColumn(c.surface, glyphs, -1);
    SutraLayout::DrawColumn(c.surface, glyphs, 54);
    SutraLayout::HighlightChar(c.surface, glyphs, 0, -1);
    SutraLayout::HighlightChar(c.surface, glyphs, 0, 5);  // phrase 0 has 5 characters
    SutraLayout::HighlightChar(c.surface, glyphs, 54, 0);
    SutraLayout::HighlightChar(c.surface, glyphs, -7, 0);
    EXPECT_TRUE(c.SameAs(blank));

    // Missing bitmaps draw nothing either.
    FakeGlyphs none;
    SutraLayout::DrawPage(c.surface, none, 0);
    SutraLayout::HighlightChar(c.surface, none, 0, 0);
    SutraLayout::DrawIdleText(c.surface, none);
    EXPECT_TRUE(c.SameAs(blank));
}

TEST(SutraLayout, AVerticalBitmapOfTheWrongWidthIsReadSafely)
{
    // A 32-pixel-wide bitmap has 4 bytes per row, not 8: its cells are
    // repacked, and draw as the same ink in a 64-pixel cell would.
    MonoBitmap narrow = MonoBitmap::Blank(32, 40 * 5);
    MonoBitmap wide = MonoBitmap::Blank(64, 40 * 5);
    for (int y = 0; y < 200; y += 3)
        for (int x = y % 7; x < 32; x += 5) {
            narrow.SetInk(x, y, true);
            wide.SetInk(x, y, true);
        }
    FakeGlyphs a, b;
    a.bitmaps[PhraseTables::VerticalBitmap(0)] = narrow;
    b.bitmaps[PhraseTables::VerticalBitmap(0)] = wide;
    Canvas ca(727, 457), cb(727, 457);
    SutraLayout::DrawColumn(ca.surface, a, 0);
    SutraLayout::HighlightChar(ca.surface, a, 0, 4);
    SutraLayout::DrawColumn(cb.surface, b, 0);
    SutraLayout::HighlightChar(cb.surface, b, 0, 4);
    EXPECT_TRUE(ca.SameAs(cb));
}

// Idle bitmaps inked all over: each character is a solid 27 x 27 square.
FakeGlyphs SolidHorizontals()
{
    FakeGlyphs g;
    for (int n = 0; n < PhraseTables::kPhraseCount; ++n)
        g.bitmaps[PhraseTables::HorizontalBitmap(n)] = InkedAll(27 * PhraseTables::CharacterCount(n), 27);
    return g;
}

// The rows of x that are black, as [first, last] runs.
std::vector<std::pair<int, int>> BlackRuns(const Canvas& c, int x)
{
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < c.height; ++y) {
        if (c.At(x, y) != Glyph::kBlack) continue;
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.push_back({y, y});
    }
    return runs;
}

TEST(SutraLayout, IdlePageStacksPhrasesInTwentyFiveColumns)
{
    FakeGlyphs glyphs = SolidHorizontals();
    Canvas c(727, 457);
    SutraLayout::DrawIdleText(c.surface, glyphs);

    using Runs = std::vector<std::pair<int, int>>;
    // Column 0 (x 698..724): phrase 0 (5 characters), a free cell, phrase 1 (9).
    EXPECT_EQ(BlackRuns(c, 698), (Runs{{0, 134}, {162, 404}}));
    EXPECT_EQ(BlackRuns(c, 724), (Runs{{0, 134}, {162, 404}}));
    EXPECT_TRUE(BlackRuns(c, 725).empty());
    EXPECT_TRUE(BlackRuns(c, 726).empty());
    // Column 2: phrases 4, 5, 6 (3, 4, 4 characters).
    EXPECT_EQ(BlackRuns(c, 727 - 87), (Runs{{0, 80}, {108, 215}, {243, 350}}));
    // The tallest columns end 405 pixels below the top.
    for (int col : {0, 7, 19}) EXPECT_EQ(BlackRuns(c, 727 - 29 * (col + 1)).back().second, 404) << col;
    // Column 24 (x 2..28): phrase 53 alone.
    EXPECT_EQ(BlackRuns(c, 2), (Runs{{0, 107}}));
    EXPECT_TRUE(BlackRuns(c, 1).empty());

    int black = 0;
    for (uint32_t p : c.pixels) black += (p & 0xFFFFFF) == Glyph::kBlack;
    EXPECT_EQ(black, 266 * 27 * 27);
}

TEST(SutraLayout, IdlePageLeavesPaperAloneAndIsCutOffWhenNarrow)
{
    // Ink on every other row only: the rows between keep what lay there.
    FakeGlyphs glyphs;
    for (int n = 0; n < PhraseTables::kPhraseCount; ++n) {
        const int w = 27 * PhraseTables::CharacterCount(n);
        MonoBitmap b = MonoBitmap::Blank(w, 27);
        for (int y = 0; y < 27; y += 2)
            for (int x = 0; x < w; ++x) b.SetInk(x, y, true);
        glyphs.bitmaps[PhraseTables::HorizontalBitmap(n)] = b;
    }
    Canvas c(700, 457);
    SutraLayout::DrawIdleText(c.surface, glyphs);
    int black = 0, other = 0;
    for (uint32_t p : c.pixels) {
        black += (p & 0xFFFFFF) == Glyph::kBlack;
        other += (p & 0xFFFFFF) != Glyph::kBlack && (p & 0xFFFFFF) != kBackdrop;
    }
    EXPECT_EQ(other, 0);
    // Column 24 starts at x = -25: only its two rightmost pixel columns show.
    EXPECT_EQ(c.At(0, 0), Glyph::kBlack);
    EXPECT_EQ(c.At(1, 0), Glyph::kBlack);
    EXPECT_EQ(c.At(2, 0), kBackdrop);
    EXPECT_EQ(c.At(0, 1), kBackdrop);
    EXPECT_EQ(black, (266 - 4) * 27 * 14 + 4 * 2 * 14);
}

TEST(SutraLayout, AMissingIdleBitmapKeepsTheOthersInPlace)
{
    FakeGlyphs glyphs = SolidHorizontals();
    glyphs.bitmaps.erase(PhraseTables::HorizontalBitmap(0));
    Canvas c(727, 457);
    SutraLayout::DrawIdleText(c.surface, glyphs);
    using Runs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(BlackRuns(c, 698), (Runs{{162, 404}}));
}

// Every pixel of the idle page: the hit test names the phrase whose
// character covers it exactly where the page draws that character, and
// nothing in the gaps and margins.
TEST(SutraLayout, AClickOnTheIdlePageFindsThePhraseUnderIt)
{
    FakeGlyphs glyphs = SolidHorizontals();
    for (int W : {727, 700, 900}) {
        SCOPED_TRACE(W);
        Canvas page(W, 457);
        SutraLayout::DrawIdleText(page.surface, glyphs);
        std::vector<int> hits(PhraseTables::kPhraseCount, 0);
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const int n = SutraLayout::IdlePhraseAt(W, x, y);
                ASSERT_EQ(n >= 0, page.At(x, y) == Glyph::kBlack) << x << "," << y;
                if (n >= 0) ++hits[n];
            }
        for (int n = 0; n < PhraseTables::kPhraseCount; ++n) {
            // Wholly on the page but for column 24, cut off when narrow.
            if (W >= 725 || n != 53) {
                EXPECT_EQ(hits[n], 27 * 27 * PhraseTables::CharacterCount(n)) << n;
            }
        }
    }
    struct Case {
        int x, y, phrase;
    };
    for (const Case c : {Case{698, 0, 0}, Case{724, 134, 0}, Case{724, 135, -1}, Case{700, 162, 1},
                         Case{725, 10, -1}, Case{640, 108, 5}, Case{2, 0, 53}, Case{28, 107, 53}, Case{2, 108, -1},
                         Case{1, 0, -1}, Case{-5, 0, -1}, Case{727, 0, -1}, Case{698, -1, -1}, Case{698, 405, -1}})
        EXPECT_EQ(SutraLayout::IdlePhraseAt(727, c.x, c.y), c.phrase) << c.x << "," << c.y;
}

TEST(SutraLayout, APassageIsMarkedInItsOwnColoursOnOneBandAndNothingElseChanges)
{
    // Phrase n's idle characters: ink on the left half of each cell only.
    FakeGlyphs glyphs;
    for (int n = 0; n < PhraseTables::kPhraseCount; ++n) {
        const int w = 27 * PhraseTables::CharacterCount(n);
        MonoBitmap b = MonoBitmap::Blank(w, 27);
        for (int y = 0; y < 27; ++y)
            for (int x = 0; x < w; ++x) b.SetInk(x, y, x % 27 < 13);
        glyphs.bitmaps[PhraseTables::HorizontalBitmap(n)] = b;
    }
    Canvas plain(727, 457, Glyph::kWhite), marked(727, 457, Glyph::kWhite);
    SutraLayout::DrawIdleText(plain.surface, glyphs);
    SutraLayout::DrawIdleText(marked.surface, glyphs);
    // Phrases 4..7: 4, 5 and 6 fill idle column 2, 7 opens column 3.
    const PixelRect drawn = SutraLayout::MarkPassage(marked.surface, glyphs, 4, 7);
    EXPECT_EQ(drawn.left, 727 - 29 * 4);
    EXPECT_EQ(drawn.right, 727 - 29 * 3 + 27);

    int changed = 0;
    for (int y = 0; y < 457; ++y)
        for (int x = 0; x < 727; ++x) {
            if (plain.At(x, y) == marked.At(x, y)) continue;
            ++changed;
            const int n = SutraLayout::IdlePhraseAt(727, x, y);
            if (n >= 0) {
                ASSERT_TRUE(n >= 4 && n <= 7) << x << "," << y;
                EXPECT_EQ(marked.At(x, y), plain.At(x, y) == Glyph::kBlack ? SutraLayout::kPassageInk
                                                                            : SutraLayout::kPassagePaper);
            } else {
                // The free cells between the passage's phrases of one column.
                EXPECT_EQ(marked.At(x, y), SutraLayout::kPassagePaper) << x << "," << y;
            }
        }
    // Four phrases of 3, 4, 4 and 4 characters, and the two free cells
    // between phrases 4, 5 and 6; none after 6, the last of its column, or 7.
    EXPECT_EQ(changed, 27 * 27 * (3 + 4 + 4 + 4 + 2));
    const int x2 = 727 - 29 * 3;
    EXPECT_EQ(marked.At(x2 + 20, 27 * 3 + 5), SutraLayout::kPassagePaper);
    EXPECT_EQ(marked.At(x2 + 20, 27 * 15 + 5), Glyph::kWhite);
    EXPECT_EQ(marked.At(x2 - 29 + 20, 27 * 4 + 5), Glyph::kWhite);

    // Clipped: only inside the clip.
    Canvas clipped(727, 457, Glyph::kWhite);
    clipped.surface.SetClip({0, 0, 727, 50});
    SutraLayout::MarkPassage(clipped.surface, glyphs, 0, 53);
    for (int x = 0; x < 727; ++x) EXPECT_EQ(clipped.At(x, 50), Glyph::kWhite);
}

TEST(SutraLayout, ThePageOfAPassageEndsWithItsLastPhrase)
{
    FakeGlyphs glyphs = MarkedVerticals();
    struct Case {
        int current, last;
        std::vector<int> columns;
    };
    for (const Case& k : {Case{3, 4, {-1, -1, -1, 3, 4, -1}}, Case{3, 3, {-1, -1, -1, 3, -1, -1}},
                          Case{6, 53, {6, 7, 8, 9, 10, 11}}, Case{12, 14, {12, 13, 14, -1, -1, -1}}}) {
        Canvas c(727, 457);
        SutraLayout::DrawPage(c.surface, glyphs, k.current, k.last);
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(PhraseInColumn(c, col), k.columns[col]) << k.current << ".." << k.last << " column " << col;
    }
}

TEST(SutraLayout, FromMemoryACharacterIsRevealedWholeOnlyWhenItIsSpoken)
{
    FakeGlyphs glyphs = BarredPhrase3();
    Canvas c(727, 457);
    const PixelRect box = SutraLayout::RevealChar(c.surface, glyphs, 3, 2);
    const int x = 727 - 114 * 4;
    EXPECT_EQ(box.left, x);
    EXPECT_EQ(box.top, 10 + 80);
    int touched = 0;
    for (int y = 0; y < 457; ++y)
        for (int px = 0; px < 727; ++px)
            if (c.At(px, y) != kBackdrop) {
                ++touched;
                ASSERT_TRUE(box.Contains(px, y)) << px << "," << y;
                ASSERT_NE(c.At(px, y), Glyph::kNormalColour);
            }
    // Green ink with its black outline around it; the other characters unseen.
    const int y = 10 + 80 + 3 + 20;
    EXPECT_EQ(c.At(x + 3 + 5, y), Glyph::kHighlightColour);
    EXPECT_EQ(c.At(x + 3 + 4, y), Glyph::kBlack);
    EXPECT_EQ(c.At(x + 3 + 5, y - 40), kBackdrop);
    EXPECT_GT(touched, 45 * 3);
    // Nothing where there is no column or no such character.
    Canvas narrow(100, 457);
    EXPECT_TRUE(SutraLayout::RevealChar(narrow.surface, glyphs, 3, 0).IsEmpty());
    EXPECT_TRUE(SutraLayout::RevealChar(c.surface, glyphs, 3, 5).IsEmpty());
}

}  // namespace
