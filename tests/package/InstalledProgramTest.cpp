// The program installed under a prefix as the package lays it out, run in
// a virtual X server: its window carries the class its desktop entry names
// and the whole icon set, and it finds its title files, clips and default
// picture in the data folder, not beside the executable.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "package/DesktopEntry.h"
#include "e2e/DesktopSession.h"

namespace {

constexpr int kClientHeight = 457;

QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

QImage Grab(const QRect& r)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels of a colour that neither the idle page (black, white) nor the
// background pattern (grey, white) has.
int Coloured(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = At(img, x, y);
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) ++n;
        }
    return n;
}


// The icons of a window's _NET_WM_ICON by width: width, height, then the
// pixels as non-premultiplied ARGB, one after another.
std::map<int, QImage> WindowIcons(const QString& window)
{
    const QString out = RunTool(QStringLiteral("xprop"),
                                // xprop reads 500000 bytes unless told more, too few for the 256 px icon.
                                {QStringLiteral("-len"), QStringLiteral("4000000"), QStringLiteral("-id"), window,
                                 QStringLiteral("-notype"), QStringLiteral("-f"),
                                 QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON")});
    std::map<int, QImage> icons;
    const qsizetype eq = out.indexOf(QLatin1Char('='));
    if (eq < 0) return icons;
    std::vector<quint32> v;
    for (const QString& item : out.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        v.push_back(item.trimmed().toUInt());
    for (size_t i = 0; i + 2 <= v.size();) {
        const int w = static_cast<int>(v[i]), h = static_cast<int>(v[i + 1]);
        i += 2;
        if (w <= 0 || h <= 0 || i + size_t(w) * size_t(h) > v.size()) break;
        QImage img(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, v[i++]);
        icons[w] = img;
    }
    return icons;
}

// A window's rectangle on the screen, without its frame.
QRect ScreenRect(const QString& window)
{
    const QString info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto field = [&](const QString& name) {
        for (const QString& line : info.split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(name)) return line.section(QLatin1Char(':'), 1).trimmed().toInt();
        return 0;
    };
    return QRect(field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
                 field(QStringLiteral("Width")), field(QStringLiteral("Height")));
}

// Pixels that differ once premultiplied: a transparent pixel's colour is no
// part of the picture.
int Differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return -1;
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32), pb = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < pa.height(); ++y)
        for (int x = 0; x < pa.width(); ++x)
            if (qPremultiply(pa.pixel(x, y)) != qPremultiply(pb.pixel(x, y))) ++n;
    return n;
}

std::vector<uint8_t> ClipData(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    if (all.size() < 4) return {};
    uint32_t length = 0;
    std::memcpy(&length, all.constData(), 4);
    const QByteArray data = all.mid(4, length);
    return std::vector<uint8_t>(data.begin(), data.end());
}

bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
{
    return !needle.empty() && std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

}  // namespace

class InstalledProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir;
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VELMORA_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(VELMORA_BUILD_DIR), QStringLiteral("--prefix"),
                       s_prefix->path()});
        s_installed = install.waitForFinished(60000) && install.exitStatus() == QProcess::NormalExit &&
                      install.exitCode() == 0;
        if (!s_installed) s_installLog = QString::fromUtf8(install.readAll());
    }
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_installed) << s_installLog.toStdString(); }

    static QString Installed(const QString& relative) { return s_prefix->path() + QLatin1Char('/') + relative; }

    static QTemporaryDir* s_prefix;
    static bool s_installed;
    static QString s_installLog;
};

QTemporaryDir* InstalledProgram::s_prefix = nullptr;
bool InstalledProgram::s_installed = false;
QString InstalledProgram::s_installLog;

TEST_F(InstalledProgram, WindowCarriesTheClassAndIconsOfItsDesktopEntry)
{
    const QString entry = Installed(QStringLiteral("share/applications/org.talvix.Velmora.desktop"));
    const QString wmClass = DesktopEntry(entry, QStringLiteral("StartupWMClass"));
    const QString iconName = DesktopEntry(entry, QStringLiteral("Icon"));
    ASSERT_FALSE(wmClass.isEmpty()) << "no StartupWMClass in " << entry.toStdString();
    ASSERT_FALSE(iconName.isEmpty());
    EXPECT_TRUE(QFileInfo(Installed(QStringLiteral("bin/") + DesktopEntry(entry, QStringLiteral("Exec")))).isExecutable());

    DesktopSession s;
    ASSERT_TRUE(s.Start(Installed(QStringLiteral("bin/velmora"))));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowId().isEmpty(); }, 15000))
        << s.ProgramOutput().toStdString();
    const QString window = s.MainWindowId();

    // WM_CLASS = "instance", "class"; the dock matches the class.
    const QString classLine = RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("-notype"),
                                                                QStringLiteral("WM_CLASS")});
    const QStringList parts = classLine.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    ASSERT_EQ(parts.size(), 2) << classLine.toStdString();
    EXPECT_EQ(parts[1].trimmed(), QLatin1Char('"') + wmClass + QLatin1Char('"')) << classLine.toStdString();

    // Every size the launcher shows is on the window too, as the same picture.
    std::map<int, QImage> icons;
    DesktopSession::WaitFor([&] { icons = WindowIcons(window); return icons.size() >= 5; }, 5000, 200);
    for (int size : {16, 32, 48, 128, 256}) {
        const QString themed =
            Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(iconName));
        const QImage launcher(themed);
        ASSERT_FALSE(launcher.isNull()) << themed.toStdString();
        const auto it = icons.find(size);
        ASSERT_NE(it, icons.end()) << "no " << size << " px icon on the window";
        EXPECT_EQ(Differing(it->second, launcher), 0) << size << " px";
    }
    s.Stop();
}

TEST_F(InstalledProgram, RecitesFromTheDataFolderWithNothingBesideTheExecutable)
{
    const QString data = Installed(QStringLiteral("share/velmora/"));
    EXPECT_EQ(QDir(Installed(QStringLiteral("bin"))).entryList(QDir::Files), QStringList{QStringLiteral("velmora")});
    const std::vector<uint8_t> clip0 = ClipData(data + QStringLiteral("V00.KVV"));
    ASSERT_FALSE(clip0.empty()) << "V00.KVV in " << data.toStdString();

    DesktopSession s;
    ASSERT_TRUE(s.Start(Installed(QStringLiteral("bin/velmora"))));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowId().isEmpty(); }, 15000))
        << s.ProgramOutput().toStdString();
    const QRect window = ScreenRect(s.MainWindowId());
    const int menu = window.height() - kClientHeight;
    const QRect client(window.x(), window.y() + menu, window.width(), kClientHeight);

    // The title picture, read from the data folder, comes and goes.
    const QRect middle(client.center().x() - 40, client.center().y() - 30, 80, 60);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Coloured(Grab(middle)) > 2000; }, 3000)) << "no title picture";
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return Coloured(Grab(middle)) == 0; }, 9000)) << "the title stays";

    // Start: the leftmost blue of the toolbar, the triangle.
    const QRect toolbar(client.x(), client.y(), 120, 40);
    const QImage bar = Grab(toolbar);
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x) {
            const QRgb c = At(bar, x, y);
            if (qBlue(c) > 150 && qRed(c) < 90 && qGreen(c) < 90) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    ASSERT_GT(n, 6) << "no Start button";
    DesktopSession::Click(toolbar.topLeft() + QPoint(int(sx / n), int(sy / n)));

    // The first clip sounds byte for byte, and the default picture (a dusk
    // in colour, where the pattern that stands in for a missing picture is
    // grey) fills the view.
    EXPECT_TRUE(DesktopSession::WaitFor([&] { return Contains(s.Sound(), clip0); }, 12000, 100))
        << "the first clip was not played from " << data.toStdString();
    const QRect view = client.adjusted(4, 44, -4, -4);
    EXPECT_GT(Coloured(Grab(view)), view.width() * view.height() / 2) << "no default picture behind the sutra";
    s.Stop();
}
