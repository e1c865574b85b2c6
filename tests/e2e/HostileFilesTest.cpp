// The real program with hostile files where it expects its own: FIFOs
// without a writer in place of its settings, title files, default picture
// and a clip, and a title picture larger than the window. It comes up,
// shows nothing it cannot read, stays responsive and covers no menu.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <map>
#include <optional>

#include "e2e/DesktopSession.h"
#include "support/BmpFixtures.h"

namespace {

constexpr int kClientWidth = 727;
constexpr int kClientHeight = 457;

QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

QImage Grab(const QRect& r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

void SaveShot(const QImage& img, const char* name)
{
    QDir().mkpath(QStringLiteral(VELMORA_SHOTS_DIR));
    img.save(QStringLiteral(VELMORA_SHOTS_DIR "/%1").arg(QLatin1String(name)));
}

int Count(const QImage& img, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += At(img, x, y) == colour;
    return n;
}

// Neither black nor white: the idle page has none.
int Tinted(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = At(img, x, y);
            n += c != 0xFFFFFF && c != 0;
        }
    return n;
}

// The program and its files in a folder of the test's own, some of them
// replaced: a name with a null entry becomes a FIFO without a writer.
class Install {
public:
    explicit Install(const std::map<QString, std::optional<std::vector<uint8_t>>>& replaced)
    {
        const QDir built = QFileInfo(QStringLiteral(VELMORA_EXECUTABLE)).dir();
        QStringList names{QStringLiteral("Copyright.bmp"), QStringLiteral("Title.WAV"), QStringLiteral("default.bmp")};
        for (int n = 0; n < 54; ++n) names << QStringLiteral("V%1.KVV").arg(n, 2, 10, QLatin1Char('0'));
        for (const QString& name : names) {
            const QString to = m_dir.filePath(name);
            const auto it = replaced.find(name);
            if (it == replaced.end()) QFile::copy(built.filePath(name), to);
            else if (!it->second) ::mkfifo(to.toLocal8Bit().constData(), 0600);
            else fixture::WriteFile(to.toStdString(), *it->second);
        }
        QFile::copy(QStringLiteral(VELMORA_EXECUTABLE), Executable());
    }
    QString Executable() const { return m_dir.filePath(QStringLiteral("velmora")); }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

private:
    QTemporaryDir m_dir;
};

// The main window's area on the screen, menu bar included, as the X server
// has it (xwininfo's absolute position; xdotool's is off by the frame).
QRect WindowOnScreen(const DesktopSession& s)
{
    const QString id = s.MainWindowId();
    if (id.isEmpty()) return {};
    const QString info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    auto field = [&](const char* name) {
        for (const QString& line : info.split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(QLatin1String(name))) return line.section(QLatin1Char(':'), 1).trimmed().toInt();
        return -1;
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

bool IsFifo(const QString& path)
{
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Well inside the view, below the toolbar: pure black and white while idle.
QRect InsideTheView(const QRect& window)
{
    const int clientTop = window.bottom() + 1 - kClientHeight;
    return QRect(window.x() + 10, clientTop + 60, kClientWidth - 20, kClientHeight - 70);
}

// The toolbar's Start button: the centre of its blue triangle.
std::optional<QPoint> StartButton(const QRect& window)
{
    const QRect band(window.x(), window.bottom() + 1 - kClientHeight, 200, 40);
    const QImage img = Grab(band);
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = At(img, x, y);
            if (qBlue(c) > 150 && qRed(c) < 90 && qGreen(c) < 90 && (n == 0 || x < sx / n + 16)) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    if (n < 6) return std::nullopt;
    return band.topLeft() + QPoint(static_cast<int>(sx / n), static_cast<int>(sy / n));
}

}  // namespace

TEST(EndToEndHostileFiles, FifosInPlaceOfItsFilesNeitherStopNorChangeTheProgram)
{
    const std::nullopt_t fifo = std::nullopt;
    Install install({{QStringLiteral("Copyright.bmp"), fifo},
                     {QStringLiteral("Title.WAV"), fifo},
                     {QStringLiteral("default.bmp"), fifo},
                     {QStringLiteral("V00.KVV"), fifo}});
    DesktopSession s;
    // The settings file too.
    const QString settings = s.ConfigDir() + QStringLiteral("/Talvix/Velmora.conf");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    ASSERT_EQ(::mkfifo(settings.toLocal8Bit().constData(), 0600), 0);

    ASSERT_TRUE(s.Start(install.Executable()));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000))
        << "no window: the program is stuck on a FIFO\n" << s.ProgramOutput().toStdString();
    const QRect window = WindowOnScreen(s);
    const QRect view = InsideTheView(window);

    // No title picture comes (it cannot be read); the idle page stays.
    const QRect middle(window.center().x() - 60, window.bottom() - kClientHeight / 2 - 40, 120, 80);
    EXPECT_FALSE(DesktopSession::WaitFor([&] { return Tinted(Grab(middle)) > 200; }, 2500)) << "a title showed";
    SaveShot(Grab(window), "fifo-files.png");

    // Start: the default picture cannot be read, so the pattern shows; the
    // first clip cannot be read, so the recitation ends quietly and the
    // idle page comes back. Twice, to see that nothing got stuck.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::optional<QPoint> start = StartButton(window);
        ASSERT_TRUE(start) << "no Start button";
        DesktopSession::Click(*start);
        EXPECT_TRUE(DesktopSession::WaitFor([&] { return Count(Grab(view), 0xC0C0C0) > 1000; }, 2000, 5))
            << "Start did not show the page over the pattern";
        EXPECT_TRUE(DesktopSession::WaitFor([&] { return Tinted(Grab(view)) == 0; }, 3000))
            << "the recitation did not end and give the idle page back";
        EXPECT_TRUE(s.Running());
    }
    // Nothing was written where the settings should be.
    EXPECT_TRUE(IsFifo(settings));
    for (const char* name : {"Copyright.bmp", "Title.WAV", "default.bmp", "V00.KVV"}) EXPECT_TRUE(IsFifo(install.Path(name))) << name;
    s.Stop();
}

// A title picture larger than the window: for its six seconds it covers
// the client area below the menu bar, and not the menu bar.
TEST(EndToEndHostileFiles, AnOversizedTitleLeavesTheMenuBarVisible)
{
    constexpr uint32_t kTitleColour = 0xC02020;
    Install install({{QStringLiteral("Copyright.bmp"),
                      fixture::File(fixture::TrueColour(1000, 700, [](int, int) { return kTitleColour; }))}});
    DesktopSession s;
    ASSERT_TRUE(s.Start(install.Executable()));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000));
    const QRect window = WindowOnScreen(s);
    const int menu = window.height() - kClientHeight;
    ASSERT_GT(menu, 10);
    const QRect menuBar(window.x(), window.y(), window.width(), menu);
    const QRect client(window.x(), window.y() + menu, kClientWidth, kClientHeight);

    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Count(Grab(client), kTitleColour) > client.width() * client.height() / 2; },
                                        3000))
        << "no title picture";
    const QImage during = Grab(menuBar);
    SaveShot(Grab(window), "title-oversized.png");
    EXPECT_EQ(Count(during, kTitleColour), 0) << "the title covers the menu bar";
    // The client area below the menu is the title's, the frame at most
    // missing from its edges.
    EXPECT_GT(Count(Grab(client), kTitleColour), (client.width() - 8) * (client.height() - 8));

    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Count(Grab(client), kTitleColour) == 0; }, 9000));
    EXPECT_EQ(Grab(menuBar), during) << "the menu bar looked otherwise during the title";
    s.Stop();
}
