// The outline a stroke is filled from, the smoothing of the pen's path and
// the stroke under the pen: widths from pressure, tapered pen ends, no holes
// where a stroke turns sharply, and ink that keeps up with the pen.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <random>

#include "tracing/OutlinePainting.h"
#include "tracing/StrokeBuilder.h"
#include "tracing/StrokeShape.h"
#include "tracing/StrokeSmoother.h"

namespace {

InkStroke Line(InkTool tool, double x0, double y0, double x1, double y1, float pressure, int points = 60)
{
    InkStroke s;
    s.tool = tool;
    s.width = tool == InkTool::Pen ? 4.2f : 2.8f;
    for (int i = 0; i < points; ++i) {
        const double t = static_cast<double>(i) / (points - 1);
        s.points.push_back({static_cast<float>(x0 + (x1 - x0) * t), static_cast<float>(y0 + (y1 - y0) * t), pressure,
                            static_cast<uint32_t>(i * 5)});
    }
    return s;
}

// Fills the outline at scale pixels a unit, as the sheet does.
QImage Fill(const StrokeShape& shape, double scale, QSize size)
{
    QImage img(size, QImage::Format_Grayscale8);
    img.fill(255);
    tracing_test::PaintOutline(img, shape, QTransform::fromScale(scale, scale));
    return img;
}

// Ink across column x, in pixels (antialiased edges counted by coverage).
double InkAcross(const QImage& img, int x)
{
    double ink = 0;
    for (int y = 0; y < img.height(); ++y) ink += (255 - img.pixelColor(x, y).value()) / 255.0;
    return ink;
}

}  // namespace

TEST(StrokeShape, PenWidthFollowsThePressureAndTapersAtBothEnds)
{
    const double scale = 8;
    for (float pressure : {0.2f, 0.5f, 0.9f, 1.0f}) {
        const InkStroke s = Line(InkTool::Pen, 5, 10, 95, 10, pressure);
        const QImage img = Fill(StrokeShapes::Build(s), scale, QSize(800, 160));
        const double expected = s.width * StrokeShapes::PressureFactor(pressure) * scale;
        EXPECT_NEAR(InkAcross(img, 400), expected, 0.6) << "pressure " << pressure;
        // Near the tips the brush is thinner than in the middle.
        EXPECT_LT(InkAcross(img, static_cast<int>(6 * scale)), 0.75 * expected) << "pressure " << pressure;
        EXPECT_LT(InkAcross(img, static_cast<int>(94 * scale)), 0.75 * expected) << "pressure " << pressure;
    }
    EXPECT_LT(StrokeShapes::PressureFactor(0.2), StrokeShapes::PressureFactor(0.5));
    EXPECT_LT(StrokeShapes::PressureFactor(0.5), StrokeShapes::PressureFactor(0.9));
    EXPECT_GT(StrokeShapes::PressureFactor(0), 0.1) << "a light touch still leaves a trace";
    EXPECT_DOUBLE_EQ(StrokeShapes::PressureFactor(1), 1.0);
    EXPECT_DOUBLE_EQ(StrokeShapes::PressureFactor(std::nan("")), StrokeShapes::PressureFactor(0));
}

TEST(StrokeShape, MouseStrokeHasOneWidthEndToEnd)
{
    const double scale = 8;
    const InkStroke s = Line(InkTool::Mouse, 5, 10, 95, 10, 0.3f);
    const QImage img = Fill(StrokeShapes::Build(s), scale, QSize(800, 160));
    for (int x : {60, 200, 400, 600, 740}) EXPECT_NEAR(InkAcross(img, x), s.width * scale, 0.6) << "x " << x;
}

TEST(StrokeShape, SharpTurnsAndScribblesLeaveNoHoles)
{
    // Every pixel inside the brush (within its radius of the path, less a
    // pixel) must be ink, however the path doubles back.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<InkStroke> strokes;
    InkStroke hairpin = Line(InkTool::Mouse, 10, 10, 60, 10, 1, 30);
    for (int i = 0; i < 30; ++i) hairpin.points.push_back({60.0f - i * 1.7f, 11.5f, 1, static_cast<uint32_t>(150 + i * 5)});
    strokes.push_back(hairpin);
    InkStroke zigzag;
    zigzag.tool = InkTool::Mouse;
    zigzag.width = 6;
    for (int i = 0; i < 40; ++i) zigzag.points.push_back({10.0f + i * 2.0f, (i % 2) ? 10.0f : 30.0f, 1, static_cast<uint32_t>(i * 5)});
    strokes.push_back(zigzag);
    InkStroke scribble;
    scribble.tool = InkTool::Mouse;
    scribble.width = 5;
    float x = 50, y = 20;
    for (int i = 0; i < 200; ++i) {
        x = std::clamp(x + (u(rng) - 0.5f) * 6, 5.0f, 95.0f);
        y = std::clamp(y + (u(rng) - 0.5f) * 6, 5.0f, 35.0f);
        scribble.points.push_back({x, y, 1, static_cast<uint32_t>(i * 5)});
    }
    strokes.push_back(scribble);

    const double scale = 6;
    for (size_t n = 0; n < strokes.size(); ++n) {
        const InkStroke& s = strokes[n];
        const StrokeShape shape = StrokeShapes::Build(s);
        const QImage img = Fill(shape, scale, QSize(600, 240));
        int holes = 0, outside = 0;
        for (int py = 0; py < img.height(); ++py) {
            const uchar* row = img.constScanLine(py);
            for (int px = 0; px < img.width(); ++px) {
                const double sx = (px + 0.5) / scale, sy = (py + 0.5) / scale;
                // The bounds hold all of the ink.
                if (row[px] < 250 && !shape.bounds.Grown(1.0 / scale).Contains(sx, sy)) ++outside;
                // A pixel more than a pixel inside the brush is ink.
                if (row[px] > 64 && shape.bounds.Contains(sx, sy) && StrokeShapes::Touches(s, sx, sy, -1.2 / scale))
                    ++holes;
            }
        }
        EXPECT_EQ(holes, 0) << "stroke " << n;
        EXPECT_EQ(outside, 0) << "stroke " << n;
    }
}

TEST(StrokeShape, EraserReachesTheInkAndNoFurther)
{
    const InkStroke s = Line(InkTool::Mouse, 10, 10, 50, 10, 1);  // half width 1.4
    struct Case {
        double x, y, radius;
        bool touches;
    } cases[] = {
        {30, 10, 0.1, true},    // on the path
        {30, 11.8, 0.5, true},  // within half the width plus the reach
        {30, 13.0, 0.5, false},
        {8, 10, 1.0, true},  // round end
        {6, 10, 1.0, false},
        {80, 10, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrokeShapes::Touches(s, c.x, c.y, c.radius), c.touches) << c.x << "," << c.y << " r " << c.radius;
    InkStroke dot;
    dot.width = 4;
    dot.points = {{20, 20, 1, 0}};
    EXPECT_TRUE(StrokeShapes::Touches(dot, 21.5, 20, 0.1));
    EXPECT_FALSE(StrokeShapes::Touches(dot, 23, 20, 0.1));
    EXPECT_FALSE(StrokeShapes::Build(dot).IsEmpty()) << "a single touch leaves a dot";
}

TEST(StrokeSmoother, SteadiesASlowHandAndFollowsAFastOne)
{
    // A slow line with a tremor of half a unit: the smoothed path strays
    // from the true line far less than the raw one.
    std::mt19937 rng(3);
    std::normal_distribution<double> tremor(0, 0.5);
    StrokeSmoother slow;
    double rawError = 0, smoothError = 0;
    for (int i = 0; i < 300; ++i) {
        InkPoint raw{static_cast<float>(i * 0.1), static_cast<float>(50 + tremor(rng)), 1, static_cast<uint32_t>(i * 5)};
        const InkPoint out = i == 0 ? (slow.Reset(raw), raw) : slow.Filter(raw);
        if (i < 20) continue;
        rawError += std::abs(raw.y - 50);
        smoothError += std::abs(out.y - 50);
    }
    EXPECT_LT(smoothError, rawError / 2.5);

    // A quick straight stroke (600 units a second): the smoothed point keeps
    // within a couple of units of the pen.
    StrokeSmoother fast;
    double worst = 0;
    for (int i = 0; i < 100; ++i) {
        InkPoint raw{static_cast<float>(i * 3.0), 10, 1, static_cast<uint32_t>(i * 5)};
        const InkPoint out = i == 0 ? (fast.Reset(raw), raw) : fast.Filter(raw);
        if (i > 10) worst = std::max(worst, static_cast<double>(raw.x - out.x));
    }
    EXPECT_LT(worst, 2.5);
}

TEST(StrokeBuilder, InkReachesThePenAndOnlyTheTailIsRedrawn)
{
    StrokeBuilder b;
    b.Begin(InkTool::Pen, 4.2f, 1000, {100, 100, 0.5f, 7000});
    EXPECT_TRUE(b.Active());
    SheetBox last;
    for (int i = 1; i <= 80; ++i) {
        const InkPoint pen{static_cast<float>(100 + i * 2.5), static_cast<float>(100 + 0.5 * i), 0.6f,
                           static_cast<uint32_t>(7000 + i * 5)};
        last = b.Add(pen);
        // The drawn stroke ends exactly where the pen is: no lag.
        const InkPoint& tip = b.Current().points.back();
        EXPECT_FLOAT_EQ(tip.x, pen.x);
        EXPECT_FLOAT_EQ(tip.y, pen.y);
        EXPECT_EQ(tip.t, static_cast<uint32_t>(i * 5)) << "times from the stroke's start";
        EXPECT_TRUE(last.Contains(pen.x, pen.y));
    }
    // Once the stroke is long, a new point redraws a small box only.
    EXPECT_LT(last.Width(), 25);
    EXPECT_LT(last.Height(), 25);
    // A pen that rests does not pile up points.
    const size_t before = b.Current().points.size();
    for (int i = 0; i < 50; ++i) b.Add({300, 140, 0.6f, static_cast<uint32_t>(8000 + i)});
    EXPECT_LE(b.Current().points.size(), before + 2);

    const InkStroke done = b.Finish();
    EXPECT_FALSE(b.Active());
    EXPECT_EQ(done.started, 1000);
    EXPECT_EQ(done.tool, InkTool::Pen);
    EXPECT_FLOAT_EQ(done.points.front().x, 100);
    EXPECT_FLOAT_EQ(done.points.back().x, 300);
    EXPECT_FLOAT_EQ(done.points.back().y, 140);
}

namespace {

// Positions as the mouse gives them: whole pixels of a view at zoom, in
// sheet units.
std::vector<InkPoint> MousePath(const std::vector<QPointF>& path, double zoom)
{
    std::vector<InkPoint> out;
    uint32_t t = 0;
    for (const QPointF& p : path) {
        const float x = static_cast<float>(std::round(p.x() * zoom) / zoom);
        const float y = static_cast<float>(std::round(p.y() * zoom) / zoom);
        if (!out.empty() && out.back().x == x && out.back().y == y) continue;
        out.push_back({x, y, 1, t += 8});
    }
    return out;
}

std::vector<QPointF> Along(QPointF from, QPointF to, double spacing)
{
    std::vector<QPointF> out;
    const int n = static_cast<int>(std::ceil(std::hypot(to.x() - from.x(), to.y() - from.y()) / spacing));
    for (int i = 0; i <= n; ++i) out.push_back(from + (to - from) * (static_cast<double>(i) / n));
    return out;
}

// Draws the positions as the view does, checking on the way that the ink
// always reaches the mouse and that each repaint box holds all that changed.
InkStroke DrawWithMouse(const std::vector<InkPoint>& raw, double zoom)
{
    StrokeBuilder b;
    b.Begin(InkTool::Mouse, 2.8f, 0, raw.front(), 1 / zoom);
    const double scale = 2;
    float right = 0, bottom = 0;
    for (const InkPoint& p : raw) right = std::max(right, p.x), bottom = std::max(bottom, p.y);
    const QSize size(static_cast<int>((right + 8) * scale), static_cast<int>((bottom + 8) * scale));
    QImage before = Fill(b.Shape(), scale, size);
    int misses = 0;
    for (size_t i = 1; i < raw.size(); ++i) {
        const SheetBox box = b.Add(raw[i]);
        EXPECT_EQ(b.Current().points.back().x, raw[i].x);
        EXPECT_EQ(b.Current().points.back().y, raw[i].y);
        const QImage after = Fill(b.Shape(), scale, size);
        for (int y = 0; y < after.height(); ++y) {
            const uchar *was = before.constScanLine(y), *now = after.constScanLine(y);
            for (int x = 0; x < after.width(); ++x)
                if (was[x] != now[x] && !box.Contains((x + 0.5) / scale, (y + 0.5) / scale)) ++misses;
        }
        before = after;
    }
    EXPECT_EQ(misses, 0) << "ink changed outside the box repainted";
    return b.Finish();
}

}  // namespace

TEST(StrokeBuilder, MouseStairStepsAreSmoothedAwayAndItsCornersKept)
{
    // A nearly level line drawn at 100 % and shown at 350 %: the middle of
    // the ink down each column lies on a straight line, not on steps.
    {
        const InkStroke s = DrawWithMouse(MousePath(Along({60, 100}, {400, 110}, 3), 1.0), 1.0);
        const double scale = 3.5;
        const QImage img = Fill(StrokeShapes::Build(s), scale, QSize(1450, 450));
        std::vector<std::pair<double, double>> centre;
        for (int x = static_cast<int>(80 * scale); x < static_cast<int>(380 * scale); ++x) {
            double ink = 0, sum = 0;
            for (int y = 0; y < img.height(); ++y) {
                const double a = (255 - qGray(img.pixel(x, y))) / 255.0;
                ink += a;
                sum += a * y;
            }
            centre.emplace_back(x, sum / ink);
        }
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [x, y] : centre) sx += x, sy += y, sxx += x * x, sxy += x * y;
        const double n = static_cast<double>(centre.size());
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), at0 = (sy - slope * sx) / n;
        double worst = 0;
        for (const auto& [x, y] : centre) worst = std::max(worst, std::abs(y - (at0 + slope * x)));
        EXPECT_LT(worst, 0.3) << "pixels off the straight line at 350 %";
    }
    // A circle: its points near the circle and turning evenly, no corners.
    {
        std::vector<QPointF> round;
        for (int i = 0; i <= 120; ++i) round.emplace_back(200 + 40 * std::cos(i * 0.05), 150 + 40 * std::sin(i * 0.05));
        const InkStroke s = DrawWithMouse(MousePath(round, 1.0), 1.0);
        double off = 0, turn = 0;
        for (size_t i = 0; i < s.points.size(); ++i) {
            off = std::max(off, std::abs(std::hypot(s.points[i].x - 200.0, s.points[i].y - 150.0) - 40));
            // Up to the last two units: the end is the mouse's last position.
            if (i >= 2 && i + 3 < s.points.size()) {
                const InkPoint &a = s.points[i - 2], &b = s.points[i - 1], &c = s.points[i];
                const double t = std::atan2(c.y - b.y, c.x - b.x) - std::atan2(b.y - a.y, b.x - a.x);
                turn = std::max(turn, std::abs(std::remainder(t, 2 * M_PI)));
            }
        }
        EXPECT_LT(off, 1.0) << "within a pixel of the circle";
        EXPECT_LT(turn, 0.2) << "no step turns sharply";
    }
    // A corner stays a corner, and zoomed in the path keeps within a pixel
    // of the mouse: the smoothing is the size of the mouse's steps.
    for (const double zoom : {1.0, 3.5}) {
        std::vector<QPointF> corner = Along({100, 100}, {200, 103}, 2 / zoom);
        for (const QPointF& p : Along({200, 103}, {190, 200}, 2 / zoom)) corner.push_back(p);
        const std::vector<InkPoint> raw = MousePath(corner, zoom);
        const InkStroke s = DrawWithMouse(raw, zoom);
        double nearest = 1e9, farthest = 0;
        for (const InkPoint& p : s.points) {
            nearest = std::min(nearest, std::hypot(p.x - 200.0, p.y - 103.0));
            // How far from the path the mouse took.
            InkStroke path;
            path.points = raw;
            double d = 0;
            while (!StrokeShapes::Touches(path, p.x, p.y, d)) d += 0.01;
            farthest = std::max(farthest, d);
        }
        EXPECT_LT(nearest, 1.0 / zoom) << "the corner is kept, zoom " << zoom;
        EXPECT_LT(farthest, 2.0 / zoom) << "within a pixel or two of the mouse, zoom " << zoom;
    }
    // A scribble, slow and quick, doubling back, at the smallest and the
    // largest zoom: the ink stays near the mouse's path.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const double zoom : {0.5, 4.0}) {
        std::vector<QPointF> scribble{{120, 120}};
        for (int i = 0; i < 300; ++i) {
            const double step = (i / 50) % 2 ? 6 / zoom : 0.7 / zoom;
            scribble.push_back({std::clamp(scribble.back().x() + u(rng) * step, 60.0, 180.0),
                                std::clamp(scribble.back().y() + u(rng) * step, 60.0, 180.0)});
        }
        const std::vector<InkPoint> raw = MousePath(scribble, zoom);
        const InkStroke s = DrawWithMouse(raw, zoom);
        InkStroke path;
        path.points = raw;
        for (const InkPoint& p : s.points) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_TRUE(StrokeShapes::Touches(path, p.x, p.y, 2.0 / zoom)) << p.x << "," << p.y << " zoom " << zoom;
        }
    }
}
