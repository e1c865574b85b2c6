// The overlay window on the offscreen platform: what it shows, and how a key,
// a click or a close request ends (or does not end) the copying mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include "app/MainWindow.h"
#include "core/PhraseTables.h"
#include "overlay/CopyingOverlay.h"

namespace {

constexpr QRgb kDesk = 0x2040A0;

// One ink pixel at each character's top-left.
MonoBitmap Dots(int resourceId)
{
    // Bitmap id 130 stands for phrase 0. A phrase of three characters gives an 81 by 27 bitmap
    // with ink at x 0, 27 and 54.
    const int count = PhraseTables::CharacterCount(resourceId - 130);
    MonoBitmap b = MonoBitmap::Blank(27 * count, 27);
    for (int j = 0; j < count; ++j) b.SetInk(27 * j, 0, true);
    return b;
}

QImage Desktop(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kDesk);
    return image;
}

// Several rounds, for events that are posted while others are handled. None of them waits, so a
// timer not yet due needs a loop of its own.
void Settle()
{
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
}

class Overlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_owner.resize(300, 200);
        m_owner.show();
        m_overlay.SetBitmapLoader(&Dots);
        m_overlay.SetScreenGrabber([this](QScreen*) { return Desktop(Screen().size()); });
        ASSERT_TRUE(m_overlay.Create(&m_owner));
    }
    static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }
    void ShowIt()
    {
        m_owner.hide();
        m_overlay.ShowOverlay();
        Settle();
        ASSERT_TRUE(m_overlay.isVisible());
    }

    // Declared before the overlay, its child, so that the overlay is destroyed first and the owner
    // does not delete a member.
    QWidget m_owner;
    CopyingOverlay m_overlay;
};

}  // namespace

TEST_F(Overlay, IsCreatedHiddenAsAFramelessWindowOfItsOwnerOverThePrimaryScreen)
{
    EXPECT_FALSE(m_overlay.isVisible());
    EXPECT_TRUE(m_overlay.isWindow());
    EXPECT_TRUE(m_overlay.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(m_overlay.parentWidget(), &m_owner);
    EXPECT_EQ(m_overlay.geometry(), Screen());
}

TEST_F(Overlay, ShowsTheCaptureWithTheSutraWrittenOverIt)
{
    ShowIt();
    const QImage& sheet = m_overlay.Sheet();
    ASSERT_EQ(sheet.size(), Screen().size());
    // The first character's box takes the last 29 columns: 27 of glyph and one of outline on
    // either side. On a sheet 800 wide it begins at 771, so the ink is at (772, 1), the outline at
    // (771, 0) and bare desktop at (781, 10).
    const int x0 = sheet.width() - 29;
    EXPECT_EQ(sheet.pixel(x0 + 1, 1) & 0xFFFFFF, 0x000000u);  // ink of character 0
    EXPECT_EQ(sheet.pixel(x0, 0) & 0xFFFFFF, 0xFFFFFFu);      // its outline
    EXPECT_EQ(sheet.pixel(x0 + 10, 10) & 0xFFFFFF, kDesk);     // the desktop between
    // What the window paints is the sheet.
    const QImage shown = m_overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), sheet.size());
    // QImage's == also compares formats, so both sides are brought to RGB32.
    EXPECT_EQ(shown, sheet.convertToFormat(QImage::Format_RGB32));
}

// No capture, or one all black (the grab of a screen the program cannot
// see, as under Xwayland): the sutra on white paper. A dark desktop with
// anything on it is a capture.
TEST_F(Overlay, WithoutACaptureWritesTheSutraOnWhitePaper)
{
    QImage black(Screen().size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage blackArgb(Screen().size(), QImage::Format_ARGB32);
    blackArgb.fill(0xFF000000);
    QImage nearlyBlack = black;
    // The faintest red, one step of one channel in a single pixel of the bottom row, which is
    // found only by looking at the picture down to its last row.
    nearlyBlack.setPixel(nearlyBlack.width() / 2, nearlyBlack.height() - 1, 0xFF010000);
    struct Case {
        const char* name;
        QImage capture;
        QRgb paper;
    };
    const Case cases[] = {
        {"none", QImage(), 0xFFFFFF},
        {"empty", QImage(QSize(0, 0), QImage::Format_RGB32), 0xFFFFFF},
        {"all black", black, 0xFFFFFF},
        {"all black with alpha", blackArgb, 0xFFFFFF},
        {"black but for one pixel", nearlyBlack, 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_overlay.SetScreenGrabber([&c](QScreen*) { return c.capture; });
        ShowIt();
        const QImage& sheet = m_overlay.Sheet();
        ASSERT_EQ(sheet.size(), Screen().size());
        // Ink of the first character, at column 1 of its box; then column 10 of that box and a
        // spot near the bottom left, both bare paper. For the nearly black capture the paper is
        // its own black, and neither spot is the pixel that was changed.
        EXPECT_EQ(sheet.pixel(sheet.width() - 28, 1) & 0xFFFFFF, 0x000000u);
        EXPECT_EQ(sheet.pixel(sheet.width() - 19, 10) & 0xFFFFFF, c.paper);
        EXPECT_EQ(sheet.pixel(5, sheet.height() - 2) & 0xFFFFFF, c.paper);
        m_overlay.hide();
    }
}

TEST_F(Overlay, AnyKeyOrMouseButtonBringsTheOwnerBackFocused)
{
    struct Case {
        const char* name;
        std::function<void(QWidget&)> send;
        bool ends;
    };
    // Returns a sender that holds the key by value, as the parameters are gone when it is called,
    // and builds a new event each time, so no accepted flag carries over from an earlier send.
    auto key = [](int k, Qt::KeyboardModifiers m) {
        return [k, m](QWidget& w) {
            QKeyEvent e(QEvent::KeyPress, k, m);
            QApplication::sendEvent(&w, &e);
        };
    };
    auto button = [](Qt::MouseButton b) {
        return [b](QWidget& w) {
            QMouseEvent e(QEvent::MouseButtonPress, QPointF(40, 40), w.mapToGlobal(QPointF(40, 40)), b, b, Qt::NoModifier);
            QApplication::sendEvent(&w, &e);
        };
    };
    // Alt alone must not end the mode, or the Alt of Alt+F4 would end it before F4 came down.
    const Case cases[] = {
        {"letter", key(Qt::Key_A, Qt::NoModifier), true},
        {"escape", key(Qt::Key_Escape, Qt::NoModifier), true},
        {"space with shift", key(Qt::Key_Space, Qt::ShiftModifier), true},
        {"left button", button(Qt::LeftButton), true},
        {"right button", button(Qt::RightButton), true},
        {"middle button", button(Qt::MiddleButton), true},
        {"side button", button(Qt::BackButton), true},
        {"Alt+F4", key(Qt::Key_F4, Qt::AltModifier), false},
        {"Alt alone", key(Qt::Key_Alt, Qt::AltModifier), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowIt();
        c.send(m_overlay);
        Settle();
        // Just one of the two windows shows after each case: the owner if the mode ended, the
        // overlay if not.
        EXPECT_EQ(m_overlay.isVisible(), !c.ends);
        EXPECT_EQ(m_owner.isVisible(), c.ends);
        if (c.ends) {
            EXPECT_TRUE(m_owner.isActiveWindow());
            EXPECT_EQ(QApplication::focusWidget(), &m_owner);
        }
        // Needed for the cases that leave the overlay up; ShowIt hides the owner again for the
        // next round.
        m_overlay.hide();
    }
}

TEST_F(Overlay, ACloseRequestIsIgnoredWhileShown)
{
    ShowIt();
    EXPECT_FALSE(m_overlay.close());
    Settle();
    EXPECT_TRUE(m_overlay.isVisible());
    EXPECT_FALSE(m_owner.isVisible());
    // Hidden, it may close.
    m_overlay.hide();
    EXPECT_TRUE(m_overlay.close());
}

TEST(OverlayInTheMainFrame, TheDesktopCommandHidesTheFrameAndShowsTheSheet300MsLater)
{
    MainWindow frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    Settle();
    CopyingOverlay& overlay = frame.Overlay();
    overlay.SetBitmapLoader(&Dots);
    int grabs = 0;
    overlay.SetScreenGrabber([&](QScreen*) {
        ++grabs;
        // The frame is off the screen by the time the desktop is taken.
        EXPECT_FALSE(frame.isVisible());
        return Desktop(QGuiApplication::primaryScreen()->size());
    });

    QElapsedTimer clock;
    clock.start();
    frame.OnCommand(Command::kDesktop);
    // Straight after the command neither window shows; the delay gives the frame time to leave the
    // screen before the grab.
    EXPECT_FALSE(frame.isVisible());
    EXPECT_FALSE(overlay.isVisible());
    while (!overlay.isVisible() && clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_TRUE(overlay.isVisible());
    // A little under 300, since a coarse Qt timer may fire slightly early.
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_EQ(grabs, 1);
    EXPECT_FALSE(frame.Timers().IsActive(RecitationController::ShowOverlayTimer));

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&overlay, &press);
    Settle();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(frame.isActiveWindow());
    // The frame passes its focus on to the view.
    EXPECT_EQ(QApplication::focusWidget(), &frame.View());
}

TEST(ComposeOverlayImage, FitsTheCaptureToTheSheetOrFallsBackToWhitePaper)
{
    const SmallGlyphCache none([](int) { return MonoBitmap{}; });
    const QSize size(200, 100);
    auto halves = [](const QSize& s) {
        QImage image(s, QImage::Format_ARGB32);
        image.fill(0xFFFF0000);
        for (int y = 0; y < s.height(); ++y)
            for (int x = s.width() / 2; x < s.width(); ++x) image.setPixel(x, y, 0xFF0000FF);
        return image;
    };
    // 400 by 200 device pixels at ratio 2 cover the 200 by 100 sheet, so blue still begins at
    // sheet column 100.
    QImage dense = halves(size * 2);
    dense.setDevicePixelRatio(2.0);
    struct Case {
        const char* name;
        QImage capture;
        QRgb left, right, corner;  // at (10, 50), (190, 50), (199, 99)
    };
    // A smaller capture is laid at the top left unscaled: of 100 by 60, (10, 50) falls in the red
    // half while (190, 50) and (199, 99) lie outside it and stay paper.
    const Case cases[] = {
        {"same size", halves(size), 0xFF0000, 0x0000FF, 0x0000FF},
        {"device pixels of a dense screen", dense, 0xFF0000, 0x0000FF, 0x0000FF},
        {"smaller than the screen", halves(QSize(100, 60)), 0xFF0000, 0xFFFFFF, 0xFFFFFF},
        {"none", QImage(), 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        const QImage sheet = ComposeOverlayImage(c.capture, size, none);
        ASSERT_EQ(sheet.size(), size) << c.name;
        EXPECT_EQ(sheet.format(), QImage::Format_RGB32) << c.name;
        EXPECT_EQ(sheet.pixel(10, 50) & 0xFFFFFF, c.left) << c.name;
        EXPECT_EQ(sheet.pixel(190, 50) & 0xFFFFFF, c.right) << c.name;
        EXPECT_EQ(sheet.pixel(199, 99) & 0xFFFFFF, c.corner) << c.name;
    }
    // The capture itself is never written.
    const QImage capture = halves(size);
    const SmallGlyphCache dots(&Dots);
    const QImage sheet = ComposeOverlayImage(capture, size, dots);
    // The first box begins at 200 - 29 = 171, so its ink is at (172, 1), in the blue half; the
    // same point of the capture must stay blue.
    EXPECT_EQ(sheet.pixel(172, 1) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(capture.pixel(172, 1) & 0xFFFFFF, 0x0000FFu);
}
