// The copying mode with two screens (the offscreen platform told of two
// screens of different sizes side by side, before the application starts):
// a sheet over each with its own part of the desktop, and a key or button on
// either ends the mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <cstdlib>

#include "overlay/CopyingOverlay.h"
#include "overlay/FakePortal.h"

namespace {

// Before the application object exists.
const bool kTwoScreens = [] {
    // Set during static initialisation, so that the QApplication built later already finds the
    // variable. OVERLAY_SCREENS_CONFIG is joined to the text at compile time and must therefore
    // expand to a string literal. The result is kept for SetUp to check.
    return setenv("QT_QPA_PLATFORM", "offscreen:configfile=" OVERLAY_SCREENS_CONFIG, 1) == 0;
}();

// Empty bitmaps, so that the pixels sampled below belong to the desktop and not to a glyph.
MonoBitmap NoGlyphs(int) { return MonoBitmap{}; }

QImage Filled(const QSize& size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Each screen's own colour, by its place on the desktop.
QRgb ColourOf(const QRect& screen) { return screen.x() == 0 ? 0x2040A0 : 0xA06020; }

struct TwoScreens : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(kTwoScreens);
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        primary = QGuiApplication::primaryScreen();
        // With exactly two screens, the one that is not the primary is the second; the count
        // asserted above keeps this pointer from staying null.
        for (QScreen* s : QGuiApplication::screens())
            if (s != primary) second = s;
        owner.resize(300, 200);
        owner.show();
        overlay.SetBitmapLoader(&NoGlyphs);
        ASSERT_TRUE(overlay.Create(&owner));
    }
    void ShowIt()
    {
        owner.hide();
        overlay.ShowOverlay();
        // Waits on the condition, since a picture from the portal arrives over D-Bus while the
        // event loop runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.isVisible(); }, 3000));
        ASSERT_EQ(overlay.OtherSheets().size(), 1u);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.OtherSheets()[0]));
    }
    QScreen* primary = nullptr;
    QScreen* second = nullptr;
    // Members are destroyed in reverse order: the overlay goes first and leaves its parent, the
    // owner, which would otherwise delete a member as its child.
    QWidget owner;
    CopyingOverlay overlay;
};

}  // namespace

TEST_F(TwoScreens, EveryScreenIsCoveredAndAKeyOrButtonOnAnyEndsTheMode)
{
    overlay.SetScreenGrabber([](QScreen* s) { return Filled(s->geometry().size(), 0xFF000000u | ColourOf(s->geometry())); });
    struct Case {
        const char* name;
        std::function<void(QWidget&)> send;
    };
    // sendEvent hands the event straight to the given widget, so the second screen's sheet gets a
    // key although the primary's is the active window.
    auto key = [](QWidget& w) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    };
    auto middle = [](QWidget& w) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)), Qt::MiddleButton,
                      Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    };
    for (const Case& c : {Case{"a key on the second screen", key}, Case{"the middle button there", middle},
                          Case{"a key on the primary screen", key}}) {
        SCOPED_TRACE(c.name);
        ShowIt();
        OverlaySheet* other = overlay.OtherSheets()[0];
        EXPECT_TRUE(other->isVisible());
        EXPECT_EQ(other->screen(), second);
        EXPECT_EQ(other->geometry(), second->geometry());
        EXPECT_EQ(overlay.geometry(), primary->geometry());
        EXPECT_TRUE(overlay.isActiveWindow()) << "the primary screen's sheet has the keys";
        // Each shows its own screen, the grid written over it.
        for (OverlaySheet* sheet : {static_cast<OverlaySheet*>(&overlay), other}) {
            const QImage& image = sheet->Sheet();
            ASSERT_EQ(image.size(), sheet->size());
            EXPECT_EQ(image.pixel(3, image.height() - 2) & 0xFFFFFF, ColourOf(sheet->geometry()));
        }
        // The case's name chooses the receiver: "a key on the primary screen" goes to the overlay
        // itself, while the other two names lack "primary" and go to the second sheet. Renaming a
        // case can thus move its event.
        c.send(std::string(c.name).find("primary") != std::string::npos ? static_cast<QWidget&>(overlay) : *other);
        QApplication::processEvents();
        EXPECT_FALSE(overlay.isVisible());
        EXPECT_FALSE(other->isVisible());
        EXPECT_TRUE(owner.isVisible());
    }
    // Alt+F4 on the second screen's sheet ends nothing, and it refuses to
    // close while shown.
    ShowIt();
    OverlaySheet* other = overlay.OtherSheets()[0];
    QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    QApplication::sendEvent(other, &altF4);
    EXPECT_FALSE(other->close());
    EXPECT_TRUE(other->isVisible());
    EXPECT_TRUE(overlay.isVisible());
}

// The portal's one picture of the whole desktop is cut into the screens'
// parts; a part all black is white paper.
TEST_F(TwoScreens, ThePortalsPictureOfTheDesktopIsCutIntoTheScreens)
{
    // Declared before the portal, so the bus is still running when the portal's destructor gives
    // up its name.
    PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    FakePortal portal(bus);
    ASSERT_TRUE(portal.IsServing());
    QTemporaryDir files;
    const QRect desktop = primary->virtualGeometry();
    ASSERT_EQ(desktop, primary->geometry().united(second->geometry()));
    QImage picture(desktop.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    // Screen coordinates become picture coordinates by taking off the desktop's top-left, so the
    // sums hold even where the desktop does not start at (0, 0).
    for (QScreen* s : {primary, second})
        for (int y = 0; y < s->geometry().height(); ++y)
            for (int x = 0; x < s->geometry().width(); ++x)
                picture.setPixel(s->geometry().x() - desktop.x() + x, s->geometry().y() - desktop.y() + y,
                                 0xFF000000u | ColourOf(s->geometry()));
    const QString file = files.filePath(QStringLiteral("Screenshot.png"));
    // Saves the picture anew for each request: the file is gone once the overlay has read it, and
    // as picture is captured by reference, the second request below gets the changed one.
    portal.SetBehaviour([&](const QString&) -> std::optional<FakePortal::Answer> {
        EXPECT_TRUE(picture.save(file, "PNG"));
        return FakePortal::Answer{0, {{QStringLiteral("uri"), QUrl::fromLocalFile(file).toString()}}};
    });
    overlay.UseDesktopPortal(bus.Connect(QStringLiteral("client")));
    int grabs = 0;
    // A null grab would leave white paper, so the colours below can only have come from the
    // portal.
    overlay.SetScreenGrabber([&](QScreen*) {
        ++grabs;
        return QImage();
    });
    ShowIt();
    EXPECT_EQ(grabs, 0);
    EXPECT_FALSE(QFileInfo::exists(file));
    for (OverlaySheet* sheet : {static_cast<OverlaySheet*>(&overlay), overlay.OtherSheets()[0]}) {
        const QImage& image = sheet->Sheet();
        ASSERT_EQ(image.size(), sheet->size());
        // Opposite corners, bottom left and top right, so that a part cut at the wrong offset or
        // size shows.
        EXPECT_EQ(image.pixel(3, image.height() - 2) & 0xFFFFFF, ColourOf(sheet->geometry()));
        EXPECT_EQ(image.pixel(image.width() - 3, 3) & 0xFFFFFF, ColourOf(sheet->geometry()));
    }
    overlay.hide();
    EXPECT_FALSE(overlay.OtherSheets()[0]->isVisible()) << "the other screen's sheet stays when the mode ends";

    // The second screen black in the picture: white paper there.
    for (int y = 0; y < second->geometry().height(); ++y)
        for (int x = 0; x < second->geometry().width(); ++x)
            picture.setPixel(second->geometry().x() - desktop.x() + x, second->geometry().y() - desktop.y() + y,
                             0xFF000000u);
    ShowIt();
    // Black is judged for each screen's part by itself: the second sheet turns white while the
    // primary's keeps its colour from the same picture.
    const QImage& blank = overlay.OtherSheets()[0]->Sheet();
    EXPECT_EQ(blank.pixel(3, blank.height() - 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(overlay.Sheet().pixel(3, overlay.Sheet().height() - 2) & 0xFFFFFF, ColourOf(primary->geometry()));
}
