// The background view on a screen with two device pixels per logical pixel.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QTemporaryDir>
#include <cstdlib>

#include "picture/CChildView.h"
#include "picture/ViewFixtures.h"

using namespace testing_support;

namespace {

// Before the application object exists.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();

// Draws the view into a pixmap at scale 2 and compares it with the view's own image, which stays
// at logical size. The scale factor has to be in the environment before Qt starts, so the test
// first makes sure that setting it worked.
TEST(HiDpiView, EveryImagePixelCoversTwoByTwoDevicePixels)
{
    ASSERT_TRUE(kScaled);
    QTemporaryDir dir;
    FakeRecitation recitation;
    recitation.state = RecitationController::Reciting;
    FakeProfile profile;
    profile.strings["Reading/Picture"] = dir.filePath(QStringLiteral("missing.png")).toStdString();
    QWidget parent;
    CChildView view(profile, recitation, &parent);
    view.SetBitmapLoader(TestBitmap);
    parent.resize(800, 600);
    parent.show();
    // The 4 extra pixels are a border of 2 on each side of the 727 x 457 client area.
    view.setGeometry(0, 0, 727 + 4, 457 + 4);
    ASSERT_DOUBLE_EQ(view.devicePixelRatioF(), 2.0);
    // The layout stays in logical pixels: six columns in 727.
    EXPECT_EQ(view.ColumnCount(), 6);
    view.HighlightChar(0, 0);

    const QPixmap grabbed = view.grab();
    EXPECT_DOUBLE_EQ(grabbed.devicePixelRatio(), 2.0);
    const QImage shown = grabbed.toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(2 * 731, 2 * 461));
    const QImage& image = view.ClientImage();
    ASSERT_EQ(image.size(), QSize(727, 457));
    int green = 0;
    for (int y = 0; y < 457; ++y)
        for (int x = 0; x < 727; ++x) {
            const uint32_t want = image.pixel(x, y) & 0xFFFFFF;
            green += want == 0x00FF00;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    ASSERT_EQ(shown.pixel(2 * (x + 2) + dx, 2 * (y + 2) + dy) & 0xFFFFFF, want) << x << "," << y;
        }
    // Some pure green must have been compared, or an image without any would pass unnoticed.
    EXPECT_GT(green, 0);
}

}  // namespace
