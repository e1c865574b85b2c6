#pragma once
// The copying sheet's text: the whole sutra in small outlined characters,
// in columns from the right edge leftwards, each column from the top down,
// starting again at the first character after the last, until the area is
// full. Pure geometry and glyph cutting over plain buffers.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/MonoBitmap.h"
#include "platform/PixelSurface.h"
#include "glyphs/GlyphRenderer.h"

namespace SutraGrid {
inline constexpr int kPitch = 29;
// Pixels per character in a horizontal phrase bitmap, and its height.
inline constexpr int kGlyphSize = 27;
}  // namespace SutraGrid

// The sum of the 54 phrases' character counts: 266.
int32_t CountCharacters();

// The phrase that holds sutra character i (0..265) and the character's
// index within it. Total on every int32: an index before the first
// character stays in phrase 0, one beyond the last in phrase 53, each with
// a local index outside the phrase, which cuts a cell of paper.
struct CharacterPlace {
    int32_t phrase = 0;
    int32_t local = 0;
};
CharacterPlace LocateCharacter(int32_t i);

using SmallGlyphCell = std::array<uint8_t, Glyph::kSmallBytes>;

// Cuts character `local` of a horizontal phrase bitmap into a small glyph
// cell: bits local x 27 to local x 27 + 26 of each of the 27 rows, packed
// from the most significant bit of the row's first byte; bits 27 to 31
// are paper. Pixels the bitmap does not have are paper.
SmallGlyphCell CutGlyphCell(const MonoBitmap& horizontal, int32_t local);

// Gives the bitmap of a resource number.
using BitmapLoader = std::function<MonoBitmap(int resourceId)>;

// The cell of sutra character i, cut from its phrase's horizontal bitmap.
SmallGlyphCell GetGlyphCell(int32_t i, const BitmapLoader& load);

// What the small-cell glyph renderer does to the 34 x 29 box of one cell,
// as runs of equal colour: replayed at every place the character stands,
// it gives the renderer's pixels without rebuilding the outline each time.
struct GlyphRun {
    uint8_t row = 0;
    uint8_t x = 0;
    uint8_t length = 0;
    uint32_t colour = 0;
};
using GlyphStamp = std::vector<GlyphRun>;

// Records DrawSmallGlyph's effect on an empty box.
GlyphStamp MakeGlyphStamp(const SmallGlyphCell& cell);
// Replays a stamp with the box's top-left at (x, y), inside the clip.
void DrawGlyphStamp(PixelSurface& surface, const GlyphStamp& stamp, int x, int y);

// The 266 small glyph cells, cut once from the 54 horizontal bitmaps, each
// bitmap loaded once, and their stamps.
class SmallGlyphCache {
public:
    explicit SmallGlyphCache(const BitmapLoader& load);
    const SmallGlyphCell& Cell(int32_t i) const { return m_cells[static_cast<size_t>(i)]; }
    const GlyphStamp& Stamp(int32_t i) const { return m_stamps[static_cast<size_t>(i)]; }
    int32_t Count() const { return static_cast<int32_t>(m_cells.size()); }

private:
    std::vector<SmallGlyphCell> m_cells;
    std::vector<GlyphStamp> m_stamps;
};

// Every cell of the grid over an area of width x height, in text order:
// visit(x, y, i) with the top-left of the cell's 34 x 29 outline box and
// the sutra character i. Each column has height / 29 rows, the first
// height mod 29 row steps being 30 pixels; the first column stands at
// x = width - 29 and the first width mod 29 column steps are 30 pixels.
// total is the number of characters before the text starts again.
void ForEachGridCell(int width, int height, int32_t total,
                     const std::function<void(int x, int y, int32_t i)>& visit);

// Writes the grid over the whole surface: every cell as the small-cell
// glyph renderer draws it (by its stamp).
void DrawSutraGrid(PixelSurface& surface, const SmallGlyphCache& cells);
