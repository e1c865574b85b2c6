// The tracing sheet under load: a sheet traced all over (266 characters,
// 2500 strokes) painted whole at 4K, directly and as the view does through
// its cache, one new piece of a stroke painted under the pen, and the sheet
// opened from the database.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>

#include "SyntheticSheet.h"
#include "store/PracticeDatabase.h"
#include "tracing/InkFill.h"
#include "tracing/MappedPixels.h"
#include "tracing/SheetLayerCache.h"
#include "tracing/SheetRenderer.h"
#include "tracing/SheetStore.h"
#include "tracing/StrokeBuilder.h"
#include "tracing/TracingSheet.h"

namespace {

constexpr int kWidth4K = 3840, kHeight4K = 2160;

// The whole sheet fitted into a 4K view, as the window shows it fitted.
SheetToDevice Fitted4K()
{
    const double scale = (kHeight4K - 32.0) / SheetLayout::kHeight;
    return {scale, std::floor((kWidth4K - SheetLayout::kWidth * scale) / 2), 16};
}

const ModelGlyphs& Models()
{
    static const ModelGlyphs models;
    return models;
}

TracingSheet& FullSheet()
{
    static TracingSheet sheet = [] {
        TracingSheet s;
        s.Load(SyntheticSheet());
        return s;
    }();
    return sheet;
}

SheetScene SceneOf(const TracingSheet& sheet, const StrokeShape* live = nullptr)
{
    SheetScene scene;
    scene.strokes = &sheet.Strokes();
    scene.live = live;
    scene.fields = {QStringLiteral("為 家内安全"), QStringLiteral("2026年1月1日"), QStringLiteral("山田 花子")};
    return scene;
}

// Everything painted again: paper, models, rules, fields and all the ink,
// over the thread pool, as after a zoom or a scroll.
void BM_FullRepaint4K(benchmark::State& state)
{
    const SheetRenderer renderer(Models());
    QImage canvas(kWidth4K, kHeight4K, QImage::Format_RGB32);
    const SheetScene scene = SceneOf(FullSheet());
    renderer.RenderParallel(canvas, canvas.rect(), Fitted4K(), scene);  // models scaled once
    for (auto _ : state) {
        renderer.RenderParallel(canvas, canvas.rect(), Fitted4K(), scene);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.counters["strokes"] = static_cast<double>(FullSheet().Strokes().size());
}
BENCHMARK(BM_FullRepaint4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on one thread, for comparison.
void BM_FullRepaint4KOneThread(benchmark::State& state)
{
    const SheetRenderer renderer(Models());
    QImage canvas(kWidth4K, kHeight4K, QImage::Format_RGB32);
    const SheetScene scene = SceneOf(FullSheet());
    renderer.Render(canvas, canvas.rect(), Fitted4K(), scene);
    for (auto _ : state) {
        renderer.Render(canvas, canvas.rect(), Fitted4K(), scene);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_FullRepaint4KOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first paint at a new zoom: every model scaled to the new size too.
void BM_FullRepaint4KNewZoom(benchmark::State& state)
{
    QImage canvas(kWidth4K, kHeight4K, QImage::Format_RGB32);
    const SheetScene scene = SceneOf(FullSheet());
    for (auto _ : state) {
        state.PauseTiming();
        auto models = std::make_unique<ModelGlyphs>();
        const SheetRenderer renderer(*models);
        state.ResumeTiming();
        renderer.RenderParallel(canvas, canvas.rect(), Fitted4K(), scene);
        benchmark::DoNotOptimize(canvas.constBits());
        state.PauseTiming();
        models.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullRepaint4KNewZoom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The view's repaint at the zoom it already shows (a scroll, an expose):
// the whole 4K view composed from the cached tiles.
void BM_CachedRepaint4K(benchmark::State& state)
{
    const SheetRenderer renderer(Models());
    SheetLayerCache cache(renderer);
    QImage canvas(kWidth4K, kHeight4K, QImage::Format_RGB32);
    const SheetScene scene = SceneOf(FullSheet());
    cache.Compose(canvas, canvas.rect(), Fitted4K(), scene);
    for (auto _ : state) {
        cache.Compose(canvas, canvas.rect(), Fitted4K(), scene);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.counters["MiB"] = static_cast<double>(cache.Bytes()) / (1 << 20);
}
BENCHMARK(BM_CachedRepaint4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under any repaint of a whole 4K view: one plain copy of its
// pixels, to read the cached repaint against on a machine whose memory is
// shared with other work.
void BM_Copy4KFloor(benchmark::State& state)
{
    const QImage from(kWidth4K, kHeight4K, QImage::Format_RGB32);
    QImage to(kWidth4K, kHeight4K, QImage::Format_RGB32);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), static_cast<size_t>(from.sizeInBytes()));
        benchmark::DoNotOptimize(to.constBits());
    }
}
BENCHMARK(BM_Copy4KFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view's first paint at a new zoom: no tile and no model at that size
// yet, so every tile is painted (over the thread pool) and every model
// scaled.
void BM_CachedNewZoom4K(benchmark::State& state)
{
    QImage canvas(kWidth4K, kHeight4K, QImage::Format_RGB32);
    const SheetScene scene = SceneOf(FullSheet());
    for (auto _ : state) {
        state.PauseTiming();
        auto models = std::make_unique<ModelGlyphs>();
        auto renderer = std::make_unique<SheetRenderer>(*models);
        auto cache = std::make_unique<SheetLayerCache>(*renderer);
        state.ResumeTiming();
        cache->Compose(canvas, canvas.rect(), Fitted4K(), scene);
        benchmark::DoNotOptimize(canvas.constBits());
        state.PauseTiming();
        cache.reset();
        renderer.reset();
        models.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CachedNewZoom4K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// One pen move on the full sheet: the stroke under the pen grows by a
// point, and the part of the 4K view it changed is painted again (paper,
// models, rules and every stroke there), as the view does.
void BM_NewSegment4K(benchmark::State& state)
{
    const SheetRenderer renderer(Models());
    QImage canvas(kWidth4K, kHeight4K, QImage::Format_RGB32);
    const SheetToDevice map = Fitted4K();
    renderer.RenderParallel(canvas, canvas.rect(), map, SceneOf(FullSheet()));
    // Across the busiest cells of the middle columns, 1.5 units a move.
    const SheetBox cell = SheetLayout::Cell(8 * 17 + 8);
    StrokeBuilder builder;
    uint32_t t = 0;
    int n = 0;
    auto begin = [&] {
        builder.Begin(InkTool::Pen, 4.2f, 0, {static_cast<float>(cell.left + 6), static_cast<float>(cell.top + 8), 0.5f, t});
        n = 0;
    };
    begin();
    for (auto _ : state) {
        ++n;
        t += 5;
        const InkPoint p{static_cast<float>(cell.left + 6 + (n % 28) * 1.5),
                         static_cast<float>(cell.top + 8 + n * 0.25), 0.6f, t};
        const SheetBox changed = builder.Add(p);
        const QRect device = map.Map(changed).toAlignedRect().adjusted(-1, -1, 1, 1);
        renderer.Render(canvas, device, map, SceneOf(FullSheet(), &builder.Shape()));
        benchmark::DoNotOptimize(canvas.constBits());
        if (n == 120) {
            state.PauseTiming();
            builder.Cancel();
            begin();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_NewSegment4K)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same pen moves as the view paints them now: the finished ink copied
// from the cache under the changed box, the live stroke alone painted.
void BM_NewSegmentCached4K(benchmark::State& state)
{
    const SheetRenderer renderer(Models());
    SheetLayerCache cache(renderer);
    QImage canvas(kWidth4K, kHeight4K, QImage::Format_RGB32);
    const SheetToDevice map = Fitted4K();
    cache.Compose(canvas, canvas.rect(), map, SceneOf(FullSheet()));
    const SheetBox cell = SheetLayout::Cell(8 * 17 + 8);
    StrokeBuilder builder;
    uint32_t t = 0;
    int n = 0;
    auto begin = [&] {
        builder.Begin(InkTool::Pen, 4.2f, 0, {static_cast<float>(cell.left + 6), static_cast<float>(cell.top + 8), 0.5f, t});
        n = 0;
    };
    begin();
    for (auto _ : state) {
        ++n;
        t += 5;
        const InkPoint p{static_cast<float>(cell.left + 6 + (n % 28) * 1.5),
                         static_cast<float>(cell.top + 8 + n * 0.25), 0.6f, t};
        const SheetBox changed = builder.Add(p);
        const QRect device = map.Map(changed).toAlignedRect().adjusted(-1, -1, 1, 1);
        cache.Compose(canvas, device, map, SceneOf(FullSheet(), &builder.Shape()));
        benchmark::DoNotOptimize(canvas.constBits());
        if (n == 120) {
            state.PauseTiming();
            builder.Cancel();
            begin();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_NewSegmentCached4K)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Opening a sheet of 2500 strokes: the database opened and checked, the
// strokes read and decoded, their outlines built.
void BM_OpenSheet(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("practice.sqlite"));
    qint64 id = 0;
    {
        PracticeDatabase db(path);
        SheetStore store(db);
        id = store.CurrentSheet();
        store.ApplyChanges(id, {{SyntheticSheet(), {}}});
    }
    size_t strokes = 0;
    for (auto _ : state) {
        PracticeDatabase db(path);
        SheetStore store(db);
        const LoadedStrokes loaded = store.LoadStrokes(store.CurrentSheet());
        TracingSheet sheet;
        sheet.Load(loaded.strokes, loaded.nextOrder);
        strokes = sheet.Strokes().size();
        benchmark::DoNotOptimize(sheet.Strokes().data());
    }
    state.counters["strokes"] = static_cast<double>(strokes);
    (void)id;
}
BENCHMARK(BM_OpenSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

// Storing one stroke when the pen lifts (a transaction that reaches the disk).
void BM_StoreStroke(benchmark::State& state)
{
    QTemporaryDir dir;
    PracticeDatabase db(dir.filePath(QStringLiteral("practice.sqlite")));
    SheetStore store(db);
    const qint64 id = store.CurrentSheet();
    SheetStrokeStorage storage(store, id);
    const std::vector<NumberedStroke> sample = SyntheticSheet(100);
    int32_t order = 1;
    for (auto _ : state) {
        NumberedStroke s = sample[order % sample.size()];
        s.order = order++;
        benchmark::DoNotOptimize(storage.InsertStrokes({s}));
    }
}
BENCHMARK(BM_StoreStroke)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The models alone at a new zoom: every one unpacked and scaled to the size
// of the 4K view fitted, on the thread pool as the first paint does it.
void BM_ModelsNewZoom4K(benchmark::State& state)
{
    std::vector<int32_t> all(PhraseTables::kTotalCharacters);
    for (int32_t k = 0; k < PhraseTables::kTotalCharacters; ++k) all[k] = k;
    const int size = static_cast<int>(std::lround(SheetLayout::kModelSize * Fitted4K().scale));
    for (auto _ : state) {
        state.PauseTiming();
        auto models = std::make_unique<ModelGlyphs>();
        state.ResumeTiming();
        models->Prepare(all, size);
        benchmark::DoNotOptimize(models->KeptBytes());
        state.PauseTiming();
        models.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelsNewZoom4K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

namespace {

// The ink alone of the full sheet at the 4K view fitted, filled into the
// 256-pixel tiles it falls in, on one thread: state.range(0) 0 by the
// painter's antialiased fill, 1 by the sheet's own filler.
void BM_Ink4KTiles(benchmark::State& state)
{
    const bool own = state.range(0) == 1;
    const SheetToDevice map = Fitted4K();
    const std::vector<SheetStroke>& strokes = FullSheet().Strokes();
    constexpr int kTile = 256;
    QImage tile(kTile, kTile, QImage::Format_RGB32);
    int64_t fills = 0;
    for (auto _ : state) {
        for (int ty = 0; ty < kHeight4K; ty += kTile)
            for (int tx = 0; tx < kWidth4K; tx += kTile) {
                const SheetBox region = SheetToDevice{map.scale, map.dx - tx, map.dy - ty}.Unmap(QRectF(0, 0, kTile, kTile));
                tile.fill(ModelGlyphs::PaperColour());
                QPainter p;
                if (!own) {
                    p.begin(&tile);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::NoPen);
                    p.setBrush(Qt::black);
                    p.setTransform(QTransform(map.scale, 0, 0, map.scale, map.dx - tx, map.dy - ty));
                }
                QPolygonF poly;
                for (const SheetStroke& s : strokes) {
                    if (!s.shape.bounds.Intersects(region)) continue;
                    ++fills;
                    if (own) {
                        InkFill::Fill({reinterpret_cast<uint32_t*>(tile.bits()), tile.bytesPerLine() / 4},
                                      {0, 0, kTile, kTile}, s.shape.contours, map.scale, map.dx - tx, map.dy - ty);
                        continue;
                    }
                    QPainterPath path;
                    path.setFillRule(Qt::WindingFill);
                    for (const std::vector<SheetPoint>& contour : s.shape.contours) {
                        poly.resize(static_cast<qsizetype>(contour.size()));
                        for (size_t i = 0; i < contour.size(); ++i) poly[i] = QPointF(contour[i].x, contour[i].y);
                        if (s.shape.contours.size() == 1) p.drawPolygon(poly, Qt::WindingFill);
                        else path.addPolygon(poly), path.closeSubpath();
                    }
                    if (s.shape.contours.size() > 1) p.drawPath(path);
                }
            }
        benchmark::DoNotOptimize(tile.constBits());
    }
    state.counters["fills"] = benchmark::Counter(static_cast<double>(fills), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Ink4KTiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// What only writing a 4K view costs: its pixels filled past the caches
// with one colour, and streamed out of a row that stays in the caches.
// Nothing that copies a view out of a cache can take less.
void BM_Fill4KFloor(benchmark::State& state)
{
    QImage to = MappedPixels::Image(kWidth4K, kHeight4K);
    for (auto _ : state) {
        for (int y = 0; y < kHeight4K; ++y)
            MappedPixels::FillRow(reinterpret_cast<uint32_t*>(to.scanLine(y)), 0xFFFFFFFF, kWidth4K, true);
        MappedPixels::Fence();
        benchmark::DoNotOptimize(to.constBits());
    }
}
BENCHMARK(BM_Fill4KFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamRow4KFloor(benchmark::State& state)
{
    QImage to = MappedPixels::Image(kWidth4K, kHeight4K);
    std::vector<uint32_t> row(kWidth4K, 0xFFFFFFFF);
    for (auto _ : state) {
        for (int y = 0; y < kHeight4K; ++y)
            MappedPixels::CopyRow(reinterpret_cast<uint32_t*>(to.scanLine(y)), row.data(), kWidth4K, true);
        MappedPixels::Fence();
        benchmark::DoNotOptimize(to.constBits());
    }
}
BENCHMARK(BM_StreamRow4KFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
