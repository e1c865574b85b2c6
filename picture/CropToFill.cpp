#include "picture/CropToFill.h"

#include <algorithm>
#include <vector>

SourceRect CropToFill(int32_t w, int32_t h, int32_t W, int32_t H)
{
    SourceRect r;
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return r;
    const double a = static_cast<double>(H) / static_cast<double>(W);
    if (static_cast<double>(h) / static_cast<double>(w) < a) {
        // Relatively wider than the target: the middle band of columns. A
        // band narrower than one pixel (an extreme panorama) keeps one.
        r.width = std::clamp(static_cast<int32_t>(static_cast<double>(h) / a), int32_t{1}, w);
        r.x = (w - r.width) / 2;
        r.y = 0;
        r.height = h;
    } else {
        // Relatively taller, or the same shape: the middle band of rows.
        r.height = std::clamp(static_cast<int32_t>(static_cast<double>(w) * a), int32_t{1}, h);
        r.y = (h - r.height) / 2;
        r.x = 0;
        r.width = w;
    }
    return r;
}

void StretchToFill(PixelSurface& surface, const uint32_t* pixels, int32_t w, int32_t h, int32_t stride)
{
    const int32_t W = surface.Width(), H = surface.Height();
    const PixelRect clip = surface.Clip();
    if (!pixels || clip.IsEmpty()) return;
    const SourceRect src = CropToFill(w, h, W, H);
    if (src.width <= 0 || src.height <= 0) return;

    // Each target pixel takes the source pixel under its centre.
    const auto sourceOf = [](int64_t d, int64_t origin, int64_t band, int64_t target) {
        return static_cast<int32_t>(origin + (2 * d + 1) * band / (2 * target));
    };
    std::vector<int32_t> column(static_cast<size_t>(clip.Width()));
    for (int32_t x = clip.left; x < clip.right; ++x)
        column[static_cast<size_t>(x - clip.left)] = sourceOf(x, src.x, src.width, W);

    int32_t previous = -1;
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        uint32_t* out = surface.Row(y) + clip.left;
        const int32_t sy = sourceOf(y, src.y, src.height, H);
        if (sy == previous) {
            // An enlarged picture repeats rows: copy the one just made.
            std::copy_n(surface.Row(y - 1) + clip.left, clip.Width(), out);
            continue;
        }
        const uint32_t* in = pixels + static_cast<int64_t>(sy) * stride;
        for (size_t i = 0; i < column.size(); ++i) out[i] = 0xFF000000u | in[column[i]];
        previous = sy;
    }
}
