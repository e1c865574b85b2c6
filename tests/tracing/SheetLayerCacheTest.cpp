// The cached layer of finished ink against a direct render: after every
// kind of change the cache is told of, its picture is the same to the last
// bit as painting the whole view afresh, at both pixel ratios, and a
// repaint at the same zoom paints no tile again.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "tracing/ModelGlyphs.h"
#include "tracing/SheetLayerCache.h"
#include "tracing/SheetLayout.h"
#include "tracing/SheetRenderer.h"
#include "tracing/StrokeBuilder.h"
#include "tracing/TracingSheet.h"

namespace {

const ModelGlyphs& Models()
{
    static const ModelGlyphs models;
    return models;
}

// A stroke across cell k, bowed, with the pressure rising and falling; one
// that turns back on itself when sharp, so that it has several contours.
InkStroke StrokeIn(int32_t k, int variant, bool sharp = false)
{
    const SheetBox cell = SheetLayout::Cell(k);
    InkStroke s;
    s.tool = InkTool::Pen;
    s.width = 4.2f;
    const int n = 30;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1);
        const double turn = sharp ? (t < 0.5 ? t : 1 - t) * 2 : t;
        InkPoint p;
        p.x = static_cast<float>(cell.left + 5 + turn * (cell.Width() - 10));
        p.y = static_cast<float>(cell.top + 6 + variant * 7 + (sharp ? t * 14 : std::sin(t * 3.1) * 4));
        p.pressure = static_cast<float>(0.3 + 0.6 * std::sin(t * 3.1));
        p.t = static_cast<uint32_t>(i * 5);
        s.points.push_back(p);
    }
    return s;
}

// A short stroke across a box (sheet units), wherever it lies on the paper.
InkStroke StrokeAcross(const SheetBox& box)
{
    InkStroke s;
    s.tool = InkTool::Pen;
    s.width = 4.2f;
    for (int i = 0; i < 20; ++i) {
        const double t = i / 19.0;
        s.points.push_back({static_cast<float>(box.left + t * box.Width()), static_cast<float>(box.top + t * box.Height()),
                            0.7f, static_cast<uint32_t>(i * 5)});
    }
    return s;
}

struct Fixture {
    TracingSheet sheet;
    SheetRenderer renderer{Models()};
    SheetLayerCache cache{renderer};
    SheetFields fields{QStringLiteral("為 家内安全"), QStringLiteral("二〇二六年一月一日"), QStringLiteral("山田 花子")};

    Fixture()
    {
        std::vector<NumberedStroke> strokes;
        int32_t order = 1;
        // Characters on tile edges at every zoom, and the field column.
        for (int32_t k : {0, 1, 16, 17, 40, 100, 101, 150, 200, 250, 265})
            for (int v = 0; v < 4; ++v) strokes.push_back({order++, StrokeIn(k, v, v == 3)});
        sheet.Load(strokes, order);
    }
    SheetScene Scene(const StrokeShape* live = nullptr) const
    {
        SheetScene scene;
        scene.strokes = &sheet.Strokes();
        scene.live = live;
        scene.fields = fields;
        return scene;
    }
};

struct View {
    const char* name;
    double zoom;
    double dpr;
    // The sheet's top-left corner in the view, logical pixels (scrolled
    // when negative).
    double x, y;
    QSize size;  // logical
};

// Both images as the view would show them; the first differing pixel named.
::testing::AssertionResult SamePicture(const QImage& got, const QImage& want)
{
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << ": " << std::hex << got.pixel(x, y) << " not " << want.pixel(x, y);
    return ::testing::AssertionSuccess();
}

class SheetLayerCacheViews : public ::testing::TestWithParam<View> {};

TEST_P(SheetLayerCacheViews, PicturesEqualADirectRenderThroughEveryChange)
{
    const View v = GetParam();
    Fixture f;
    const QSize device(static_cast<int>(v.size.width() * v.dpr), static_cast<int>(v.size.height() * v.dpr));
    const SheetToDevice map{v.zoom * v.dpr, std::round(v.x * v.dpr), std::round(v.y * v.dpr)};
    QImage cached(device, QImage::Format_RGB32), direct(device, QImage::Format_RGB32);
    const auto check = [&](const char* step, const SheetToDevice& m, const StrokeShape* live = nullptr) {
        cached.fill(Qt::magenta);  // nothing left over from before
        f.cache.Compose(cached, cached.rect(), m, f.Scene(live));
        f.renderer.Render(direct, direct.rect(), m, f.Scene(live));
        EXPECT_TRUE(SamePicture(cached, direct)) << step;
    };

    check("first paint", map);
    const int64_t painted = f.cache.TilesPainted();
    ASSERT_GT(painted, 0);
    check("again at the same zoom", map);
    EXPECT_EQ(f.cache.TilesPainted(), painted) << "a repaint only copies";
    SheetToDevice scrolled = map;
    scrolled.dx -= 40 * v.dpr;
    scrolled.dy -= 24 * v.dpr;
    check("scrolled", scrolled);

    f.cache.Invalidate(f.sheet.Add(StrokeIn(101, 1, true)));
    check("a stroke added", map);
    EXPECT_LE(f.cache.TilesPainted() - painted, 4) << "only the tiles under the stroke";
    f.cache.Invalidate(f.sheet.Undo());
    check("undone", map);
    f.cache.Invalidate(f.sheet.Redo());
    check("redone", map);
    const SheetBox cell = SheetLayout::Cell(100);
    f.cache.Invalidate(f.sheet.EraseAt(cell.left + 5, cell.top + 6, 3));
    f.sheet.EndErase();
    check("erased", map);
    // Ink over a rule: colours of neither, which a tile keeps apart.
    const SheetBox rule = SheetLayout::Column(3);
    f.cache.Invalidate(f.sheet.Add(StrokeAcross({rule.left - 12, rule.top + 100, rule.left + 12, rule.top + 130})));
    check("a stroke across a rule", map);
    f.cache.Invalidate(f.sheet.Undo());
    check("that undone", map);
    f.fields.wish = QStringLiteral("為 無病息災");
    f.cache.Invalidate(SheetLayout::Column(SheetLayout::kFieldColumn));
    check("the wish changed", map);
    const SheetBox wish = SheetLayout::FieldBox(SheetLayout::Field::Wish);
    f.cache.Invalidate(f.sheet.Add(StrokeAcross({wish.left + 8, wish.top + 20, wish.right - 8, wish.top + 60})));
    check("a stroke over the wish", map);

    // The stroke under the pen, over a part of the view and over all of it.
    StrokeBuilder builder;
    const SheetBox c = SheetLayout::Cell(17);
    builder.Begin(InkTool::Pen, 4.2f, 0, {static_cast<float>(c.left + 4), static_cast<float>(c.top + 30), 0.5f, 0});
    for (int i = 1; i < 20; ++i)
        builder.Add({static_cast<float>(c.left + 4 + i * 2), static_cast<float>(c.top + 30 - i), 0.7f, static_cast<uint32_t>(i * 5)});
    const QRect part = map.Map(builder.Shape().bounds).toAlignedRect().adjusted(-1, -1, 1, 1);
    f.cache.Compose(cached, part, map, f.Scene(&builder.Shape()));
    f.renderer.Render(direct, part, map, f.Scene(&builder.Shape()));
    EXPECT_TRUE(SamePicture(cached, direct)) << "the live stroke's box";
    check("with the live stroke", map, &builder.Shape());

    SheetToDevice zoomed = map;
    zoomed.scale = map.scale * 1.25;
    check("at a new zoom", zoomed);
    check("back at the first zoom", map);
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, SheetLayerCacheViews,
    ::testing::Values(View{"fitted", 0.62, 1, 30, 14, {700, 600}}, View{"hundred", 1.0, 1, -120, -37, {640, 480}},
                      View{"odd", 1.75, 1, -803, -251, {500, 400}}, View{"hundred_dpr2", 1.0, 2, 16, 16, {520, 500}},
                      View{"odd_dpr2", 1.1, 2, -421.5, -133, {400, 300}},
                      View{"max_dpr2", 4.0, 2, -2510, -1205, {300, 260}}),
    [](const ::testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

// Tiles of bare paper keep their one colour, not its pixels, and come back
// to pixels where a stroke is written on them, and to one colour when it
// goes: the picture as a direct render has it throughout.
TEST(SheetLayerCache, TilesOfOneColourAreFilledAndTakeInkLikeAnyOther)
{
    Fixture f;
    // The sheet's top-left corner at 400 % on a high-DPI screen: margins
    // wider than a tile.
    const SheetToDevice map{8.0, 32, 32};
    QImage cached(800, 700, QImage::Format_RGB32), direct(800, 700, QImage::Format_RGB32);
    const auto check = [&](const char* step) {
        cached.fill(Qt::magenta);
        f.cache.Compose(cached, cached.rect(), map, f.Scene());
        f.renderer.Render(direct, direct.rect(), map, f.Scene());
        EXPECT_TRUE(SamePicture(cached, direct)) << step;
    };
    check("first paint");
    const int tiles = ((800 - 32 + 255) / 256) * ((700 - 32 + 255) / 256);
    const qint64 tileBytes = 256 * 256 * 4;
    const qint64 bare = f.cache.Bytes();
    EXPECT_LE(bare, (tiles - 1) * tileBytes) << "the corner tile is one colour";

    // On the paper's margin, in the corner tile.
    f.cache.Invalidate(f.sheet.Add(StrokeAcross({8, 8, 26, 20})));
    check("a stroke on bare paper");
    // Paper and black ink are greys: a byte a pixel and a few runs.
    EXPECT_GT(f.cache.Bytes(), bare);
    EXPECT_LE(f.cache.Bytes(), bare + tileBytes / 3);
    f.cache.Invalidate(f.sheet.Undo());
    check("undone");
    EXPECT_EQ(f.cache.Bytes(), bare);
}

// A view large enough to be streamed out: the tiles' edges at every place in
// a line of memory, in targets whose rows start anywhere in one (a plain
// image's, and one of an odd width over a buffer of the caller's), the
// whole target or a part of it, and on several threads when it is large.
TEST(SheetLayerCache, StreamedViewsAreExactAtEveryAlignment)
{
    Fixture f;
    struct Target {
        const char* name;
        QSize size;
        int skew;  // pixels the first row starts past a line of memory
        int pad;  // pixels at each row's end
    };
    const Target targets[] = {{"plain", {700, 420}, -1, 0}, {"odd_rows", {701, 420}, 3, 5}, {"large", {1300, 900}, 9, 1}};
    for (const Target& t : targets) {
        std::vector<uint32_t> storage(static_cast<size_t>((t.size.width() + t.pad) * t.size.height() + 32));
        QImage cached = t.skew < 0 ? QImage(t.size, QImage::Format_RGB32) : [&] {
            auto address = (reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t{63};
            return QImage(reinterpret_cast<uchar*>(address) + t.skew * 4, t.size.width(), t.size.height(),
                          (t.size.width() + t.pad) * 4, QImage::Format_RGB32);
        }();
        QImage direct(t.size, QImage::Format_RGB32);
        for (int shift = 0; shift < 16; ++shift) {
            // The sheet's left edge, and so every tile's, one pixel further
            // along each time.
            const SheetToDevice map{1.0, -20.0 + shift, -30};
            const QRect area = shift % 4 == 3 ? cached.rect().adjusted(shift, 5, -7, -3) : cached.rect();
            cached.fill(Qt::magenta);
            direct.fill(Qt::magenta);
            f.cache.Compose(cached, area, map, f.Scene());
            f.renderer.Render(direct, area, map, f.Scene());
            ASSERT_TRUE(SamePicture(cached, direct)) << t.name << ", shifted " << shift;
        }
    }
}

// The cache keeps to its budget, beyond the tiles one picture needs.
TEST(SheetLayerCache, KeepsToItsBudget)
{
    Fixture f;
    f.cache.SetBudget(8ll * 1024 * 1024);
    QImage target(600, 400, QImage::Format_RGB32);
    for (int step = 0; step < 12; ++step) {
        const SheetToDevice map{8.0, -step * 600.0, -step * 500.0};
        f.cache.Compose(target, target.rect(), map, f.Scene());
        EXPECT_LE(f.cache.Bytes(), 8ll * 1024 * 1024) << step;
    }
    f.cache.Clear();
    EXPECT_EQ(f.cache.Bytes(), 0);
}

}  // namespace
