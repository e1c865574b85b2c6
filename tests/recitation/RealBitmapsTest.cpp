// The idle page and a page of the recitation drawn with the compiled-in
// glyph bitmaps, against images built here from the layout rules alone.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <random>

#include "recitation/RecitationView.h"
#include "recitation/ViewFixtures.h"
#include "platform/BitmapResources.h"

using namespace testing_support;

namespace {

// Bitmaps are read through one loader, and the expected pages are painted pixel by pixel from
// counts, column pitches and an outline rule written out here, so a mistake in the view's layout
// code is not copied into the expectation. The tests first check the bitmap sizes and the pattern
// tile, then compare whole client images, where a single differing pixel fails. The page
// comparison is cumulative: the reference starts as the picture, receives the outlined glyphs and
// is then recoloured for the spoken character. Tests that need bitmaps skip themselves when these
// fail to load.
constexpr int W = 727, H = 457;
constexpr int kCounts[54] = {5, 9, 6, 5, 3, 4, 4, 4, 4, 4, 4, 3, 5, 4, 4, 4, 6, 5, 7, 7, 3, 6, 3, 5, 5, 5, 5,
                             5, 5, 4, 8, 4, 4, 4, 8, 4, 4, 8, 10, 8, 4, 4, 4, 5, 5, 4, 9, 4, 2, 2, 4, 5, 5, 4};
// Phrases per idle column, counted from the right; the entries must add up to 54, as IdleReference
// uses them to step through kCounts.
constexpr int kIdleColumn[25] = {2, 2, 3, 3, 3, 3, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 2, 3, 2, 2, 3, 2, 1};

int Horizontal(int n) { return 130 + n; }
// Phrase 38 sits out of order at 185, directly after phrase 0, so phrases 1 to 37 move up by one
// (186 to 222) and 39 to 53 continue at 223 to 237.
int Vertical(int n) { return n == 0 ? 184 : n == 38 ? 185 : n < 38 ? 185 + n : 184 + n; }

bool RealBitmapsCompiledIn()
{
    for (int id = 130; id <= 237; ++id)
        if (LoadBitmapImage(id).isNull()) return false;
    return true;
}

// Points outside the bitmap count as paper, so callers may probe past its edges.
bool Ink(const QImage& b, int x, int y)
{
    return x >= 0 && y >= 0 && x < b.width() && y < b.height() && qGray(b.pixel(x, y)) < 128;
}

void Put(QImage& img, int x, int y, QRgb rgb)
{
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height()) img.setPixel(x, y, 0xFF000000u | rgb);
}

QImage IdleReference()
{
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(0xFFFFFFFF);
    int n = 0;
    for (int c = 0; c < 25; ++c) {
        // Columns are 27 pixels wide with a 2-pixel gap: column 0 starts at x = 698 and column 24
        // at x = 2.
        const int x = W - 29 * (c + 1);
        int y = 0;
        for (int p = 0; p < kIdleColumn[c]; ++p, ++n) {
            const QImage b = LoadBitmapImage(Horizontal(n));
            // The bitmap holds its characters side by side, while the page stacks them: character
            // j is read at 27 * j across and drawn 27 * j down.
            for (int j = 0; j < kCounts[n]; ++j)
                for (int v = 0; v < 27; ++v)
                    for (int u = 0; u < 27; ++u)
                        if (Ink(b, 27 * j + u, v)) Put(img, x + u, y + 27 * j + v, 0x000000);
            // The extra cell separates phrases: phrase 0 has 5 characters, so phrase 1 starts at y
            // = 162.
            y += 27 * (kCounts[n] + 1);
        }
    }
    return img;
}

// Character i of phrase n in its 70 x 46 box: white ink, black wherever
// paper lies within 3 pixels (either axis) of ink.
void ReferenceGlyph(QImage& img, int n, int i, int left)
{
    const QImage b = LoadBitmapImage(Vertical(n));
    // Boxes are 46 high but only 40 apart, so neighbours overlap by 6 rows. Pixels that are
    // neither ink nor outline must stay untouched, and characters must be drawn in ascending
    // order, since a later outline may cover earlier ink.
    const int top = 10 + 40 * i;
    // Bounded to the character's own cell, so ink of the next character in the strip casts no
    // outline here.
    auto ink = [&](int u, int v) { return u >= 0 && u < 64 && v >= 0 && v < 40 && Ink(b, u, 40 * i + v); };
    for (int by = 0; by < 46; ++by)
        for (int bx = 0; bx < 70; ++bx) {
            const int u = bx - 3, v = by - 3;
            if (ink(u, v)) {
                Put(img, left + bx, top + by, 0xFFFFFF);
                continue;
            }
            bool near = false;
            for (int dv = -3; dv <= 3; ++dv)
                for (int du = -3; du <= 3; ++du) near = near || ink(u + du, v + dv);
            if (near) Put(img, left + bx, top + by, 0x000000);
        }
}

int CountDifferences(const QImage& a, const QImage& b)
{
    // Negative, so that images of different sizes can't pass as having 0 differences.
    if (a.size() != b.size()) return -1;
    int d = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) d += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return d;
}

TEST(RealBitmaps, HaveTheSizesOfThePhraseTables)
{
    if (!RealBitmapsCompiledIn()) GTEST_SKIP() << "the glyph bitmaps are not compiled in";
    for (int n = 0; n < 54; ++n) {
        EXPECT_EQ(LoadBitmapImage(Horizontal(n)).size(), QSize(27 * kCounts[n], 27)) << "phrase " << n;
        EXPECT_EQ(LoadBitmapImage(Vertical(n)).size(), QSize(64, 40 * kCounts[n])) << "phrase " << n;
    }
}

TEST(RealBitmaps, ThePatternIsAGreyGridOfWhiteDots)
{
    const QImage tile = LoadBitmapImage(238);
    if (tile.isNull()) GTEST_SKIP() << "the pattern bitmap is not compiled in";
    ASSERT_EQ(tile.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(tile.pixel(x, y) & 0xFFFFFF, (x % 2 && y % 2) ? 0xFFFFFFu : 0xC0C0C0u) << x << "," << y;
}

TEST(RealBitmaps, IdleAndPageLayoutsMatchImagesBuiltFromTheRules)
{
    if (!RealBitmapsCompiledIn()) GTEST_SKIP() << "the glyph bitmaps are not compiled in";

    // A picture of the view's own size lands 1:1.
    QTemporaryDir dir;
    // The fixed seed gives the same noise on each run, and noise makes a shifted or smoothed
    // picture show up as differences.
    std::mt19937 rng(11);
    QImage picture(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) picture.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(path));

    FakeRecitation recitation;
    FakeProfile profile;
    profile.strings["Reading/Picture"] = path.toStdString();
    RecitationView view(profile, recitation);
    // The 2-pixel edge on each side leaves a client area of exactly W x H.
    view.resize(W + 4, H + 4);
    view.InvalidateAll();
    EXPECT_EQ(CountDifferences(view.ClientImage(), IdleReference()), 0);

    // Phrases 36 to 41 fill the six columns; 38 is the 10-character one.
    recitation.state = RecitationController::Reciting;
    recitation.phrase = 36;
    view.InvalidateAll();
    QImage page = picture.copy();
    for (int n = 36; n <= 41; ++n)
        for (int i = 0; i < kCounts[n]; ++i) ReferenceGlyph(page, n, i, W - 114 * (n - 36 + 1));
    EXPECT_EQ(CountDifferences(view.ClientImage(), page), 0);

    // The last character of phrase 38 turns green inside its outline.
    view.HighlightChar(38, 9);
    const QImage vertical = LoadBitmapImage(Vertical(38));
    for (int v = 0; v < 40; ++v)
        for (int u = 0; u < 64; ++u)
            if (Ink(vertical, u, 360 + v)) Put(page, W - 114 * 3 + 3 + u, 10 + 360 + 3 + v, 0x00FF00);
    EXPECT_EQ(CountDifferences(view.ClientImage(), page), 0);
}

}  // namespace
