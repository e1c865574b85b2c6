#pragma once
// The copying sheet's grid on a high-density screen: laid out in window
// pixels, as on any screen, and written onto the capture in device pixels,
// so the desktop under and between the characters keeps every device pixel.
#include "overlay/SutraGrid.h"
#include "platform/PixelSurface.h"

// Writes the grid of an area of width x height window pixels onto a surface
// of device pixels, scale device pixels to the window pixel. Each device
// pixel shows the window pixel under its centre: window pixel v covers the
// device pixels from ceil(v * scale - 0.5) up to that of v + 1. Device
// pixels no glyph covers, and those outside the area, are left untouched.
// At scale 1 this is DrawSutraGrid on a surface of the area's size.
void DrawSutraGridScaled(PixelSurface& device, const SmallGlyphCache& cells, int width, int height,
                         double scale);
