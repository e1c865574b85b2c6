// A stroke as the database hands it back: the fuzzer's bytes are one row's
// points blob, decoded as a sheet decodes it, its outline built, and, when
// it lies on the paper as the sheet's store requires, the sheet painted on
// the screen's path (at the smallest and the largest zoom, round both
// corners of the stroke) and the print's, across the page and upright (where
// the ink moves with its cell into longer columns). Decoding refuses or
// gives a stroke within the documented ranges that stores again as itself;
// the outline is finite, near its points and inside its bounds, and no ink
// is painted outside those bounds (a repaint of them would leave it behind).
#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "FuzzQt.h"
#include "FuzzSupport.h"
#include "tracing/ModelGlyphs.h"
#include "tracing/SheetExport.h"
#include "tracing/SheetLayout.h"
#include "tracing/SheetRenderer.h"
#include "tracing/StrokeBlob.h"
#include "tracing/StrokeShape.h"
#include "tracing/TracingSheet.h"

namespace {

// Positions stored beyond this many units are refused.
constexpr double kMaxPosition = 1e7;

void CheckRanges(const InkStroke& s)
{
    FUZZ_CHECK(s.tool == InkTool::Mouse || s.tool == InkTool::Pen);
    FUZZ_CHECK(std::isfinite(s.width) && s.width > 0 && s.width <= 1000);
    FUZZ_CHECK(!s.points.empty() && s.points.size() <= StrokeBlob::kMaxPoints);
    uint32_t t = 0;
    for (const InkPoint& p : s.points) {
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
        FUZZ_CHECK(std::abs(p.x) <= kMaxPosition && std::abs(p.y) <= kMaxPosition);
        FUZZ_CHECK(p.pressure >= 0 && p.pressure <= 1);
        // Time never runs backwards within a stroke.
        FUZZ_CHECK(p.t >= t);
        t = p.t;
    }
}

SheetBox PointBounds(const InkStroke& s)
{
    SheetBox b{s.points[0].x, s.points[0].y, s.points[0].x, s.points[0].y};
    for (const InkPoint& p : s.points) {
        b.left = std::min<double>(b.left, p.x);
        b.top = std::min<double>(b.top, p.y);
        b.right = std::max<double>(b.right, p.x);
        b.bottom = std::max<double>(b.bottom, p.y);
    }
    return b;
}

bool Inside(const SheetBox& b, double x, double y, double slack)
{
    return x >= b.left - slack && x <= b.right + slack && y >= b.top - slack && y <= b.bottom + slack;
}

void CheckShape(const InkStroke& s, const StrokeShape& shape)
{
    FUZZ_CHECK(!shape.IsEmpty());
    const SheetBox points = PointBounds(s);
    // The spline through the points swings out by at most an eighth of the
    // span of the points around it; the ink reaches half the width beyond.
    const double span = std::max(points.Width(), points.Height());
    const double reach = span / 8 + s.width;
    const double rounding = 1e-6 * (1 + std::max({std::abs(points.left), std::abs(points.right),
                                                   std::abs(points.top), std::abs(points.bottom)}));
    for (const std::vector<SheetPoint>& contour : shape.contours) {
        FUZZ_CHECK(contour.size() >= 3);
        for (const SheetPoint& q : contour) {
            FUZZ_CHECK(std::isfinite(q.x) && std::isfinite(q.y));
            FUZZ_CHECK(Inside(points, q.x, q.y, reach + rounding));
            FUZZ_CHECK(Inside(shape.bounds, q.x, q.y, rounding));
        }
    }
    // Every point the pen touched is inked, so within the bounds.
    for (const InkPoint& p : s.points) FUZZ_CHECK(Inside(shape.bounds, p.x, p.y, rounding));
    // The eraser finds the stroke where it began.
    FUZZ_CHECK(StrokeShapes::Touches(s, s.points[0].x, s.points[0].y, 0));
}

// Ink is black over paper, desk and rules, all much lighter.
bool IsInk(QRgb pixel) { return qGray(pixel) < 0x60; }

// Every inked pixel of image lies on the device pixels of box.
void CheckInkWithin(const QImage& image, const QRectF& box)
{
    const QRect allowed = box.toAlignedRect().adjusted(-1, -1, 1, 1);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (IsInk(row[x])) FUZZ_CHECK(allowed.contains(x, y));
    }
}

const ModelGlyphs* g_models = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartQt(argc, argv);
    static const ModelGlyphs models;
    g_models = &models;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<InkStroke> decoded = StrokeBlob::Decode(data, size);
    if (!decoded) return 0;
    const InkStroke& stroke = *decoded;
    CheckRanges(stroke);

    // Stored again, it reads back as itself, and that form is settled.
    const std::vector<uint8_t> again = StrokeBlob::Encode(stroke);
    const std::optional<InkStroke> back = StrokeBlob::Decode(again);
    FUZZ_CHECK(back && *back == stroke);
    FUZZ_CHECK(StrokeBlob::Encode(*back) == again);
    FUZZ_CHECK(StrokeBlob::Quantized(stroke) == stroke);

    CheckShape(stroke, StrokeShapes::Build(stroke));
    // The same stroke still under the pen, its far end not yet tapered.
    CheckShape(stroke, StrokeShapes::Build(stroke, true));

    // Off the paper, where the sheet never puts ink, it is damage: the
    // sheet's store leaves it unread.
    if (!SheetLayout::OnPaper(stroke)) return 0;
    // The sheet opened with it, as the tracing window opens a stored sheet.
    TracingSheet sheet;
    sheet.Load({{1, stroke}});
    FUZZ_CHECK(sheet.Strokes().size() == 1);
    const StrokeShape& shape = sheet.Strokes()[0].shape;
    CheckShape(stroke, shape);

    // On the screen, round its top left and its bottom right corner.
    const SheetRenderer renderer(*g_models);
    SheetScene scene;
    scene.strokes = &sheet.Strokes();
    scene.models = false;
    QImage image(48, 48, QImage::Format_RGB32);
    for (const double scale : {0.5, 8.0}) {
        for (const bool topLeft : {true, false}) {
            SheetToDevice map;
            map.scale = scale;
            map.dx = (topLeft ? 16 - shape.bounds.left * scale : 32 - shape.bounds.right * scale);
            map.dy = (topLeft ? 16 - shape.bounds.top * scale : 32 - shape.bounds.bottom * scale);
            image.fill(0xFF00FF00);
            renderer.Render(image, image.rect(), map, scene);
            CheckInkWithin(image, map.Map(shape.bounds));
        }
    }

    // In print, the whole sheet on a small page.
    QImage page(100, 92, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.scale(0.1, 0.1);
        renderer.PaintVector(painter, scene);
    }
    const SheetBox b = shape.bounds;
    CheckInkWithin(page, QRectF(b.left * 0.1, b.top * 0.1, b.Width() * 0.1, b.Height() * 0.1));

    // On an upright page, in longer columns: the ink moves with its cell.
    const QRectF uprightPage(0, 0, 62, 100);
    QImage upright(uprightPage.size().toSize(), QImage::Format_RGB32);
    upright.fill(Qt::white);
    {
        QPainter painter(&upright);
        SheetExport::PaintPage(painter, uprightPage, renderer, scene);
    }
    const SheetExport::Placement place = SheetExport::PlaceIn(uprightPage);
    FUZZ_CHECK(place.grid.Rows() > SheetLayout::kCharsPerColumn);
    const SheetPoint move = place.grid.Move(b);
    CheckInkWithin(upright, place.transform.mapRect(QRectF(b.left + move.x, b.top + move.y, b.Width(), b.Height())));
    return 0;
}
