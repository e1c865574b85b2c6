#pragma once
// The copying sheet's grid on a high-density screen: laid out in window
// pixels, as on any screen, and written onto the capture in device pixels,
// so the desktop under and between the characters keeps every device pixel.
#include <cstddef>
#include <cstdint>

#include "overlay/SutraGrid.h"
#include "platform/PixelSurface.h"

// Writes the grid of an area of width x height window pixels onto a surface
// of device pixels, scale device pixels to the window pixel. Each device
// pixel shows the window pixel under its centre: window pixel v covers the
// device pixels from ceil(v * scale - 0.5) up to that of v + 1. Device
// pixels no glyph covers, and those outside the area, keep the pixels
// under them.
// At scale 1 this is DrawSutraGrid on a surface of the area's size.
// The rows are written in bands side by side, one per core this process
// may use unless bands says how many; the pixels are the same for any.
// With under, every pixel of the surface is written once: the grid's
// colour, or under's pixel where the grid leaves it (or'd with its opaque
// bits), the clip's outside too; without, the surface's own pixels are the
// ones under the grid.
struct PixelsUnder {
    const uint32_t* bits = nullptr;  // rows as wide as the surface
    ptrdiff_t stride = 0;            // in pixels; 0: one row under every row
    uint32_t opaque = 0;
};
void DrawSutraGridScaled(PixelSurface& device, const SmallGlyphCache& cells, int width, int height,
                         double scale, int bands = 0, const PixelsUnder& under = {});
