#pragma once
// The sheet as the view shows it against a fresh paint of the same view:
// what the tests of the cached picture compare.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <cmath>

#include "tracing/SheetLayout.h"
#include "tracing/TracingFixtures.h"

namespace tracing_test {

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
// each, the view shows the sheet exactly as a fresh paint would, and so do
// the window's pixels that the paints since the first have left.
inline void ExpectShownAsPaintedAfresh(SheetView& view, const ModelGlyphs& models, QAction* eraser)
{
    auto check = [&](const char* step) {
        EXPECT_TRUE(SamePicture(OnScreen(view), DirectRender(view, models))) << step << ", on the screen";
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
    {
        // A pen stroke shown piece by piece, each piece painted before the
        // next comes.
        Pen pen(view);
        const SheetBox c = SheetLayout::Cell(3);
        pen.Send(QEvent::TabletPress, c.left + 5, c.top + 6, 0.3);
        for (int i = 1; i < 24; ++i) {
            pen.Send(QEvent::TabletMove, c.left + 5 + i * 1.3, c.top + 6 + i * 0.9, 0.3 + i * 0.02);
            OnScreen(view);
        }
        pen.Send(QEvent::TabletRelease, c.left + 36, c.top + 28, 0.7);
    }
    check("a pen stroke painted as it was written");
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
