// The background picture through every decoder Qt has: the fuzzer's bytes
// decoded as the view and the dialog decode a chosen file, at a size the
// input asks for, then stretched over a view and previewed. A picture that
// decodes is true colour, as large as DecodeSize says and no larger than the
// pixel bound; every pixel drawn from it is one of its own.
#include <QBuffer>
#include <QImage>
#include <vector>

#include "FuzzQt.h"
#include "FuzzSupport.h"
#include "picture/CropToFill.h"
#include "picture/PictureDecoding.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartQt(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // The area it is needed for: small, so that scaling is taken often.
    const QSize need(1 + in.Byte() % 96, 1 + in.Byte() % 96);
    QByteArray bytes(reinterpret_cast<const char*>(in.Rest()), static_cast<qsizetype>(in.RestSize()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    DecodedPicture picture;
    const PictureStatus status = DecodePicture(buffer, need, picture);
    if (status.Failed()) {
        FUZZ_CHECK(picture.image.isNull());
        FUZZ_CHECK(status.code == kStatusFail || status.code == kStatusOutOfMemory);
        FUZZ_CHECK(!status.text.empty());
        return 0;
    }
    const QImage& image = picture.image;
    FUZZ_CHECK(!image.isNull());
    FUZZ_CHECK(image.format() == QImage::Format_RGB32);
    FUZZ_CHECK(static_cast<int64_t>(picture.size.width()) * picture.size.height() <= Picture::kMaxPixels);
    FUZZ_CHECK(static_cast<int64_t>(image.width()) * image.height() <= Picture::kMaxPixels);
    // A reader that scaled did so to the size asked for; one that could not
    // tell the size beforehand decoded it whole.
    FUZZ_CHECK(image.size() == DecodeSize(picture.size, need) || image.size() == picture.size);

    // Stretched over a view: every pixel one of the picture's.
    const int W = 1 + in.Byte() % 40, H = 1 + in.Byte() % 40;
    std::vector<uint32_t> view(static_cast<size_t>(W) * H, 0);
    PixelSurface surface(view.data(), W, H, W);
    StretchToFill(surface, reinterpret_cast<const uint32_t*>(image.constBits()), image.width(), image.height(),
                  static_cast<int32_t>(image.bytesPerLine() / 4));
    const SourceRect band = CropToFill(image.width(), image.height(), W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The source pixel under the target pixel's centre.
            const int sx = band.x + static_cast<int>((2LL * x + 1) * band.width / (2LL * W));
            const int sy = band.y + static_cast<int>((2LL * y + 1) * band.height / (2LL * H));
            FUZZ_CHECK(view[static_cast<size_t>(y) * W + x] == (0xFF000000u | image.pixel(sx, sy)));
        }
    }
    const QImage preview = CropToFillPreview(image, QSize(W, H));
    FUZZ_CHECK(preview.size() == QSize(W, H));
    return 0;
}
