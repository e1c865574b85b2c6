// The copying sheet's row code on every path this processor runs, against
// the rule each routine states, at every length and alignment a row of a
// sheet can have, the pixels beside the row left as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "overlay/SheetRows.h"

namespace {

using SheetRows::Path;

// Keeps just the paths that Available reports, Plain asked first, so on a processor without AVX2
// that path is left out and the tests still pass without having covered it.
std::vector<Path> Paths()
{
    std::vector<Path> paths;
    for (Path p : {Path::Plain, Path::Sse2, Path::Avx2})
        if (SheetRows::Available(p)) paths.push_back(p);
    return paths;
}

const char* Name(Path p) { return p == Path::Plain ? "plain" : p == Path::Sse2 ? "SSE2" : "AVX2"; }

// An SSE2 register holds four 32-bit pixels and an AVX2 one eight, so lengths on both sides of 4,
// 8, 16 and 32 give rows of whole registers, rows with a tail and rows that are all tail. 0 must
// write nothing; 3845 is 480 times 8 with 5 left over.
constexpr int kLengths[] = {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 63, 100, 1367, 3845};
// Composed pixels have a top byte of 0x00, 0x7F or 0xFF, so a stray one can't pass for this value.
constexpr uint32_t kBeside = 0x5A5A5A5Au;

SheetRows::Palette PaletteOf(int count)
{
    SheetRows::Palette p;
    p.count = count;
    // Entry 0 is left alone because number 0 means the pixel under. Number 2 gives 0xFF204060 and
    // number 3 gives 0xFF306090, so a mixed-up number shows as a wrong colour.
    for (int c = 1; c <= count; ++c) p.colour[static_cast<size_t>(c)] = 0xFF000000u | (0x102030u * static_cast<uint32_t>(c));
    return p;
}

}  // namespace

TEST(SheetRows, ComposeIsTheColourOrThePixelUnderOnEveryPathLengthAndAlignment)
{
    // The fixed seed makes a failure repeatable. The generator runs on from case to case, so the
    // paths are not given the same rows.
    std::mt19937 rng(7);
    for (Path path : Paths())
        for (int count : {1, 2, 3, SheetRows::kColours})
            for (uint32_t opaque : {0u, 0xFF000000u})
                for (bool inPlace : {false, true})
                    for (int n : kLengths)
                        for (int shift = 0; shift < 8; ++shift) {
                            SCOPED_TRACE(::testing::Message() << Name(path) << " colours " << count << " opaque "
                                                              << opaque << (inPlace ? " in place" : "") << " n " << n
                                                              << " shift " << shift);
                            const SheetRows::Palette palette = PaletteOf(count);
                            // Rows starting at any pixel of a 32-byte block, the
                            // colour numbers and the pixels under at others.
                            std::vector<uint32_t> under(static_cast<size_t>(n) + 16), out(static_cast<size_t>(n) + 16, kBeside);
                            std::vector<uint8_t> index(static_cast<size_t>(n) + 16);
                            // The top byte is 0x00 or 0x7F, never 0xFF: a forgotten OR with opaque
                            // shows, and so does an alpha changed when opaque is 0.
                            for (uint32_t& u : under) u = (rng() & 0x00FFFFFFu) | (rng() & 1 ? 0x7F000000u : 0);
                            // Mostly the pixel under, as between a glyph's strokes.
                            for (uint8_t& k : index) k = rng() % 3 ? 0 : static_cast<uint8_t>(1 + rng() % count);
                            uint32_t* to = out.data() + shift;
                            // The source starts three pixels further round the block than the
                            // destination, so shift 0 reads from 3 and shift 5 from 0. The two
                            // agree in alignment only in place.
                            const uint32_t* from = inPlace ? to : under.data() + (shift + 3) % 8;
                            // In place the row must hold the pixels under before the call; only n
                            // are copied, so those beside it keep kBeside.
                            if (inPlace) std::copy(under.begin(), under.begin() + n, to);
                            // Taken before Compose, which in place overwrites the pixels the check
                            // needs.
                            const std::vector<uint32_t> was(from, from + n);
                            const uint8_t* numbers = index.data() + (shift + 5) % 8;
                            SheetRows::Compose(path, to, from, numbers, n, palette, opaque);
                            SheetRows::Finish();
                            // Counted and checked once, so a broken path reports one failure a row
                            // and not thousands.
                            size_t wrong = 0;
                            // The OR with opaque belongs to the pixel under alone; a palette
                            // colour must arrive exactly as it stands.
                            for (int j = 0; j < n; ++j)
                                wrong += to[j] != (numbers[j] ? palette.colour[numbers[j]] : was[static_cast<size_t>(j)] | opaque);
                            EXPECT_EQ(wrong, 0u);
                            // With shift 3 and n 4, pixels 0 to 2 and 7 to 19 must still be
                            // kBeside.
                            for (int j = 0; j < shift; ++j) EXPECT_EQ(out[static_cast<size_t>(j)], kBeside);
                            for (size_t j = static_cast<size_t>(shift + n); j < out.size(); ++j) EXPECT_EQ(out[j], kBeside);
                        }
}

TEST(SheetRows, CopyIsThePixelUnderMadeOpaqueOnEveryPathLengthAndAlignment)
{
    std::mt19937 rng(11);
    for (Path path : Paths())
        for (uint32_t opaque : {0u, 0xFF000000u})
            for (int n : kLengths)
                for (int shift = 0; shift < 8; ++shift) {
                    SCOPED_TRACE(::testing::Message() << Name(path) << " opaque " << opaque << " n " << n << " shift " << shift);
                    std::vector<uint32_t> under(static_cast<size_t>(n) + 16), out(static_cast<size_t>(n) + 16, kBeside);
                    // All 32 bits are random here, so with opaque 0 the alpha has to come through
                    // unchanged.
                    for (uint32_t& u : under) u = rng();
                    const uint32_t* from = under.data() + (shift + 1) % 8;
                    SheetRows::Copy(path, out.data() + shift, from, n, opaque);
                    SheetRows::Finish();
                    size_t wrong = 0;
                    for (int j = 0; j < n; ++j) wrong += out[static_cast<size_t>(shift + j)] != (from[j] | opaque);
                    EXPECT_EQ(wrong, 0u);
                    for (int j = 0; j < shift; ++j) EXPECT_EQ(out[static_cast<size_t>(j)], kBeside);
                    for (size_t j = static_cast<size_t>(shift + n); j < out.size(); ++j) EXPECT_EQ(out[j], kBeside);
                }
}

// The colour numbers: a cell laid over a row keeps the row's where its own
// are 0; two rows merged take the one marked over its neighbour, else the
// one that is not 0, the mark taken off.
TEST(SheetRows, LayAndMergeFollowTheirRuleAtEveryLength)
{
    std::mt19937 rng(13);
    // Half the numbers are 0, the rest 1 to kColours. The mark is only ever put on a number that
    // is not 0, so a marked 0 is not tried.
    auto number = [&](bool marked) {
        if (rng() % 2) return uint8_t{0};
        const uint8_t n = static_cast<uint8_t>(1 + rng() % SheetRows::kColours);
        return marked && rng() % 2 ? static_cast<uint8_t>(n | SheetRows::kOver) : n;
    };
    for (int n : kLengths)
        for (int shift = 0; shift < 16; shift += 5) {
            SCOPED_TRACE(::testing::Message() << "n " << n << " shift " << shift);
            // The 32 spare bytes leave at least 17 after the row at the largest shift, 15, to show
            // a write past its end.
            std::vector<uint8_t> row(static_cast<size_t>(n) + 32, 0xEE), cell(static_cast<size_t>(n) + 32);
            for (int j = 0; j < n; ++j) row[static_cast<size_t>(shift + j)] = number(false);
            for (uint8_t& c : cell) c = number(false);
            // Lay changes the row itself, so the numbers it had are kept for the comparison.
            const std::vector<uint8_t> was = row;
            SheetRows::Lay(row.data() + shift, cell.data() + 1, n);
            for (size_t j = 0; j < row.size(); ++j) {
                const bool inside = j >= static_cast<size_t>(shift) && j < static_cast<size_t>(shift + n);
                // With shift 5 and n 4, row bytes 5 to 8 face cell bytes 1 to 4. Outside the row c
                // is 0, so the old byte is expected.
                const uint8_t c = inside ? cell[j - static_cast<size_t>(shift) + 1] : 0;
                EXPECT_EQ(row[j], inside && c ? c : was[j]) << j;
            }

            std::vector<uint8_t> a(static_cast<size_t>(n) + 32), b(a.size()), out(a.size(), 0xEE);
            for (size_t j = 0; j < a.size(); ++j) {
                a[j] = number(true);
                b[j] = number(true);
            }
            SheetRows::Merge(out.data() + shift, a.data() + 3, b.data() + 1, n);
            for (size_t j = 0; j < out.size(); ++j) {
                const bool inside = j >= static_cast<size_t>(shift) && j < static_cast<size_t>(shift + n);
                if (!inside) {
                    EXPECT_EQ(out[j], 0xEE) << j;
                    continue;
                }
                const uint8_t x = a[j - static_cast<size_t>(shift) + 3], y = b[j - static_cast<size_t>(shift) + 1];
                // The first row's mark decides before the second row is looked at, even if both
                // are marked. Unmarked 2 over 3 gives 3, marked 2 over 3 gives 2, and 2 over 0
                // gives 2.
                const uint8_t expected = (x & SheetRows::kOver) || !y ? x : y;
                EXPECT_EQ(out[j], expected & ~SheetRows::kOver & 0xFF) << j;
            }
            // Merged in place, as a caller may.
            std::vector<uint8_t> inPlace(a.begin() + 3, a.begin() + 3 + n);
            // Only the first input doubles as the destination here. The result is held against
            // out, already checked above; at n 0 the vector is empty and its pointer may be null.
            SheetRows::Merge(inPlace.data(), inPlace.data(), b.data() + 1, n);
            EXPECT_TRUE(std::equal(inPlace.begin(), inPlace.end(), out.begin() + shift));
        }
}
