// The copying mode's picture through the desktop portal, against a fake
// portal on a private bus: the picture it hands back, its refusals and its
// silence, the files it names, and the overlay that shows in time whatever
// the portal does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <sys/stat.h>
#include <sys/time.h>

#include "app/MainWindow.h"
#include "core/PhraseTables.h"
#include "overlay/CopyingOverlay.h"
#include "overlay/DesktopCapture.h"
#include "overlay/FakePortal.h"
#include "overlay/PortalScreenshot.h"

namespace {

// A picture no grid colour and no white paper can be mistaken for.
QImage Known(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | ((x * 40503u + y * 9973u) & 0x7F7F7Fu) | 0x102030u);
    return image;
}

MonoBitmap NoGlyphs(int) { return MonoBitmap{}; }

FakePortal::Answer Saved(const QString& file) { return {0, {{QStringLiteral("uri"), QUrl::fromLocalFile(file).toString()}}}; }

class Portal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.IsRunning()) << "dbus-daemon did not start";
        ASSERT_TRUE(m_portal.IsServing());
        m_client = m_bus.Connect(QStringLiteral("client"));
        ASSERT_TRUE(m_client.isConnected());
        ASSERT_TRUE(m_files.isValid());
    }

    // The portal saves `picture` as a new file for each request and names it.
    void HandsBack(const QImage& picture, int delayMs = 20, bool beforeReply = false)
    {
        m_portal.SetBehaviour(
            [this, picture](const QString&) -> std::optional<FakePortal::Answer> {
                const QString file = m_files.filePath(QStringLiteral("Screenshot-%1.png").arg(++m_saved));
                EXPECT_TRUE(picture.save(file, "PNG"));
                m_lastFile = file;
                return Saved(file);
            },
            delayMs, beforeReply);
    }

    // The main window shown, its overlay taking its pictures from the fake
    // portal.
    CopyingOverlay& OverlayOf(MainWindow& frame)
    {
        EXPECT_TRUE(frame.LoadFrame());
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
        CopyingOverlay& overlay = frame.Overlay();
        overlay.SetBitmapLoader(&NoGlyphs);
        overlay.UseDesktopPortal(m_client);
        return overlay;
    }

    // Runs one request; the answer and how long it took.
    std::pair<QImage, qint64> Take(PortalScreenshot& shot, int timeoutMs = 1500)
    {
        QSignalSpy finished(&shot, &PortalScreenshot::Finished);
        QElapsedTimer clock;
        clock.start();
        shot.Request(timeoutMs);
        EXPECT_EQ(finished.count(), 0) << "answered inside the call";
        EXPECT_TRUE(finished.wait(timeoutMs + 2000));
        const qint64 took = clock.elapsed();
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(shot.IsPending());
        return {finished.isEmpty() ? QImage() : finished.first().first().value<QImage>(), took};
    }

    PrivateBus m_bus;
    FakePortal m_portal{m_bus};
    QDBusConnection m_client{QString()};
    QTemporaryDir m_files;
    QString m_lastFile;
    int m_saved = 0;
};

}  // namespace

// The portal's picture, read from the file it names, which then goes; the
// request asks nobody and names its own request object.
TEST_F(Portal, HandsBackThePictureItSavedAndTheFileIsRemoved)
{
    const QImage known = Known(QSize(64, 48));
    for (bool beforeReply : {false, true}) {
        SCOPED_TRACE(beforeReply ? "answer before the call returns" : "answer after the call returns");
        HandsBack(known, 20, beforeReply);
        PortalScreenshot shot(m_client);
        const auto [picture, took] = Take(shot);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), known);
        EXPECT_LT(took, 1000);
        EXPECT_FALSE(QFileInfo::exists(m_lastFile)) << "the portal's file stays behind";
    }
    ASSERT_EQ(m_portal.requests.size(), 2);
    for (const QVariantMap& options : m_portal.requests) {
        EXPECT_EQ(options.value(QStringLiteral("interactive")), QVariant(false));
        EXPECT_FALSE(options.value(QStringLiteral("handle_token")).toString().isEmpty());
    }
    EXPECT_NE(m_portal.handles[0], m_portal.handles[1]);
    EXPECT_TRUE(m_portal.handles[0].contains(m_client.baseService().mid(1).replace('.', '_')));
    EXPECT_TRUE(m_portal.closed.isEmpty());
}

// Whatever goes wrong, the answer is a null picture, at once where the
// portal says so and at the timeout where it says nothing (the request is
// closed only when the program ends).
TEST_F(Portal, RefusalsFailuresAndSilenceGiveNoPicture)
{
    struct Case {
        const char* name;
        FakePortal::Behaviour behaviour;
        qint64 atLeast, atMost;
        bool closes;
    };
    const QString fifo = m_files.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString text = m_files.filePath(QStringLiteral("notes.png"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    auto answer = [](std::optional<FakePortal::Answer> a) { return [a](const QString&) { return a; }; };
    const Case cases[] = {
        {"cancelled", answer(FakePortal::Answer{1, {}}), 0, 900, false},
        {"refused", answer(FakePortal::Answer{2, {}}), 0, 900, false},
        {"success without a file", answer(FakePortal::Answer{0, {}}), 0, 900, false},
        {"a file on the network", answer(FakePortal::Answer{0, {{"uri", "https://example.invalid/a.png"}}}), 0, 900, false},
        {"a FIFO in place of the file", answer(Saved(fifo)), 0, 900, false},
        {"a file that is no picture", answer(Saved(text)), 0, 900, false},
        {"a file that is not there", answer(Saved(m_files.filePath("gone.png"))), 0, 900, false},
        {"no answer at all", answer(std::nullopt), 600, 1400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_portal.SetBehaviour(c.behaviour);
        m_portal.closed.clear();
        {
            PortalScreenshot shot(m_client);
            const auto [picture, took] = Take(shot, 700);
            EXPECT_TRUE(picture.isNull());
            EXPECT_GE(took, c.atLeast);
            EXPECT_LE(took, c.atMost);
            // A silent request stays open for a late answer while the
            // program runs.
            QTest::qWait(100);
            EXPECT_TRUE(m_portal.closed.isEmpty());
        }
        // The close request crosses the bus after the program's end.
        (void)QTest::qWaitFor([&] { return !m_portal.closed.isEmpty(); }, c.closes ? 1000 : 100);
        EXPECT_EQ(m_portal.closed, c.closes ? QStringList{m_portal.handles.back()} : QStringList{});
    }
    // The FIFO is left as it was.
    struct stat info {};
    ASSERT_EQ(::stat(fifo.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// No portal on the bus, or no bus at all: no picture, at once.
TEST_F(Portal, WithoutAPortalTheAnswerComesAtOnce)
{
    m_portal.SetBehaviour({});
    PrivateBus empty;
    ASSERT_TRUE(empty.IsRunning());
    const QDBusConnection lonely = empty.Connect(QStringLiteral("lonely"));
    ASSERT_TRUE(lonely.isConnected());
    for (const QDBusConnection& bus : {lonely, QDBusConnection(QStringLiteral("never connected"))}) {
        PortalScreenshot shot(bus);
        const auto [picture, took] = Take(shot, 1500);
        EXPECT_TRUE(picture.isNull());
        EXPECT_LT(took, 900);
    }
}

// Only a file the portal made for this request is removed: one it names
// that was there before, or a link, stays.
TEST_F(Portal, KeepsFilesItDidNotJustMake)
{
    const QImage known = Known(QSize(20, 10));
    const QString old = m_files.filePath(QStringLiteral("holiday.png"));
    ASSERT_TRUE(known.save(old, "PNG"));
    const struct timeval lastYear[2] = {{time(nullptr) - 365 * 86400, 0}, {time(nullptr) - 365 * 86400, 0}};
    ASSERT_EQ(::utimes(old.toLocal8Bit().constData(), lastYear), 0);
    const QString link = m_files.filePath(QStringLiteral("link.png"));
    const QString target = m_files.filePath(QStringLiteral("target.png"));
    ASSERT_TRUE(known.save(target, "PNG"));
    ASSERT_TRUE(QFile::link(target, link));

    m_portal.SetBehaviour([&](const QString&) { return std::optional(Saved(old)); });
    PortalScreenshot shot(m_client);
    const auto [picture, took] = Take(shot);
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), known);
    EXPECT_TRUE(QFileInfo::exists(old));

    m_portal.SetBehaviour([&](const QString&) { return std::optional(Saved(link)); });
    const auto [none, took2] = Take(shot);
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

// An answer that comes after the picture was given up is not shown, but its
// file is still removed: the request stays open for it, since the desktop's
// portal drops a closed request's answer while its file is saved all the
// same. A new request meanwhile gets its own answer; the one given up, its
// file removed, gets none.
TEST_F(Portal, ALateAnswerIsAwaitedAndItsFileRemoved)
{
    m_portal.SetCloseBehaviour(FakePortal::OnClose::DropsAnswer);
    HandsBack(Known(QSize(8, 8)), 600);
    PortalScreenshot shot(m_client);
    QSignalSpy finished(&shot, &PortalScreenshot::Finished);
    const auto [picture, took] = Take(shot, 200);
    EXPECT_TRUE(picture.isNull());
    EXPECT_LT(took, 500);
    ASSERT_FALSE(m_lastFile.isEmpty());
    const QString late = m_lastFile;
    EXPECT_TRUE(QFileInfo::exists(late));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(late); }, 1500)) << "the late answer's file stays";
    EXPECT_TRUE(m_portal.closed.isEmpty());
    EXPECT_EQ(finished.count(), 1);

    // Asked again before the first answer came: the first answer's file
    // goes, the second answer is the picture.
    HandsBack(Known(QSize(8, 8)), 400);
    shot.Request(100);
    ASSERT_TRUE(finished.wait(1000));
    const QString first = m_lastFile;
    const QImage known = Known(QSize(16, 12));
    HandsBack(known, 100);
    const auto [second, took2] = Take(shot, 1500);
    EXPECT_EQ(second.convertToFormat(QImage::Format_RGB32), known);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(first); }, 1500));
    EXPECT_FALSE(QFileInfo::exists(m_lastFile));
    QTest::qWait(100);
    EXPECT_EQ(finished.count(), 3);
    EXPECT_TRUE(m_portal.closed.isEmpty());
}

// The overlay with the portal: the portal's picture where it hands one back;
// the grab, then white paper, where it does not; shown within two seconds
// of the command in every case.
TEST_F(Portal, TheOverlayShowsThePortalsPictureOrFallsBackInTime)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen->geometry().size();
    const QImage desktop = Known(size);
    QImage grabbed(size, QImage::Format_RGB32);
    grabbed.fill(0x336699);
    struct Case {
        const char* name;
        std::function<void()> portal;
        bool grabGives;
        int grabs;
        QRgb expected;  // at the sheet's bottom left corner
    };
    const QPoint probe(2, size.height() - 1);
    const Case cases[] = {
        {"the portal's picture", [&] { HandsBack(desktop); }, true, 0, desktop.pixel(probe) & 0xFFFFFF},
        {"refused, the grab", [&] { m_portal.SetBehaviour([](const QString&) { return std::optional(FakePortal::Answer{2, {}}); }); }, true, 1, 0x336699},
        {"refused, white paper", [&] { m_portal.SetBehaviour([](const QString&) { return std::optional(FakePortal::Answer{2, {}}); }); }, false, 1, 0xFFFFFF},
        {"silent, white paper", [&] { m_portal.SetBehaviour([](const QString&) { return std::optional<FakePortal::Answer>(); }); }, false, 1, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.portal();
        MainWindow frame;
        CopyingOverlay& overlay = OverlayOf(frame);
        int grabs = 0;
        overlay.SetScreenGrabber([&](QScreen*) {
            ++grabs;
            return c.grabGives ? grabbed : QImage();
        });

        QElapsedTimer clock;
        clock.start();
        frame.OnCommand(Command::kDesktop);
        while (!overlay.isVisible() && clock.elapsed() < 4000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ASSERT_TRUE(overlay.isVisible());
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_GE(clock.elapsed(), 290);
        EXPECT_EQ(grabs, c.grabs);
        const QImage& sheet = overlay.Sheet();
        ASSERT_EQ(sheet.deviceIndependentSize().toSize(), size);
        EXPECT_EQ(sheet.pixel(probe) & 0xFFFFFF, c.expected);
        if (c.grabs == 0) {
            EXPECT_EQ(sheet.convertToFormat(QImage::Format_RGB32), desktop);
        }

        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(&overlay, &press);
        QApplication::processEvents();
        EXPECT_FALSE(overlay.isVisible());
        EXPECT_TRUE(frame.isVisible());
    }
}

// A portal slower than the paper's wait: the sheet shows on white paper
// meanwhile, and the desktop takes its place when the picture comes (up to
// five seconds). Ended before it came, the mode shows nothing of it, its
// file still goes, and the command works again at once.
TEST_F(Portal, APictureThatComesAfterThePaperTakesItsPlace)
{
    m_portal.SetCloseBehaviour(FakePortal::OnClose::DropsAnswer);
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    const QImage desktop = Known(size);
    HandsBack(desktop, 2500);
    MainWindow frame;
    CopyingOverlay& overlay = OverlayOf(frame);
    overlay.SetScreenGrabber([](QScreen*) { return QImage(); });
    auto white = [&] { return overlay.Sheet().pixel(2, size.height() - 1) == 0xFFFFFFFFu; };
    auto pressKey = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(&overlay, &press);
        QApplication::processEvents();
    };

    QElapsedTimer clock;
    clock.start();
    frame.OnCommand(Command::kDesktop);
    // The paper shows after its wait (a coarse timer may fire a little
    // early), before the picture has come (however late a loaded machine
    // runs the timers).
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.isVisible(); }, 4000));
    EXPECT_GE(clock.elapsed(), CopyingOverlay::kPaperDelayMs);
    EXPECT_TRUE(white());
    EXPECT_TRUE(overlay.IsCapturing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.Sheet().convertToFormat(QImage::Format_RGB32) == desktop; }, 3000))
        << "the late picture did not take the paper's place";
    EXPECT_GE(clock.elapsed(), 2700);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_TRUE(overlay.isActiveWindow());
    EXPECT_FALSE(QFileInfo::exists(m_lastFile));
    EXPECT_TRUE(m_portal.closed.isEmpty());
    pressKey();
    ASSERT_TRUE(frame.isVisible());

    // Ended on the paper, and asked again at once.
    frame.OnCommand(Command::kDesktop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.isVisible(); }, 4000));
    const QString first = m_lastFile;
    pressKey();
    EXPECT_FALSE(overlay.isVisible());
    frame.OnCommand(Command::kDesktop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.isVisible(); }, 4000));
    const QString second = m_lastFile;
    ASSERT_NE(first, second);
    // The first answer comes while the second is awaited: only its file
    // is of any use, and it goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(first); }, 2000));
    EXPECT_TRUE(white());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !white(); }, 3000));
    EXPECT_EQ(overlay.Sheet().convertToFormat(QImage::Format_RGB32), desktop);
    EXPECT_FALSE(QFileInfo::exists(second));
    pressKey();
    EXPECT_TRUE(frame.isVisible());
}

// On a Wayland session the overlay asks the portal on the session bus by
// itself, and never grabs the screen when the portal answers.
TEST_F(Portal, AWaylandSessionTakesThePictureFromTheSessionBusPortal)
{
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    const QImage desktop = Known(size);
    HandsBack(desktop);
    // The session bus of this process is the private one.
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.Address().toLocal8Bit().constData(), 1), 0);
    ASSERT_EQ(setenv("XDG_SESSION_TYPE", "wayland", 1), 0);
    QWidget owner;
    owner.resize(300, 200);
    CopyingOverlay overlay;
    overlay.SetBitmapLoader(&NoGlyphs);
    int grabs = 0;
    overlay.SetScreenGrabber([&](QScreen*) {
        ++grabs;
        return QImage();
    });
    ASSERT_TRUE(overlay.Create(&owner));
    unsetenv("XDG_SESSION_TYPE");
    overlay.ShowOverlay();
    EXPECT_TRUE(overlay.IsCapturing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.isVisible(); }, 2000));
    EXPECT_EQ(grabs, 0);
    EXPECT_EQ(m_portal.requests.size(), 1);
    EXPECT_EQ(overlay.Sheet().convertToFormat(QImage::Format_RGB32), desktop);
    EXPECT_FALSE(QFileInfo::exists(m_lastFile));
}

TEST(DesktopCapture, TheSessionIsWaylandByItsTypeOrItsDisplay)
{
    struct Case {
        const char* type;
        const char* display;
        bool wayland;
    };
    for (const Case& c : {Case{"wayland", "", true}, Case{"Wayland", "", true}, Case{"", "wayland-0", true},
                          Case{"x11", "wayland-1", true}, Case{"x11", "", false}, Case{"tty", "", false},
                          Case{"", "", false}, Case{"  ", "  ", false}}) {
        EXPECT_EQ(IsWaylandSession(QString::fromUtf8(c.type), QString::fromUtf8(c.display)), c.wayland)
            << "'" << c.type << "' '" << c.display << "'";
    }
}

// A picture of all screens is cut to the overlay's screen and keeps its own
// density; one that does not match the desktop's shape stays whole.
TEST(DesktopCapture, TheOverlaysScreenIsCutFromAPictureOfTheWholeDesktop)
{
    auto halves = [](const QSize& s) {
        QImage image(s, QImage::Format_RGB32);
        image.fill(0xFF0000);
        for (int y = 0; y < s.height(); ++y)
            for (int x = s.width() / 2; x < s.width(); ++x) image.setPixel(x, y, 0xFF0000FF);
        return image;
    };
    struct Case {
        const char* name;
        QSize picture;
        QRect desktop, screen;
        QSize part;
        qreal ratio;
        QRgb left;  // the part's first pixel
    };
    const Case cases[] = {
        {"one screen", {800, 600}, {0, 0, 800, 600}, {0, 0, 800, 600}, {800, 600}, 1.0, 0xFF0000},
        {"one screen at twice the density", {1600, 1200}, {0, 0, 800, 600}, {0, 0, 800, 600}, {1600, 1200}, 2.0, 0xFF0000},
        {"the right of two screens", {1600, 600}, {0, 0, 1600, 600}, {800, 0, 800, 600}, {800, 600}, 1.0, 0x0000FF},
        {"the left of two at double density", {3200, 1200}, {-800, 0, 1600, 600}, {-800, 0, 800, 600}, {1600, 1200}, 2.0, 0xFF0000},
        {"another shape", {1000, 1000}, {0, 0, 1600, 600}, {800, 0, 800, 600}, {1000, 1000}, 1.0, 0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage part = ScreenPartOf(halves(c.picture), c.desktop, c.screen);
        EXPECT_EQ(part.size(), c.part);
        EXPECT_DOUBLE_EQ(part.devicePixelRatio(), c.ratio);
        EXPECT_EQ(part.pixel(0, 0) & 0xFFFFFF, c.left);
    }
    EXPECT_TRUE(ScreenPartOf(QImage(), {0, 0, 10, 10}, {0, 0, 10, 10}).isNull());
}
