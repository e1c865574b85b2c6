#pragma once
// Draws one character of the sutra 1:1 from its monochrome glyph cell and
// surrounds the ink with a solid outline, so that it reads on any picture.
// Cells: rows from the top, leftmost pixel in the most significant bit,
// 1 = paper, 0 = ink; pixels outside the cell are paper.
#include <cstdint>

#include "platform/PixelSurface.h"

namespace Glyph {
// Large cell: one 40-row slice of a vertical phrase bitmap.
inline constexpr int kLargeWidth = 64;
inline constexpr int kLargeHeight = 40;
inline constexpr int kLargeBytesPerRow = 8;
inline constexpr int kLargeBytes = kLargeBytesPerRow * kLargeHeight;  // 320
inline constexpr int kLargeRadius = 3;
// Small cell: one character cut from a horizontal phrase bitmap.
inline constexpr int kSmallWidth = 32;
inline constexpr int kSmallHeight = 27;
inline constexpr int kSmallBytesPerRow = 4;
inline constexpr int kSmallBytes = kSmallBytesPerRow * kSmallHeight;  // 108
inline constexpr int kSmallRadius = 1;

inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kNormalColour = 0xFFFFFF;
inline constexpr uint32_t kHighlightColour = 0x00FF00;

inline constexpr int kOutlineMode = 0;
inline constexpr int kFillMode = 1;
}  // namespace Glyph

// The large cell with a 3-pixel black outline; (x, y) is the top-left of
// the 70 x 46 outline box. Outline mode (any mode but 1): ink in the normal
// colour at fill 0, in the highlight colour at 100, untouched otherwise,
// then the outline. Fill mode (1): the ink of the top fill x 40 / 100 rows
// in the highlight colour, nothing else. fillPercent is clamped to 0..100.
// byteCount bytes of cellBits are read; missing bytes count as paper.
void DrawGlyph(PixelSurface& surface, int byteCount, const uint8_t* cellBits, int x, int y,
               uint32_t highlightColour, uint32_t normalColour, int fillPercent, int mode);

// The small cell as black ink with a 1-pixel white outline; (x, y) is the
// top-left of the 34 x 29 outline box.
void DrawSmallGlyph(PixelSurface& surface, int byteCount, const uint8_t* cellBits, int x, int y);
