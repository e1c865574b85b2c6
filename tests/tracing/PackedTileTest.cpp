// A tile packed and unpacked again is the same to the last bit, whatever
// it holds: one colour, every grey, colours that only look grey, runs of
// other colours up to the limit and past it; and its rows read back from
// any offset. Packed again over what it held before, it is still exact.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "tracing/PackedTile.h"

namespace {

constexpr int kSize = PackedTile::kSize;
using Picture = std::vector<uint32_t>;
constexpr uint32_t kDesk = 0xFF7D8288, kRule = 0xFFD29A8C;

// A sheet's picture: paper, a ramp through every grey, a rule down it.
Picture Sheetlike()
{
    Picture p(kSize * kSize, GreyPixel(255));
    for (int y = 40; y < 80; ++y)
        for (int x = 0; x < kSize; ++x) p[y * kSize + x] = GreyPixel(static_cast<uint32_t>(x));
    for (int y = 0; y < kSize; ++y) p[y * kSize + 130] = p[y * kSize + 131] = kRule;
    return p;
}

// n runs of other colours, one a pixel, every other pixel from the top.
Picture Runs(int n)
{
    Picture p(kSize * kSize, GreyPixel(255));
    for (int i = 0; i < n; ++i) p[static_cast<size_t>(i) * 2] = 0xFF000000u | static_cast<uint32_t>(i + 1) << 8;
    return p;
}

struct Case {
    const char* name;
    std::function<Picture()> picture;
    PackedTile::Form form;
};

void Put(PackedTile::Workspace& work, const Picture& p)
{
    std::memcpy(work.Pixels(), p.data(), p.size() * 4);
}

::testing::AssertionResult SameAs(const PackedTile& tile, const Picture& want)
{
    std::vector<uint32_t> row(kSize + 2, 0xDEADBEEF);
    // Whole rows, and parts that start and end anywhere in a row.
    const std::pair<int, int> parts[] = {{0, kSize}, {3, 250}, {255, 1}, {129, 4}, {17, 31}};
    for (int y = 0; y < kSize; ++y)
        for (const auto& [x, n] : parts) {
            row.assign(row.size(), 0xDEADBEEF);
            tile.Row(row.data() + 1, x, y, n);
            if (row[0] != 0xDEADBEEF || row[n + 1] != 0xDEADBEEF)
                return ::testing::AssertionFailure() << "row " << y << " from " << x << " wrote outside";
            for (int j = 0; j < n; ++j)
                if (row[j + 1] != want[y * kSize + x + j])
                    return ::testing::AssertionFailure() << "pixel " << x + j << "," << y << ": " << std::hex
                                                         << row[j + 1] << " not " << want[y * kSize + x + j];
        }
    return ::testing::AssertionSuccess();
}

class PackedTiles : public ::testing::TestWithParam<Case> {};

TEST_P(PackedTiles, GiveBackEveryPixelInTheFormThatFits)
{
    const Case& c = GetParam();
    const Picture picture = c.picture();
    PackedTile::Workspace work;
    Put(work, picture);
    PackedTile tile;
    tile.Pack(work);
    EXPECT_EQ(tile.GetForm(), c.form);
    EXPECT_TRUE(SameAs(tile, picture));
    std::memset(work.Pixels(), 0, kSize * kSize * 4);
    tile.Unpack(work);
    EXPECT_EQ(std::memcmp(work.Pixels(), picture.data(), picture.size() * 4), 0) << "unpacked";
    if (c.form == PackedTile::Form::Uniform) {
        EXPECT_EQ(tile.Bytes(), 0u);
    }
    // At most half the bytes of its full pixels, with its runs.
    if (c.form == PackedTile::Form::Grey) {
        EXPECT_LE(tile.Bytes(), static_cast<size_t>(kSize * kSize * 2 + 4096));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PackedTiles,
    ::testing::Values(
        Case{"paper", [] { return Picture(kSize * kSize, GreyPixel(255)); }, PackedTile::Form::Uniform},
        Case{"desk", [] { return Picture(kSize * kSize, kDesk); }, PackedTile::Form::Uniform},
        // Every grey and two other colours: more than 256 colours.
        Case{"sheet", Sheetlike, PackedTile::Form::Grey},
        Case{"one_pixel_differs",
             [] {
                 Picture p(kSize * kSize, kDesk);
                 p.back() = GreyPixel(0);
                 return p;
             },
             PackedTile::Form::Grey},
        // Greys without their alpha, and colours whose low byte is a grey's
        // but not the others: kept as they are.
        Case{"grey_lookalikes",
             [] {
                 Picture p = Sheetlike();
                 for (int x = 0; x < kSize; ++x) p[100 * kSize + x] = 0x00808080u;
                 p[101 * kSize + 5] = 0xFF808081u;
                 p[101 * kSize + 6] = 0xFF818080u;
                 return p;
             },
             PackedTile::Form::Grey},
        // A run of one colour at a row's end and the next row's start: two.
        Case{"run_over_a_row_end",
             [] {
                 Picture p = Sheetlike();
                 for (int x = 200; x < kSize + 60; ++x) p[10 * kSize + x] = kDesk;
                 return p;
             },
             PackedTile::Form::Grey},
        Case{"runs_at_the_limit", [] { return Runs(PackedTile::kMaxRuns); }, PackedTile::Form::Grey},
        Case{"runs_past_the_limit", [] { return Runs(PackedTile::kMaxRuns + 1); }, PackedTile::Form::Full},
        Case{"noise",
             [] {
                 std::mt19937 rng(7);
                 Picture p(kSize * kSize);
                 for (uint32_t& v : p) v = rng() | 0xFF000000u;
                 return p;
             },
             PackedTile::Form::Full}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// One tile packed again and again, as it is repainted, through every form
// and back: each time exact, and its memory that of the form it is in.
TEST(PackedTile, RepackedThroughEveryFormStaysExact)
{
    PackedTile::Workspace work;
    PackedTile tile;
    const Picture pictures[] = {Sheetlike(), Runs(PackedTile::kMaxRuns + 1), Runs(3),
                                Picture(kSize * kSize, kDesk), Sheetlike(), Runs(PackedTile::kMaxRuns), Runs(1)};
    for (size_t i = 0; i < std::size(pictures); ++i) {
        Put(work, pictures[i]);
        tile.Pack(work);
        EXPECT_TRUE(SameAs(tile, pictures[i])) << "picture " << i;
        switch (tile.GetForm()) {
        case PackedTile::Form::Full:
            EXPECT_EQ(tile.Bytes(), static_cast<size_t>(kSize * kSize * 4)) << "picture " << i;
            break;
        case PackedTile::Form::Uniform:
            EXPECT_EQ(tile.Bytes(), 0u) << "picture " << i;
            break;
        default:
            EXPECT_LE(tile.Bytes(), static_cast<size_t>(kSize * kSize * 2 + 4096)) << "picture " << i;
        }
    }
}

// A row read into a target at every place in a line of memory, from every
// place in the tile's row, across the runs: the wide steps that spread the
// greys, their ends, and the runs laid over them.
TEST(PackedTile, RowsReadIntoAnyAlignmentAreExact)
{
    Picture picture = Sheetlike();
    // Short runs and long ones, some at the row's ends.
    for (int y = 0; y < kSize; ++y) {
        picture[y * kSize] = kDesk;
        for (int x = 250; x < kSize; ++x) picture[y * kSize + x] = kDesk;
        for (int x = 20 + y % 16; x < 20 + y % 16 + 9 + y % 3; ++x) picture[y * kSize + x] = kRule;
    }
    PackedTile::Workspace work;
    Put(work, picture);
    PackedTile tile;
    tile.Pack(work);
    ASSERT_EQ(tile.GetForm(), PackedTile::Form::Grey);
    std::vector<uint32_t> buffer(kSize + 64);
    uint32_t* const line = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(buffer.data()) + 63) & ~uintptr_t{63});
    for (int offset = 1; offset <= 16; ++offset)
        for (int x = 0; x < 16; ++x)
            for (const int n : {kSize - x, 1, 15, 16, 17, 33, 100}) {
                const int y = (offset * 16 + x) % kSize;
                buffer.assign(buffer.size(), 0xDEADBEEF);
                uint32_t* const out = line + offset;
                tile.Row(out, x, y, n);
                ASSERT_EQ(out[-1], 0xDEADBEEF) << offset << " " << x << " " << n;
                ASSERT_EQ(out[n], 0xDEADBEEF) << offset << " " << x << " " << n;
                for (int j = 0; j < n; ++j)
                    ASSERT_EQ(out[j], picture[y * kSize + x + j])
                        << "pixel " << x + j << "," << y << " into offset " << offset << ", " << n << " pixels";
            }
}

}  // namespace
