#pragma once
// Drives the tracing window as a pen or a mouse would: synthetic tablet and
// mouse events sent to the sheet's viewport, in sheet units, and a look at
// what the sheet then shows.
#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>
#include <cmath>
#include <vector>

#include "tracing/SheetView.h"

namespace tracing_test {

inline const QPointingDevice* Stylus()
{
    static const QPointingDevice device(QStringLiteral("test stylus"), 4711, QInputDevice::DeviceType::Stylus,
                                        QPointingDevice::PointerType::Pen,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return &device;
}

inline const QPointingDevice* StylusEraser()
{
    static const QPointingDevice device(QStringLiteral("test stylus eraser"), 4712, QInputDevice::DeviceType::Stylus,
                                        QPointingDevice::PointerType::Eraser,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return &device;
}

class Pen {
public:
    explicit Pen(SheetView& view, const QPointingDevice* device = Stylus()) : m_view(view), m_device(device) {}

    // Sends one tablet event at a sheet point.
    void Send(QEvent::Type type, double x, double y, double pressure)
    {
        QWidget* vp = m_view.viewport();
        const QPointF pos = m_view.ToViewport(x, y);
        const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
        QTabletEvent e(type, m_device, pos, vp->mapToGlobal(pos), pressure, 0, 0, 0, 0, 0, Qt::NoModifier, button,
                       buttons);
        e.setTimestamp(m_time += 5);
        QApplication::sendEvent(vp, &e);
    }
    // A stroke along the points (sheet units), pressure at each.
    void Stroke(const std::vector<QPointF>& points, const std::vector<double>& pressure)
    {
        for (size_t i = 0; i < points.size(); ++i) {
            const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                             : i + 1 == points.size() ? QEvent::TabletRelease : QEvent::TabletMove;
            Send(type, points[i].x(), points[i].y(), pressure[std::min(i, pressure.size() - 1)]);
        }
    }
    // A straight stroke of n events at one pressure.
    void Line(QPointF from, QPointF to, double pressure, int n = 40)
    {
        std::vector<QPointF> pts;
        for (int i = 0; i < n; ++i) pts.push_back(from + (to - from) * (static_cast<double>(i) / (n - 1)));
        Stroke(pts, {pressure});
    }

private:
    SheetView& m_view;
    const QPointingDevice* m_device;
    ulong m_time = 1000;
};

inline void SendMouse(SheetView& view, QEvent::Type type, double x, double y, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* vp = view.viewport();
    const QPointF pos = view.ToViewport(x, y);
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, vp->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

inline void MouseLine(SheetView& view, QPointF from, QPointF to, int n = 30)
{
    SendMouse(view, QEvent::MouseButtonPress, from.x(), from.y());
    for (int i = 1; i < n - 1; ++i) {
        const QPointF p = from + (to - from) * (static_cast<double>(i) / (n - 1));
        SendMouse(view, QEvent::MouseMove, p.x(), p.y());
    }
    SendMouse(view, QEvent::MouseButtonRelease, to.x(), to.y());
}

// What the viewport shows, in device pixels.
inline QImage Shown(SheetView& view)
{
    QApplication::processEvents();
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window's own pixels (its backing store, which goes to the screen)
// hold under the viewport, in device pixels: what the paints so far left
// there, where a grab would paint the view afresh.
inline QImage OnScreen(SheetView& view)
{
    QApplication::processEvents();
    QWidget* vp = view.viewport();
    QBackingStore* store = vp->window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return {};
    const double dpr = view.devicePixelRatioF();
    const QPoint at = vp->mapTo(vp->window(), QPoint(0, 0));
    const QRect r(qRound(at.x() * dpr), qRound(at.y() * dpr), static_cast<int>(std::ceil(vp->width() * dpr)),
                  static_cast<int>(std::ceil(vp->height() * dpr)));
    return static_cast<const QImage*>(device)->copy(r).convertToFormat(QImage::Format_RGB32);
}

// Darkness summed down a column of the image between two rows: the width
// of a horizontal line of ink there, in pixels.
inline double InkDown(const QImage& img, int x, int top, int bottom)
{
    double ink = 0;
    for (int y = std::max(0, top); y <= std::min(img.height() - 1, bottom); ++y)
        ink += (255 - qGray(img.pixel(x, y))) / 255.0;
    return ink;
}

inline int CountBlack(const QImage& img, const QRect& r)
{
    int n = 0;
    const QRect c = r.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            if (qGray(img.pixel(x, y)) < 60) ++n;
    return n;
}

}  // namespace tracing_test
