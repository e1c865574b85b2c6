// The copying mode on a high-density screen (scale factor OVERLAY_TEST_SCALE,
// set before the application starts): the desktop shows in its own device
// pixels, every one as captured; only the grid is drawn at the scale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <cstdlib>

#include "core/PhraseTables.h"
#include "overlay/CopyingOverlay.h"

namespace {

#define OVERLAY_TEST_STRING2(x) #x
#define OVERLAY_TEST_STRING(x) OVERLAY_TEST_STRING2(x)
constexpr double kScale = OVERLAY_TEST_SCALE;

// Before the application object exists.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", OVERLAY_TEST_STRING(OVERLAY_TEST_SCALE), 1) == 0; }();

// A desktop as the screen's grab gives it: device pixels, each different
// from its neighbours, with the screen's pixel ratio.
QImage DenseDesktop(const QSize& devicePixels)
{
    QImage image(devicePixels, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | ((x * 7919u + y * 104729u) * 2654435761u >> 8 & 0x7F7F7Fu) | 0x010101u);
    image.setDevicePixelRatio(kScale);
    return image;
}

// One ink pixel at each character's top-left.
MonoBitmap Dots(int resourceId)
{
    const int count = PhraseTables::CharacterCount(resourceId - 130);
    MonoBitmap b = MonoBitmap::Blank(27 * count, 27);
    for (int j = 0; j < count; ++j) b.SetInk(27 * j, 0, true);
    return b;
}

}  // namespace

TEST(OverlayHiDpi, TheShownDesktopIsTheCapturedDevicePixels)
{
    ASSERT_TRUE(kScaled);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_DOUBLE_EQ(screen->devicePixelRatio(), kScale);
    // The screen's own device pixels, as its grab gives them.
    const QPixmap real = screen->grabWindow(0);
    const QSize device = real.size();
    ASSERT_DOUBLE_EQ(real.devicePixelRatio(), kScale);
    const QImage desktop = DenseDesktop(device);

    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    CopyingOverlay overlay;
    overlay.SetBitmapLoader(&Dots);
    overlay.SetScreenGrabber([&](QScreen*) { return desktop; });
    ASSERT_TRUE(overlay.Create(&owner));
    owner.hide();
    overlay.ShowOverlay();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));

    // What the window shows, in device pixels.
    const QImage shown = overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(shown.width(), device.width() - 1);
    ASSERT_GE(shown.height(), device.height() - 1);
    const int w = std::min(shown.width(), device.width()), h = std::min(shown.height(), device.height());

    // Every device pixel is the desktop's own or the grid's black or white.
    long same = 0, ink = 0, outline = 0, other = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = shown.pixel(x, y) & 0xFFFFFF;
            if (p == (desktop.pixel(x, y) & 0xFFFFFF)) ++same;
            else if (p == 0x000000) ++ink;
            else if (p == 0xFFFFFF) ++outline;
            else ++other;
        }
    EXPECT_EQ(other, 0) << "device pixels neither the desktop's nor the grid's";
    // The grid leaves most of the desktop as it was (a scaled-down and
    // blown-up capture kept about a ninth of it).
    EXPECT_GT(same, static_cast<long>(w) * h * 6 / 10);
    EXPECT_GT(outline, ink);

    // The grid is laid out in window pixels and drawn at the scale: one ink
    // pixel per cell, one in from its box's corner.
    // Window pixel v covers the device pixels from edge(v) to edge(v + 1).
    auto edge = [](int v) { return static_cast<int>(std::ceil(v * kScale - 0.5)); };
    int cells = 0;
    long inkPixels = 0;
    ForEachGridCell(overlay.width(), overlay.height(), CountCharacters(), [&](int x, int y, int32_t) {
        ++cells;
        inkPixels += static_cast<long>(edge(x + 2) - edge(x + 1)) * (edge(y + 2) - edge(y + 1));
    });
    ASSERT_GT(cells, 50);
    EXPECT_EQ(ink, inkPixels);
    const int x0 = overlay.width() - 29 + 1;
    for (int y = edge(1); y < edge(2); ++y)
        for (int x = edge(x0); x < edge(x0 + 1); ++x) EXPECT_EQ(shown.pixel(x, y) & 0xFFFFFF, 0x000000u) << x << "," << y;
    EXPECT_EQ(shown.pixel(edge(x0 - 1), edge(0)) & 0xFFFFFF, 0xFFFFFFu);

    // At a whole scale each window pixel of the grid is a whole block of
    // device pixels.
    if (kScale == std::floor(kScale)) {
        const int s = static_cast<int>(kScale);
        int broken = 0;
        for (int y = 0; y + s <= h; y += s)
            for (int x = 0; x + s <= w; x += s) {
                const QRgb c = shown.pixel(x, y) & 0xFFFFFF;
                if (c != 0x000000 && c != 0xFFFFFF) continue;
                for (int v = 0; v < s; ++v)
                    for (int u = 0; u < s; ++u) broken += (shown.pixel(x + u, y + v) & 0xFFFFFF) != c;
            }
        EXPECT_EQ(broken, 0);
    }
}
