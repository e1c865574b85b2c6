// The background view on a high-DPI screen (scale factor VIEW_TEST_SCALE,
// set before the application starts): the image is scaled without
// smoothing, so every device pixel shows one image pixel, never a blend;
// at a whole ratio each image pixel becomes an exact square of them.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

#include "recitation/RecitationView.h"
#include "recitation/ViewFixtures.h"

using namespace testing_support;

namespace {

#define VIEW_TEST_STRING2(x) #x
#define VIEW_TEST_STRING(x) VIEW_TEST_STRING2(x)
constexpr double kScale = VIEW_TEST_SCALE;

// Before the application object exists.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", VIEW_TEST_STRING(VIEW_TEST_SCALE), 1) == 0; }();

TEST(HiDpiView, EveryDevicePixelShowsOneImagePixel)
{
    ASSERT_TRUE(kScaled);
    QTemporaryDir dir;
    FakeRecitation recitation;
    recitation.state = RecitationController::Reciting;
    FakeProfile profile;
    profile.strings["Reading/Picture"] = dir.filePath(QStringLiteral("missing.png")).toStdString();
    QWidget parent;
    RecitationView view(profile, recitation, &parent);
    view.SetBitmapLoader(TestBitmap);
    parent.resize(800, 600);
    parent.show();
    view.setGeometry(0, 0, 727 + 4, 457 + 4);
    ASSERT_DOUBLE_EQ(view.devicePixelRatioF(), kScale);
    // The layout stays in logical pixels: six columns in 727.
    EXPECT_EQ(view.ColumnCount(), 6);
    view.HighlightChar(0, 0);

    const QImage& image = view.ClientImage();
    ASSERT_EQ(image.size(), QSize(727, 457));
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(std::lround(731 * kScale), std::lround(461 * kScale)));
    const int left = std::lround(2 * kScale), top = std::lround(2 * kScale);
    const int right = std::lround(729 * kScale), bottom = std::lround(459 * kScale);
    const bool whole = kScale == std::floor(kScale);

    int green = 0;
    for (int dy = top; dy < bottom; ++dy)
        for (int dx = left; dx < right; ++dx) {
            const uint32_t p = shown.pixel(dx, dy) & 0xFFFFFF;
            green += p == 0x00FF00;
            const int ix = static_cast<int>((dx - left) / kScale), iy = static_cast<int>((dy - top) / kScale);
            if (whole) {
                ASSERT_EQ(p, image.pixel(ix, iy) & 0xFFFFFF) << dx << "," << dy;
                continue;
            }
            bool found = false;
            for (int y = std::max(0, iy - 1); y <= std::min(456, iy + 1) && !found; ++y)
                for (int x = std::max(0, ix - 1); x <= std::min(726, ix + 1) && !found; ++x)
                    found = (image.pixel(x, y) & 0xFFFFFF) == p;
            ASSERT_TRUE(found) << "a blended pixel at " << dx << "," << dy;
        }
    // Two characters' worth of ink stays green: 4 image pixels each.
    EXPECT_GE(green, static_cast<int>(4 * std::floor(kScale) * std::floor(kScale)));
    // Column 0 reaches the client's right edge: nothing is cut off.
    EXPECT_EQ(shown.pixel(right - 1, top + std::lround(10 * kScale)) & 0xFFFFFF,
              image.pixel(726, 10) & 0xFFFFFF);
}

}  // namespace
