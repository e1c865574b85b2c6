// The sheet's own ink filler against the painter's antialiased fill of the
// same outlines, and against itself cut at a clip: the same ink to within
// an antialiasing step, the same pixels whichever way the view is cut into
// tiles, and nothing written outside the clip.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "tracing/InkFill.h"
#include "tracing/OutlinePainting.h"
#include "tracing/StrokeShape.h"

namespace {

// A pen stroke bowed across a box, sharp (several contours) when asked.
StrokeShape Stroke(double x0, double y0, double x1, double y1, bool sharp)
{
    InkStroke s;
    s.tool = InkTool::Pen;
    s.width = 4.2f;
    for (int i = 0; i < 40; ++i) {
        const double t = i / 39.0;
        const double turn = sharp ? (t < 0.5 ? t : 1 - t) * 2 : t;
        s.points.push_back({static_cast<float>(x0 + (x1 - x0) * turn), static_cast<float>(y0 + (y1 - y0) * t + std::sin(t * 3) * 3),
                            static_cast<float>(0.3 + 0.6 * std::sin(t * 3.1)), static_cast<uint32_t>(i * 5)});
    }
    return StrokeShapes::Build(s);
}

// A bare outline of one contour.
StrokeShape Outline(std::vector<SheetPoint> points)
{
    StrokeShape s;
    s.contours = {std::move(points)};
    return s;
}

struct Case {
    const char* name;
    StrokeShape shape;
    double scale, dx, dy;
};

std::vector<Case> Cases()
{
    return {{"fitted", Stroke(10, 12, 70, 30, false), 2.333, 0.4, -3.7},
            {"sharp_turn", Stroke(8, 10, 60, 50, true), 3.1, -2.25, 1.5},
            {"steep", Stroke(30, 4, 36, 70, false), 1.0, 0, 0},
            {"large", Stroke(5, 5, 30, 25, false), 8.0, -13.6, -7.2},
            // Its left corner on a pixel's edge, low in its first row, where
            // the edge from the upper right, added up along its rows, ends a
            // rounding left of it: a cell before the outline's first column,
            // which once was before the sums' own memory.
            {"edge_short_of_its_corner",
             Outline({{10, 5.7741431447508962}, {10.404543173427179, 5.1518308935290156},
                      {10.892599847547627, 9.465925990761118}}),
             1.0, 0, 0}};
}

QImage Paper(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(0xFFF4EFE4);  // not white, so that the blend shows in every channel
    return img;
}

QImage PainterFill(const Case& c, QSize size)
{
    QImage img = Paper(size);
    tracing_test::PaintOutline(img, c.shape, QTransform(c.scale, 0, 0, c.scale, c.dx, c.dy));
    return img;
}

void OwnFill(QImage& img, const Case& c, const QRect& clip)
{
    ASSERT_TRUE(InkFill::Fill({reinterpret_cast<uint32_t*>(img.bits()), img.bytesPerLine() / 4},
                              {clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1}, c.shape.contours, c.scale,
                              c.dx, c.dy));
}

TEST(InkFill, InksAsThePainterDoesToWithinAnAntialiasingStep)
{
    const QSize size(600, 600);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const QImage want = PainterFill(c, size);
        QImage got = Paper(size);
        OwnFill(got, c, got.rect());
        int worst = 0;
        double inkGot = 0, inkWant = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb g = got.pixel(x, y), w = want.pixel(x, y);
                ASSERT_EQ(qAlpha(g), 255);
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(int((g >> shift) & 0xFF) - int((w >> shift) & 0xFF)));
                inkGot += 255 - qBlue(g);
                inkWant += 255 - qBlue(w);
            }
        EXPECT_GT(inkWant, 0);
        EXPECT_LE(worst, 8) << "an edge pixel off by more than a step";
        EXPECT_NEAR(inkGot / inkWant, 1.0, 0.01);
    }
}

TEST(InkFill, TheSamePixelsHoweverTheViewIsCutAndNoneOutsideTheClip)
{
    const QSize size(600, 600);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        QImage whole = Paper(size);
        OwnFill(whole, c, whole.rect());
        // Cut into tiles of 37 pixels, each filled with the stroke moved
        // by the tile's corner, as the cache paints its tiles.
        QImage tiled = Paper(size);
        for (int ty = 0; ty < size.height(); ty += 37)
            for (int tx = 0; tx < size.width(); tx += 37) {
                QImage tile = Paper(QSize(37, 37));
                const Case moved{c.name, c.shape, c.scale, c.dx - tx, c.dy - ty};
                OwnFill(tile, moved, tile.rect());
                QPainter(&tiled).drawImage(tx, ty, tile);
            }
        EXPECT_EQ(tiled, whole);

        const QRect clip(150, 90, 61, 83);
        QImage clipped = Paper(size);
        OwnFill(clipped, c, clip);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(clipped.pixel(x, y), clip.contains(x, y) ? whole.pixel(x, y) : Paper(QSize(1, 1)).pixel(0, 0))
                    << x << "," << y;
    }
}

TEST(InkFill, LeavesOutlinesBeyondItsReachToThePainter)
{
    QImage img = Paper(QSize(64, 64));
    const QImage before = img;
    std::vector<std::vector<SheetPoint>> huge = {{{0, 0}, {100000, 0}, {100000, 10}, {0, 10}}};
    EXPECT_FALSE(InkFill::Fill({reinterpret_cast<uint32_t*>(img.bits()), img.bytesPerLine() / 4}, {0, 0, 64, 64}, huge,
                               1, 0, 0));
    EXPECT_EQ(img, before);
    const double nan = std::nan("");
    std::vector<std::vector<SheetPoint>> broken = {{{nan, 3}, {20, nan}, {30, 30}}};
    EXPECT_TRUE(InkFill::Fill({reinterpret_cast<uint32_t*>(img.bits()), img.bytesPerLine() / 4}, {0, 0, 64, 64}, broken,
                              1, 0, 0));
}

}  // namespace
