#pragma once
// Fills a stroke's outline in black over opaque 32-bit pixels, antialiased
// by the exact area each pixel has inside the outline (the contours'
// winding added up and clamped, which for contours that all turn the same
// way is their union). A sheet at a new zoom fills thousands of strokes,
// each a few hundred pixels: the general path filler spends most of its
// time per outline, not per pixel, and this does the same work in a
// fraction of it. No window framework.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tracing/SheetGeometry.h"

namespace InkFill {

// Pixels (x, y) of a picture: pixels[y * stride + x], 0xAARRGGBB,
// premultiplied (opaque pixels are plain colour).
struct Pixels {
    uint32_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;  // in pixels
};

// Inclusive-exclusive pixel bounds within which the fill writes.
struct Clip {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Fills the contours, each closed, mapped to pixels by p * scale + (dx, dy),
// within clip; the pixel whose top-left corner is (x, y) covers [x, x + 1).
// False, with nothing written, for an outline too large to be filled here
// (tens of thousands of pixels across).
bool Fill(const Pixels& to, const Clip& clip, const std::vector<std::vector<SheetPoint>>& contours, double scale,
          double dx, double dy);

}  // namespace InkFill
