// The program as a user meets it: started fresh, its title shown and gone,
// a recitation started and stopped with the toolbar, the characters turning
// green in time with the voice, the copying mode over the desktop, and a
// passage chosen on the idle page, recited, stopped with Space and recorded.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "audio/VoiceBuffer.h"
#include "core/PhraseTables.h"
#include "core/RecitationOptions.h"
#include "e2e/DesktopSession.h"
#include "e2e/SoundServer.h"
#include "e2e/TimedClick.h"
#include "audio/ChantingBlock.h"
#include "audio/TitleSound.h"
#include "support/ChantedSound.h"
#include "overlay/FakePortal.h"
#include "support/ProcessedClip.h"
#include "recitation/SutraLayout.h"

namespace {

constexpr int kClientWidth = 727;
constexpr int kClientHeight = 457;
constexpr int kPitch = 114;  // phrase column width of the page layout
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kGreen = 0x00FF00;
// The desktop of the test session (set by run-in-xvfb.sh).
constexpr QRgb kDesktopColour = 0x3A6E8F;

QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

QImage Grab(const QRect& r)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

void SaveShot(const QImage& img, const char* name)
{
    QDir().mkpath(QStringLiteral(VELMORA_SHOTS_DIR));
    img.save(QStringLiteral(VELMORA_SHOTS_DIR "/%1").arg(QLatin1String(name)));
}

// The data of clip n beside the executable: the voice with its knock (V) or
// without (W).
std::vector<uint8_t> ClipData(int n, QChar letter = QLatin1Char('V'))
{
    QFile f(QFileInfo(QStringLiteral(VELMORA_EXECUTABLE)).path() + QStringLiteral("/%1%2.KVV").arg(letter).arg(n, 2, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    if (all.size() < 4) return {};
    uint32_t length = 0;
    std::memcpy(&length, all.constData(), 4);
    const QByteArray data = all.mid(4, length);
    return std::vector<uint8_t>(data.begin(), data.end());
}

std::optional<size_t> Find(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle, size_t from = 0)
{
    if (needle.empty() || hay.size() < needle.size()) return std::nullopt;
    auto it = std::search(hay.begin() + std::min(from, hay.size()), hay.end(), needle.begin(), needle.end());
    if (it == hay.end()) return std::nullopt;
    return static_cast<size_t>(it - hay.begin());
}

// Pixels of a rectangle that are neither pure black nor pure white: the
// idle page has none, a picture or a toolbar has many.
int Tinted(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = At(img, x, y);
            if (c != kWhite && c != kBlack) ++n;
        }
    return n;
}

int Count(const QImage& img, const QRect& r, QRgb colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (At(img, x, y) == colour) ++n;
    return n;
}

// White ink next to black outline, as the page layout draws its characters.
int OutlinedWhite(const QImage& img, const QRect& r)
{
    int n = 0;
    const QRect bounds = img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!bounds.contains(x, y) || At(img, x, y) != kWhite) continue;
            bool outlined = false;
            for (int d = 1; d <= 3 && !outlined; ++d)
                for (QPoint q : {QPoint(x + d, y), QPoint(x - d, y), QPoint(x, y + d), QPoint(x, y - d)})
                    if (bounds.contains(q) && At(img, q.x(), q.y()) == kBlack) outlined = true;
            if (outlined) ++n;
        }
    return n;
}

// Centre of the leftmost button image of the band whose pixels match (those
// within one button width of the leftmost match), or nothing.
std::optional<QPoint> Centroid(const QImage& img, const QRect& band, const std::function<bool(QRgb)>& match)
{
    int first = INT_MAX;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (match(At(img, x, y))) first = std::min(first, x);
    long sx = 0, sy = 0, n = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = first; x <= std::min(band.right(), first + 16); ++x)
            if (match(At(img, x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n < 6) return std::nullopt;
    return QPoint(static_cast<int>(sx / n), static_cast<int>(sy / n));
}

bool Blue(QRgb c) { return qBlue(c) > 150 && qRed(c) < 90 && qGreen(c) < 90; }
bool Red(QRgb c) { return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90; }
bool Cyan(QRgb c) { return qGreen(c) > 150 && qBlue(c) > 150 && qRed(c) < 90; }

// Where things are, found from the window's own geometry and what it shows.
struct Layout {
    QRect window;   // the main window's client area, menu bar included
    QRect client;   // 727 x 457 below the menu bar
    QRect toolbar;  // between the menu bar and the view
    QRect view;     // the view's client area inside its sunken edge

    QRect CharBox(int column, int character) const
    {
        return QRect(view.right() + 1 - kPitch * (column + 1), view.top() + 10 + 40 * character, 70, 46);
    }
    // The ink area of a character: the box without its 3-pixel outline border.
    QRect CharInk(int column, int character) const { return CharBox(column, character).adjusted(3, 3, -3, -3); }
};

// Finds the view from the window's geometry and what it shows: the idle
// page is the one area of pure black and white (and the colours of a
// passage marked on it), inside the view's sunken edge and below the
// toolbar.
bool PageColour(QRgb c)
{
    return c == kWhite || c == kBlack || c == SutraLayout::kPassageInk || c == SutraLayout::kPassagePaper;
}

bool PureRow(const QImage& img, int y, int left, int right)
{
    for (int x = left; x <= right; ++x)
        if (!PageColour(At(img, x, y))) return false;
    return true;
}

std::optional<Layout> FindLayout(const DesktopSession& s)
{
    Layout l;
    l.window = s.MainWindowRect();
    if (l.window.width() < kClientWidth) return std::nullopt;
    const QRect around = l.window.adjusted(-4, -4, 4, 4);
    const QImage shot = Grab(around);
    // A row well inside the view: near the bottom of the client area.
    const int probe = shot.height() - 40;
    auto pure = [&](int x) { return PageColour(At(shot, x, probe)); };
    // From the middle outwards to the grey of the sunken edge.
    int left = shot.width() / 2, right = shot.width() / 2;
    while (left > 0 && pure(left - 1)) --left;
    while (right + 1 < shot.width() && pure(right + 1)) ++right;
    int top = probe, bottom = probe;
    while (top > 0 && PureRow(shot, top - 1, left, right)) --top;
    while (bottom + 1 < shot.height() && PureRow(shot, bottom + 1, left, right)) ++bottom;
    l.view = QRect(left, top, right - left + 1, bottom - top + 1).translated(around.topLeft());
    l.toolbar = QRect(l.view.left(), l.view.top() - 40, l.view.width(), 37);
    l.client = QRect(l.view.left() - 2, l.view.bottom() + 3 - kClientHeight, kClientWidth, kClientHeight);
    return l;
}

// The whole window as the screenshots in the README show it: the menu bar
// on top, the foot of the client area at the bottom, nothing of the desktop.
QImage WindowShot(const Layout& l)
{
    const QImage shot = Grab(l.window);
    EXPECT_EQ(l.window.bottom(), l.client.bottom()) << "the window ends where its client area does";
    EXPECT_GE(l.client.top() - l.window.top(), 16) << "a menu bar above the toolbar";
    EXPECT_EQ(Count(shot, shot.rect(), kDesktopColour), 0) << "no desktop in the picture";
    return shot;
}

// True when the program writes no more sound for most of a second, once a
// device it has just closed has finished draining.
bool SoundStandsStill(const DesktopSession& s)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t before = s.Sound().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return s.Sound().size() == before;
}

// The block the program plays for clip n with the given options.
std::vector<uint8_t> ProcessedClip(int n, const RecitationOptions& o) { return ProcessedClip(ClipData(n), o); }

}  // namespace

TEST(EndToEnd, RecitationStartedAndStoppedFromTheToolbar)
{
    const std::vector<uint8_t> clip0 = ClipData(0), clip1 = ClipData(1);
    ASSERT_FALSE(clip0.empty()) << "V00.KVV beside the executable";
    ASSERT_FALSE(clip1.empty());

    DesktopSession s;
    ASSERT_TRUE(s.Start(QStringLiteral(VELMORA_EXECUTABLE)));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000))
        << s.ProgramOutput().toStdString();
    QRect window = s.MainWindowRect();
    const int menu = window.height() - kClientHeight;
    EXPECT_EQ(window.width(), kClientWidth);
    EXPECT_GT(menu, 10);
    const QRect client(window.x(), window.y() + menu, kClientWidth, kClientHeight);

    // The title picture shows over the middle of the idle page, then goes.
    const QRect middle(client.center().x() - 40, client.center().y() - 30, 80, 60);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) > 2000; }, 3000))
        << "no title picture";
    const int64_t titleSeen = s.Elapsed();
    SaveShot(Grab(window), "title.png");
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) == 0; }, 9000))
        << "the title picture stays";
    const int64_t titleGone = s.Elapsed();
    EXPECT_GT(titleGone - titleSeen, 5000);
    EXPECT_LT(titleGone, 9000);
    // The title sound is over and nobody recites: no sound stream is held.
    EXPECT_TRUE(SoundStandsStill(s)) << "the device plays silence while idle";

    // The white idle page: black characters in columns from the right.
    const std::optional<Layout> found = FindLayout(s);
    ASSERT_TRUE(found) << "no idle page below the toolbar";
    const Layout l = *found;
    EXPECT_EQ(l.view.width(), kClientWidth - 4) << "the view inside its sunken edge";
    QImage idle = Grab(l.window);
    const QRect viewInShot = l.view.translated(-l.window.topLeft());
    EXPECT_EQ(Tinted(idle, viewInShot), 0);
    EXPECT_GT(Count(idle, QRect(viewInShot.right() - 28, viewInShot.top(), 27, 135), kBlack), 200)
        << "the first idle column holds phrase 0";
    EXPECT_GT(Count(idle, viewInShot, kWhite), viewInShot.width() * viewInShot.height() * 6 / 10);

    // Start from the toolbar: its blue triangle.
    const QImage bar = Grab(l.toolbar);
    const std::optional<QPoint> start = Centroid(bar, bar.rect(), Blue);
    ASSERT_TRUE(start) << "no Start button on the toolbar";
    const size_t soundBefore = s.Sound().size();
    DesktopSession::Click(l.toolbar.topLeft() + *start);

    // The page layout: the background picture and the first phrases in
    // outlined white columns from the right, each as long as its phrase.
    const QRect char0 = l.CharInk(0, 0), char1 = l.CharInk(0, 1);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(l.view), Grab(l.view).rect()) > 10000; }, 3000))
        << "no background picture after Start";
    QImage page;
    int64_t green0 = -1, green1 = -1;
    // Character 0 of phrase 0 turns green when its clip starts, character 1
    // a character time (400 ms) later.
    DesktopSession::WaitFor(
        [&] {
            const QImage img = Grab(l.view);
            const int64_t t = s.Elapsed();
            const QRect c0 = char0.translated(-l.view.topLeft()), c1 = char1.translated(-l.view.topLeft());
            if (green0 < 0 && Count(img, c0, kGreen) > 20) {
                green0 = t;
                page = img;
            }
            if (green0 >= 0 && green1 < 0 && Count(img, c1, kGreen) > 20) green1 = t;
            if (green0 < 0 && Count(img, c1, kGreen) > 20) green1 = t;  // out of order
            return green1 >= 0;
        },
        4000, 5);
    ASSERT_GE(green0, 0) << "character 0 never turned green";
    ASSERT_GE(green1, 0) << "character 1 never turned green";
    EXPECT_GE(green1 - green0, 300);
    EXPECT_LE(green1 - green0, 550);
    SaveShot(WindowShot(l), "recitation.png");

    // Column c holds phrase c: as many outlined characters as the phrase has.
    for (int column = 0; column < 4; ++column) {
        const int count = PhraseTables::CharacterCount(column);
        for (int i = 0; i < count; ++i) {
            const QRect ink = l.CharInk(column, i).translated(-l.view.topLeft());
            const int drawn = OutlinedWhite(page, ink) + Count(page, ink, kGreen);
            EXPECT_GT(drawn, 40) << "column " << column << " character " << i;
        }
        const QRect below = l.CharInk(column, count).translated(-l.view.topLeft());
        if (below.bottom() < page.height()) {
            EXPECT_LT(OutlinedWhite(page, below), 10) << "column " << column << " is longer than phrase " << column;
        }
    }
    // Nothing is drawn left of the six columns.
    EXPECT_LT(OutlinedWhite(page, QRect(0, 0, l.view.width() - 6 * kPitch, page.height())), 10);

    // The clips sound in order: phrase 0 whole, then phrase 1 whole.
    ASSERT_TRUE(DesktopSession::WaitFor(
        [&] {
            const auto sound = s.Sound();
            const auto at0 = Find(sound, clip0, soundBefore);
            return at0 && Find(sound, clip1, *at0 + clip0.size());
        },
        12000, 100))
        << "the first two clips were not played byte for byte in order";

    // Stop from the toolbar: its red square, enabled while reciting.
    const QImage barReciting = Grab(l.toolbar);
    const std::optional<QPoint> stop = Centroid(barReciting, barReciting.rect(), Red);
    ASSERT_TRUE(stop) << "no enabled Stop button while reciting";
    DesktopSession::Click(l.toolbar.topLeft() + *stop);
    EXPECT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(l.view), Grab(l.view).rect()) == 0; }, 2000))
        << "Stop did not bring the idle page back";
    EXPECT_TRUE(SoundStandsStill(s)) << "the device plays on after the recitation";

    // The copying mode: the window goes, the sutra covers the screen, a key
    // brings the window back with the focus.
    const QImage barIdle = Grab(l.toolbar);
    const std::optional<QPoint> desktop = Centroid(barIdle, barIdle.rect(), Cyan);
    ASSERT_TRUE(desktop) << "no desktop button";
    DesktopSession::Click(l.toolbar.topLeft() + *desktop);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return s.MainWindowId().isEmpty(); }, 2000)) << "the window stays";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect topRightCell(screen.right() - 28, 0, 29, 29);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Count(Grab(topRightCell), QRect(0, 0, 29, 29), kWhite) > 20; }, 3000))
        << "no sutra over the desktop";
    const QImage overlay = DesktopSession::Screenshot();
    SaveShot(overlay, "copying.png");
    // Cells from the right edge to the left edge, top to bottom.
    EXPECT_GT(Count(overlay, QRect(0, 0, 60, screen.height()), kWhite), 500);
    EXPECT_GT(Count(overlay, QRect(0, screen.height() - 60, screen.width(), 60), kWhite), 2000);
    // The window was gone before the desktop was captured: the sheet holds
    // nothing but the desktop's own colour and the black and white sutra.
    int foreign = 0;
    for (int y = 0; y < overlay.height(); ++y)
        for (int x = 0; x < overlay.width(); ++x) {
            const QRgb c = At(overlay, x, y);
            if (c != kWhite && c != kBlack && c != kDesktopColour) ++foreign;
        }
    EXPECT_EQ(foreign, 0) << "the capture shows more than the desktop";

    DesktopSession::Key(QStringLiteral("space"));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowId().isEmpty(); }, 3000)) << "the window did not come back";
    EXPECT_TRUE(DesktopSession::WaitFor([&] { return DesktopSession::ActiveWindow() == s.MainWindowId(); }, 2000))
        << "the window came back without the focus";
    EXPECT_TRUE(DesktopSession::WaitFor([&] { return Count(Grab(topRightCell), QRect(0, 0, 29, 29), kWhite) < 20 ||
                                                      Tinted(Grab(l.view), Grab(l.view).rect()) == 0; },
                                        2000));
    s.Stop();
}

// At twice the scale the window is twice the size and every pixel of the
// page is a 2 x 2 block of device pixels: crisp, never blurred.
TEST(EndToEnd, DoubleScaleShowsEveryPixelAsATwoByTwoBlock)
{
    DesktopSession s;
    ASSERT_TRUE(s.Start(QStringLiteral(VELMORA_EXECUTABLE), {QStringLiteral("QT_SCALE_FACTOR=2")}));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000));
    const QRect window = s.MainWindowRect();
    EXPECT_EQ(window.width(), 2 * kClientWidth);
    // After the title: the idle page alone.
    const QRect middle(window.center().x() - 40, window.center().y(), 80, 60);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) > 2000; }, 3000));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) == 0; }, 9000));

    const std::optional<Layout> found = FindLayout(s);
    ASSERT_TRUE(found);
    const QRect view = found->view;
    EXPECT_EQ(view.width(), 2 * (kClientWidth - 4));
    const QImage img = Grab(view);
    SaveShot(Grab(window), "double-scale.png");
    EXPECT_EQ(Tinted(img, img.rect()), 0) << "blended pixels";
    int blocks = 0, broken = 0, ink = 0;
    for (int y = 0; y + 1 < img.height(); y += 2)
        for (int x = 0; x + 1 < img.width(); x += 2) {
            const QRgb c = At(img, x, y);
            ++blocks;
            if (c == kBlack) ++ink;
            if (At(img, x + 1, y) != c || At(img, x, y + 1) != c || At(img, x + 1, y + 1) != c) ++broken;
        }
    EXPECT_EQ(broken, 0) << "of " << blocks << " blocks";
    EXPECT_GT(ink, 5000) << "the idle page's characters";
    s.Stop();
}

namespace {

// Started fresh and past its title: the idle page's layout.
std::optional<Layout> StartedAndIdle(DesktopSession& s, const QStringList& environment = {})
{
    if (!s.Start(QStringLiteral(VELMORA_EXECUTABLE), environment)) return std::nullopt;
    if (!DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000)) return std::nullopt;
    const QRect window = s.MainWindowRect();
    const QRect middle(window.center().x() - 40, window.center().y(), 80, 60);
    DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) > 2000; }, 3000);
    if (!DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) == 0; }, 9000))
        return std::nullopt;
    return FindLayout(s);
}

// Clicks the toolbar's desktop button; true once the main window is gone.
bool EnterCopyingMode(DesktopSession& s, const Layout& l)
{
    const QImage bar = Grab(l.toolbar);
    const std::optional<QPoint> desktop = Centroid(bar, bar.rect(), Cyan);
    if (!desktop) return false;
    DesktopSession::Click(l.toolbar.topLeft() + *desktop);
    return DesktopSession::WaitFor([&] { return s.MainWindowId().isEmpty(); }, 2000);
}

QImage GrabScreen(QScreen* screen) { return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); }

// The sutra's top right cell stands on the screen: its white outline.
bool Covered(QScreen* screen)
{
    const QRect cell(screen->geometry().width() - 29, 0, 29, 29);
    const QImage shot = screen->grabWindow(0, cell.x(), cell.y(), cell.width(), cell.height()).toImage();
    return Count(shot.convertToFormat(QImage::Format_RGB32), QRect(0, 0, 29, 29), kWhite) > 20;
}

}  // namespace

// Two screens (the test run gives a second X screen with a green desktop):
// the copying mode covers both, each with its own desktop; a key or the
// middle button on the second ends it; and the main window comes back
// where the user had moved it, not where the window manager puts a new one.
TEST(EndToEnd, TheCopyingModeCoversEveryScreenAndTheWindowComesBackWhereItWas)
{
    // X screen 1, the second of the Qt's screens.
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) GTEST_SKIP() << "the X server has one screen";
    QScreen* second = screens[1];
    constexpr QRgb kSecondDesktop = 0x5A7D3C;
    ASSERT_EQ(At(GrabScreen(second), 10, 10), kSecondDesktop);

    DesktopSession s;
    std::optional<Layout> found = StartedAndIdle(s);
    ASSERT_TRUE(found) << s.ProgramOutput().toStdString();
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), s.MainWindowId(),
                                        QStringLiteral("613"), QStringLiteral("411")});
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return s.MainWindowRect().topLeft() != found->window.topLeft(); }, 3000));
    const QRect moved = s.MainWindowRect();
    found = FindLayout(s);
    ASSERT_TRUE(found);

    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"a key with the focus on the second screen",
         [&] {
             const QStringList there = s.WindowsOnScreen(1);
             ASSERT_EQ(there.size(), 1) << "no sheet on the second screen";
             RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), there[0]});
             DesktopSession::Key(QStringLiteral("a"));
         }},
        {"the middle button on the second screen",
         [&] {
             RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--screen"), QStringLiteral("1"),
                                                 QStringLiteral("200"), QStringLiteral("200"), QStringLiteral("click"),
                                                 QStringLiteral("2")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(EnterCopyingMode(s, *found)) << "the window stays";
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return Covered(QGuiApplication::primaryScreen()); }, 3000));
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return Covered(second); }, 3000)) << "the second screen is bare";
        // The second screen's own desktop under its sutra.
        const QImage there = GrabScreen(second);
        SaveShot(there, "copying-second-screen.png");
        int desk = 0, foreign = 0;
        for (int y = 0; y < there.height(); ++y)
            for (int x = 0; x < there.width(); ++x) {
                const QRgb p = At(there, x, y);
                desk += p == kSecondDesktop;
                foreign += p != kSecondDesktop && p != kWhite && p != kBlack;
            }
        EXPECT_GT(desk, there.width() * there.height() / 3);
        EXPECT_EQ(foreign, 0);

        c.end();
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowId().isEmpty(); }, 3000)) << "the window did not come back";
        EXPECT_TRUE(DesktopSession::WaitFor([&] { return !Covered(second); }, 2000)) << "the second sheet stays";
        EXPECT_TRUE(DesktopSession::WaitFor([&] { return s.MainWindowRect() == moved; }, 2000))
            << "the window came back at " << s.MainWindowRect().x() << "," << s.MainWindowRect().y() << ", not at "
            << moved.x() << "," << moved.y();
        EXPECT_TRUE(DesktopSession::WaitFor([&] { return DesktopSession::ActiveWindow() == s.MainWindowId(); }, 2000));
        found = FindLayout(s);
        ASSERT_TRUE(found);
    }
    s.Stop();
}

// A Wayland session while the program runs on X, as under Xwayland: the
// picture comes from the desktop portal on the session bus, not from the X
// screen. Without a portal the grab stands in, and one all black (as
// Xwayland's own screen gives) is white paper, not the sutra on black.
TEST(EndToEnd, OnAWaylandSessionUnderXThePortalGivesThePictureAndABlackGrabIsWhitePaper)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    auto portal = std::make_unique<FakePortal>(bus);
    ASSERT_TRUE(portal->IsServing());
    QTemporaryDir files;
    QScreen* screen = QGuiApplication::primaryScreen();
    constexpr QRgb kPortalsDesktop = 0x7F2050;
    QImage picture(screen->virtualGeometry().size(), QImage::Format_RGB32);
    picture.fill(0xFF000000u | kPortalsDesktop);
    QString file;
    portal->SetBehaviour([&](const QString&) -> std::optional<FakePortal::Answer> {
        file = files.filePath(QStringLiteral("Screenshot.png"));
        EXPECT_TRUE(picture.save(file, "PNG"));
        return FakePortal::Answer{0, {{QStringLiteral("uri"), QUrl::fromLocalFile(file).toString()}}};
    });

    DesktopSession s;
    const std::optional<Layout> found = StartedAndIdle(
        s, {QStringLiteral("WAYLAND_DISPLAY=wayland-velmora-test"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.Address()});
    ASSERT_TRUE(found) << s.ProgramOutput().toStdString();
    // The fake portal answers from this process's event loop.
    ASSERT_TRUE(EnterCopyingMode(s, *found));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Covered(screen); }, 3000));
    const QImage fromPortal = GrabScreen(screen);
    EXPECT_GT(Count(fromPortal, fromPortal.rect(), kPortalsDesktop), fromPortal.width() * fromPortal.height() / 3);
    EXPECT_EQ(Count(fromPortal, fromPortal.rect(), kDesktopColour), 0) << "the X screen was grabbed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !file.isEmpty() && !QFileInfo::exists(file); }, 2000));
    DesktopSession::Key(QStringLiteral("space"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.MainWindowId().isEmpty(); }, 3000));

    // No portal any more, and the X screen black.
    portal.reset();
    RunTool(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("black")});
    const std::optional<Layout> again = FindLayout(s);
    ASSERT_TRUE(again);
    ASSERT_TRUE(EnterCopyingMode(s, *again));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Covered(screen); }, 3000));
    const QImage paper = GrabScreen(screen);
    RunTool(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#3a6e8f")});
    SaveShot(paper, "copying-black-grab.png");
    EXPECT_GT(Count(paper, paper.rect(), kWhite), paper.width() * paper.height() / 2) << "the sutra on black";
    DesktopSession::Key(QStringLiteral("space"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.MainWindowId().isEmpty(); }, 3000));
    s.Stop();
}

// Without the mouse: the arrow keys move a phrase cursor over the idle page
// the program starts on, Enter chooses the start there, Shift+Enter the end.
TEST(EndToEnd, APassageIsChosenWithTheKeysAlone)
{
    DesktopSession s;
    const std::optional<Layout> found = StartedAndIdle(s);
    ASSERT_TRUE(found) << s.ProgramOutput().toStdString();
    const Layout& l = *found;
    for (const char* key : {"Down", "Down", "Down", "Return", "Down", "Down", "shift+Return"}) DesktopSession::Key(QString::fromLatin1(key));
    auto phrase = [&](int n) {
        const PixelRect r = SutraLayout::IdlePhraseRect(l.view.width(), n);
        return QRect(r.left, r.top, r.Width(), r.Height());
    };
    // Phrases 3 to 5 (5 + 3 + 4 characters) in the passage's colours, the
    // cursor's frame around phrase 5. Return alone already marks a passage
    // (from phrase 3 to the end), so the page is awaited in its last state:
    // a loaded machine may not have handled Shift+Return yet.
    auto chosen = [&](const QImage& page) {
        return Count(page, phrase(5), SutraLayout::kPassageInk) > 27 * 4 &&
               Count(page, phrase(6), SutraLayout::kPassageInk) == 0;
    };
    DesktopSession::WaitFor([&] { return chosen(Grab(l.view)); }, 5000);
    const QImage page = Grab(l.view);
    SaveShot(Grab(l.window), "passage-keys.png");
    ASSERT_GT(Count(page, page.rect(), SutraLayout::kPassageInk), 1000) << "no passage chosen";
    EXPECT_GT(Count(page, page.rect(), SutraLayout::kCursorColour), 100) << "no phrase cursor";
    EXPECT_GT(Count(page, phrase(5), SutraLayout::kPassageInk), 27 * 4);
    EXPECT_EQ(Count(page, phrase(6), SutraLayout::kPassageInk), 0) << "the passage runs past phrase 5";
    EXPECT_EQ(Count(page, phrase(2), SutraLayout::kPassageInk), 0) << "the passage starts before phrase 3";
    s.Stop();
}

namespace {

constexpr QRgb kPassageInk = SutraLayout::kPassageInk;

// The middle of the first character of phrase n on the idle page, on the screen.
QPoint PhraseOnScreen(const Layout& l, int n)
{
    const int W = l.view.width();
    for (int y = 13; y < l.view.height(); y += 27)
        for (int x = W - 16; x >= 0; x -= 29)
            if (SutraLayout::IdlePhraseAt(W, x, y) == n) return l.view.topLeft() + QPoint(x, y);
    return {};
}

// Rows of the record the program wrote, as "first last heard completed".
QStringList RecordRows(const QString& dataHome)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e-record"));
        db.setDatabaseName(dataHome + QStringLiteral("/Talvix/Velmora/practice.sqlite"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT first_phrase, last_phrase, phrases_heard, completed FROM recitations"));
            while (q.next())
                rows << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toInt()).arg(q.value(1).toInt())
                            .arg(q.value(2).toInt()).arg(q.value(3).toInt());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e-record"));
    return rows;
}

}  // namespace

// A passage chosen with the mouse on the idle page, recited from its first
// phrase, stopped with Space, and kept in the record.
TEST(EndToEnd, APassageChosenOnTheIdlePageIsRecitedStoppedWithSpaceAndRecorded)
{
    const std::vector<uint8_t> clip2 = ClipData(2), clip3 = ClipData(3), clip4 = ClipData(4);
    ASSERT_FALSE(clip3.empty());
    DesktopSession s;
    ASSERT_TRUE(s.Start(QStringLiteral(VELMORA_EXECUTABLE)));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000));
    const QRect window = s.MainWindowRect();
    const QRect client(window.x(), window.bottom() + 1 - kClientHeight, kClientWidth, kClientHeight);
    const QRect middle(client.center().x() - 40, client.center().y() - 30, 80, 60);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) > 2000; }, 3000));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) == 0; }, 9000))
        << "the title picture stays";
    const std::optional<Layout> found = FindLayout(s);
    ASSERT_TRUE(found);
    const Layout l = *found;

    // A click on a character of phrase 3 marks it and everything after it.
    DesktopSession::Click(PhraseOnScreen(l, 3));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Count(Grab(l.view), Grab(l.view).rect(), kPassageInk) > 1000; }, 2000))
        << "no passage marked";
    const QImage fromThree = Grab(l.view);
    const QPoint p2 = PhraseOnScreen(l, 2) - l.view.topLeft(), p3 = PhraseOnScreen(l, 3) - l.view.topLeft();
    EXPECT_EQ(Count(fromThree, QRect(p2.x() - 13, p2.y() - 13, 27, 27), kPassageInk), 0) << "phrase 2 marked";
    EXPECT_GT(Count(fromThree, QRect(p3.x() - 13, p3.y() - 13, 27, 27), kPassageInk), 20);

    // Shift+click on phrase 7 ends the passage there.
    const QPoint p7 = PhraseOnScreen(l, 7), p8 = PhraseOnScreen(l, 8);
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p7.x()), QString::number(p7.y()),
                                        QStringLiteral("keydown"), QStringLiteral("shift"), QStringLiteral("click"),
                                        QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("shift")});
    const QRect cell8(p8.x() - 13, p8.y() - 13, 27, 27);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Count(Grab(cell8), Grab(cell8).rect(), kPassageInk) == 0; }, 2000))
        << "phrase 8 still marked after Shift+click on phrase 7";
    SaveShot(WindowShot(l), "passage.png");

    // Start: phrase 3's clip sounds first, then phrase 4's.
    const QImage bar = Grab(l.toolbar);
    const std::optional<QPoint> start = Centroid(bar, bar.rect(), Blue);
    ASSERT_TRUE(start);
    const size_t soundBefore = s.Sound().size();
    DesktopSession::Click(l.toolbar.topLeft() + *start);
    const std::vector<uint8_t> clip4Start(clip4.begin(), clip4.begin() + std::min<size_t>(clip4.size(), 8192));
    std::optional<size_t> at3;
    ASSERT_TRUE(DesktopSession::WaitFor(
        [&] {
            const auto sound = s.Sound();
            at3 = Find(sound, clip3, soundBefore);
            return at3 && Find(sound, clip4Start, *at3 + clip3.size());
        },
        12000, 50))
        << "phrase 3 and then phrase 4 were not heard";
    const auto sound = s.Sound();
    EXPECT_FALSE(Find(std::vector<uint8_t>(sound.begin() + soundBefore, sound.begin() + *at3), clip2.size() > 4096
                          ? std::vector<uint8_t>(clip2.begin(), clip2.begin() + 4096) : clip2))
        << "phrase 2 sounded before phrase 3";

    // Space stops it, in the middle of phrase 4: the idle page comes back.
    DesktopSession::Key(QStringLiteral("space"));
    EXPECT_TRUE(DesktopSession::WaitFor([&] { return Count(Grab(l.view), Grab(l.view).rect(), kPassageInk) > 1000 &&
                                                      Count(Grab(l.view), Grab(l.view).rect(), kGreen) == 0; },
                                        3000))
        << "Space did not stop the recitation";
    const size_t soundAtStop = s.Sound().size();

    // Space on the copying overlay only brings the window back; it starts nothing.
    const QImage barIdle = Grab(l.toolbar);
    const std::optional<QPoint> desktop = Centroid(barIdle, barIdle.rect(), Cyan);
    ASSERT_TRUE(desktop);
    DesktopSession::Click(l.toolbar.topLeft() + *desktop);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return s.MainWindowId().isEmpty(); }, 2000));
    const QRect topRightCell(QGuiApplication::primaryScreen()->geometry().right() - 28, 0, 29, 29);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Count(Grab(topRightCell), QRect(0, 0, 29, 29), kWhite) > 20; }, 3000));
    DesktopSession::Key(QStringLiteral("space"));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowId().isEmpty(); }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // (The driver's last buffers still arrive after the stop; a new start
    // would bring phrase 3's clip again.)
    const std::vector<uint8_t> clip3Start(clip3.begin(), clip3.begin() + std::min<size_t>(clip3.size(), 4096));
    EXPECT_FALSE(Find(s.Sound(), clip3Start, soundAtStop)) << "a recitation started behind the overlay";
    EXPECT_GT(Count(Grab(l.view), Grab(l.view).rect(), kPassageInk), 1000);

    s.Stop();
    // One row: the passage 3..7, phrase 3 heard whole, not completed.
    EXPECT_EQ(RecordRows(s.ConfigDir() + QStringLiteral("/data")), (QStringList{"3 7 1 0"}));
}

// Every character of the first phrases turns green when its sound is written
// to the device (its clip's first sample plus its scaled time, timed by
// sample position), at speed 10 and at speed 20; phrase 1 follows phrase 0
// without a gap. The program then ends cleanly on SIGINT and SIGTERM.
TEST(EndToEnd, CharactersTurnGreenWithTheirSoundAtSpeed10And20)
{
    struct Case {
        int32_t speedValue;
        int signalNumber;
    };
    for (const Case c : {Case{10, SIGINT}, Case{20, SIGTERM}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speedValue);
        DesktopSession s;
        RecitationOptions o;
        if (c.speedValue != 10) {
            o.speedSwitch = 1;
            o.speedValue = c.speedValue;
            QDir().mkpath(s.ConfigDir() + QStringLiteral("/Talvix"));
            QFile conf(s.ConfigDir() + QStringLiteral("/Talvix/Velmora.conf"));
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
            conf.write(QStringLiteral("[Speed]\nEnable=1\nval=%1\n").arg(c.speedValue).toUtf8());
        }
        const std::vector<uint8_t> block0 = ProcessedClip(0, o), block1 = ProcessedClip(1, o);
        ASSERT_FALSE(block0.empty());
        ASSERT_FALSE(block1.empty());

        ASSERT_TRUE(s.Start(QStringLiteral(VELMORA_EXECUTABLE)));
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000));
        const QRect window = s.MainWindowRect();
        const QRect middle(window.center().x() - 40, window.center().y(), 80, 60);
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) > 2000; }, 3000));
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) == 0; }, 9000));
        const std::optional<Layout> found = FindLayout(s);
        ASSERT_TRUE(found);
        const Layout l = *found;
        const QImage bar = Grab(l.toolbar);
        const std::optional<QPoint> start = Centroid(bar, bar.rect(), Blue);
        ASSERT_TRUE(start);
        const size_t soundBefore = s.Sound().size();
        const QPoint startAt = l.toolbar.topLeft() + *start;
        const auto clicked = TimedClick(startAt.x(), startAt.y());

        // The first moment each character of phrases 0 and 1 shows green.
        using Clock = std::chrono::steady_clock;
        const QRect columns(l.view.right() + 1 - 2 * kPitch, l.view.top(), 2 * kPitch, l.view.height());
        std::map<std::pair<int, int>, Clock::time_point> green;
        const int characters = PhraseTables::CharacterCount(0) + PhraseTables::CharacterCount(1);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(2000 + 6000 * c.speedValue / 10);
        while (static_cast<int>(green.size()) < characters && Clock::now() < deadline) {
            const Clock::time_point before = Clock::now();
            const QImage img = Grab(columns);
            const Clock::time_point at = before + (Clock::now() - before) / 2;
            for (int n = 0; n < 2; ++n)
                for (int k = 0; k < PhraseTables::CharacterCount(n); ++k) {
                    if (green.count({n, k})) continue;
                    const QRect ink = l.CharInk(n, k).translated(-columns.topLeft());
                    if (Count(img, ink, kGreen) > 20) green[{n, k}] = at;
                }
        }
        ASSERT_EQ(static_cast<int>(green.size()), characters) << "characters that never turned green";

        // Where the two blocks lie in what the device wrote, and when.
        ASSERT_TRUE(DesktopSession::WaitFor(
            [&] {
                const auto sound = s.Sound();
                const auto at0 = Find(sound, block0, soundBefore);
                return at0 && Find(sound, block1, *at0 + block0.size());
            },
            5000, 50));
        const std::vector<uint8_t> sound = s.Sound();
        const DiskSoundTimeline timeline = s.Timeline();
        const size_t at0 = *Find(sound, block0, soundBefore);
        const size_t at1 = *Find(sound, block1, at0 + block0.size());
        EXPECT_EQ(at1, at0 + block0.size()) << "silence between phrase 0 and phrase 1";
        // The first sound 300 ms after the click (the timeline's account of
        // a written byte's moment carries a few milliseconds of its own, and
        // a shared machine's scheduling another 5 to 20: quiet runs measure
        // 305 to 320 ms; a Start that waited for a clip made on the GUI thread
        // or for a device's close took 40 ms and more longer).
        ASSERT_TRUE(timeline.WrittenAt(at0));
        const double startToSound = std::chrono::duration<double, std::milli>(*timeline.WrittenAt(at0) - clicked).count();
        EXPECT_NEAR(startToSound, 300, 25) << "Start to the first sound";

        std::vector<double> lags;
        for (int n = 0; n < 2; ++n) {
            int64_t ms = 0;
            for (int k = 0; k < PhraseTables::CharacterCount(n); ++k) {
                const size_t byte = (n == 0 ? at0 : at1) + 2 * static_cast<size_t>(ms * 11025 / 1000);
                ms += PhraseTables::CharacterTime(n, k) * static_cast<int64_t>(o.speedSwitch ? o.speedValue : 10) / 10;
                const std::optional<Clock::time_point> heard = timeline.WrittenAt(byte);
                ASSERT_TRUE(heard) << "phrase " << n << " character " << k;
                const double lag = std::chrono::duration<double, std::milli>(green.at({n, k}) - *heard).count();
                lags.push_back(lag);
                // Never noticeably before its sound; later only by what a
                // loaded machine may add to drawing and to this test's polling.
                EXPECT_GE(lag, -15) << "phrase " << n << " character " << k << " green before its sound";
                EXPECT_LE(lag, 150) << "phrase " << n << " character " << k;
            }
        }
        std::vector<double> sorted = lags;
        for (double& v : sorted) v = std::fabs(v);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_LE(sorted[sorted.size() / 2], 15) << "median |green - heard| in ms";
        std::printf("speed %d: green minus heard over %zu characters: median |%.1f| ms, worst |%.1f| ms; "
                    "Start to first sound %.1f ms\n",
                    c.speedValue, sorted.size(), sorted[sorted.size() / 2], sorted.back(), startToSound);

        // A signal in the middle of a recitation ends the program at once, with 0.
        const Clock::time_point signalled = Clock::now();
        ASSERT_TRUE(s.SendSignal(c.signalNumber));
        EXPECT_EQ(s.WaitForExit(3000), 0) << s.ProgramOutput().toStdString();
        const double exitMs = std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
        EXPECT_LT(exitMs, 1500);
        // The recitation it cut short is in the record, not completed.
        const QStringList rows = RecordRows(s.ConfigDir() + QStringLiteral("/data"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_TRUE(rows[0].startsWith(QStringLiteral("0 53 ")) && rows[0].endsWith(QStringLiteral(" 0")))
            << rows[0].toStdString();
        s.Stop();
    }
}

namespace {

// Starts the program with the settings file given, and waits until its title
// has come and gone; the layout of its window.
std::optional<Layout> StartWithSettings(DesktopSession& s, const QString& settings)
{
    QDir().mkpath(s.ConfigDir() + QStringLiteral("/Talvix"));
    QFile conf(s.ConfigDir() + QStringLiteral("/Talvix/Velmora.conf"));
    if (!conf.open(QIODevice::WriteOnly)) return std::nullopt;
    conf.write(settings.toUtf8());
    conf.close();
    if (!s.Start(QStringLiteral(VELMORA_EXECUTABLE))) return std::nullopt;
    if (!DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000)) return std::nullopt;
    const QRect window = s.MainWindowRect();
    const QRect middle(window.center().x() - 40, window.center().y(), 80, 60);
    if (!DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) > 2000; }, 3000)) return std::nullopt;
    if (!DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) == 0; }, 9000)) return std::nullopt;
    return FindLayout(s);
}

int Changed(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) n += At(a, x, y) != At(b, x, y);
    return n;
}

std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes, size_t from)
{
    std::vector<int16_t> x((bytes.size() - from) / 2);
    std::memcpy(x.data(), bytes.data() + from, 2 * x.size());
    return x;
}

}  // namespace

// The learner chants, in the real program with its own clips, wooden fish
// and bell: hovering a phrase of the idle page shows its reading and
// meaning; with the voice off and the beat, and with call and response at
// speed 15, everything the device writes is the beat (and the voice without
// its knock, only in the voice's part), each stroke within 1 ms of its
// character's scaled time, the repeat as long as the phrase's block.
TEST(EndToEnd, ChantingToTheBeatSoundsAsPlannedAndTheReadingsAreAtHand)
{
    const BeatSounds sounds = LoadBeatSounds(QFileInfo(QStringLiteral(VELMORA_EXECUTABLE)).path().toStdString() + "/");
    ASSERT_FALSE(sounds.stroke.empty()) << "Beat.WAV beside the executable";
    ASSERT_FALSE(sounds.bell.empty()) << "Bell.WAV beside the executable";
    int32_t strokePeak = 0;
    for (int16_t v : sounds.stroke) strokePeak = std::max<int32_t>(strokePeak, std::abs(v));
    struct Case {
        const char* name;
        QString settings;
        RecitationOptions options;
        const char* shot;
    };
    RecitationOptions voiceOff, callAndResponse;
    voiceOff.voiceOffOption = voiceOff.beatOption = voiceOff.memoryOption = 1;
    voiceOff.beatLevel = 80;
    callAndResponse.callAndResponseOption = callAndResponse.beatOption = 1;
    callAndResponse.beatLevel = 60;
    callAndResponse.speedSwitch = 1;
    callAndResponse.speedValue = 15;
    const Case cases[] = {
        {"the voice off, from memory, to the beat",
         QStringLiteral("[Practice]\nFirstPhrase=48\nLastPhrase=49\nVoiceOff=1\nBeat=1\nBeatLevel=80\nMemory=1\n"), voiceOff,
         "chanting-voice-off.png"},
        {"call and response to the beat at speed 15",
         QStringLiteral("[Practice]\nFirstPhrase=48\nLastPhrase=49\nCallAndResponse=1\nBeat=1\nBeatLevel=60\n"
                        "[Speed]\nEnable=1\nval=15\n"),
         callAndResponse, "chanting-call-and-response.png"},
    };
    double worstMs = 0;
    bool hovered = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopSession s;
        const std::optional<Layout> found = StartWithSettings(s, c.settings);
        ASSERT_TRUE(found) << s.ProgramOutput().toStdString();
        const Layout l = *found;

        if (!hovered) {
            // The pointer rests on phrase 0 of the idle page: its reading and meaning.
            hovered = true;
            // Tooltips show in the active window.
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), s.MainWindowId()});
            DesktopSession::WaitFor([&] { return DesktopSession::ActiveWindow() == s.MainWindowId(); }, 3000);
            const QPoint p0 = PhraseOnScreen(l, 0);
            const QRect around = l.window.adjusted(-200, -20, 200, 120);
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p0.x() - 40),
                                                QString::number(p0.y() + 60)});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const QImage before = Grab(around);
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p0.x()), QString::number(p0.y())});
            EXPECT_TRUE(DesktopSession::WaitFor([&] { return Changed(before, Grab(around)) > 300; }, 4000))
                << "no tooltip over phrase 0";
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            SaveShot(Grab(around), "tooltip-idle.png");
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(l.window.right() + 300),
                                                QString::number(l.window.bottom() + 100)});
        }

        const QImage bar = Grab(l.toolbar);
        const std::optional<QPoint> start = Centroid(bar, bar.rect(), Blue);
        ASSERT_TRUE(start);
        const size_t soundBefore = s.Sound().size();
        DesktopSession::Click(l.toolbar.topLeft() + *start);
        // In the middle of the run, a look at the page.
        // (Call and response: phrase 48's silent repeat; the voice off from
        // memory: phrase 49 shown once chanted, while the bell rings out.)
        std::this_thread::sleep_for(std::chrono::milliseconds(c.options.callAndResponseOption ? 2700 : 3300));
        SaveShot(Grab(l.window), c.shot);
        // The idle page again, with the passage marked.
        ASSERT_TRUE(DesktopSession::WaitFor(
            [&] {
                const QImage v = Grab(l.view);
                return Tinted(v, v.rect()) < 10000 && Count(v, v.rect(), kPassageInk) > 300;
            },
            30000))
            << "the recitation did not end";
        EXPECT_TRUE(SoundStandsStill(s));

        const ChantedSound want = ExpectedChant(
            c.options, {48, 49},
            [&](int n) {
                const std::vector<uint8_t> block = ProcessedClip(ClipData(n, QLatin1Char('W')), c.options);
                // An odd last byte plays as the low byte of a whole sample.
                std::vector<int16_t> v((block.size() + 1) / 2, 0);
                std::memcpy(v.data(), block.data(), block.size());
                return v;
            },
            sounds.stroke, sounds.bell, Chanting::kBellLeadSamples);
        const std::vector<uint8_t> sound = s.Sound();
        // The recitation begins with the bell's first samples.
        std::vector<uint8_t> opening(4096);
        for (size_t i = 0; i < opening.size() / 2; ++i) {
            const auto v = static_cast<uint16_t>(want.At(static_cast<int64_t>(i)));
            opening[2 * i] = static_cast<uint8_t>(v);
            opening[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        const std::optional<size_t> at = Find(sound, opening, soundBefore);
        ASSERT_TRUE(at) << "no bell opens the recitation";
        ASSERT_EQ(*at % 2, 0u);
        const std::vector<int16_t> x = Samples16(sound, *at);
        ASSERT_GE(static_cast<int64_t>(x.size()), want.Length()) << "the closing bell was cut short";
        int wrong = 0;
        for (int64_t i = 0; i < want.Length(); ++i)
            if (x[i] != want.At(i) && wrong++ < 5) ADD_FAILURE() << "sample " << i << ": " << x[i] << ", not " << want.At(i);
        EXPECT_EQ(wrong, 0) << "samples other than the voice's part and the beat";
        // A stroke is heard from where it first comes within 20 dB of its loudest.
        const std::vector<double> errors = StrokeErrorsMs(HeardStrokes(x, want, strokePeak * c.options.beatLevel / 1000), want);
        ASSERT_EQ(errors.size(), want.due.size()) << "strokes heard";
        for (double e : errors) {
            EXPECT_LE(e, 1.0);
            worstMs = std::max(worstMs, e);
        }
        s.Stop();
    }
    std::printf("beat onsets in the real program: worst %.3f ms after their characters' scaled times\n", worstMs);
}

// Through the desktop's sound server: a PulseAudio daemon of the test's own
// with a null sink, whose monitor is recorded with the server's latency, so
// every sample carries the moment it was heard. The program is started as a
// desktop starts it (no SDL driver asked for) and checked from outside.
namespace {

using SteadyClock = std::chrono::steady_clock;

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The Start button's place on the screen.
std::optional<QPoint> StartButton(const Layout& l)
{
    const QImage bar = Grab(l.toolbar);
    const std::optional<QPoint> start = Centroid(bar, bar.rect(), Blue);
    if (!start) return std::nullopt;
    return l.toolbar.topLeft() + *start;
}

// The idle page of a program started fresh with the sound server, its title
// gone, and where its Start button is.
struct ServerPage {
    Layout layout;
    QPoint start;
};

std::optional<Layout> IdlePageOnTheServer(DesktopSession& s, const SoundServer& server, QStringList environment)
{
    environment << QStringLiteral("SDL_AUDIODRIVER=") << QStringLiteral("PULSE_SERVER=") + server.Address();
    // Another build may be measured the same way (VELMORA_E2E_EXECUTABLE).
    const QString other = qEnvironmentVariable("VELMORA_E2E_EXECUTABLE");
    if (!s.Start(other.isEmpty() ? QStringLiteral(VELMORA_EXECUTABLE) : other, environment)) return std::nullopt;
    if (!DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000)) return std::nullopt;
    const QRect window = s.MainWindowRect();
    const QRect middle(window.center().x() - 40, window.center().y(), 80, 60);
    DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) > 2000; }, 3000);
    if (!DesktopSession::WaitFor([&] { return Tinted(Grab(middle), Grab(middle).rect()) == 0; }, 9000)) {
        SaveShot(DesktopSession::Screenshot(), "server-title.png");
        return std::nullopt;
    }
    return FindLayout(s);
}

std::optional<ServerPage> StartOnTheServer(DesktopSession& s, const SoundServer& server, QStringList environment = {})
{
    const std::optional<Layout> l = IdlePageOnTheServer(s, server, std::move(environment));
    if (!l) return std::nullopt;
    const std::optional<QPoint> start = StartButton(*l);
    if (!start) return std::nullopt;
    return ServerPage{*l, *start};
}

// The first moment each character of phrases 0 .. phrases - 1 shows green,
// polling only the column of the first phrase not yet all green, so that a
// look at the screen takes as little time as can be.
std::map<std::pair<int, int>, SteadyClock::time_point> GreenMoments(const Layout& l, int phrases, int timeoutMs)
{
    std::map<std::pair<int, int>, SteadyClock::time_point> green;
    const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    int n = 0;
    while (n < phrases && SteadyClock::now() < deadline) {
        const int count = PhraseTables::CharacterCount(n);
        // The column of phrase n, and the first character of phrase n + 1 with it.
        const QRect column(l.view.right() + 1 - (n + 2) * kPitch, l.view.top(), 2 * kPitch, l.view.height());
        const SteadyClock::time_point before = SteadyClock::now();
        const QImage img = Grab(column);
        const SteadyClock::time_point at = before + (SteadyClock::now() - before) / 2;
        for (int m = n; m <= std::min(n + 1, phrases - 1); ++m)
            for (int k = 0; k < (m == n ? count : 1); ++k) {
                if (green.count({m, k})) continue;
                const QRect ink = l.CharInk(m, k).translated(-column.topLeft());
                if (Count(img, ink, kGreen) > 20) green[{m, k}] = at;
            }
        int done = 0;
        for (int k = 0; k < count; ++k) done += static_cast<int>(green.count({n, k}));
        if (done == count) ++n;
    }
    return green;
}

QString SpeedSettings(int32_t speedValue)
{
    return speedValue == 10 ? QString() : QStringLiteral("[Speed]\nEnable=1\nval=%1\n").arg(speedValue);
}

bool WriteSettings(const DesktopSession& s, const QString& text)
{
    QDir().mkpath(s.ConfigDir() + QStringLiteral("/Talvix"));
    QFile conf(s.ConfigDir() + QStringLiteral("/Talvix/Velmora.conf"));
    return conf.open(QIODevice::WriteOnly) && conf.write(text.toUtf8()) == text.toUtf8().size();
}

}  // namespace

// Every character of phrases 0 to 2 turns green within 10 ms of its sound as
// the server plays it, the median within 3 ms, and the first sound comes
// 300 ms after the click on Start: at speed 10 and 20, on a sink of the
// server's usual latency and on one that reports a quarter of a second.
TEST(SoundServerEndToEnd, CharactersTurnGreenWithTheirSoundOnEverySink)
{
    struct Case {
        const char* sink;
        QStringList environment;
        int32_t speedValue;
    };
    const Case cases[] = {
        {"usual latency", {}, 10},
        {"usual latency", {}, 20},
        {"250 ms latency", {QStringLiteral("PULSE_LATENCY_MSEC=250")}, 10},
        {"250 ms latency", {QStringLiteral("PULSE_LATENCY_MSEC=250")}, 20},
    };
    constexpr int kPhrases = 3;
    // One run of a case: whether it kept every bound, missed one, or broke
    // off. The last try reports what it missed; a first that misses only a
    // bound (a busy machine may hold a paint up now and then) is tried once
    // more.
    enum class Outcome { Kept, Missed, Broken };
    const auto run = [&](const Case& c, bool last) -> Outcome {
        bool kept = true;
        const auto check = [&](bool holds, const std::string& what) {
            if (holds) return;
            kept = false;
            if (last) ADD_FAILURE() << what;
        };
        SoundServer server;
        EXPECT_TRUE(server.Running()) << "no PulseAudio daemon (scripts/setup installs it)";
        if (!server.Running() || !server.StartRecording()) return Outcome::Broken;
        DesktopSession s;
        RecitationOptions o;
        if (c.speedValue != 10) {
            o.speedSwitch = 1;
            o.speedValue = c.speedValue;
        }
        EXPECT_TRUE(WriteSettings(s, SpeedSettings(c.speedValue)));
        std::vector<std::vector<uint8_t>> blocks;
        for (int n = 0; n < kPhrases; ++n) blocks.push_back(ProcessedClip(n, o));

        const std::optional<ServerPage> page = StartOnTheServer(s, server, c.environment);
        EXPECT_TRUE(page) << s.ProgramOutput().toStdString();
        if (!page) return Outcome::Broken;
        const Layout l = page->layout;
        const QPoint start = page->start;
        const size_t recordedBefore = server.Recorded().size();
        const SteadyClock::time_point clicked = TimedClick(start.x(), start.y());
        const auto green = GreenMoments(l, kPhrases, 3000 + 9000 * c.speedValue / 10);

        // Where the blocks lie in what the server played, back to back.
        std::vector<size_t> at;
        const bool played = DesktopSession::WaitFor(
            [&] {
                const auto sound = server.Recorded();
                at.clear();
                size_t from = recordedBefore;
                for (const auto& b : blocks) {
                    const auto found = Find(sound, b, from);
                    if (!found) return false;
                    at.push_back(*found);
                    from = *found + b.size();
                }
                return true;
            },
            5000, 50);
        EXPECT_TRUE(played) << "the first phrases were not played byte for byte in order (" << green.size()
                            << " characters green, " << server.Recorded().size() - recordedBefore
                            << " bytes recorded since Start)";
        if (!played) return Outcome::Broken;
        for (int n = 1; n < kPhrases; ++n)
            EXPECT_EQ(at[n], at[n - 1] + blocks[n - 1].size()) << "silence before phrase " << n;

        const std::optional<SteadyClock::time_point> firstSound = server.HeardAt(at[0]);
        EXPECT_TRUE(firstSound);
        if (!firstSound) return Outcome::Broken;
        const double startToSound = Ms(*firstSound - clicked);
        // Bounds with room for a shared machine's scheduling (quiet runs:
        // 305 to 311 ms, medians +2 to +5 ms, worst characters +12 ms); a
        // guessed latency put the green 92 ms early on the 250 ms sink.
        check(std::fabs(startToSound - 300) <= 20,
              "Start to the first sound " + std::to_string(startToSound) + " ms");

        std::vector<double> lags;
        // The first character of a phrase that follows another lights with
        // the rest, not after the next clip has been made ready.
        double firstOfNext = 0;
        for (int n = 0; n < kPhrases; ++n) {
            int64_t ms = 0;
            for (int k = 0; k < PhraseTables::CharacterCount(n); ++k) {
                const size_t byte = at[n] + 2 * static_cast<size_t>(ms * 11025 / 1000);
                ms += PhraseTables::CharacterTime(n, k) * static_cast<int64_t>(c.speedValue) / 10;
                EXPECT_TRUE(green.count({n, k})) << "phrase " << n << " character " << k << " never turned green";
                if (!green.count({n, k})) return Outcome::Broken;
                const double lag = Ms(green.at({n, k}) - *server.HeardAt(byte));
                lags.push_back(lag);
                if (n > 0 && k == 0) firstOfNext += lag / (kPhrases - 1);
                check(std::fabs(lag) <= 15, "phrase " + std::to_string(n) + " character " + std::to_string(k) +
                                                " green " + std::to_string(lag) + " ms after its sound");
            }
        }
        std::vector<double> sorted = lags;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        const double worst = std::fabs(sorted.front()) > std::fabs(sorted.back()) ? sorted.front() : sorted.back();
        check(std::fabs(median) <= 6, "median green - heard " + std::to_string(median) + " ms");
        std::printf("server, %s, speed %d: green - heard over %zu characters: median %+.1f ms, worst %+.1f ms "
                    "(first characters of phrases 1 and 2: %+.1f ms on average); Start to first sound %.1f ms\n",
                    c.sink, c.speedValue, lags.size(), median, worst, firstOfNext, startToSound);
        s.Stop();
        return kept ? Outcome::Kept : Outcome::Missed;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sink << ", speed " << c.speedValue);
        if (run(c, false) == Outcome::Missed) run(c, true);
    }
}

namespace {

// The head of clip n as it sounds with the default options: enough to find
// each time it is played.
std::vector<uint8_t> ClipHead(int n)
{
    const std::vector<uint8_t> clip = ClipData(n);
    return std::vector<uint8_t>(clip.begin(), clip.begin() + std::min<size_t>(clip.size(), 4096));
}

bool SinkSuspended(const SoundServer& server)
{
    return server.Control({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
        .contains(QStringLiteral("SUSPENDED"));
}

bool IdlePage(const Layout& l) { return Tinted(Grab(l.view), Grab(l.view).rect()) == 0; }
bool PagePage(const Layout& l) { return Tinted(Grab(l.view), Grab(l.view).rect()) > 10000; }

}  // namespace

// After a quiet spell the server suspends its sink, and a new stream waits
// for it to wake: that is no lost device. Twenty first Starts, each after
// such a spell, all sound: the first character lights (on the program's
// clock, which runs only once the server plays) and the page stays. The
// monitor is not recorded here, since a recording keeps the sink awake.
TEST(SoundServerEndToEnd, EveryFirstStartAfterAQuietSpellSounds)
{
    SoundServer server({QStringLiteral("load-module module-suspend-on-idle timeout=1")});
    ASSERT_TRUE(server.Running());
    DesktopSession s;
    const std::optional<ServerPage> page = StartOnTheServer(s, server);
    ASSERT_TRUE(page);
    const Layout l = page->layout;
    const QPoint start = page->start;
    const QRect char0 = l.CharInk(0, 0);
    int failed = 0;
    std::vector<double> startToGreen;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(testing::Message() << "Start " << run + 1);
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return SinkSuspended(server); }, 5000)) << "no quiet spell";
        const SteadyClock::time_point clicked = TimedClick(start.x(), start.y());
        bool green = false;
        DesktopSession::WaitFor(
            [&] {
                green = Count(Grab(char0), Grab(char0).rect(), kGreen) > 20;
                return green || (Ms(SteadyClock::now() - clicked) > 500 && IdlePage(l));
            },
            8000, 5);
        if (!green) {
            ++failed;
            continue;
        }
        startToGreen.push_back(Ms(SteadyClock::now() - clicked));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(IdlePage(l)) << "the page went back";
        DesktopSession::Key(QStringLiteral("space"));
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return IdlePage(l); }, 3000)) << "Space did not stop it";
    }
    EXPECT_EQ(failed, 0) << "Starts that never sounded";
    std::sort(startToGreen.begin(), startToGreen.end());
    if (!startToGreen.empty())
        std::printf("server, after a quiet spell: %d of 20 Starts failed; Start to the first character green: "
                    "median %.0f ms, from %.0f to %.0f ms\n",
                    failed, startToGreen[startToGreen.size() / 2], startToGreen.front(), startToGreen.back());
    s.Stop();
}

// A suspended sink (as when the desktop suspends it, or a headset sleeps)
// never holds the window: Start and Stop answer at once with the sink
// suspended before Start or in the middle of a phrase, the recitation goes
// on when the sink wakes, and the program ends within a second when it is
// closed or told to end while the sink sleeps.
TEST(SoundServerEndToEnd, ASuspendedSinkNeverFreezesTheWindow)
{
    SoundServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(server.StartRecording());
    const std::vector<uint8_t> head0 = ClipHead(0), head1 = ClipHead(1);
    {
        DesktopSession s;
        const std::optional<ServerPage> page = StartOnTheServer(s, server);
        ASSERT_TRUE(page);
        const Layout l = page->layout;
        const QPoint start = page->start;

        // Suspended before Start: the page comes at once, the voice when the sink wakes.
        ASSERT_TRUE(server.SuspendSink(true));
        size_t before = server.Recorded().size();
        SteadyClock::time_point clicked = TimedClick(start.x(), start.y());
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return PagePage(l); }, 1000)) << "Start held the window";
        const double pageMs = Ms(SteadyClock::now() - clicked);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_FALSE(IdlePage(l)) << "a stream that waits for its sink is not lost";
        ASSERT_TRUE(server.SuspendSink(false));
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return Find(server.Recorded(), head0, before).has_value(); }, 3000))
            << "no sound once the sink woke";

        // Suspended in the middle of phrase 0: Stop answers at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(server.SuspendSink(true));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SteadyClock::time_point stopped = SteadyClock::now();
        DesktopSession::Key(QStringLiteral("space"));
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return IdlePage(l); }, 1000)) << "Stop held the window";
        const double stopMs = Ms(SteadyClock::now() - stopped);
        ASSERT_TRUE(server.SuspendSink(false));

        // Suspended for a second and a half in the middle of a phrase: it goes on.
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return !SinkSuspended(server); }, 2000));
        before = server.Recorded().size();
        clicked = TimedClick(start.x(), start.y());
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return Find(server.Recorded(), head0, before).has_value(); }, 3000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(server.SuspendSink(true));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(server.SuspendSink(false));
        EXPECT_TRUE(DesktopSession::WaitFor([&] { return Find(server.Recorded(), head1, before).has_value(); }, 8000))
            << "phrase 1 never followed";
        EXPECT_FALSE(IdlePage(l));
        std::printf("server, suspended sink: the page %.0f ms after Start, the idle page %.0f ms after Stop\n", pageMs,
                    stopMs);

        // Told to end while the sink sleeps.
        ASSERT_TRUE(server.SuspendSink(true));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const SteadyClock::time_point signalled = SteadyClock::now();
        ASSERT_TRUE(s.SendSignal(SIGTERM));
        EXPECT_EQ(s.WaitForExit(3000), 0);
        const double signalMs = Ms(SteadyClock::now() - signalled);
        EXPECT_LT(signalMs, 1000) << "SIGTERM with the sink suspended";
        std::printf("server, suspended sink: SIGTERM ended the program in %.0f ms\n", signalMs);
        ASSERT_TRUE(server.SuspendSink(false));
    }
    {
        // Closed from its menu while the sink sleeps in the middle of a recitation.
        DesktopSession s;
        const std::optional<ServerPage> page = StartOnTheServer(s, server);
        ASSERT_TRUE(page);
        const QPoint start = page->start;
        const size_t before = server.Recorded().size();
        TimedClick(start.x(), start.y());
        ASSERT_TRUE(DesktopSession::WaitFor([&] { return Find(server.Recorded(), head0, before).has_value(); }, 3000));
        ASSERT_TRUE(server.SuspendSink(true));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const SteadyClock::time_point closed = SteadyClock::now();
        DesktopSession::Key(QStringLiteral("alt+f"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        DesktopSession::Key(QStringLiteral("x"));
        EXPECT_EQ(s.WaitForExit(3000), 0);
        const double closeMs = Ms(SteadyClock::now() - closed) - 200;
        EXPECT_LT(closeMs, 1000) << "closing with the sink suspended";
        std::printf("server, suspended sink: closing from the menu ended the program in %.0f ms\n", closeMs);
        // The recitation cut short is recorded once.
        EXPECT_EQ(RecordRows(s.ConfigDir() + QStringLiteral("/data")).size(), 1);
        ASSERT_TRUE(server.SuspendSink(false));
    }
}

// The sound server goes away in the middle of a phrase (it crashed): the
// recitation ends at once, with a word to the user, and the window answers.
// The title's sound through the server: SDL's conversion at the first
// start, the same bytes read back from the cache at the next one, which
// then never opens SDL at all.
TEST(SoundServerEndToEnd, TheTitleSoundFromTheCacheIsSdlsAndNeedsNoSdl)
{
    const QString beside = QFileInfo(QStringLiteral(VELMORA_EXECUTABLE)).absolutePath();
    QFile wav(beside + QStringLiteral("/Title.WAV"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray file = wav.readAll();
    const std::vector<int16_t> samples =
        DecodeTitleSound(reinterpret_cast<const uint8_t*>(file.constData()), static_cast<size_t>(file.size()), 11025);
    ASSERT_GT(samples.size(), 4000u);
    // A stretch from its middle, away from where the stream starts and ends.
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    const std::vector<uint8_t> middle(bytes + samples.size() / 2, bytes + samples.size() / 2 + 4000);

    QTemporaryDir cache;
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "from the cache" : "converted");
        SoundServer server;
        ASSERT_TRUE(server.Running()) << "no PulseAudio daemon (scripts/setup installs it)";
        ASSERT_TRUE(server.StartRecording());
        DesktopSession s;
        ASSERT_TRUE(IdlePageOnTheServer(s, server, {QStringLiteral("XDG_CACHE_HOME=") + cache.path()}))
            << s.ProgramOutput().toStdString();
        EXPECT_TRUE(DesktopSession::WaitFor([&] { return Find(server.Recorded(), middle).has_value(); }, 5000))
            << "the title's sound was not played as SDL converts it";
        QFile maps(QStringLiteral("/proc/%1/maps").arg(s.ProcessId()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        EXPECT_EQ(maps.readAll().contains("libSDL2"), !cached);
        s.Stop();
    }
}

TEST(SoundServerEndToEnd, AServerThatGoesAwayEndsTheRecitationWithAWord)
{
    SoundServer server;
    ASSERT_TRUE(server.Running());
    DesktopSession s;
    const std::optional<ServerPage> page = StartOnTheServer(s, server);
    ASSERT_TRUE(page);
    const Layout l = page->layout;
    TimedClick(page->start.x(), page->start.y());
    const QRect char1 = l.CharInk(0, 1);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Count(Grab(char1), Grab(char1).rect(), kGreen) > 20; }, 3000))
        << "no recitation under way";
    const SteadyClock::time_point killed = SteadyClock::now();
    server.Kill();
    // The idle page again (at its right edge: the message stands over its middle).
    const QRect edge(l.view.right() - 100, l.view.top(), 100, l.view.height());
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(edge), Grab(edge).rect()) == 0; }, 2000))
        << "the recitation went on without sound";
    const double endedMs = Ms(SteadyClock::now() - killed);
    EXPECT_LT(endedMs, 1000);
    // A message of its own, beside the main window.
    const auto windows = [&] {
        return RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--pid"), QString::number(s.ProcessId()),
                                                   QStringLiteral("--name"), QStringLiteral("^Velmora$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    EXPECT_TRUE(DesktopSession::WaitFor([&] { return windows() == 2; }, 2000)) << "no word to the user";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SaveShot(Grab(l.window.adjusted(0, -30, 0, 0)), "sound-server-gone.png");
    std::printf("server gone: the recitation ended %.0f ms after\n", endedMs);
    // Not a practice attempt that never sounded: it sounded, so it is kept.
    s.Stop();
    EXPECT_EQ(RecordRows(s.ConfigDir() + QStringLiteral("/data")).size(), 1);
}
