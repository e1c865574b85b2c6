/*
 * Paints a tracing sheet either into the pixels of an image or, through a caller's QPainter, in
 * sheet units. Render and RenderParallel clip the area to the target, fetch the scaled models once
 * and pass both to RenderBand, which lays down desk and paper, models, rules, field text and ink
 * in that order, later layers covering earlier ones. RenderBand writes opaque pixels by hand where
 * the format allows and begins a QPainter only for what remains. RenderInk adds a single stroke
 * over a picture already painted. PaintVector draws the same layers on a grid whose columns may be
 * longer, moving each stroke along with its cell.
 */
#include "tracing/SheetRenderer.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QSemaphore>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "tracing/InkFill.h"
#include "tracing/SheetLayout.h"

namespace {

constexpr double kFrameWidth = 1.6;  // sheet units
// At scale 1 a rule comes to 1 pixel and the frame to 2; at scale 0.5 the rule's 0.35 rounds to 0
// and is raised to 1.
constexpr double kRuleWidth = 0.7;

// Device pixels of a rule: at least one, so that it never fades out.
int RulePixels(double units, double scale) { return std::max(1, static_cast<int>(std::lround(units * scale))); }

// A rule snapped to whole device pixels, centred on the sheet position.
QRect VerticalRule(double x, double top, double bottom, double units, const SheetToDevice& map)
{
    // The width is rounded once, from the scale alone, so every rule of a kind is equally thick
    // wherever it falls. The two ends are snapped separately and the height is their difference,
    // so a rule ends on the same pixel as anything else snapped to that position.
    const int w = RulePixels(units, map.scale);
    const int left = SnapToPixel(x * map.scale + map.dx - w / 2.0);
    const int y0 = SnapToPixel(top * map.scale + map.dy);
    const int y1 = SnapToPixel(bottom * map.scale + map.dy);
    return QRect(left, y0, w, y1 - y0);
}

QRect HorizontalRule(double y, double left, double right, double units, const SheetToDevice& map)
{
    const int h = RulePixels(units, map.scale);
    const int top = SnapToPixel(y * map.scale + map.dy - h / 2.0);
    const int x0 = SnapToPixel(left * map.scale + map.dx);
    const int x1 = SnapToPixel(right * map.scale + map.dx);
    return QRect(x0, top, x1 - x0, h);
}

bool RotatedInColumn(const QString& g)
{
    // Only a grapheme of a single UTF-16 unit can match; a dash followed by a combining mark has
    // two and stays upright.
    static const QString kRotated = QStringLiteral("ー－―—～〜…‥-~()（）「」『』[]［］【】〔〕<>〈〉《》");
    return g.size() == 1 && kRotated.contains(g.at(0));
}

QRectF ToRect(const SheetBox& b) { return QRectF(b.left, b.top, b.Width(), b.Height()); }

// A row of grey as opaque colour, as QPainter draws a grey image.
void GreyToRgb(uint32_t* __restrict to, const uchar* __restrict from, int n)
{
    for (int x = 0; x < n; ++x) {
        const uint32_t g = from[x];
        // The grey value goes into all three channels under full alpha: 0x80 becomes 0xFF808080.
        to[x] = 0xFF000000u | (g << 16) | (g << 8) | g;
    }
}

// A stroke's ink, each contour a closed subpath of its own, filled with the
// non-zero rule; moved by (dx, dy).
QPainterPath InkPath(const StrokeShape& shape, double dx = 0, double dy = 0)
{
    // All contours share one path because the winding rule works across them: overlaps running the
    // same way stay filled, and one running the other way can cut a hole. Each contour needs at
    // least one point, as its front is read unchecked.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const std::vector<SheetPoint>& contour : shape.contours) {
        path.moveTo(contour.front().x + dx, contour.front().y + dy);
        for (size_t i = 1; i < contour.size(); ++i) path.lineTo(contour[i].x + dx, contour[i].y + dy);
        path.closeSubpath();
    }
    return path;
}

}  // namespace

// Sets text from the top down in columns that run from right to left, each grapheme centred in a
// square of its own. The box may be in any units, since the painter's transform is kept and only
// added to.
void PaintVerticalText(QPainter& painter, const QRectF& box, const QString& text, const QColor& colour)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || box.isEmpty()) return;
    QStringList glyphs;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype from = 0;
    // Splitting at graphemes keeps a surrogate pair or a letter with its combining marks together
    // in one cell. A space inside the text counts as a glyph and leaves its cell blank.
    while (finder.toNextBoundary() != -1) {
        const qsizetype to = finder.position();
        const QString g = trimmed.mid(from, to - from);
        from = to;
        if (!g.trimmed().isEmpty() || !glyphs.isEmpty()) glyphs << g;
    }
    if (glyphs.isEmpty()) return;
    // Ten glyphs in the sheet's wish box, 54 by 312, give one column with a step of 31.2: the
    // height allows 31.2 and the width 38.88. Two columns would allow at most 19.44, so the search
    // ends there.
    const SheetLayout::VerticalSetting set =
        SheetLayout::SetVertically(static_cast<int32_t>(glyphs.size()), box.width(), box.height());
    const double step = set.step;
    // A setting that found no room has zero columns as well, so this must come before the division
    // by set.columns.
    if (step <= 0) return;
    const double columnWidth = box.width() / set.columns;
    QFont font(QStringLiteral("Noto Serif CJK JP"));
    font.setStyleHint(QFont::Serif);
    // Pixel sizes are whole numbers; the painter's scale does the rest.
    const double scaleUp = step < 64 ? 64 / step : 1;
    // For a step of 31.2 the font is set at 59 pixels and drawn at 31.2/64 of that, about 28.8
    // units. Rounding at this larger size costs under one per cent, where rounding a small size
    // directly could visibly change it.
    font.setPixelSize(static_cast<int>(std::lround(step * 0.92 * scaleUp)));
    painter.save();
    painter.setPen(colour);
    painter.setFont(font);
    for (int i = 0; i < glyphs.size(); ++i) {
        const int column = i / set.perColumn, row = i % set.perColumn;
        // Column 0 is the rightmost, so its centre lies half a column in from the right edge.
        const QPointF centre(box.right() - columnWidth * (column + 0.5), box.top() + step * (row + 0.5));
        painter.save();
        // The origin moves to the middle of the cell first, so that the quarter turn and the
        // scaling both happen about the glyph's own centre.
        painter.translate(centre);
        if (RotatedInColumn(glyphs[i])) painter.rotate(90);
        painter.scale(1 / scaleUp, 1 / scaleUp);
        // The square is given in the enlarged units, so the scaling above brings it back to
        // exactly one step.
        const double half = step * scaleUp / 2;
        painter.drawText(QRectF(-half, -half, 2 * half, 2 * half), Qt::AlignCenter, glyphs[i]);
        painter.restore();
    }
    painter.restore();
}

std::vector<int32_t> SheetRenderer::VisibleCharacters(const SheetBox& region) const
{
    // Characters come out in ascending order, tested by the model's square, which is a little
    // smaller than the cell.
    std::vector<int32_t> out;
    for (int32_t k = 0; k < PhraseTables::kTotalCharacters; ++k)
        if (SheetLayout::ModelBox(k).Intersects(region)) out.push_back(k);
    return out;
}

void SheetRenderer::Render(QImage& target, const QRect& area, const SheetToDevice& map,
                           const SheetScene& scene) const
{
    const QRect a = area.intersected(QRect(0, 0, target.width(), target.height()));
    if (a.isEmpty()) return;
    // One whole-pixel size serves every model at this scale, 69 pixels at 1.5 for example, so
    // RenderBand can copy them pixel for pixel.
    const int modelSize = static_cast<int>(std::lround(SheetLayout::kModelSize * map.scale));
    // Indexed by character; those out of view keep a null image, which RenderBand skips.
    std::vector<QImage> models(PhraseTables::kTotalCharacters);
    if (scene.models)
        for (int32_t k : VisibleCharacters(map.Unmap(QRectF(a))))
            models[k] = m_models.Scaled(k, modelSize);
    // Painted at one pixel per pixel, whatever ratio the target carries.
    QImage band(target.bits(), target.width(), target.height(), target.bytesPerLine(), target.format());
    // The band is a view onto the target's own memory, so what is painted into it is already in
    // the target.
    RenderBand(band, a, map, scene, models, modelSize);
}

void SheetRenderer::RenderParallel(QImage& target, const QRect& area, const SheetToDevice& map,
                                   const SheetScene& scene) const
{
    const QRect a = area.intersected(QRect(0, 0, target.width(), target.height()));
    if (a.isEmpty()) return;
    const int modelSize = static_cast<int>(std::lround(SheetLayout::kModelSize * map.scale));
    // Filled completely on the calling thread before any band starts; the bands then only read it.
    std::vector<QImage> models(PhraseTables::kTotalCharacters);
    if (scene.models) {
        const std::vector<int32_t> visible = VisibleCharacters(map.Unmap(QRectF(a)));
        m_models.Prepare(visible, modelSize);
        for (int32_t k : visible) models[k] = m_models.Scaled(k, modelSize);
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    // Bands of at least 64 rows, a few per thread so that a band heavy with
    // ink does not hold up the rest.
    const int threads = std::max(1, pool->maxThreadCount());
    // With 8 threads an area 1000 rows high gets 15 bands of 67 rows, the last one 62; an area
    // under 128 rows stays in one band, painted by the caller alone.
    const int bands = std::clamp(a.height() / 64, 1, 2 * threads);
    const int rows = (a.height() + bands - 1) / bands;
    QSemaphore done;
    int started = 0;
    for (int b = 0; b < bands; ++b) {
        const int top = a.top() + b * rows;
        const int h = std::min(rows, a.bottom() + 1 - top);
        // Rounding the rows up can use up the area early: 6401 rows in 100 bands make 65 each, so
        // band 98 takes the last 31 and band 99 has none. Only bands really started are counted,
        // or the wait at the end would never finish.
        if (h <= 0) break;
        ++started;
        // The job refers to locals of this call, which therefore must not return before every job
        // has released the semaphore. The values top and h change with each turn of the loop and
        // are copied.
        auto job = [&, top, h] {
            QImage band(target.scanLine(top), target.width(), h, target.bytesPerLine(), target.format());
            SheetToDevice shifted = map;
            // Row 0 of the band is row top of the target, so the map moves up by as many pixels.
            shifted.dy -= top;
            RenderBand(band, QRect(a.left(), 0, a.width(), h), shifted, scene, models, modelSize);
            done.release();
        };
        if (b + 1 == bands)
            job();  // the caller paints a band too
        else
            pool->start(job);
    }
    done.acquire(started);
}

namespace {

// The painter of a band, begun only when something needs it (text, an
// outline too large for the ink filler, a picture that is not opaque
// 32-bit colour): most tiles are filled by hand throughout.
class BandPainter {
public:
    BandPainter(QImage& band, const QRect& clip) : m_band(band), m_clip(clip) {}
    QPainter& Get()
    {
        if (!m_painter.isActive()) {
            m_painter.begin(&m_band);
            // Set while the painter has no transform yet, so the clip is in band pixels and holds
            // through later transforms.
            m_painter.setClipRect(m_clip);
        }
        return m_painter;
    }

private:
    QImage& m_band;
    QRect m_clip;
    QPainter m_painter;
};

}  // namespace

// The area must lie within the band: the hand-written loops clip to the area and check nothing
// further before writing to memory.
void SheetRenderer::RenderBand(QImage& band, const QRect& area, const SheetToDevice& map, const SheetScene& scene,
                               const std::vector<QImage>& models, int modelSize) const
{
    uchar* const bits = band.bits();
    const qsizetype stride = band.bytesPerLine();
    BandPainter painter(band, area);
    // Opaque colour is the same pixel in each of these, and the painter
    // writes a whole-pixel rectangle of it as it is: filled by hand.
    const QImage::Format f = band.format();
    const bool opaqueRgb =
        f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
    // Colours given here must be opaque, since the direct path overwrites pixels without blending.
    const auto fill = [&](const QRect& rect, const QColor& colour) {
        const QRect r = rect.intersected(area);
        if (r.isEmpty()) return;
        if (!opaqueRgb) return painter.Get().fillRect(r, colour);
        const uint32_t pixel = colour.rgba();
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(bits + y * stride) + r.left(), r.width(), pixel);
    };
    // Rounded outwards, so a pixel the paper covers only in part is painted as paper and the
    // sheet's edge has no blended pixels.
    const QRect sheet = map.Map(SheetLayout::Sheet()).toAlignedRect();
    // Desk only where the paper does not cover it: each pixel written once.
    const QRect paper = area.intersected(sheet);
    for (const QRect& desk : QRegion(area).subtracted(QRegion(paper))) fill(desk, DeskColour());
    fill(paper, QColor::fromRgb(ModelGlyphs::PaperColour()));

    const SheetBox region = map.Unmap(QRectF(area));
    if (scene.models) {
        for (int32_t k = 0; k < PhraseTables::kTotalCharacters; ++k) {
            if (models[k].isNull()) continue;
            const SheetBox box = SheetLayout::ModelBox(k);
            const QPoint at(SnapToPixel(box.left * map.scale + map.dx),
                            SnapToPixel(box.top * map.scale + map.dy));
            const QRect dst(at, QSize(modelSize, modelSize));
            // The part is also empty for a model visible elsewhere in the target but not in this
            // band. If a model starts at x = 100 and the area at 120, copying begins at the
            // model's column 20.
            const QRect part = dst.intersected(area);
            if (part.isEmpty()) continue;
            if (opaqueRgb) {
                // Grey to opaque colour, as drawing it would give.
                for (int y = part.top(); y <= part.bottom(); ++y)
                    GreyToRgb(reinterpret_cast<uint32_t*>(bits + y * stride) + part.left(),
                              models[k].constScanLine(y - at.y()) + (part.left() - at.x()), part.width());
            } else {
                painter.Get().drawImage(part.topLeft(), models[k], part.translated(-at));
            }
        }
    }

    // The rules: a frame round the columns and a line between each two.
    const SheetBox frame = SheetLayout::Frame();
    const QColor rule = RuleColour();
    // The right edge of column c is the line between it and column c - 1, so starting at 1 leaves
    // the outer edges to the frame: 16 lines for 17 columns.
    for (int32_t c = 1; c < SheetLayout::kColumns; ++c) {
        const double x = SheetLayout::Column(c).right;
        fill(VerticalRule(x, frame.top, frame.bottom, kRuleWidth, map), rule);
    }
    const double fw = kFrameWidth;
    // Each side runs half a frame width, 0.8 units, past the corner, so that the corners are
    // filled rather than notched.
    fill(VerticalRule(frame.left, frame.top - fw / 2, frame.bottom + fw / 2, fw, map), rule);
    fill(VerticalRule(frame.right, frame.top - fw / 2, frame.bottom + fw / 2, fw, map), rule);
    fill(HorizontalRule(frame.top, frame.left - fw / 2, frame.right + fw / 2, fw, map), rule);
    fill(HorizontalRule(frame.bottom, frame.left - fw / 2, frame.right + fw / 2, fw, map), rule);

    const SheetBox fieldColumn = SheetLayout::Column(SheetLayout::kFieldColumn);
    // Text is placed by the map's exact offset, not snapped like models and rules. Areas clear of
    // this column need no painter for it.
    if (fieldColumn.Intersects(region)) {
        QPainter& p = painter.Get();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setTransform(QTransform(map.scale, 0, 0, map.scale, map.dx, map.dy));
        PaintVerticalText(p, ToRect(SheetLayout::FieldBox(SheetLayout::Field::Wish)), scene.fields.wish, Qt::black);
        PaintVerticalText(p, ToRect(SheetLayout::FieldBox(SheetLayout::Field::Date)), scene.fields.date, Qt::black);
        PaintVerticalText(p, ToRect(SheetLayout::FieldBox(SheetLayout::Field::Name)), scene.fields.name, Qt::black);
        p.restore();
    }

    // The painter for the ink the filler leaves to it, set up when first
    // asked for.
    bool inkReady = false;
    // The sheet transform stays on the painter once this has run, so nothing measured in device
    // pixels may be drawn through it afterwards; ink is the last layer for that reason too.
    const auto inkPainter = [&]() -> QPainter& {
        QPainter& p = painter.Get();
        if (!inkReady) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.setTransform(QTransform(map.scale, 0, 0, map.scale, map.dx, map.dy));
            inkReady = true;
        }
        return p;
    };
    // Kept outside the lambda so that its storage is reused from stroke to stroke.
    QPolygonF poly;
    const auto ink = [&](const StrokeShape& shape) {
        if (!shape.bounds.Intersects(region) || shape.IsEmpty()) return;
        if (FillDirect(band, shape, area, map)) return;
        FillInk(inkPainter(), poly, shape);
    };
    if (scene.strokes) {
        // The list holds indices into the strokes, which must be in range, and they are painted in
        // the order listed.
        if (scene.only)
            for (int32_t i : *scene.only) ink((*scene.strokes)[static_cast<size_t>(i)].shape);
        else
            for (const SheetStroke& s : *scene.strokes) ink(s.shape);
    }
    if (scene.live) ink(*scene.live);
}

// A false result means the caller has to draw the stroke with a painter, either because of the
// pixel format or because InkFill declined the outline.
bool SheetRenderer::FillDirect(QImage& target, const StrokeShape& shape, const QRect& area, const SheetToDevice& map)
{
    // Opaque 32-bit pixels (the view's, the tiles') are filled directly: the
    // painter writes at once, so nothing of its is pending over them.
    const QImage::Format f = target.format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) return false;
    const InkFill::Pixels pixels{reinterpret_cast<uint32_t*>(target.bits()), target.bytesPerLine() / 4};
    // QRect's right and bottom are the last pixels inside, while the clip ends one past them: left
    // 10 and width 20 give 10 and 30.
    const InkFill::Clip clip{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    return InkFill::Fill(pixels, clip, shape.contours, map.scale, map.dx, map.dy);
}

// The shape must have a contour, and the painter must already carry the sheet transform, a black
// brush and no pen.
void SheetRenderer::FillInk(QPainter& p, QPolygonF& poly, const StrokeShape& shape)
{
    if (shape.contours.size() > 1) return p.drawPath(InkPath(shape));
    // Most strokes are one band: a polygon, which fills quicker than a path.
    const std::vector<SheetPoint>& outline = shape.contours.front();
    poly.resize(static_cast<qsizetype>(outline.size()));
    for (size_t i = 0; i < outline.size(); ++i) poly[i] = QPointF(outline[i].x, outline[i].y);
    p.drawPolygon(poly, Qt::WindingFill);
}

// Nothing beneath the stroke is repainted, so drawing the same stroke twice would darken its
// antialiased edges; the caller starts from a picture without it.
void SheetRenderer::RenderInk(QImage& target, const QRect& area, const SheetToDevice& map,
                              const StrokeShape& shape) const
{
    const QRect a = area.intersected(QRect(0, 0, target.width(), target.height()));
    if (a.isEmpty()) return;
    QImage band(target.bits(), target.width(), target.height(), target.bytesPerLine(), target.format());
    // FillDirect stands last because it does the drawing: the tests before it rule out strokes
    // with nothing to show, and the painter below is begun only if it declines.
    if (!shape.bounds.Intersects(map.Unmap(QRectF(a))) || shape.IsEmpty() || FillDirect(band, shape, a, map)) return;
    // The painter's state as Render has it when it comes to the ink.
    QPainter p(&band);
    p.setClipRect(a);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.setTransform(QTransform(map.scale, 0, 0, map.scale, map.dx, map.dy));
    QPolygonF poly;
    FillInk(p, poly, shape);
}

// Everything is given in sheet units; the scale and position on the page come from the transform
// the caller has set on the painter.
void SheetRenderer::PaintVector(QPainter& p, const SheetScene& scene, const SheetLayout::SheetGrid& grid) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(ToRect(grid.Sheet()), QColor::fromRgb(ModelGlyphs::PaperColour()));
    if (scene.models)
        for (int32_t k = 0; k < PhraseTables::kTotalCharacters; ++k) {
            const QImage faint = m_models.Faint(k);
            if (!faint.isNull()) p.drawImage(ToRect(grid.ModelBox(k)), faint);
        }
    const SheetBox frame = grid.Frame();
    QPen thin(RuleColour(), kRuleWidth);
    // Qt's default square cap would carry each line half its width beyond the frame's edge.
    thin.setCapStyle(Qt::FlatCap);
    p.setPen(thin);
    for (int32_t c = 1; c < grid.Columns(); ++c) {
        const double x = grid.Column(c).right;
        p.drawLine(QPointF(x, frame.top), QPointF(x, frame.bottom));
    }
    QPen thick(RuleColour(), kFrameWidth);
    thick.setJoinStyle(Qt::MiterJoin);
    p.setPen(thick);
    // The rectangle is drawn over the models, so a brush left on the painter by the caller would
    // fill it and hide them.
    p.setBrush(Qt::NoBrush);
    p.drawRect(ToRect(frame));
    PaintVerticalText(p, ToRect(grid.FieldBox(SheetLayout::Field::Wish)), scene.fields.wish, Qt::black);
    PaintVerticalText(p, ToRect(grid.FieldBox(SheetLayout::Field::Date)), scene.fields.date, Qt::black);
    PaintVerticalText(p, ToRect(grid.FieldBox(SheetLayout::Field::Name)), scene.fields.name, Qt::black);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    auto fill = [&](const StrokeShape& shape) {
        if (shape.IsEmpty()) return;
        // The stroke moves as a whole, by the middle of its bounds, so one that crosses cells is
        // not torn. With 34 rows, ink on character 20 goes from column 1, row 3 to column 0, row
        // 20: a move of (-378, 816). On the sheet as written the move is zero.
        const SheetPoint move = grid.Move(shape.bounds);
        p.drawPath(InkPath(shape, move.x, move.y));
    };
    if (scene.strokes)
        for (const SheetStroke& s : *scene.strokes) fill(s.shape);
    if (scene.live) fill(*scene.live);
    p.restore();
}
