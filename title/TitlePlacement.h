#pragma once
// Where the title window goes over its parent's client area.
#include <cstdint>

struct TitlePlacement {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
};

// Centred over a client area of clientWidth x clientHeight: position
// ((W - width) / 2, (H - height) / 2), the divisions truncating towards
// zero, so a picture larger than the area gets negative coordinates; outer
// size the picture plus the frame allowance, added once on each axis.
// 64-bit, so no picture size can overflow it.
TitlePlacement PlaceTitle(int64_t clientWidth, int64_t clientHeight, int64_t pictureWidth,
                          int64_t pictureHeight, int frameAllowanceX, int frameAllowanceY);
