#pragma once
// Paints a tracing sheet: the paper, the faint models, the ruled columns,
// the wish, date and name in the last column, and the ink. The screen gets
// pixels (into an image, in bands over several threads when much is to be
// painted); print and export get vectors through any painter.
#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <cmath>
#include <vector>

#include "tracing/ModelGlyphs.h"
#include "tracing/SheetGeometry.h"
#include "tracing/SheetLayout.h"
#include "tracing/TracingSheet.h"

class QPainter;

struct SheetFields {
    QString wish;
    QString date;
    QString name;
};

// What a sheet shows.
struct SheetScene {
    const std::vector<SheetStroke>* strokes = nullptr;
    // When given, only these of strokes (indices, ascending) are painted:
    // those a part of the sheet may show, picked once for many parts.
    const std::vector<int32_t>* only = nullptr;
    // The stroke under the pen, drawn over the others.
    const StrokeShape* live = nullptr;
    SheetFields fields;
    bool models = true;
};

// Sheet units to the pixels of an image: pixel = unit * scale + offset.
struct SheetToDevice {
    double scale = 1;
    double dx = 0;
    double dy = 0;

    QRectF Map(const SheetBox& b) const
    {
        return QRectF(b.left * scale + dx, b.top * scale + dy, b.Width() * scale, b.Height() * scale);
    }
    SheetBox Unmap(const QRectF& r) const
    {
        return {(r.left() - dx) / scale, (r.top() - dy) / scale, (r.right() - dx) / scale,
                (r.bottom() - dy) / scale};
    }
};

// The device pixel a position falls on: rounded half up everywhere, so
// that scrolling by whole pixels moves everything alike.
inline int SnapToPixel(double v) { return static_cast<int>(std::floor(v + 0.5)); }

class SheetRenderer {
public:
    explicit SheetRenderer(const ModelGlyphs& models) : m_models(models) {}

    static QColor DeskColour() { return QColor(0x7D, 0x82, 0x88); }
    static QColor RuleColour() { return QColor(0xD2, 0x9A, 0x8C); }

    // Paints area (pixels of target, whatever its device pixel ratio) with
    // everything the scene has there; the rest of target is left alone.
    void Render(QImage& target, const QRect& area, const SheetToDevice& map, const SheetScene& scene) const;
    // The same, cut into bands painted at once on the thread pool.
    void RenderParallel(QImage& target, const QRect& area, const SheetToDevice& map,
                        const SheetScene& scene) const;
    // Only the ink of one stroke over what area of target already shows,
    // exactly as Render paints it last.
    void RenderInk(QImage& target, const QRect& area, const SheetToDevice& map, const StrokeShape& shape) const;

    const ModelGlyphs& Models() const { return m_models; }

    // The sheet as vectors through a painter whose transform maps sheet
    // units onto the page (models as images at their full resolution), its
    // cells laid out in the grid given, the ink moved with them.
    void PaintVector(QPainter& painter, const SheetScene& scene,
                     const SheetLayout::SheetGrid& grid = SheetLayout::SheetGrid()) const;

private:
    void RenderBand(QImage& band, const QRect& area, const SheetToDevice& map, const SheetScene& scene,
                    const std::vector<QImage>& models, int modelSize) const;
    std::vector<int32_t> VisibleCharacters(const SheetBox& region) const;
    // Ink within area of target filled directly; false, with nothing
    // written, where the painter is to fill it.
    static bool FillDirect(QImage& target, const StrokeShape& shape, const QRect& area, const SheetToDevice& map);
    // The same through a painter set up with its transform in sheet units.
    static void FillInk(QPainter& p, QPolygonF& poly, const StrokeShape& shape);

    const ModelGlyphs& m_models;
};

// Writes text down a box, one character under the other, as the last column
// of a sheet is written; text too long for one column goes on in a second
// to its left (and more), so that the characters stay as large as the box
// allows. The painter's units are those of box.
void PaintVerticalText(QPainter& painter, const QRectF& box, const QString& text, const QColor& colour);
