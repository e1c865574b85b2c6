#pragma once
// Dense, irregular glyphs with ink up to every edge of their cells: where a
// copy of the grid's pixels could go wrong, it shows.
#include <cstdint>

#include "core/PhraseTables.h"
#include "overlay/SutraGrid.h"

namespace overlay_test {

// The phrase image of bitmap id (130 + phrase), 27 pixels a character.
inline MonoBitmap NoisyGlyphs(int id)
{
    const int count = PhraseTables::CharacterCount(id - 130);
    MonoBitmap b = MonoBitmap::Blank(27 * count, 27);
    uint32_t seed = static_cast<uint32_t>(id) * 2654435761u;
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < b.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            if ((seed >> 28) < 5) b.SetInk(x, y, true);
        }
    return b;
}

}  // namespace overlay_test
