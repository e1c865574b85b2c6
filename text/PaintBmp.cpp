/*
 * Rebuilds the packed picture as a BMP file in memory, lets Qt decode it and draws the result; no
 * image is kept, so each paint decodes again.
 */
#include "text/PaintBmp.h"

#include <QPainter>

QImage DecodePackedBmp(const PackedBmp& picture)
{
    const std::vector<uint8_t> file = BuildBmpFile(picture);
    if (file.empty()) return {};
    QImage image;
    if (!image.loadFromData(file.data(), static_cast<int>(file.size()), "BMP")) return {};
    return image;
}

int PaintBmp(QPainter& painter, const QRect& dest, const PackedBmp* picture, const QRect& src,
             const BmpPalette* /*palette*/)
{
    if (!picture) return 0;
    const QImage image = DecodePackedBmp(*picture);
    if (image.isNull()) return 0;

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    int rows = 0;
    if (dest.size() == src.size()) {
        // Rows and columns the picture does not have are left alone.
        const QRect part = src.intersected(image.rect());
        if (!part.isEmpty()) {
            // The offset keeps a clipped part in place: with src starting at x = -5 and dest at x
            // = 10, drawing starts at x = 15.
            painter.drawImage(dest.topLeft() + (part.topLeft() - src.topLeft()), image, part);
            rows = part.height();
        }
    } else if (!dest.isEmpty() && !src.isEmpty()) {
        painter.drawImage(dest, image, src);
        // Counts source rows, not painted ones: 10 rows stretched over 40 give 10.
        rows = src.height();
    }
    painter.restore();
    return rows;
}
