#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

#include "platform/ModuleDirectory.h"
#include "platform/SettingsStore.h"

namespace {

// A folder tree with the layouts the program meets: a build tree with the
// clips beside the executable, an installed prefix with them in its data
// folder, and the broken cases between.
class DataDirectoryTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        Touch("build/V00.KVV");
        Touch("prefix/bin/velmora");
        Touch("prefix/share/velmora/V00.KVV");
        Touch("both/bin/V00.KVV");
        Touch("both/share/velmora/V00.KVV");
        Touch("lonely/bin/velmora");
        QDir().mkpath(QString::fromStdString(Path("marker-folder/bin/V00.KVV")));
        QDir().mkpath(QString::fromStdString(Path("marker-folder/share/velmora")));
        Touch("share-is-file/bin/velmora");
        Touch("share-is-file/share/velmora");
    }
    void TearDown() override { SetModuleDirectoryForTesting(""); }

    std::string Path(const std::string& relative) const { return m_root.path().toStdString() + "/" + relative; }
    void Touch(const char* relative)
    {
        const QString path = QString::fromStdString(Path(relative));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_root;
};

}  // namespace

TEST_F(DataDirectoryTree, ClipsBesideTheProgramWinElseTheInstalledFolder)
{
    struct Case {
        const char* module;
        const char* relative;
        const char* expected;
    };
    const Case cases[] = {
        {"build/", "../share/velmora", "build/"},
        {"build", "../share/velmora", "build/"},  // the separator is added
        {"prefix/bin/", "../share/velmora", "prefix/share/velmora/"},
        {"both/bin/", "../share/velmora", "both/bin/"},
        {"lonely/bin/", "../share/velmora", "lonely/bin/"},
        {"lonely/bin/", "", "lonely/bin/"},
        // A folder named like a clip is no clip; a file named like the data
        // folder is no data folder.
        {"marker-folder/bin/", "../share/velmora", "marker-folder/share/velmora/"},
        {"share-is-file/bin/", "../share/velmora", "share-is-file/bin/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataDirectoryFor(Path(c.module), c.relative), Path(c.expected))
            << c.module << " with " << c.relative;
    }
    // An absolute data folder is taken as it stands.
    EXPECT_EQ(DataDirectoryFor(Path("lonely/bin/"), Path("prefix/share/velmora")), Path("prefix/share/velmora/"));
}

TEST_F(DataDirectoryTree, TheDefaultPictureFollowsTheDataFolder)
{
    SetModuleDirectoryForTesting(Path("build"));
    EXPECT_EQ(GetModuleDirectory(), Path("build/"));
    EXPECT_EQ(GetDataDirectory(), Path("build/"));
    EXPECT_EQ(DefaultPicturePath(), Path("build/default.bmp"));

    SetModuleDirectoryForTesting(Path("prefix/bin"));
    EXPECT_EQ(GetModuleDirectory(), Path("prefix/bin/"));
    EXPECT_EQ(GetDataDirectory(), Path("prefix/share/velmora/"));
    EXPECT_EQ(DefaultPicturePath(), Path("prefix/share/velmora/default.bmp"));
}
