#pragma once
// The sheet on the screen: zoomed from 50 to 400 % (Ctrl+wheel, steps,
// fit to the window), scrolled, and written on with the pen or the mouse.
// What it shows is composed from a cache of the finished ink at the zoom
// shown straight into the window's own pixels (the backing store), with no
// picture of the view's own beside them; a new piece of a stroke asks for
// a paint of its own small rectangle, which is shown at once.
#include <QAbstractScrollArea>
#include <QImage>
#include <QSize>
#include <QPointF>
#include <QRectF>

#include "tracing/SheetLayerCache.h"
#include "tracing/SheetRenderer.h"
#include "tracing/StrokeBuilder.h"
#include "tracing/TracingSheet.h"

class QTabletEvent;

class SheetView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 4.0;
    // Full widths in sheet units: a pen's at full pressure, the mouse's.
    static constexpr float kPenWidth = 4.2f;
    static constexpr float kMouseWidth = 2.8f;
    // Logical pixels of grey desk round the sheet.
    static constexpr int kPad = 16;

    explicit SheetView(const ModelGlyphs& models, QWidget* parent = nullptr);

    void SetSheet(TracingSheet* sheet);
    TracingSheet* Sheet() const { return m_sheet; }
    void SetFields(const SheetFields& fields);
    const SheetFields& Fields() const { return m_fields; }
    // A finished sheet is only looked at.
    void SetWritable(bool writable);
    bool Writable() const { return m_writable; }
    void SetEraser(bool on) { m_eraser = on; }
    bool Eraser() const { return m_eraser; }

    double Zoom() const { return m_zoom; }
    // anchor: the viewport point (logical pixels) that stays where it is.
    void SetZoom(double zoom, QPointF anchor);
    void SetZoom(double zoom);
    void ZoomIn();
    void ZoomOut();
    void FitToWindow();
    bool Fitting() const { return m_fitting; }
    // Scrolls the sheet point to the viewport's top-left corner, as far as
    // the sheet goes.
    void ScrollTo(double x, double y);

    // Sheet units to viewport pixels (logical) and back.
    QPointF ToViewport(double x, double y) const;
    QPointF ToSheet(QPointF viewportPoint) const;
    QRectF ToViewport(const SheetBox& box) const;

    // Paints a part of the sheet whose finished strokes or fields changed
    // again (it is shown at once).
    void Repaint(const SheetBox& box);
    // Shows everything again, from the cache where it holds the zoom.
    void RepaintAll();
    // Gives back the memory of what is shown; it is made again when the
    // view is next painted.
    void ReleaseMemory();
    const SheetLayerCache& Cache() const { return m_cache; }

    // The stroke under the pen, if any.
    bool Drawing() const { return m_builder.Active(); }

signals:
    // The strokes changed: one was added, erased, undone or redone.
    void StrokesChanged();
    void ZoomChanged(double zoom);

protected:
    bool viewportEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    enum class Gesture { None, Ink, Erase, Pan };

    void TabletEvent(QTabletEvent* e);
    void Press(QPointF pos, InkTool tool, float pressure, quint64 timestamp, bool erase);
    void Move(QPointF pos, float pressure, quint64 timestamp);
    void Release(QPointF pos, float pressure, quint64 timestamp);
    void CancelGesture();
    InkPoint PointAt(QPointF pos, float pressure, quint64 timestamp) const;
    void EraseAt(QPointF pos);

    void UpdateScrollBars();
    QSizeF ContentSize() const;
    QPointF Origin() const;  // viewport position of the sheet's top-left corner
    SheetToDevice DeviceMap() const;
    SheetScene Scene() const;
    // The viewport's size in device pixels.
    QSize DeviceSize() const;
    // Paints box again when only the stroke under the pen changed there.
    void RepaintLive(const SheetBox& box);

    const ModelGlyphs& m_models;
    SheetRenderer m_renderer;
    SheetLayerCache m_cache{m_renderer};
    TracingSheet* m_sheet = nullptr;
    SheetFields m_fields;
    bool m_writable = true;
    bool m_eraser = false;

    double m_zoom = 1;
    bool m_fitting = true;
    double m_wheelSteps = 0;

    Gesture m_gesture = Gesture::None;
    StrokeBuilder m_builder;
    QPointF m_panFrom;
    bool m_tabletDown = false;

    // What the window's pixels of the viewport were last composed for,
    // wherever no paint is pending: a scroll by whole device pixels at this
    // map moves them rather than painting them again.
    SheetToDevice m_shownMap;
    bool m_shownValid = false;
    // The window's pixels under the viewport as the last paint wrote them
    // (no pixels of its own), kept with the painter made for it.
    QImage m_window;
    // The scale whose first tiles' passing memory was last given back.
    double m_trimmedScale = 0;
};
