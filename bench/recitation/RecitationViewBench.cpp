// The background view's drawing: a full repaint in the page layout, one
// highlighted character, an erased column and the idle page, at the normal
// window size and on a maximised full-HD view.
//   build/bench/view_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <map>
#include <memory>

#include "core/PhraseTables.h"
#include "core/Profile.h"
#include "core/RecitationController.h"
#include "recitation/RecitationView.h"
#include "platform/BitmapResources.h"

namespace {

// Reports Reciting at phrase 0 until a benchmark writes another value to the field, as the idle
// one does.
struct State : RecitationStateSource {
    int32_t state = RecitationController::Reciting;
    int32_t RecitationState() const override { return state; }
    int32_t CurrentPhrase() const override { return 0; }
};

// Integers come back as the caller's default and every string as the picture's path, whatever key
// is asked for; writes are dropped, so a run leaves no settings behind.
struct MemoryProfile : Profile {
    std::string picture;
    int32_t GetProfileInt(const std::string&, const std::string&, int32_t d) override { return d; }
    void WriteProfileInt(const std::string&, const std::string&, int32_t) override {}
    std::string GetProfileString(const std::string&, const std::string&, const std::string&) override { return picture; }
    void WriteProfileString(const std::string&, const std::string&, const std::string&) override {}
};

// Stand-ins of the real sizes while the glyph bitmaps are not compiled in:
// strokes three pixels wide over the character's part of each cell.
QImage StandInBitmap(int id)
{
    // The id is matched against both bitmaps of each phrase; one that belongs to no phrase falls
    // through to the null image at the end.
    for (int n = 0; n < PhraseTables::kPhraseCount; ++n) {
        const int count = PhraseTables::CharacterCount(n);
        const bool horizontal = id == PhraseTables::HorizontalBitmap(n);
        if (!horizontal && id != PhraseTables::VerticalBitmap(n)) continue;
        // Characters run along a strip of 27-pixel cells or down one of 40-pixel cells: five of
        // them make 135 x 27 or 64 x 200.
        QImage b = horizontal ? QImage(27 * count, 27, QImage::Format_RGB32) : QImage(64, 40 * count, QImage::Format_RGB32);
        b.fill(0xFFFFFFFF);
        const int cellW = horizontal ? 27 : 40, cellH = horizontal ? 27 : 40;
        for (int i = 0; i < count; ++i) {
            const int ox = horizontal ? 27 * i : 0, oy = horizontal ? 0 : 40 * i;
            // A margin of 4 pixels stays white around each cell; i shifts the upright strokes, so
            // neighbouring characters differ.
            for (int y = 4; y < cellH - 4; ++y)
                for (int x = 4; x < cellW - 4; ++x)
                    if ((x + i) % 9 < 3 || (y + n) % 11 < 3) b.setPixel(ox + x, oy + y, 0xFF000000);
            // The vertical strip is 64 wide but its characters take only 40, so a dotted line at x
            // = 48 puts some ink in the rest.
            if (!horizontal)
                for (int y = 6; y < 34; y += 2) b.setPixel(48, oy + y, 0xFF000000);
        }
        return b;
    }
    return {};
}

// Members are destroyed in reverse order: the view goes before the profile and state it was built
// with, and the directory holding the picture goes last.
struct Fixture {
    QTemporaryDir dir;
    State state;
    MemoryProfile profile;
    std::unique_ptr<RecitationView> view;

    Fixture(int W, int H)
    {
        // A photo-sized picture, so that the stretch does real work.
        QImage picture(2048, 1365, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
        // The path is set and the file written before the view is built, so both are there
        // whenever the view asks.
        profile.picture = dir.filePath(QStringLiteral("picture.png")).toStdString();
        picture.save(QString::fromStdString(profile.picture));
        view = std::make_unique<RecitationView>(profile, state);
        if (LoadBitmapImage(184).isNull()) view->SetBitmapLoader(StandInBitmap);
        // The edge is added on both sides, so that W x H is left inside it.
        view->resize(W + 2 * RecitationView::kEdge, H + 2 * RecitationView::kEdge);
        view->InvalidateAll();
    }
};

void BM_FullPageRepaint(benchmark::State& st)
{
    Fixture f(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    for (auto _ : st) {
        f.view->InvalidateAll();
        benchmark::DoNotOptimize(f.view->ClientImage().constBits());
    }
}

void BM_HighlightChar(benchmark::State& st)
{
    Fixture f(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    int k = 0;
    for (auto _ : st) {
        f.view->HighlightChar(1, k);
        // Wraps within phrase 1, so the index stays valid however many passes are run.
        k = (k + 1) % PhraseTables::CharacterCount(1);
        benchmark::DoNotOptimize(f.view->ClientImage().constBits());
    }
}

void BM_EraseColumn(benchmark::State& st)
{
    Fixture f(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    for (auto _ : st) {
        f.view->EraseColumn(2);
        benchmark::DoNotOptimize(f.view->ClientImage().constBits());
    }
}

void BM_IdleRepaint(benchmark::State& st)
{
    Fixture f(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    // The fixture starts as Reciting, so the switch comes before the loop, where each pass
    // invalidates the whole view again.
    f.state.state = RecitationController::Idle;
    for (auto _ : st) {
        f.view->InvalidateAll();
        benchmark::DoNotOptimize(f.view->ClientImage().constBits());
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    // Width and height reach the fixture as range(0) and range(1).
    b->Args({727, 457})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FullPageRepaint)->Apply(Sizes);
BENCHMARK(BM_HighlightChar)->Apply(Sizes);
BENCHMARK(BM_EraseColumn)->Apply(Sizes);
BENCHMARK(BM_IdleRepaint)->Apply(Sizes);

}  // namespace
