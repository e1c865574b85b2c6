#pragma once
// The centred part of a picture that has the target's proportions; stretched
// over the whole target it fills it without distortion, losing equal parts
// on the two sides that stick out.
#include <cstdint>

struct SourceRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Picture w x h into target W x H (all at least 1).
SourceRect CropToFill(int32_t w, int32_t h, int32_t W, int32_t H);
