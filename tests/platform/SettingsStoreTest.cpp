#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include "platform/SettingsStore.h"
#include "platform/ModuleDirectory.h"
#include "support/TestEnvironment.h"

namespace {

void ClearSettings()
{
    QSettings().clear();
    QSettings().sync();
}

void WriteRawFile(const QString& text)
{
    const QString name = QString::fromStdString(SettingsStore().FileName());
    QDir().mkpath(QFileInfo(name).path());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

}  // namespace

TEST(SettingsStore, LivesInTheTestConfigFolderUnderTheOrganisationName)
{
    EXPECT_EQ(SettingsStore().FileName(), TestConfigDir() + "/Talvix/Velmora.conf");
}

TEST(SettingsStore, MissingOrUnreadableValuesGiveTheDefault)
{
    ClearSettings();
    SettingsStore store;
    EXPECT_EQ(store.GetProfileInt("Echo", "Times", 3), 3);
    EXPECT_EQ(store.GetProfileInt("WAV Config", "WavOutDevice", -1), -1);
    EXPECT_EQ(store.GetProfileString("Reading", "Picture", "/x/default.bmp"), "/x/default.bmp");

    WriteRawFile("[Echo]\nTimes=lots\nLevel=\n[Speed]\nval=99999999999\n");
    SettingsStore reread;
    EXPECT_EQ(reread.GetProfileInt("Echo", "Times", 3), 3);
    EXPECT_EQ(reread.GetProfileInt("Echo", "Level", 5), 5);
    EXPECT_EQ(reread.GetProfileInt("Speed", "val", 10), 10);
    ClearSettings();
}

TEST(SettingsStore, WritesLandInTheFileAtOnceWithTheirSectionsAndKeys)
{
    ClearSettings();
    SettingsStore store;
    store.WriteProfileInt("Puase", "val", 7);
    store.WriteProfileInt("WAV Config", "WavOutDevice", -1);
    store.WriteProfileString("Reading", "Picture", "/home/u/写経, 絵/pic.png");

    // Another reader sees them without this one being destroyed.
    QSettings file(QString::fromStdString(store.FileName()), QSettings::IniFormat);
    EXPECT_EQ(file.value("Puase/val").toInt(), 7);
    EXPECT_EQ(file.childGroups(), (QStringList{"Puase", "Reading", "WAV Config"}));

    SettingsStore other;
    EXPECT_EQ(other.GetProfileInt("Puase", "val", 0), 7);
    EXPECT_EQ(other.GetProfileInt("WAV Config", "WavOutDevice", 0), -1);
    EXPECT_EQ(other.GetProfileString("Reading", "Picture", ""), "/home/u/写経, 絵/pic.png");
    ClearSettings();
}

TEST(SettingsStore, HandEditedValuesAreReadAsTheirThirtyTwoBits)
{
    ClearSettings();
    // The unsigned pattern of -1, hexadecimal, and a path with a bare comma.
    WriteRawFile("[WAV%20Config]\nWavOutDevice=4294967295\nWavInDevice=0x10\n[Reading]\nPicture=/p/a,b.png\n");
    SettingsStore store;
    EXPECT_EQ(store.GetProfileInt("WAV Config", "WavOutDevice", 0), -1);
    EXPECT_EQ(store.GetProfileInt("WAV Config", "WavInDevice", 0), 16);
    EXPECT_EQ(store.GetProfileString("Reading", "Picture", ""), "/p/a,b.png");
    ClearSettings();
}

TEST(SettingsStore, DefaultPictureLiesInTheModuleDirectory)
{
    SetModuleDirectoryForTesting("/opt/velmora");
    EXPECT_EQ(DefaultPicturePath(), "/opt/velmora/default.bmp");
    SetModuleDirectoryForTesting("");
    EXPECT_EQ(DefaultPicturePath(), GetModuleDirectory() + "default.bmp");
    EXPECT_EQ(GetModuleDirectory().back(), '/');
}
