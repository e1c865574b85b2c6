/*
 * Turns a sheet scene into a PDF, a PNG or a printed page through one shared painting path. Each
 * output works out its own target rectangle in device pixels and hands it to PaintPage, which asks
 * PlaceIn for a grid and transform and lets the renderer draw vectors through them. The two file
 * writers share the page layout built from the options, while printing takes the layout already
 * set on the printer. Nothing is kept between calls.
 */
#include "tracing/SheetExport.h"

#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <cmath>

#include "tracing/SheetLayout.h"

namespace SheetExport {

QPageLayout PageLayoutOf(const ExportOptions& options)
{
    const QPageSize size(options.paper == ExportOptions::Paper::B4 ? QPageSize::JisB4 : QPageSize::A4);
    return QPageLayout(size, options.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

Placement PlaceIn(const QRectF& target)
{
    Placement place;
    place.grid = SheetLayout::SheetGrid::ForPage(target.width(), target.height());
    // The smaller ratio makes both sides fit. For a 1000 x 500 target and a 400 x 250 grid it is
    // min(2.5, 2) = 2, so the sheet is 800 x 500 and starts 100 in from the left.
    const double scale = std::min(target.width() / place.grid.Width(), target.height() / place.grid.Height());
    const double w = place.grid.Width() * scale, h = place.grid.Height() * scale;
    // Points are scaled first and then moved, so the offset is in target units and not multiplied
    // by the scale.
    place.transform = QTransform::fromTranslate(target.left() + (target.width() - w) / 2,
                                                target.top() + (target.height() - h) / 2)
                          .scale(scale, scale);
    return place;
}

void PaintPage(QPainter& painter, const QRectF& target, const SheetRenderer& renderer, const SheetScene& scene)
{
    const Placement place = PlaceIn(target);
    painter.save();
    // Combined with the transform the painter already has, so target is read in the caller's
    // coordinates.
    painter.setTransform(place.transform, /*combine=*/true);
    renderer.PaintVector(painter, scene, place.grid);
    painter.restore();
}

bool WritePdf(const QString& path, const ExportOptions& options, const SheetRenderer& renderer,
              const SheetScene& scene, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    {
        // The inner block ends the painter and the PDF writer, in that order, before the file they
        // write to is committed.
        QPdfWriter pdf(&file);
        pdf.setPageLayout(PageLayoutOf(options));
        pdf.setResolution(600);
        pdf.setCreator(QStringLiteral("Velmora"));
        pdf.setTitle(QStringLiteral("写経"));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            file.cancelWriting();
            if (error) *error = QStringLiteral("PDF を作れませんでした。");
            return false;
        }
        // The painter starts at the corner of the printable area.
        const QRectF paint = pdf.pageLayout().paintRectPixels(pdf.resolution());
        PaintPage(painter, QRectF(QPointF(0, 0), paint.size()), renderer, scene);
        painter.end();
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

QSize PngSize(const ExportOptions& options)
{
    // The full rectangle includes the margins and follows the orientation: landscape A4, 297 x 210
    // mm, gives 3508 x 2480 pixels.
    const QSizeF mm = PageLayoutOf(options).fullRect(QPageLayout::Millimeter).size();
    return QSize(static_cast<int>(std::lround(mm.width() / 25.4 * kPngDpi)),
                 static_cast<int>(std::lround(mm.height() / 25.4 * kPngDpi)));
}

bool WritePng(const QString& path, const ExportOptions& options, const SheetRenderer& renderer,
              const SheetScene& scene, QString* error)
{
    const QSize size = PngSize(options);
    QImage page(size, QImage::Format_RGB32);
    if (page.isNull()) {
        if (error) *error = QStringLiteral("画像のためのメモリーが足りません。");
        return false;
    }
    page.fill(Qt::white);
    const int dotsPerMetre = static_cast<int>(std::lround(kPngDpi / 0.0254));
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    {
        // This painter starts at the page's own corner, unlike the PDF's, so the margin is added
        // here: 10 mm is about 118.1 pixels.
        QPainter painter(&page);
        const double margin = kMarginMm / 25.4 * kPngDpi;
        PaintPage(painter, QRectF(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin), renderer,
                  scene);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(page)) {
        file.cancelWriting();
        if (error) *error = writer.errorString();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool Print(QPrinter& printer, const SheetRenderer& renderer, const SheetScene& scene)
{
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRectF paint = printer.pageLayout().paintRectPixels(printer.resolution());
    PaintPage(painter, QRectF(QPointF(0, 0), paint.size()), renderer, scene);
    // Ending the painter finishes the print job, so its result is part of the answer.
    return painter.end();
}

}  // namespace SheetExport
