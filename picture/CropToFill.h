#pragma once
// The centred part of a picture that has the target's proportions; stretched
// over the whole target it fills it without distortion, losing equal parts
// on the two sides that stick out.
#include <cstdint>

#include "platform/PixelSurface.h"

struct SourceRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Picture w x h into target W x H; all zero when either size is empty. The
// band is never empty, so it can always be stretched.
SourceRect CropToFill(int32_t w, int32_t h, int32_t W, int32_t H);

// Stretches the crop-to-fill band of a w x h picture of 0xAARRGGBB pixels
// (stride in pixels) over the whole surface, nearest neighbour with no
// smoothing, writing only inside the surface's clip. The placement is always
// that of the whole surface, so a clipped call joins its surroundings exactly.
void StretchToFill(PixelSurface& surface, const uint32_t* pixels, int32_t w, int32_t h, int32_t stride);
