// The application as the desktop sees it: the desktop file it names, the
// window class its desktop entry expects, and its icon in every size. Runs
// the real application object, so it has a main of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

#include "package/DesktopEntry.h"
#include "app/Application.h"
#include "app/MainWindow.h"

namespace {

Application* g_app = nullptr;
bool g_started = false;


QList<int> Widths(const QIcon& icon)
{
    QList<int> widths;
    for (const QSize& s : icon.availableSizes()) widths.append(s.width());
    std::sort(widths.begin(), widths.end());
    return widths;
}

}  // namespace

TEST(AppIdentity, NamesItsDesktopFileAndTheWindowClassItsEntryExpects)
{
    ASSERT_TRUE(g_started);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.talvix.Velmora"));

    // The desktop file of that name exists and expects the window class the
    // X11 platform sets from the application name.
    const QString entry = QStringLiteral(VELMORA_DIST_DIR "/") + QGuiApplication::desktopFileName() +
                          QStringLiteral(".desktop");
    ASSERT_TRUE(QFile::exists(entry)) << entry.toStdString();
    EXPECT_EQ(DesktopEntry(entry, QStringLiteral("StartupWMClass")), QCoreApplication::applicationName());
    EXPECT_EQ(DesktopEntry(entry, QStringLiteral("Exec")), QStringLiteral("velmora"));
}

TEST(AppIdentity, EveryWindowGetsTheWholeIconSetUnscaled)
{
    ASSERT_TRUE(g_started);
    const QList<int> all{16, 32, 48, 128, 256};
    EXPECT_EQ(Widths(QApplication::windowIcon()), all);
    ASSERT_TRUE(g_app->MainFrame());
    EXPECT_EQ(Widths(g_app->MainFrame()->windowIcon()), all);
    // The large sizes are the drawn pictures, not a small one blown up.
    for (int size : {128, 256}) {
        const QImage drawn(QStringLiteral(":/res/icons/velmora-%1.png").arg(size));
        const QImage shown = QApplication::windowIcon().pixmap(QSize(size, size)).toImage();
        // Compared premultiplied: the colour of a fully transparent pixel is no part of the picture.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << size;
    }
}

int main(int argc, char** argv)
{
    QTemporaryDir configDir;
    setenv("XDG_CONFIG_HOME", configDir.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (configDir.path() + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", (configDir.path() + QStringLiteral("/sdlaudio.raw")).toLocal8Bit().constData(), 0);

    Application app(argc, argv);
    g_app = &app;
    g_started = app.InitInstance();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    g_app = nullptr;
    return result;
}
