// A stroke too long to draw through every point, as a damaged or hostile
// file holds one: drawn through few enough of its points that the sheet
// opens at once, near every point it holds, and kept on the sheet exactly
// as stored.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>

#include "tracing/LongStroke.h"
#include "tracing/ModelGlyphs.h"
#include "tracing/SheetRenderer.h"
#include "tracing/StrokeBlob.h"
#include "tracing/TracingSheet.h"

namespace {

// n points from f(k), the time of each its index, quantized as stored.
InkStroke StrokeOf(InkTool tool, int n, const std::function<InkPoint(int)>& f)
{
    InkStroke s;
    s.tool = tool;
    s.width = tool == InkTool::Pen ? 4.2f : 2.8f;
    s.started = 1797600000000;
    for (int k = 0; k < n; ++k) {
        InkPoint p = f(k);
        p.t = static_cast<uint32_t>(k);
        s.points.push_back(p);
    }
    return StrokeBlob::Quantized(s);
}

// The reproducer of the hang: 50 points a row half a unit apart, back to
// the start of the row after each, rows a hundredth of a unit apart.
InkStroke Sweeping(int n)
{
    return StrokeOf(InkTool::Mouse, n, [](int k) {
        return InkPoint{static_cast<float>(300 + 0.5 * (k % 50)), static_cast<float>(300 + 0.01 * (k / 50)), 1, 0};
    });
}

// Round and round a circle, a point every hundredth of a unit, the pen's
// pressure rising and falling.
InkStroke Circling(int n)
{
    return StrokeOf(InkTool::Pen, n, [](int k) {
        const double a = k * 0.01 / 40;
        return InkPoint{static_cast<float>(500 + 40 * std::cos(a)), static_cast<float>(400 + 40 * std::sin(a)),
                        static_cast<float>(0.5 + 0.4 * std::sin(k * 0.001)), 0};
    });
}

// Leaps back and forth across the paper at every point: nothing to thin
// within the tolerance.
InkStroke Leaping(int n)
{
    return StrokeOf(InkTool::Pen, n, [](int k) {
        return InkPoint{static_cast<float>(200 + (k % 2) * 400 + (k % 7)), static_cast<float>(200 + (k % 301)),
                        static_cast<float>((k % 5) / 4.0), 0};
    });
}

double SegmentDistance(const InkPoint& p, const InkPoint& a, const InkPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

}  // namespace

TEST(LongStroke, ADrawnStrokeIsFewOfItsOwnPointsNearEveryPointItHolds)
{
    struct Case {
        const char* name;
        InkStroke stroke;
        size_t atMost;         // points drawn
        double toleranceUpTo;  // sheet units
    };
    const Case cases[] = {
        {"circling with the pen", Circling(200000), 12000, LongStroke::kTolerance},
        // Only strokes no hand draws lose detail, and still have a bound.
        {"sweeping back and forth, 2^20 points", Sweeping(1 << 20), 1u << 16, 64},
        {"sweeping, 2^19 points", Sweeping(1 << 19), 1u << 16, 64},
        {"leaping across the paper", Leaping(1 << 20), 1u << 16, 1e4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LongStroke::Drawn drawn = LongStroke::ForDrawing(c.stroke);
        const std::vector<InkPoint>& kept = drawn.stroke.points;
        ASSERT_GE(kept.size(), 2u);
        EXPECT_LE(kept.size(), c.atMost);
        EXPECT_LE(drawn.tolerance, c.toleranceUpTo);
        EXPECT_EQ(drawn.stroke.tool, c.stroke.tool);
        EXPECT_EQ(drawn.stroke.width, c.stroke.width);
        EXPECT_EQ(kept.front(), c.stroke.points.front());
        EXPECT_EQ(kept.back(), c.stroke.points.back());
        // Each stored point within the tolerance of the segment drawn
        // across it (a point's time is its place in the stroke).
        size_t worst = 0;
        double worstDistance = 0;
        for (size_t j = 0; j + 1 < kept.size(); ++j) {
            const uint32_t from = kept[j].t, to = kept[j + 1].t;
            ASSERT_LT(from, to);
            ASSERT_EQ(c.stroke.points[to], kept[j + 1]) << "drawn through a point of its own";
            for (uint32_t i = from; i <= to; ++i) {
                const double d = SegmentDistance(c.stroke.points[i], kept[j], kept[j + 1]);
                if (d > worstDistance) worstDistance = d, worst = i;
            }
        }
        EXPECT_LE(worstDistance, drawn.tolerance + 1e-9) << "point " << worst;
    }
}

TEST(LongStroke, AStrokeAHandDrawsIsDrawnThroughEveryPoint)
{
    for (const InkStroke& s : {Circling(2), Circling(40), Circling(static_cast<int>(LongStroke::kDrawnInFull))}) {
        const LongStroke::Drawn drawn = LongStroke::ForDrawing(s);
        EXPECT_EQ(drawn.stroke, s);
        EXPECT_EQ(drawn.tolerance, 0);
    }
}

TEST(LongStroke, TheSheetKeepsTheStrokeAsStoredAndDrawsItWithinAPixelAtTheLargestZoom)
{
    // Long enough to be thinned, short enough to be drawn in full for the
    // comparison in reasonable time.
    const InkStroke stored = Circling(12000);
    TracingSheet sheet;
    sheet.Load({{5, stored}});
    ASSERT_EQ(sheet.Strokes().size(), 1u);
    EXPECT_EQ(sheet.Strokes()[0].stroke, stored) << "the stroke as stored, for an undo to write back";
    EXPECT_EQ(StrokeBlob::Encode(sheet.Strokes()[0].stroke), StrokeBlob::Encode(stored));

    // The same ink as every point drawn, at 400 % on a screen of twice the
    // density, round a part of the circle where the pressure changes.
    const ModelGlyphs models;
    const SheetRenderer renderer(models);
    const double scale = 8;
    auto paint = [&](const std::vector<SheetStroke>& strokes) {
        QImage image(400, 400, QImage::Format_RGB32);
        SheetScene scene;
        scene.strokes = &strokes;
        scene.models = false;
        renderer.Render(image, image.rect(), {scale, 200 - 540 * scale, 200 - 400 * scale}, scene);
        return image;
    };
    std::vector<SheetStroke> full(1);
    full[0].order = 5;
    full[0].stroke = stored;
    full[0].shape = StrokeShapes::Build(stored);
    const QImage thinned = paint(sheet.Strokes()), every = paint(full);
    // Ink in one image has ink in the other within a device pixel: the
    // edges move by a fraction of one.
    auto inkNear = [](const QImage& image, int x, int y) {
        for (int v = std::max(0, y - 1); v <= std::min(image.height() - 1, y + 1); ++v)
            for (int u = std::max(0, x - 1); u <= std::min(image.width() - 1, x + 1); ++u)
                if (qGray(image.pixel(u, v)) < 0xA0) return true;
        return false;
    };
    int inked = 0, apart = 0, astray = 0;
    for (int y = 0; y < every.height(); ++y)
        for (int x = 0; x < every.width(); ++x) {
            const int a = qGray(thinned.pixel(x, y)), b = qGray(every.pixel(x, y));
            inked += b < 0x60;
            apart += std::abs(a - b) > 0x20;
            astray += (a < 0x60 && !inkNear(every, x, y)) || (b < 0x60 && !inkNear(thinned, x, y));
        }
    EXPECT_EQ(astray, 0);
    EXPECT_GT(inked, 2000) << "the view is on the ink";
    EXPECT_LT(apart, inked / 20);
}

TEST(LongStroke, TheHangingReproducerLoadsIntoAnOutlineOfBoundedSize)
{
    // What the fill costs grows with the outline's points: a bounded number
    // of them, for 2^20 stored as for 2^16, the ink over every stored point.
    for (const int n : {1 << 16, 1 << 20}) {
        TracingSheet sheet;
        sheet.Load({{1, Sweeping(n)}});
        ASSERT_EQ(sheet.Strokes().size(), 1u);
        const StrokeShape& shape = sheet.Strokes()[0].shape;
        size_t outline = 0;
        for (const auto& contour : shape.contours) outline += contour.size();
        EXPECT_LE(outline, LongStroke::kMaxOutlinePoints) << n << " points";
        for (const InkPoint& p : sheet.Strokes()[0].stroke.points) {
            ASSERT_GE(p.x, shape.bounds.left);
            ASSERT_LE(p.x, shape.bounds.right);
            ASSERT_GE(p.y, shape.bounds.top);
            ASSERT_LE(p.y, shape.bounds.bottom);
        }
    }
}
