// The glyph renderer against the outline's definition: a paper pixel of the
// box is outline when an ink pixel lies within Chebyshev distance r.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "glyphs/GlyphRenderer.h"
#include "support/TestSurface.h"

using testing_support::Canvas;
using testing_support::Cell;
using testing_support::kBackdrop;

namespace {

constexpr uint32_t kNormal = Glyph::kNormalColour;
constexpr uint32_t kGreen = Glyph::kHighlightColour;

// Brute force by the definition, through the canvas's clip.
void OracleOutline(Canvas& c, const Cell& cell, int x, int y, int r, std::optional<uint32_t> ink,
                   uint32_t outline)
{
    // Points outside the clip are skipped before anything is set, so the expected picture ends
    // where the renderer has to stop.
    const PixelRect clip = c.surface.Clip();
    for (int by = 0; by < cell.height + 2 * r; ++by)
        for (int bx = 0; bx < cell.width + 2 * r; ++bx) {
            // The box begins r pixels left of and above the cell, so bx = 0 means cell column -r.
            // With r = 3 a 64-pixel cell is asked about columns -3 to 66, and IsInk has to answer
            // paper for those outside it.
            const int u = bx - r, v = by - r;
            if (!clip.Contains(x + bx, y + by)) continue;
            // Ink is settled first and never turns into outline, even beside other ink. Without an
            // ink colour the pixel keeps what lay beneath it.
            if (cell.IsInk(u, v)) {
                if (ink) c.Set(x + bx, y + by, *ink);
                continue;
            }
            // Scanning the whole square from -r to r on both axes is the Chebyshev distance, so
            // corners count as near too. The flag ends both loops at the first ink found.
            bool near = false;
            for (int dv = -r; dv <= r && !near; ++dv)
                for (int du = -r; du <= r && !near; ++du) near = cell.IsInk(u + du, v + dv);
            if (near) c.Set(x + bx, y + by, outline);
        }
}

// Fill mode recolours ink alone and draws no outline. The cell still sits 3 pixels into the box,
// so a fill lands exactly on ink that an outline call drew at the same x and y.
void OracleFill(Canvas& c, const Cell& cell, int x, int y, int fill, uint32_t colour)
{
    // The fill is clamped first, then the division rounds down: 2 gives 80 / 100 = 0 rows, 3 gives
    // 120 / 100 = 1, 99 gives 39. Without the clamp 150 would ask for 60 rows of a 40-row cell.
    const int rows = std::clamp(fill, 0, 100) * 40 / 100;
    const PixelRect clip = c.surface.Clip();
    for (int v = 0; v < rows; ++v)
        for (int u = 0; u < cell.width; ++u)
            if (cell.IsInk(u, v) && clip.Contains(x + 3 + u, y + 3 + v)) c.Set(x + 3 + u, y + 3 + v, colour);
}

// The large variant in outline mode, as the oracle sees it.
std::optional<uint32_t> OutlineInk(int fill)
{
    const int f = std::clamp(fill, 0, 100);
    // Only the two ends of the range colour the ink. Anything between, such as 37, returns no
    // colour, and OracleOutline then leaves the ink pixels alone.
    if (f == 0) return kNormal;
    if (f == 100) return kGreen;
    return std::nullopt;
}

int CountChanged(const Canvas& c, PixelRect* bounds = nullptr)
{
    int n = 0;
    // The rectangle starts inside out, so the first changed pixel sets all four sides. Right and
    // bottom are exclusive. If nothing changed it stays inside out, with left at the canvas width
    // and right at 0.
    PixelRect b{c.width, c.height, 0, 0};
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.At(x, y) != kBackdrop) {
                ++n;
                b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
            }
    if (bounds) *bounds = b;
    return n;
}

// The number in a name is the fill passed on. Outline stands for mode 0 and Fill for mode 1.
enum class Call { LargeOutline0, LargeOutline100, LargeOutline37, LargeFill100, Small };

void Draw(Call call, Canvas& c, const Cell& cell, int x, int y)
{
    switch (call) {
    case Call::LargeOutline0: DrawGlyph(c.surface, cell.Bytes(), cell.bits.data(), x, y, kGreen, kNormal, 0, 0); break;
    case Call::LargeOutline100: DrawGlyph(c.surface, cell.Bytes(), cell.bits.data(), x, y, kGreen, kNormal, 100, 0); break;
    case Call::LargeOutline37: DrawGlyph(c.surface, cell.Bytes(), cell.bits.data(), x, y, kGreen, kNormal, 37, 0); break;
    case Call::LargeFill100: DrawGlyph(c.surface, cell.Bytes(), cell.bits.data(), x, y, kGreen, kNormal, 100, 1); break;
    case Call::Small: DrawSmallGlyph(c.surface, cell.Bytes(), cell.bits.data(), x, y); break;
    }
}

TEST(GlyphRenderer, CellWithoutInkChangesNothing)
{
    // An outline exists only around ink, so a blank cell must leave its whole box alone, in both
    // sizes and both modes.
    for (Call call : {Call::LargeOutline0, Call::LargeOutline100, Call::LargeOutline37, Call::LargeFill100, Call::Small}) {
        Canvas c(100, 80);
        const Cell cell = call == Call::Small ? Cell::Small() : Cell::Large();
        Draw(call, c, cell, 10, 10);
        EXPECT_EQ(CountChanged(c), 0) << "call " << static_cast<int>(call);
    }
}

TEST(GlyphRenderer, OneInkPixelAtOriginGivesASquareOutline)
{
    struct Case {
        bool large;
        int r;
        uint32_t ink, outline;
    };
    // The large case goes through LargeOutline0, where fill 0 gives the ink the normal colour. The
    // small glyph takes no colours and is expected as black ink in a white outline one pixel wide.
    for (const Case& k : {Case{true, 3, kNormal, Glyph::kBlack}, Case{false, 1, Glyph::kBlack, Glyph::kWhite}}) {
        Canvas c(100, 80);
        Cell cell = k.large ? Cell::Large() : Cell::Small();
        cell.Ink(0, 0);
        const int x = 20, y = 30;
        Draw(k.large ? Call::LargeOutline0 : Call::Small, c, cell, x, y);
        const int side = 2 * k.r + 1;
        // Cell pixel (0, 0) lies r pixels into the box, here at (23, 33) for the large glyph and
        // (21, 31) for the small one.
        EXPECT_EQ(c.At(x + k.r, y + k.r), k.ink);
        int outline = 0;
        for (int dy = 0; dy < side; ++dy)
            for (int dx = 0; dx < side; ++dx)
                if (dx != k.r || dy != k.r) outline += c.At(x + dx, y + dy) == k.outline;
        EXPECT_EQ(outline, side * side - 1);  // 48 or 8
        // The loop above looks only inside the square. This count over the whole canvas, 49 or 9,
        // shows that nothing was painted outside it.
        EXPECT_EQ(CountChanged(c), side * side);
    }
}

TEST(GlyphRenderer, CellInkedAllOverGivesTheThreePixelFrame)
{
    Canvas c(100, 80);
    Cell cell = Cell::Large();
    cell.InkAll();
    const int x = 5, y = 7;
    Draw(Call::LargeOutline0, c, cell, x, y);
    int black = 0, white = 0;
    for (int by = 0; by < 46; ++by)
        for (int bx = 0; bx < 70; ++bx) {
            // The box is 64 + 6 wide and 40 + 6 high, so ink fills columns 3 to 66 and rows 3 to
            // 42, and the rest is frame.
            const bool frame = bx < 3 || by < 3 || bx >= 67 || by >= 43;
            const uint32_t p = c.At(x + bx, y + by);
            EXPECT_EQ(p, frame ? Glyph::kBlack : kNormal) << bx << "," << by;
            black += p == Glyph::kBlack;
            white += p == kNormal;
        }
    // 70 * 46 = 3220 pixels in the box, less 64 * 40 = 2560 of ink, leaves 660 for the frame.
    EXPECT_EQ(black, 660);
    EXPECT_EQ(white, 64 * 40);
    EXPECT_EQ(CountChanged(c), 70 * 46);
}

TEST(GlyphRenderer, InkAtTheCellEdgeReachesTheBoxBorderAndNoFurther)
{
    struct Edge {
        const char* name;
        int u, v;  // the ink pixel, in a large cell; the small cell uses the matching edge
    };
    for (bool large : {true, false}) {
        const Cell blank = large ? Cell::Large() : Cell::Small();
        const int w = blank.width, h = blank.height, r = large ? 3 : 1;
        // Each ink pixel sits halfway along its edge, so its outline meets one side of the box and
        // a failure names that side.
        for (const Edge& e : {Edge{"left", 0, h / 2}, Edge{"right", w - 1, h / 2}, Edge{"top", w / 2, 0},
                              Edge{"bottom", w / 2, h - 1}}) {
            Canvas c(120, 100);
            Cell cell = blank;
            cell.Ink(e.u, e.v);
            const int x = 20, y = 20;
            Draw(large ? Call::LargeOutline0 : Call::Small, c, cell, x, y);
            PixelRect b;
            CountChanged(c, &b);
            // The changed pixels form the (2r+1) square around the ink and
            // touch the box's border on that side.
            EXPECT_EQ(b.left, x + e.u) << e.name;
            // The cell's offset of r into the box and the outline's reach of r back cancel out, so
            // the square starts at y + v. For the large bottom edge v = 39: it runs from 59 to 66,
            // which is exactly y + h + 2r.
            EXPECT_EQ(b.top, y + e.v) << e.name;
            EXPECT_EQ(b.Width(), 2 * r + 1) << e.name;
            EXPECT_EQ(b.Height(), 2 * r + 1) << e.name;
            EXPECT_GE(b.left, x);
            EXPECT_GE(b.top, y);
            EXPECT_LE(b.right, x + w + 2 * r);
            EXPECT_LE(b.bottom, y + h + 2 * r);
        }
    }
}

TEST(GlyphRenderer, FillModePaintsTheTopRowsOfInkOnly)
{
    struct Case {
        int fill, rows;
    };
    // Fills 1 and 2 round down to no row at all, and 99 still lacks the last one. The values
    // outside 0 to 100 must act like the nearest end.
    for (const Case& k : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{50, 20}, Case{99, 39}, Case{100, 40},
                          Case{-5, 0}, Case{150, 40}}) {
        Canvas c(100, 80);
        Cell cell = Cell::Large();
        cell.InkAll();
        const int x = 10, y = 10;
        DrawGlyph(c.surface, cell.Bytes(), cell.bits.data(), x, y, kGreen, kNormal, k.fill, 1);
        // With every cell pixel inked a painted row is 64 pixels, so the exact count also rules
        // out any outline in this mode.
        EXPECT_EQ(CountChanged(c), 64 * k.rows) << "fill " << k.fill;
        for (int v = 0; v < 40; ++v)
            EXPECT_EQ(c.At(x + 3 + 63, y + 3 + v), v < k.rows ? kGreen : kBackdrop) << "fill " << k.fill << " row " << v;
    }
}

TEST(GlyphRenderer, OutlineModeInkFollowsTheClampedFill)
{
    struct Case {
        int fill;
        std::optional<uint32_t> ink;  // none: left as it was
    };
    for (const Case& k : {Case{0, kNormal}, Case{-5, kNormal}, Case{100, kGreen}, Case{150, kGreen},
                          Case{37, std::nullopt}, Case{1, std::nullopt}, Case{99, std::nullopt}}) {
        Canvas c(100, 80);
        Cell cell = Cell::Large();
        // A run of 20 ink pixels, columns 10 to 29 of row 15, far enough from the cell's edges for
        // its outline to be a plain rectangle.
        for (int u = 10; u < 30; ++u) cell.Ink(u, 15);
        DrawGlyph(c.surface, cell.Bytes(), cell.bits.data(), 10, 10, kGreen, kNormal, k.fill, 0);
        // Column 20 is inside the run. The backdrop stands in for no colour, since an untouched
        // ink pixel still shows it.
        EXPECT_EQ(c.At(10 + 3 + 20, 10 + 3 + 15), k.ink.value_or(kBackdrop)) << "fill " << k.fill;
        // The outline is drawn whatever the ink did: 26 x 7 minus the run.
        int black = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) black += c.At(x, y) == Glyph::kBlack;
        EXPECT_EQ(black, 26 * 7 - 20) << "fill " << k.fill;
    }
}

TEST(GlyphRenderer, HighlightAfterNormalDrawKeepsTheOutline)
{
    Canvas c(100, 80);
    Cell cell = Cell::Large();
    for (int v = 5; v < 35; ++v) cell.Ink(20, v);
    DrawGlyph(c.surface, cell.Bytes(), cell.bits.data(), 0, 0, kGreen, kNormal, 0, 0);
    // The second call recolours the ink in place, so the two together must equal one outline
    // drawing with green ink. A fill that cleared or shifted anything would break the black around
    // it.
    DrawGlyph(c.surface, cell.Bytes(), cell.bits.data(), 0, 0, kGreen, kNormal, 100, 1);
    Canvas expected(100, 80);
    OracleOutline(expected, cell, 0, 0, 3, kGreen, Glyph::kBlack);
    EXPECT_TRUE(c.SameAs(expected));
}

TEST(GlyphRenderer, CellsFortyRowsApartOverlapBySixRows)
{
    Canvas c(100, 120);
    Cell first = Cell::Large();
    first.InkAll();
    Cell second = Cell::Large();
    // This one pixel lands at (x + 13, y + 43), since the second box starts 40 rows down and the
    // cell 3 pixels into it. Its outline covers columns x + 10 to x + 16 and rows y + 40 to y +
    // 46.
    second.Ink(10, 0);
    const int x = 10, y = 10;
    DrawGlyph(c.surface, first.Bytes(), first.bits.data(), x, y, kGreen, kNormal, 0, 0);
    // The order matters: the second glyph paints over the first, but only where it has ink or
    // outline. Its paper further away must not erase the six shared rows.
    DrawGlyph(c.surface, second.Bytes(), second.bits.data(), x, y + 40, kGreen, kNormal, 100, 0);

    // Rows y + 40 .. y + 45 belong to both boxes.
    EXPECT_EQ(c.At(x + 13, y + 43), kGreen);          // the second ink
    EXPECT_EQ(c.At(x + 12, y + 41), Glyph::kBlack);   // its outline over the first ink
    EXPECT_EQ(c.At(x + 30, y + 41), kNormal);         // neither: the first ink stays
    EXPECT_EQ(c.At(x + 30, y + 44), Glyph::kBlack);   // neither: the first frame stays
    EXPECT_EQ(c.At(x + 13, y + 46), Glyph::kBlack);   // the second outline below the first box
    // Four rows below the second ink, one more than the outline reaches.
    EXPECT_EQ(c.At(x + 13, y + 47), kBackdrop);

    Canvas expected(100, 120);
    // The oracle draws in the same order as the calls above, or the shared rows would come out
    // differently.
    OracleOutline(expected, first, x, y, 3, kNormal, Glyph::kBlack);
    OracleOutline(expected, second, x, y + 40, 3, kGreen, Glyph::kBlack);
    EXPECT_TRUE(c.SameAs(expected));
}

TEST(GlyphRenderer, ShortOrMissingCellBytesCountAsPaper)
{
    Canvas c(100, 80);
    Cell cell = Cell::Large();
    cell.InkAll();
    // Only the first row's 8 bytes are given.
    DrawGlyph(c.surface, 8, cell.bits.data(), 10, 10, kGreen, kNormal, 0, 0);
    // The missing rows are paper, not absent from the box, so the outline also runs along the
    // three rows beneath the first.
    Cell oneRow = Cell::Large();
    for (int u = 0; u < 64; ++u) oneRow.Ink(u, 0);
    Canvas expected(100, 80);
    OracleOutline(expected, oneRow, 10, 10, 3, kNormal, Glyph::kBlack);
    EXPECT_TRUE(c.SameAs(expected));

    Canvas untouched(100, 80);
    // 320 is the full size of a large cell, 40 rows of 8 bytes, so here only the null pointer can
    // stop the drawing.
    DrawGlyph(untouched.surface, 320, nullptr, 10, 10, kGreen, kNormal, 0, 0);
    DrawSmallGlyph(untouched.surface, 108, nullptr, 10, 10);
    EXPECT_EQ(CountChanged(untouched), 0);
}

// Random cells at random places, partly off the surface and through random
// clips, against the brute-force definition.
TEST(GlyphRenderer, MatchesTheChebyshevDefinitionOnRandomCells)
{
    // The fixed seed repeats the same cells on every run with the same standard library, so a
    // failing iteration can be found again.
    std::mt19937 rng(20240527);
    // Both ends are included, so an index needs the array's length less one as its upper end.
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double densities[] = {0.01, 0.05, 0.2, 0.5, 0.9};
    const int fills[] = {0, 100, 37, -5, 150, 3, 50, 99};
    for (int iteration = 0; iteration < 400; ++iteration) {
        const bool large = iteration % 3 != 0;
        Cell cell = large ? Cell::Large() : Cell::Small();
        const double density = densities[uniform(0, 4)];
        std::bernoulli_distribution ink(density);
        for (int v = 0; v < cell.height; ++v)
            for (int u = 0; u < cell.width; ++u)
                if (ink(rng)) cell.Ink(u, v);

        Canvas actual(96, 64), expected(96, 64);
        for (int i = 0; i < 96 * 64; ++i) {
            // Both canvases start from the same noise. A pixel that should have been left alone
            // then shows any write to it, which a plain backdrop could hide if the colours
            // matched.
            const uint32_t noise = static_cast<uint32_t>(rng()) & 0xFFFFFF;
            actual.pixels[i] = expected.pixels[i] = 0xFF000000u | noise;
        }
        if (iteration % 4 == 0) {
            // The ranges meet at 40 and 30, so a clip can be empty but never inside out. It can
            // also reach past the 96 x 64 canvas.
            const PixelRect clip{uniform(-5, 40), uniform(-5, 30), uniform(40, 100), uniform(30, 70)};
            actual.surface.SetClip(clip);
            expected.surface.SetClip(clip);
        }
        // The large box is 70 x 46, so these ranges let it hang over each side of the canvas.
        const int x = uniform(-40, 80), y = uniform(-30, 50);
        const int fill = fills[uniform(0, 7)];
        // One draw in three is a fill. The others split evenly between modes 0 and 2, which are
        // held to the same outline.
        const int mode = uniform(0, 2) == 0 ? 1 : uniform(0, 1) * 2;  // 1 fill; 0 or 2 outline

        if (!large) {
            DrawSmallGlyph(actual.surface, cell.Bytes(), cell.bits.data(), x, y);
            OracleOutline(expected, cell, x, y, 1, Glyph::kBlack, Glyph::kWhite);
        } else if (mode == 1) {
            DrawGlyph(actual.surface, cell.Bytes(), cell.bits.data(), x, y, kGreen, kNormal, fill, mode);
            OracleFill(expected, cell, x, y, fill, kGreen);
        } else {
            DrawGlyph(actual.surface, cell.Bytes(), cell.bits.data(), x, y, kGreen, kNormal, fill, mode);
            OracleOutline(expected, cell, x, y, 3, OutlineInk(fill), Glyph::kBlack);
        }
        ASSERT_TRUE(actual.SameAs(expected)) << "iteration " << iteration << (large ? " large" : " small")
                                             << " at " << x << "," << y << " fill " << fill << " mode " << mode;
    }
}

}  // namespace
