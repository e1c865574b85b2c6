#pragma once
// Drives the tracing window as a pen or a mouse would: synthetic tablet and
// mouse events sent to the sheet's viewport, in sheet units, and a look at
// what the sheet then shows.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QAction>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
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

// What the view should show, painted afresh for its zoom, scroll and pixel
// ratio: the sheet's strokes and fields, no cache and no stroke under the pen.
inline QImage DirectRender(SheetView& view, const ModelGlyphs& models)
{
    const double dpr = view.devicePixelRatioF();
    const QSize size(static_cast<int>(std::ceil(view.viewport()->width() * dpr)),
                     static_cast<int>(std::ceil(view.viewport()->height() * dpr)));
    QImage img(size, QImage::Format_RGB32);
    const QPointF o = view.ToViewport(0, 0);
    const SheetToDevice map{view.Zoom() * dpr, std::round(o.x() * dpr), std::round(o.y() * dpr)};
    SheetScene scene;
    scene.strokes = view.Sheet() ? &view.Sheet()->Strokes() : nullptr;
    scene.fields = view.Fields();
    SheetRenderer(models).Render(img, img.rect(), map, scene);
    return img;
}

// The first pixel where two pictures differ, if any.
inline ::testing::AssertionResult SamePicture(const QImage& got, const QImage& want)
{
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if ((got.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << std::hex
                                                     << got.pixel(x, y) << " not " << want.pixel(x, y);
    return ::testing::AssertionSuccess();
}

// Strokes written, undone, erased, the zoom changed and scrolled: after
// each, the view shows the sheet exactly as a fresh paint would.
inline void ExpectShownAsPaintedAfresh(SheetView& view, const ModelGlyphs& models, QAction* eraser)
{
    auto check = [&](const char* step) {
        const QImage shown = Shown(view);
        EXPECT_TRUE(SamePicture(shown, DirectRender(view, models))) << step;
    };
    view.SetZoom(1.75);
    view.ScrollTo(SheetLayout::Cell(0).left - 200, 0);
    check("first paint");
    const SheetBox a = SheetLayout::Cell(1), b = SheetLayout::Cell(2);
    MouseLine(view, {a.left + 4, a.top + 10}, {a.right - 4, a.bottom - 10});
    MouseLine(view, {b.left + 4, b.top + 20}, {b.right - 4, b.top + 24});
    check("two strokes added");
    QTest::keyClick(view.viewport(), Qt::Key_Z, Qt::ControlModifier);
    check("one undone");
    eraser->trigger();
    MouseLine(view, {(a.left + a.right) / 2, a.top}, {(a.left + a.right) / 2, a.bottom}, 8);
    eraser->trigger();
    check("the other erased");
    MouseLine(view, {b.left + 4, b.top + 30}, {b.right - 4, b.top + 34});
    view.SetZoom(1.1);
    check("at a new zoom");
    view.ScrollTo(SheetLayout::Cell(0).left - 120, 30);
    check("scrolled");
    view.SetZoom(1.75);
    check("back at the first zoom");
}

}  // namespace tracing_test
