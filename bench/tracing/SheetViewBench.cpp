// The tracing view itself, shown on the offscreen platform at 1920 x 1080
// with a sheet traced all over: a pen move from its tablet event to its
// pixels in the window's backing store, a repaint of the whole view from
// the cache at the same zoom, and a scroll by one step of the scroll bar.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTabletEvent>
#include <QKeyEvent>
#include <QWindow>

#include "SyntheticSheet.h"
#include "tracing/ModelGlyphs.h"
#include "tracing/SheetView.h"
#include "tracing/TracingSheet.h"

namespace {

const QPointingDevice* Stylus()
{
    static const QPointingDevice device(QStringLiteral("bench stylus"), 4711, QInputDevice::DeviceType::Stylus,
                                        QPointingDevice::PointerType::Pen,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return &device;
}

struct ShownView {
    explicit ShownView(double zoom)
    {
        sheet.Load(SyntheticSheet());
        view.SetSheet(&sheet);
        view.resize(1920, 1080);
        view.show();
        while (!view.windowHandle() || !view.windowHandle()->isExposed()) QApplication::processEvents();
        view.SetZoom(zoom);
        view.ScrollTo(SheetLayout::Cell(8 * 17 + 8).left - 400, SheetLayout::Cell(8 * 17 + 8).top - 200);
        QApplication::processEvents();
    }
    void Pen(QEvent::Type type, double x, double y, double pressure)
    {
        QWidget* vp = view.viewport();
        const QPointF pos = view.ToViewport(x, y);
        QTabletEvent e(type, Stylus(), pos, vp->mapToGlobal(pos), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                       type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        e.setTimestamp(time += 5);
        QApplication::sendEvent(vp, &e);
    }
    ModelGlyphs models;
    TracingSheet sheet;
    SheetView view{models};
    ulong time = 1000;
};

// One pen move over the busiest cells, and the paint it asks for, as the
// event loop runs it next. Strokes of 120 moves, each cancelled (Escape)
// rather than stored, so that the sheet stays as it is.
void BM_ViewPenMove(benchmark::State& state)
{
    ShownView v(static_cast<double>(state.range(0)) / 100);
    const SheetBox cell = SheetLayout::Cell(8 * 17 + 8);
    int n = 0;
    v.Pen(QEvent::TabletPress, cell.left + 6, cell.top + 8, 0.5);
    for (auto _ : state) {
        ++n;
        v.Pen(QEvent::TabletMove, cell.left + 6 + (n % 28) * 1.5, cell.top + 8 + n * 0.25, 0.6);
        QApplication::processEvents();
        if (n == 120) {
            state.PauseTiming();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&v.view, &escape);
            QApplication::processEvents();
            n = 0;
            v.Pen(QEvent::TabletPress, cell.left + 6, cell.top + 8, 0.5);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ViewPenMove)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole view painted again at the same zoom, from the cache.
void BM_ViewRepaintAll(benchmark::State& state)
{
    ShownView v(1.0);
    for (auto _ : state) {
        v.view.RepaintAll();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ViewRepaintAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of the vertical scroll bar down and back up, at twice the size.
void BM_ViewScrollStep(benchmark::State& state)
{
    ShownView v(2.0);
    QScrollBar* bar = v.view.verticalScrollBar();
    const int from = bar->value();
    int step = 0;
    for (auto _ : state) {
        bar->setValue(from + (++step % 2) * bar->singleStep());
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ViewScrollStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
