// Crop-to-fill over the whole int32 range of sizes, and the two ways it is
// drawn (the view's stretch and the dialog's preview) over small pictures
// of the fuzzer's pixels: the band lies within the picture, is centred,
// never empty, fills the target on one axis; every drawn pixel is a pixel
// of the band, and nothing outside the clip is written.
#include <QImage>
#include <cstring>
#include <vector>

#include "FuzzQt.h"
#include "FuzzSupport.h"
#include "picture/CropToFill.h"
#include "picture/PictureDecoding.h"

namespace {

constexpr uint32_t kUntouched = 0x01020304;

void CheckBand(int32_t w, int32_t h, int32_t W, int32_t H)
{
    const SourceRect r = CropToFill(w, h, W, H);
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) {
        FUZZ_CHECK(r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0);
        return;
    }
    FUZZ_CHECK(r.width >= 1 && r.height >= 1);
    FUZZ_CHECK(r.x >= 0 && r.y >= 0);
    FUZZ_CHECK(static_cast<int64_t>(r.x) + r.width <= w && static_cast<int64_t>(r.y) + r.height <= h);
    FUZZ_CHECK(r.x == (w - r.width) / 2 && r.y == (h - r.height) / 2);
    FUZZ_CHECK(r.width == w || r.height == h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartQt(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    CheckBand(in.I32(), in.I32(), in.I32(), in.I32());

    // A small picture, a small target and a clip inside it.
    const int w = 1 + in.Byte() % 48, h = 1 + in.Byte() % 48;
    const int W = 1 + in.Byte() % 64, H = 1 + in.Byte() % 64;
    const int left = in.Byte() % W, top = in.Byte() % H;
    const int right = left + 1 + in.Byte() % (W - left), bottom = top + 1 + in.Byte() % (H - top);
    CheckBand(w, h, W, H);
    std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
    for (uint32_t& p : picture) p = 0xFF000000u | (in.U32() & 0xFFFFFF);

    const SourceRect band = CropToFill(w, h, W, H);
    auto inBand = [&](uint32_t colour) {
        for (int y = band.y; y < band.y + band.height; ++y)
            for (int x = band.x; x < band.x + band.width; ++x)
                if (picture[static_cast<size_t>(y) * w + x] == colour) return true;
        return false;
    };

    std::vector<uint32_t> pixels(static_cast<size_t>(W) * H, kUntouched);
    PixelSurface surface(pixels.data(), W, H, W);
    surface.SetClip({left, top, right, bottom});
    StretchToFill(surface, picture.data(), w, h, w);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t got = pixels[static_cast<size_t>(y) * W + x];
            const bool clipped = x >= left && x < right && y >= top && y < bottom;
            if (!clipped) FUZZ_CHECK(got == kUntouched);
            else FUZZ_CHECK(inBand(got));
        }

    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), picture.data() + static_cast<size_t>(y) * w, 4 * static_cast<size_t>(w));
    const QImage preview = CropToFillPreview(image, QSize(W, H));
    FUZZ_CHECK(preview.size() == QSize(W, H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) FUZZ_CHECK(inBand(preview.pixel(x, y)));
    return 0;
}
