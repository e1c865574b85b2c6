#include "picture/OneBitScaling.h"

#include <cstdint>
#include <vector>

bool IsOneBit(QImage::Format format) { return format == QImage::Format_Mono || format == QImage::Format_MonoLSB; }

QImage ScaleOneBitPicture(const QImage& picture, const QSize& size)
{
    const int sw = picture.width(), sh = picture.height(), tw = size.width(), th = size.height();
    if (picture.isNull() || !IsOneBit(picture.format()) || size.isEmpty() || tw > sw || th > sh) return {};
    // The two colours; a picture without its table reads as black on white.
    const QList<QRgb> table = picture.colorTable();
    const QRgb colour[2] = {table.size() > 0 ? table[0] : 0xFFFFFFFFu, table.size() > 1 ? table[1] : 0xFF000000u};
    const bool msbFirst = picture.format() == QImage::Format_Mono;

    // The result's column and row of each of the picture's: every pixel of
    // the picture counts once, in the one pixel of the result it falls in.
    std::vector<int> column(sw), width(tw, 0);
    for (int x = 0; x < sw; ++x) ++width[column[x] = static_cast<int>(int64_t{x} * tw / sw)];
    QImage result(size, QImage::Format_RGB32);
    if (result.isNull()) return {};
    // How many of the covered pixels have colour 1, per column of the result.
    std::vector<uint32_t> ones(tw);
    int y = 0;
    for (int ty = 0; ty < th; ++ty) {
        std::fill(ones.begin(), ones.end(), 0u);
        const int rows = static_cast<int>(int64_t{ty + 1} * sh / th) - y;
        for (int end = y + rows; y < end; ++y) {
            const uchar* bits = picture.constScanLine(y);
            for (int x = 0; x < sw; ++x) {
                const int bit = msbFirst ? 7 - (x & 7) : x & 7;
                ones[column[x]] += (bits[x >> 3] >> bit) & 1;
            }
        }
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(ty));
        for (int tx = 0; tx < tw; ++tx) {
            const uint64_t n = uint64_t{static_cast<uint32_t>(width[tx])} * static_cast<uint32_t>(rows), k = ones[tx];
            auto mix = [&](int shift) {
                const uint64_t a = (colour[0] >> shift) & 0xFF, b = (colour[1] >> shift) & 0xFF;
                return static_cast<QRgb>(((a * (n - k) + b * k + n / 2) / n) << shift);
            };
            out[tx] = 0xFF000000u | mix(16) | mix(8) | mix(0);
        }
    }
    return result;
}
