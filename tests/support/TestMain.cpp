// Test entry point: a fresh settings and data folder per process, the offscreen Qt
// platform, and SDL audio that writes to a file instead of a sound card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#include "support/TestEnvironment.h"

namespace {
QTemporaryDir* g_configDir = nullptr;
}

std::string TestConfigDir() { return g_configDir ? g_configDir->path().toStdString() : std::string(); }

int main(int argc, char** argv)
{
    QTemporaryDir configDir;
    g_configDir = &configDir;
    // Never the user's own settings.
    setenv("XDG_CONFIG_HOME", configDir.path().toLocal8Bit().constData(), 1);
    // Nor the user's practice data.
    const std::string dataDir = configDir.path().toStdString() + "/data";
    setenv("XDG_DATA_HOME", dataDir.c_str(), 1);
    // Nor the user's cache.
    const std::string cacheDir = configDir.path().toStdString() + "/cache";
    setenv("XDG_CACHE_HOME", cacheDir.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 0);
    const std::string diskFile = configDir.path().toStdString() + "/sdlaudio.raw";
    setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
    // No microphone unless a test feeds one: the disk driver's capture file
    // is one that is not there.
    const std::string captureFile = configDir.path().toStdString() + "/no-microphone.raw";
    setenv("SDL_DISKAUDIOFILEIN", captureFile.c_str(), 1);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Talvix"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
