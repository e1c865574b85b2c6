#pragma once
// A stroke's outline filled by Qt's own painter: the reference the ink
// filler and the outline builder are held to.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include "tracing/StrokeShape.h"

namespace tracing_test {

// Fills the shape's contours in black, antialiased, nonzero winding, under
// `transform` (sheet units to pixels).
inline void PaintOutline(QImage& img, const StrokeShape& shape, const QTransform& transform)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.setTransform(transform);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const std::vector<SheetPoint>& contour : shape.contours) {
        QPolygonF poly;
        for (const SheetPoint& q : contour) poly << QPointF(q.x, q.y);
        path.addPolygon(poly);
        path.closeSubpath();
    }
    p.drawPath(path);
}

}  // namespace tracing_test
