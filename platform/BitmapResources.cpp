/*
 * Reads numbered bitmaps from the compiled-in resources and reduces them to ink and paper. A
 * failed read travels through as a null image and ends as an empty MonoBitmap.
 */
#include "platform/BitmapResources.h"

#include <QImageReader>
#include <QString>

QImage ReadBuiltInImage(const QString& path, const char* format)
{
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage LoadBitmapImage(int resourceId)
{
    return ReadBuiltInImage(QStringLiteral(":/res/%1.bmp").arg(resourceId), "bmp");
}

MonoBitmap MonoBitmapFromImage(const QImage& image)
{
    if (image.isNull()) return {};
    MonoBitmap bmp = MonoBitmap::Blank(image.width(), image.height());
    // With 32 bits a pixel, each row can be read as QRgb whatever depth or palette the source has.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // qGray weighs the channels 11:16:5, so pure green gives 127 and is ink, while yellow
        // gives 215 and stays paper.
        for (int x = 0; x < rgb.width(); ++x) {
            // A monochrome bitmap keeps black and white; anything darker than
            // mid-grey counts as black.
            if (qGray(row[x]) < 128) bmp.SetInk(x, y, true);
        }
    }
    return bmp;
}

MonoBitmap LoadMonoBitmap(int resourceId)
{
    return MonoBitmapFromImage(LoadBitmapImage(resourceId));
}
