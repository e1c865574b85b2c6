#pragma once
// The copying sheet's rows written a pixel once each: the pixel under (the
// capture's, or the paper's) or a glyph's colour, chosen by a byte a pixel
// that the grid's cells were laid into first. A sheet is larger than the
// processor's caches, so the rows are stored past them.
#include <array>
#include <cstdint>

namespace SheetRows {

// The code a row is written with: plain C++ anywhere, SSE2 on every x86-64
// processor, AVX2 where the processor running the program has it.
enum class Path { Plain, Sse2, Avx2 };
Path Best();
bool Available(Path path);

// Colour numbers 1..kColours; 0 is the pixel under.
inline constexpr int kColours = 7;
struct Palette {
    std::array<uint32_t, kColours + 1> colour{};
    int count = 0;  // colours in use, 1..count
};

// out[j] = palette.colour[index[j]] where index[j] is not 0, under[j] |
// opaque where it is, for j < n; every index at most palette.count. out
// may be under itself.
void Compose(Path path, uint32_t* out, const uint32_t* under, const uint8_t* index, int n, const Palette& palette,
             uint32_t opaque);
// out[j] = under[j] | opaque for j < n.
void Copy(Path path, uint32_t* out, const uint32_t* under, int n, uint32_t opaque);
// Lays a cell's bytes over a row's: the cell's wherever they are not 0.
void Lay(uint8_t* row, const uint8_t* cell, int n);
// A colour number with kOver set is one a cell lays over its neighbour's.
inline constexpr uint8_t kOver = 0x80;
// Two rows of colour numbers, of cells that do not overlap within either,
// made one: out[j] = a[j] where it has kOver, else b[j] where it is not 0,
// else a[j]; kOver taken off. out may be a or b.
void Merge(uint8_t* out, const uint8_t* a, const uint8_t* b, int n);
// Makes the rows written so far visible to other threads; call it before
// the thread that wrote them hands them on.
void Finish();

}  // namespace SheetRows
