// The crop-to-fill placement and the nearest-neighbour stretch behind the
// background picture.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "picture/CropToFill.h"
#include "support/TestSurface.h"

using testing_support::Canvas;
using testing_support::kBackdrop;

namespace {

// The crop arithmetic is checked by itself first, then what reaches a canvas. CropToFill is
// compared with rectangles worked out by hand, while StretchToFill draws pictures whose pixels
// encode their own position, or seeded noise, so that a canvas pixel betrays which source pixel it
// came from. Pixels that still hold kBackdrop show where a clipped or refused stretch drew
// nothing.
TEST(CropToFill, TakesTheCentredBandWithTheTargetsProportions)
{
    struct Case {
        int w, h, W, H;
        SourceRect expected;
    };
    // In the first row the band is 600 * 400 / 400 = 600 wide and starts at (800 - 600) / 2 = 100.
    // Fractions are cut off, not rounded: 1080 * 727 / 457 = 1718.07 gives 1718, and (10000 - 1) /
    // 2 gives 4999.
    const Case cases[] = {
        {800, 600, 400, 400, {100, 0, 600, 600}},  // wider: middle columns
        {600, 800, 400, 200, {0, 250, 600, 300}},  // taller: middle rows
        {640, 480, 320, 240, {0, 0, 640, 480}},    // same shape: the whole picture
        {727, 457, 727, 457, {0, 0, 727, 457}},    // same size: 1:1
        {105, 455, 3, 13, {0, 0, 105, 454}},       // a = 13 / 3 rounds down in double
        {1920, 1080, 727, 457, {101, 0, 1718, 1080}},
        // A band under one pixel wide or high keeps one pixel.
        {10000, 1, 100, 1000, {4999, 0, 1, 1}},
        {1, 10000, 1000, 100, {0, 4999, 1, 1}},
    };
    for (const Case& k : cases) {
        const SourceRect r = CropToFill(k.w, k.h, k.W, k.H);
        EXPECT_EQ(r.x, k.expected.x) << k.w << "x" << k.h << " into " << k.W << "x" << k.H;
        EXPECT_EQ(r.y, k.expected.y) << k.w << "x" << k.h << " into " << k.W << "x" << k.H;
        EXPECT_EQ(r.width, k.expected.width) << k.w << "x" << k.h << " into " << k.W << "x" << k.H;
        EXPECT_EQ(r.height, k.expected.height) << k.w << "x" << k.h << " into " << k.W << "x" << k.H;
    }
    // An empty source, an empty target and a negative height must each give an empty band. Only
    // the size is checked; x and y are left open.
    for (const auto& [w, h, W, H] : {std::array{0, 10, 10, 10}, std::array{10, 10, 0, 10}, std::array{10, -1, 10, 10}}) {
        const SourceRect r = CropToFill(w, h, W, H);
        EXPECT_EQ(r.width, 0);
        EXPECT_EQ(r.height, 0);
    }
}

// A picture whose every pixel names its own coordinates.
std::vector<uint32_t> CoordinatePicture(int w, int h)
{
    // x takes the low 12 bits and y the 12 above them, under an opaque top byte, so both must stay
    // below 4096. Pixel (5, 3) becomes 0xFF003005.
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = 0xFF000000u | (y << 12) | x;
    return p;
}
int SourceX(uint32_t rgb) { return static_cast<int>(rgb & 0xFFF); }
// Expects the top byte to be cleared already, as Canvas::At gives it; an alpha of 0xFF left in
// place would be added to y as 0xFF000.
int SourceY(uint32_t rgb) { return static_cast<int>(rgb >> 12); }

TEST(StretchToFill, CopiesOneToOneAndDoublesExactly)
{
    const std::vector<uint32_t> pic = CoordinatePicture(60, 40);
    Canvas same(60, 40);
    // The last argument is the stride, counted in pixels rather than bytes.
    StretchToFill(same.surface, pic.data(), 60, 40, 60);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(same.At(x, y), pic[y * 60 + x] & 0xFFFFFF);

    Canvas twice(120, 80);
    StretchToFill(twice.surface, pic.data(), 60, 40, 60);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            // Integer division gives the expected source: canvas columns 10 and 11 both show
            // picture column 5.
            ASSERT_EQ(SourceX(twice.At(x, y)), x / 2) << x << "," << y;
            ASSERT_EQ(SourceY(twice.At(x, y)), y / 2) << x << "," << y;
        }
}

TEST(StretchToFill, ShowsOnlyTheBandAndNeverBlends)
{
    // 400 x 100 into 100 x 100: columns 150..249, 1:1.
    const std::vector<uint32_t> wide = CoordinatePicture(400, 100);
    Canvas square(100, 100);
    StretchToFill(square.surface, wide.data(), 400, 100, 400);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(SourceX(square.At(x, y)), 150 + x);
            ASSERT_EQ(SourceY(square.At(x, y)), y);
        }

    // Shrinking by 3 picks one source pixel of each 3 x 3 footprint; a
    // smoothed copy would show colours that are no source pixel at all.
    const std::vector<uint32_t> big = CoordinatePicture(300, 210);
    Canvas small(100, 70);
    StretchToFill(small.surface, big.data(), 300, 210, 300);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint32_t p = small.At(x, y);
            // Any pixel of the footprint will do, so the test does not fix the sampling point:
            // canvas column 10 may show picture column 30, 31 or 32.
            ASSERT_GE(SourceX(p), 3 * x);
            ASSERT_LE(SourceX(p), 3 * x + 2);
            ASSERT_GE(SourceY(p), 3 * y);
            ASSERT_LE(SourceY(p), 3 * y + 2);
        }
}

TEST(StretchToFill, AClippedStretchMatchesTheWholeOneInsideTheClip)
{
    std::mt19937 rng(7);
    std::vector<uint32_t> pic(333 * 211);
    for (uint32_t& p : pic) p = 0xFF000000u | (rng() & 0xFFFFFF);
    Canvas whole(727, 457), column(727, 457);
    StretchToFill(whole.surface, pic.data(), 333, 211, 333);
    const PixelRect clip{385, 0, 499, 457};
    column.surface.SetClip(clip);
    StretchToFill(column.surface, pic.data(), 333, 211, 333);
    // The clip may only hide pixels, never move the sampling. A stretch that began counting source
    // columns at the clip's edge would differ from the whole one here, and one that ignored the
    // clip would overwrite the backdrop.
    for (int y = 0; y < 457; ++y)
        for (int x = 0; x < 727; ++x)
            ASSERT_EQ(column.At(x, y), clip.Contains(x, y) ? whole.At(x, y) : kBackdrop) << x << "," << y;
}

TEST(StretchToFill, HonoursTheStrideAndIgnoresANullPicture)
{
    // Two pixels of padding per row must never show.
    std::vector<uint32_t> padded(12 * 10, 0xFFFF0000u);
    // Green goes into the first 10 of every 12 elements and the rest stay red. Taking the width
    // for the stride would start row 1 at element 10, which is red.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) padded[y * 12 + x] = 0xFF00FF00u;
    Canvas c(37, 23);
    StretchToFill(c.surface, padded.data(), 10, 10, 12);
    for (uint32_t p : c.pixels) ASSERT_EQ(p & 0xFFFFFF, 0x00FF00u);

    Canvas untouched(20, 20);
    StretchToFill(untouched.surface, nullptr, 10, 10, 10);
    // A picture of no width is refused as well, even with valid data.
    StretchToFill(untouched.surface, padded.data(), 0, 10, 12);
    for (uint32_t p : untouched.pixels) ASSERT_EQ(p & 0xFFFFFF, kBackdrop);
}

}  // namespace
