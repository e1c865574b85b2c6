#include "picture/CropToFill.h"

SourceRect CropToFill(int32_t w, int32_t h, int32_t W, int32_t H)
{
    SourceRect r;
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return r;
    const double a = static_cast<double>(H) / static_cast<double>(W);
    if (static_cast<double>(h) / static_cast<double>(w) < a) {
        // Relatively wider than the target: the middle band of columns.
        r.width = static_cast<int32_t>(static_cast<double>(h) / a);
        r.x = (w - r.width) / 2;
        r.y = 0;
        r.height = h;
    } else {
        // Relatively taller, or the same shape: the middle band of rows.
        r.height = static_cast<int32_t>(static_cast<double>(w) * a);
        r.y = (h - r.height) / 2;
        r.x = 0;
        r.width = w;
    }
    return r;
}
