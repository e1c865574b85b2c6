// The sheet on a high-DPI screen (scale factor SHEET_TEST_SCALE, set before
// the application starts): drawn at the screen's own pixels, so the rules
// stay one solid colour, the models are the scaled model itself and the ink
// has edges a device pixel or two soft, never a blur from stretching.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "tracing/SheetLayout.h"
#include "tracing/SheetPictures.h"
#include "tracing/TracingFixtures.h"
#include "tracing/TracingWindow.h"

using namespace tracing_test;

namespace {

#define SHEET_TEST_STRING2(x) #x
#define SHEET_TEST_STRING(x) SHEET_TEST_STRING2(x)
constexpr double kScale = SHEET_TEST_SCALE;

// Before the application object exists.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", SHEET_TEST_STRING(SHEET_TEST_SCALE), 1) == 0; }();

}  // namespace

TEST(SheetHiDpi, DrawnAtTheScreensOwnPixelsAtEveryZoom)
{
    ASSERT_TRUE(kScaled);
    QTemporaryDir dir;
    TracingWindow window(dir.filePath(QStringLiteral("practice.sqlite")));
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SheetView& v = window.View();
    ASSERT_DOUBLE_EQ(v.devicePixelRatioF(), kScale);
    for (double zoom : {0.5, 1.0, 1.75, 4.0}) {
        v.SetZoom(zoom);
        v.ScrollTo(SheetLayout::Cell(0).left - 30, 0);
        const SheetBox cell = SheetLayout::Cell(0);
        MouseLine(v, {cell.left + 6, cell.top + 20}, {cell.right - 6, cell.top + 30});
        const QImage img = Shown(v);
        const QSize logical = v.viewport()->size();
        ASSERT_EQ(img.width(), static_cast<int>(std::ceil(logical.width() * kScale))) << "device pixels";

        // A column rule: one colour from top to bottom, as wide as it is.
        const double ruleX = SheetLayout::Column(1).right;
        const int x = static_cast<int>(std::lround(v.ToViewport(ruleX, 0).x() * kScale));
        const int y0 = static_cast<int>(v.ToViewport(0, SheetLayout::Frame().top + 2).y() * kScale);
        const QRgb rule = img.pixel(x, y0) & 0xFFFFFF;
        EXPECT_EQ(rule, SheetRenderer::RuleColour().rgb() & 0xFFFFFF) << "zoom " << zoom;
        int off = 0;
        for (int y = y0; y < std::min(img.height(), y0 + 200); ++y)
            if ((img.pixel(x, y) & 0xFFFFFF) != rule) ++off;
        EXPECT_EQ(off, 0) << "zoom " << zoom;

        // The model of character 1 (no ink on it), pixel for pixel.
        const int size = static_cast<int>(std::lround(SheetLayout::kModelSize * zoom * kScale));
        const SheetBox box = SheetLayout::ModelBox(1);
        const QPoint at(SnapToPixel(v.ToViewport(box.left, box.top).x() * kScale),
                        SnapToPixel(v.ToViewport(box.left, box.top).y() * kScale));
        if (img.rect().contains(QRect(at, QSize(size, size)))) {
            EXPECT_EQ(img.copy(QRect(at, QSize(size, size))).convertToFormat(QImage::Format_RGB32),
                      window.Models().Scaled(1, size).convertToFormat(QImage::Format_RGB32))
                << "zoom " << zoom;
        }

        // The ink: across its middle, fully black inside and soft for at most
        // two device pixels at each edge.
        const QPointF mid = v.ToViewport((cell.left + cell.right) / 2, cell.top + 25);
        const int mx = static_cast<int>(mid.x() * kScale), my = static_cast<int>(mid.y() * kScale);
        int black = 0, soft = 0;
        for (int y = my - 30; y <= my + 30; ++y) {
            const int g = qGray(img.pixel(mx, y));
            if (g < 8) ++black;
            else if (g < 150) ++soft;  // between ink and the faint model
        }
        EXPECT_NEAR(black, SheetView::kMouseWidth * zoom * kScale, 2.5) << "zoom " << zoom;
        EXPECT_LE(soft, 4) << "zoom " << zoom;
        window.Undo();
    }
}

TEST(SheetHiDpi, ShowsTheSheetAsAFreshPaintWouldAfterEveryChange)
{
    QTemporaryDir dir;
    TracingWindow window(dir.filePath(QStringLiteral("practice.sqlite")));
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_DOUBLE_EQ(window.View().devicePixelRatioF(), kScale);
    ExpectShownAsPaintedAfresh(window.View(), window.Models(), window.Action(QStringLiteral("eraser")));
}
