#pragma once
// A sheet on paper: as a PDF (the strokes and the rules as vectors over the
// models), as a PNG at 300 dpi, or through the printer. The sheet is
// centred on the page inside a 10 mm margin, as large as it fits; on a page
// taller than the sheet its columns are longer, so that it fills the page.
#include <QPageLayout>
#include <QString>
#include <QTransform>

#include "tracing/SheetRenderer.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;

struct ExportOptions {
    enum class Paper { A4, B4 };
    Paper paper = Paper::A4;
    bool landscape = true;
    bool models = true;
};

namespace SheetExport {

inline constexpr int kPngDpi = 300;
inline constexpr double kMarginMm = 10;

// A4, or the B4 of Japanese paper (257 x 364 mm).
QPageLayout PageLayoutOf(const ExportOptions& options);
// How the sheet stands in a target rectangle: its cells' grid for the
// target's shape, and sheet units of that grid to the target's units.
struct Placement {
    SheetLayout::SheetGrid grid;
    QTransform transform;
};
Placement PlaceIn(const QRectF& target);

// Paints the sheet into target (device pixels of the painter's device).
void PaintPage(QPainter& painter, const QRectF& target, const SheetRenderer& renderer, const SheetScene& scene);

// Each writes the whole file under a temporary name and puts it in place
// only when it is complete, so an existing file is never left half written.
// On failure, error says why (for the user).
bool WritePdf(const QString& path, const ExportOptions& options, const SheetRenderer& renderer,
              const SheetScene& scene, QString* error);
bool WritePng(const QString& path, const ExportOptions& options, const SheetRenderer& renderer,
              const SheetScene& scene, QString* error);
// Prints one page on a printer already set up (by the print dialog).
bool Print(QPrinter& printer, const SheetRenderer& renderer, const SheetScene& scene);
// The PNG's size in pixels for these options.
QSize PngSize(const ExportOptions& options);

}  // namespace SheetExport
