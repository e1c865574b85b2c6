#pragma once
// The copying sheet's grid on a high-density screen: laid out in window
// pixels, as on any screen, and written onto the capture in device pixels,
// so the desktop under and between the characters keeps every device pixel.
#include <functional>

#include "overlay/SutraGrid.h"
#include "platform/PixelSurface.h"

// Writes the grid of an area of width x height window pixels onto a surface
// of device pixels, scale device pixels to the window pixel. Each device
// pixel shows the window pixel under its centre: window pixel v covers the
// device pixels from ceil(v * scale - 0.5) up to that of v + 1. Device
// pixels no glyph covers, and those outside the area, are left untouched.
// At scale 1 this is DrawSutraGrid on a surface of the area's size.
// The rows are written in bands side by side, one per core this process
// may use unless bands says how many; the pixels are the same for any.
// With prepare, every row of the surface is handed to it, a few at a time
// (top to bottom, exclusive), on the band's thread just before the grid is
// written there: the place to copy the desktop in while it is in the cache.
void DrawSutraGridScaled(PixelSurface& device, const SmallGlyphCache& cells, int width, int height,
                         double scale, int bands = 0, const std::function<void(int top, int bottom)>& prepare = {});
