#include "title/PaintBmp.h"

#include <QPainter>
#include <QVector>

QImage DecodePackedBmp(const PackedBmp& picture)
{
    const BmpLayout layout = DescribeBmp(picture);
    if (layout.width < 0 || layout.height < 0 ||
        static_cast<int64_t>(layout.width) * layout.height > Bmp::kMaxDecodedPixels)
        return {};
    const std::vector<uint8_t> file = BuildBmpFile(picture);
    if (file.empty()) return {};
    QImage image;
    if (!image.loadFromData(file.data(), static_cast<int>(file.size()), "BMP")) return {};
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB) {
        // The rebuilt file has a whole table already; should a decoder hand
        // back a shorter one, it is filled up here, so that the conversion
        // below never looks past its end.
        const int needed = image.format() == QImage::Format_Indexed8 ? 256 : 2;
        QVector<QRgb> table = image.colorTable();
        if (table.size() < needed) {
            table.resize(needed, 0xFF000000u | Bmp::kMissingColour);
            image.setColorTable(table);
        }
    }
    QImage decoded = image.convertToFormat(QImage::Format_RGB32);
    return decoded;
}

int PaintBmp(QPainter& painter, const QRect& dest, const QImage& decoded, const QRect& src)
{
    if (decoded.isNull()) return 0;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    int rows = 0;
    if (dest.size() == src.size()) {
        // Rows and columns the picture does not have are left alone.
        const QRect part = src.intersected(decoded.rect());
        if (!part.isEmpty()) {
            painter.drawImage(dest.topLeft() + (part.topLeft() - src.topLeft()), decoded, part);
            rows = part.height();
        }
    } else if (!dest.isEmpty() && !src.isEmpty()) {
        painter.drawImage(dest, decoded, src);
        rows = src.height();
    }
    painter.restore();
    return rows;
}

int PaintBmp(QPainter& painter, const QRect& dest, const PackedBmp* picture, const QRect& src,
             const BmpPalette* /*palette*/)
{
    if (!picture) return 0;
    return PaintBmp(painter, dest, DecodePackedBmp(*picture), src);
}
