#include "tracing/SheetView.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>  // malloc_trim
#endif

#include "core/PhraseTables.h"
#include "platform/PhraseToolTip.h"
#include "tracing/MappedPixels.h"
#include "tracing/SheetLayout.h"

namespace {

constexpr std::array<double, 14> kZoomSteps = {0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25,
                                               1.5, 1.75, 2.0, 2.5, 3.0, 3.5, 4.0};
// The eraser's reach in logical pixels, whatever the zoom.
constexpr double kEraserPixels = 6;
// The cache keeps tiles for this many views' worth of pixels, so that
// scrolling back and forth paints nothing twice.
constexpr qint64 kCacheViews = 3;
constexpr qint64 kMinCacheBytes = 16ll * 1024 * 1024;

}  // namespace

SheetView::SheetView(const ModelGlyphs& models, QWidget* parent)
    : QAbstractScrollArea(parent), m_models(models), m_renderer(models)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setCursor(Qt::CrossCursor);
    viewport()->setAttribute(Qt::WA_TabletTracking, false);
    setFocusPolicy(Qt::StrongFocus);
    // Scroll bars that come and go would shift the sheet under the pen
    // whenever the zoom crosses the window's size.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setSingleStep(24);
}

void SheetView::SetSheet(TracingSheet* sheet)
{
    CancelGesture();
    m_sheet = sheet;
    m_cache.Clear();
    RepaintAll();
}

void SheetView::SetFields(const SheetFields& fields)
{
    m_fields = fields;
    Repaint(SheetLayout::Column(SheetLayout::kFieldColumn));
}

void SheetView::SetWritable(bool writable)
{
    if (!writable) CancelGesture();
    m_writable = writable;
    viewport()->setCursor(writable ? Qt::CrossCursor : Qt::ArrowCursor);
}

// Zoom and scrolling

QSizeF SheetView::ContentSize() const
{
    return {SheetLayout::kWidth * m_zoom + 2 * kPad, SheetLayout::kHeight * m_zoom + 2 * kPad};
}

QPointF SheetView::Origin() const
{
    const QSizeF content = ContentSize();
    const QSize vp = viewport()->size();
    const double x = content.width() <= vp.width() ? (vp.width() - SheetLayout::kWidth * m_zoom) / 2
                                                   : kPad - horizontalScrollBar()->value();
    const double y = content.height() <= vp.height() ? (vp.height() - SheetLayout::kHeight * m_zoom) / 2
                                                     : kPad - verticalScrollBar()->value();
    // Whole device pixels, so that the rules land on the same pixels at
    // every scroll position.
    const double dpr = devicePixelRatioF();
    return {std::round(x * dpr) / dpr, std::round(y * dpr) / dpr};
}

void SheetView::UpdateScrollBars()
{
    const QSizeF content = ContentSize();
    const QSize vp = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, static_cast<int>(std::ceil(content.width())) - vp.width()));
    v->setRange(0, std::max(0, static_cast<int>(std::ceil(content.height())) - vp.height()));
    h->setPageStep(vp.width());
    v->setPageStep(vp.height());
}

void SheetView::SetZoom(double zoom) { SetZoom(zoom, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0)); }

void SheetView::SetZoom(double zoom, QPointF anchor)
{
    m_fitting = false;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (std::abs(zoom - m_zoom) < 1e-9) return;
    const QPointF fixed = ToSheet(anchor);
    m_zoom = zoom;
    UpdateScrollBars();
    // Keep the sheet point under the anchor where it was.
    const QPointF now = ToViewport(fixed.x(), fixed.y());
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + static_cast<int>(std::lround(now.x() - anchor.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(std::lround(now.y() - anchor.y())));
    RepaintAll();
    emit ZoomChanged(m_zoom);
}

void SheetView::ZoomIn()
{
    for (double step : kZoomSteps)
        if (step > m_zoom + 1e-6) return SetZoom(step);
}

void SheetView::ZoomOut()
{
    for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
        if (*it < m_zoom - 1e-6) return SetZoom(*it);
}

void SheetView::FitToWindow()
{
    const QSize vp = viewport()->size();
    const double zx = (vp.width() - 2.0 * kPad) / SheetLayout::kWidth;
    const double zy = (vp.height() - 2.0 * kPad) / SheetLayout::kHeight;
    const double zoom = std::clamp(std::min(zx, zy), kMinZoom, kMaxZoom);
    const bool changed = std::abs(zoom - m_zoom) > 1e-9;
    m_zoom = zoom;
    m_fitting = true;
    UpdateScrollBars();
    RepaintAll();
    if (changed) emit ZoomChanged(m_zoom);
}

void SheetView::ScrollTo(double x, double y)
{
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(x * m_zoom + kPad)));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(y * m_zoom + kPad)));
}

QPointF SheetView::ToViewport(double x, double y) const
{
    const QPointF o = Origin();
    return {o.x() + x * m_zoom, o.y() + y * m_zoom};
}

QPointF SheetView::ToSheet(QPointF p) const
{
    const QPointF o = Origin();
    return {(p.x() - o.x()) / m_zoom, (p.y() - o.y()) / m_zoom};
}

QRectF SheetView::ToViewport(const SheetBox& box) const
{
    const QPointF tl = ToViewport(box.left, box.top);
    return QRectF(tl, QSizeF(box.Width() * m_zoom, box.Height() * m_zoom));
}

void SheetView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    if (m_fitting)
        FitToWindow();
    else {
        UpdateScrollBars();
        RepaintAll();
    }
}

void SheetView::scrollContentsBy(int dx, int dy)
{
    // The picture moves by whole device pixels at the same zoom: the window
    // system moves what is on the screen and only the strip uncovered is
    // painted, with the field column, which is painted for the view's exact
    // offset. Otherwise (a ratio such as 1.5, where a logical pixel is not
    // a whole number of device pixels) everything is shown again.
    const double dpr = devicePixelRatioF();
    const SheetToDevice now = DeviceMap();
    const bool moved = m_shownValid && dpr == std::round(dpr) && m_shownMap.scale == now.scale &&
                       now.dx - m_shownMap.dx == dx * dpr && now.dy - m_shownMap.dy == dy * dpr;
    if (!moved) {
        m_shownValid = false;
        viewport()->update();
        return;
    }
    m_shownMap = now;
    viewport()->scroll(dx, dy);
    const QRect fields = SheetLayerCache::FieldArea(now, QRect(QPoint(0, 0), DeviceSize()));
    if (!fields.isEmpty())
        viewport()->update(QRect(QPoint(static_cast<int>(std::floor(fields.left() / dpr)),
                                        static_cast<int>(std::floor(fields.top() / dpr))),
                                 QPoint(static_cast<int>(std::ceil((fields.right() + 1) / dpr)) - 1,
                                        static_cast<int>(std::ceil((fields.bottom() + 1) / dpr)) - 1)));
}

// Painting

SheetToDevice SheetView::DeviceMap() const
{
    const double dpr = devicePixelRatioF();
    const QPointF o = Origin();
    // The origin is on a whole device pixel; at a ratio such as 1.5 the
    // product can miss it by a rounding error, which would give the cache
    // a layer of its own at every scroll position.
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6 ? std::round(v) : v; };
    return {m_zoom * dpr, whole(o.x() * dpr), whole(o.y() * dpr)};
}

SheetScene SheetView::Scene() const
{
    SheetScene scene;
    scene.strokes = m_sheet ? &m_sheet->Strokes() : nullptr;
    scene.live = m_builder.Active() ? &m_builder.Shape() : nullptr;
    scene.fields = m_fields;
    return scene;
}

QSize SheetView::DeviceSize() const
{
    const double dpr = devicePixelRatioF();
    return {static_cast<int>(std::ceil(viewport()->width() * dpr)), static_cast<int>(std::ceil(viewport()->height() * dpr))};
}

void SheetView::ReleaseMemory()
{
    m_shownValid = false;
    m_trimmedScale = 0;
    m_window = QImage();
    m_cache.Release();
}

void SheetView::hideEvent(QHideEvent* e)
{
    QAbstractScrollArea::hideEvent(e);
    ReleaseMemory();
}

void SheetView::RepaintAll()
{
    m_shownValid = false;
    viewport()->update();
}

void SheetView::Repaint(const SheetBox& box)
{
    m_cache.Invalidate(box);
    RepaintLive(box);
}

void SheetView::RepaintLive(const SheetBox& box)
{
    if (box.IsEmpty()) return;
    const double dpr = devicePixelRatioF();
    const QRect device =
        DeviceMap().Map(box).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(QRect(QPoint(0, 0), DeviceSize()));
    if (device.isEmpty()) return;
    // The paint composes these pixels (and the few more of whole logical
    // pixels round them) afresh, the live stroke over them.
    const QRect logical(QPoint(static_cast<int>(std::floor(device.left() / dpr)), static_cast<int>(std::floor(device.top() / dpr))),
                        QPoint(static_cast<int>(std::ceil((device.right() + 1) / dpr)), static_cast<int>(std::ceil((device.bottom() + 1) / dpr))));
    viewport()->update(logical.adjusted(0, 0, -1, -1));
}

namespace {

// The pixels a painter on the viewport writes to, when they are an image
// at the view's own device pixels that the view may write into itself:
// the raster backing store of the window (or a grab of the view). target
// becomes the part of that image under the viewport (an RGB32 image over
// the same memory, which the opaque pixels of the sheet suit whatever the
// backing store's format; kept from the last paint when it still fits),
// area the device pixels of it this paint may touch. False for any other
// device (another platform's, a printer, a picture), or a painter that
// scales, clips or fades beyond the window's own, which get the view's
// pixels drawn as an image.
bool WindowPixels(QPainter& p, const QPaintEvent& e, QSize size, double dpr, QImage* target, QRegion* area)
{
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    const auto* image = static_cast<const QImage*>(device);
    switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        return false;
    }
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != dpr || t.m22() != dpr || p.hasClipping() || p.opacity() != 1 ||
        image->devicePixelRatio() != dpr)
        return false;
    // The viewport's corner in the image: at a ratio such as 1.5 it may fall
    // between pixels, and an image drawn there would start at the pixel it
    // rounds to.
    const QPoint at(qRound(t.dx()), qRound(t.dy()));
    if (at.x() < 0 || at.y() < 0) return false;
    const QRect bounds = QRect(at, size).intersected(image->rect());
    if (bounds.isEmpty()) return false;
    // Written through the bytes the painter paints, never the image's own
    // writable ones: the window's picture is not to be copied.
    auto* bits = const_cast<uchar*>(image->constBits()) + at.y() * image->bytesPerLine() + at.x() * 4;
    // The one of the last paint, with the painter it keeps, if it lies on
    // the same bytes.
    if (target->constBits() != bits || target->size() != bounds.size() ||
        target->bytesPerLine() != image->bytesPerLine() || target->devicePixelRatio() != dpr) {
        *target = QImage(bits, bounds.width(), bounds.height(), image->bytesPerLine(), QImage::Format_RGB32);
        target->setDevicePixelRatio(dpr);
    }
    QRegion clip = engine->systemClip();
    if (clip.isEmpty())
        for (const QRect& r : e.region()) clip += t.mapRect(QRectF(r)).toAlignedRect();
    *area = clip.translated(-at).intersected(QRect(QPoint(0, 0), bounds.size()));
    return true;
}

}  // namespace

void SheetView::paintEvent(QPaintEvent* e)
{
    const double dpr = devicePixelRatioF();
    const QSize size = DeviceSize();
    m_cache.SetBudget(std::max(kMinCacheBytes, kCacheViews * size.width() * size.height() * 4));
    const SheetToDevice map = DeviceMap();
    const SheetScene scene = Scene();
    const int64_t painted = m_cache.TilesPainted();
    QPainter p(viewport());
    QRegion area;
    if (WindowPixels(p, *e, size, dpr, &m_window, &area)) {
        for (const QRect& r : area) m_cache.Compose(m_window, r, map, scene);
    } else {
        m_window = QImage();
        // Composed into an image of the view's size for this paint alone:
        // only the pages of the rows painted are ever touched.
        QImage canvas = MappedPixels::Image(size.width(), size.height());
        canvas.setDevicePixelRatio(dpr);
        for (const QRect& r : e->region()) {
            const QRectF source(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr);
            m_cache.Compose(canvas, source.toAlignedRect(), map, scene);
            p.drawImage(QRectF(r), canvas, source);
        }
    }
    if (e->region().contains(viewport()->rect())) {
        m_shownMap = map;
        m_shownValid = true;
    }
#ifdef __GLIBC__
    // The first tiles at a zoom unpack the models (most of a MiB a phrase,
    // on each painting thread) only to scale them: freed at once, but kept
    // by the allocator's pools, each thread's its own, until trimmed. Given
    // back once the paint is on the screen.
    if (m_cache.TilesPainted() != painted && map.scale != m_trimmedScale) {
        m_trimmedScale = map.scale;
        QTimer::singleShot(0, this, [] { malloc_trim(0); });
    }
#endif
}

// Writing

InkPoint SheetView::PointAt(QPointF pos, float pressure, quint64 timestamp) const
{
    const QPointF s = ToSheet(pos);
    // Ink stays on the paper.
    InkPoint p;
    p.x = static_cast<float>(std::clamp(s.x(), 0.0, SheetLayout::kWidth));
    p.y = static_cast<float>(std::clamp(s.y(), 0.0, SheetLayout::kHeight));
    p.pressure = std::clamp(pressure, 0.0f, 1.0f);
    p.t = static_cast<uint32_t>(timestamp);
    return p;
}

void SheetView::Press(QPointF pos, InkTool tool, float pressure, quint64 timestamp, bool erase)
{
    if (!m_writable || !m_sheet || m_gesture != Gesture::None) return;
    if (erase || m_eraser) {
        m_gesture = Gesture::Erase;
        EraseAt(pos);
        return;
    }
    // Ink goes on the paper only: a touch on the desk beside it writes
    // nothing, not even a dot at the paper's edge.
    const QPointF at = ToSheet(pos);
    if (!SheetLayout::Sheet().Contains(at.x(), at.y())) return;
    m_gesture = Gesture::Ink;
    const float width = tool == InkTool::Pen ? kPenWidth : kMouseWidth;
    // The mouse's positions come in whole pixels of the view.
    m_builder.Begin(tool, width, QDateTime::currentMSecsSinceEpoch(), PointAt(pos, pressure, timestamp), 1 / m_zoom);
    RepaintLive(m_builder.Shape().bounds);
}

void SheetView::Move(QPointF pos, float pressure, quint64 timestamp)
{
    if (m_gesture == Gesture::Ink)
        RepaintLive(m_builder.Add(PointAt(pos, pressure, timestamp)));
    else if (m_gesture == Gesture::Erase)
        EraseAt(pos);
}

void SheetView::Release(QPointF pos, float pressure, quint64 timestamp)
{
    if (m_gesture == Gesture::Ink) {
        const SheetBox last = m_builder.Add(PointAt(pos, pressure, timestamp));
        const SheetBox live = m_builder.Shape().bounds;
        const InkStroke stroke = m_builder.Finish();
        m_gesture = Gesture::None;
        // Stored before it is shown finished: what is on the screen is on disk.
        const SheetBox added = m_sheet ? m_sheet->Add(stroke) : SheetBox{};
        Repaint(last.United(live).United(added));
        emit StrokesChanged();
    } else if (m_gesture == Gesture::Erase) {
        EraseAt(pos);
        if (m_sheet) m_sheet->EndErase();
        m_gesture = Gesture::None;
    }
}

void SheetView::CancelGesture()
{
    if (m_gesture == Gesture::Ink) RepaintLive(m_builder.Cancel());
    if (m_gesture == Gesture::Erase && m_sheet) m_sheet->EndErase();
    m_gesture = Gesture::None;
    m_tabletDown = false;
}

void SheetView::EraseAt(QPointF pos)
{
    if (!m_sheet) return;
    const QPointF s = ToSheet(pos);
    const SheetBox changed = m_sheet->EraseAt(s.x(), s.y(), kEraserPixels / m_zoom);
    if (!changed.IsEmpty()) {
        Repaint(changed);
        emit StrokesChanged();
    }
}

void SheetView::TabletEvent(QTabletEvent* e)
{
    e->accept();
    const bool eraserEnd = e->pointerType() == QPointingDevice::PointerType::Eraser;
    const auto pressure = static_cast<float>(e->pressure());
    switch (e->type()) {
    case QEvent::TabletPress:
        if (e->button() != Qt::LeftButton) return;
        m_tabletDown = true;
        Press(e->position(), InkTool::Pen, pressure, e->timestamp(), eraserEnd);
        break;
    case QEvent::TabletMove:
        if (m_tabletDown) Move(e->position(), pressure, e->timestamp());
        break;
    case QEvent::TabletRelease:
        if (!m_tabletDown || e->button() != Qt::LeftButton) return;
        m_tabletDown = false;
        Release(e->position(), pressure, e->timestamp());
        break;
    default:
        break;
    }
}

bool SheetView::viewportEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        TabletEvent(static_cast<QTabletEvent*>(e));
        return true;
    case QEvent::ToolTip: {
        // The reading and meaning of the phrase under the pointer, but not
        // in the middle of a stroke.
        const auto* help = static_cast<QHelpEvent*>(e);
        const QPointF at = ToSheet(help->pos());
        const QString tip = m_gesture == Gesture::None
                                ? PhraseToolTip(PhraseTables::PhraseOfCharacter(SheetLayout::CharacterAt(at.x(), at.y())))
                                : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        return true;
    }
    default:
        return QAbstractScrollArea::viewportEvent(e);
    }
}

void SheetView::mousePressEvent(QMouseEvent* e)
{
    if (m_tabletDown) return;
    if (e->button() == Qt::MiddleButton && m_gesture == Gesture::None) {
        m_gesture = Gesture::Pan;
        m_panFrom = e->position();
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (e->button() == Qt::LeftButton) Press(e->position(), InkTool::Mouse, 1.0f, e->timestamp(), false);
}

void SheetView::mouseMoveEvent(QMouseEvent* e)
{
    if (m_tabletDown) return;
    if (m_gesture == Gesture::Pan) {
        const QPointF d = e->position() - m_panFrom;
        m_panFrom = e->position();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - static_cast<int>(std::lround(d.x())));
        verticalScrollBar()->setValue(verticalScrollBar()->value() - static_cast<int>(std::lround(d.y())));
        return;
    }
    Move(e->position(), 1.0f, e->timestamp());
}

void SheetView::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_tabletDown) return;
    if (m_gesture == Gesture::Pan && e->button() == Qt::MiddleButton) {
        m_gesture = Gesture::None;
        viewport()->setCursor(m_writable ? Qt::CrossCursor : Qt::ArrowCursor);
        return;
    }
    if (e->button() == Qt::LeftButton) Release(e->position(), 1.0f, e->timestamp());
}

void SheetView::wheelEvent(QWheelEvent* e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        m_wheelSteps += e->angleDelta().y() / 120.0;
        const QPointF at = e->position();
        while (m_wheelSteps >= 1) {
            m_wheelSteps -= 1;
            double next = m_zoom;
            for (double step : kZoomSteps)
                if (step > m_zoom + 1e-6) { next = step; break; }
            SetZoom(next, at);
        }
        while (m_wheelSteps <= -1) {
            m_wheelSteps += 1;
            double next = m_zoom;
            for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
                if (*it < m_zoom - 1e-6) { next = *it; break; }
            SetZoom(next, at);
        }
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

void SheetView::keyPressEvent(QKeyEvent* e)
{
    // Escape drops the stroke being drawn.
    if (e->key() == Qt::Key_Escape && m_gesture == Gesture::Ink) {
        CancelGesture();
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}
