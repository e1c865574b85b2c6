// The first paint of a sheet holding one very long stroke, as a damaged or
// hostile file can hold one (up to the stored form's limit of 2^20 points):
// the sheet loaded, its outline built, and the window's first image painted,
// at the zoom that fits the sheet and at the largest zoom.
//
// The stroke sweeps back and forth over a small patch, 50 points a row and
// a hundredth of a unit between rows, as the reproducer of the hang holds.
#include <benchmark/benchmark.h>

#include <QImage>

#include "tracing/ModelGlyphs.h"
#include "tracing/SheetLayout.h"
#include "tracing/SheetRenderer.h"
#include "tracing/SheetView.h"
#include "tracing/StrokeShape.h"
#include "tracing/TracingSheet.h"

namespace {

InkStroke SweepingStroke(int points)
{
    InkStroke s;
    s.tool = InkTool::Mouse;
    s.width = SheetView::kMouseWidth;
    s.started = 1797600000000;
    s.points.resize(static_cast<size_t>(points));
    for (int k = 0; k < points; ++k) {
        const int row = k / 50;
        s.points[static_cast<size_t>(k)] = {static_cast<float>(300 + 0.5 * (k % 50)),
                                            static_cast<float>(300 + 0.01 * row), 1.0f, static_cast<uint32_t>(k)};
    }
    return s;
}

const ModelGlyphs& Models()
{
    static const ModelGlyphs models;
    return models;
}

// state.range(0): the points of the stroke; state.range(1): the zoom in
// percent (the sheet is placed so that the stroke is in view).
void FirstPaint(benchmark::State& state, bool everyPoint)
{
    const InkStroke stroke = SweepingStroke(static_cast<int>(state.range(0)));
    const double scale = static_cast<double>(state.range(1)) / 100;
    const SheetRenderer renderer(Models());
    QImage canvas(1600, 1000, QImage::Format_RGB32);
    const SheetToDevice map{scale, 800 - 310 * scale, 500 - 400 * scale};
    for (auto _ : state) {
        TracingSheet sheet;
        sheet.Load({{1, stroke}});
        std::vector<SheetStroke> strokes = sheet.Strokes();
        // As the sheet was loaded before long strokes were thinned.
        if (everyPoint) strokes[0].shape = StrokeShapes::Build(stroke);
        SheetScene scene;
        scene.strokes = &strokes;
        renderer.RenderParallel(canvas, canvas.rect(), map, scene);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void BM_FirstPaintLongStroke(benchmark::State& state) { FirstPaint(state, false); }
BENCHMARK(BM_FirstPaintLongStroke)
    ->ArgsProduct({{1 << 12, 1 << 16, 1 << 19, 1 << 20}, {100, 400}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every point drawn, for comparison (the 2^19 and 2^20 take minutes: run
// them with --benchmark_filter and a single repetition).
void BM_FirstPaintLongStrokeEveryPoint(benchmark::State& state) { FirstPaint(state, true); }
BENCHMARK(BM_FirstPaintLongStrokeEveryPoint)
    ->ArgsProduct({{1 << 12, 1 << 14, 1 << 16, 1 << 19, 1 << 20}, {100, 400}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
