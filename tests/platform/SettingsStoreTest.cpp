/*
 * Runs the settings store against a real INI file in the test configuration folder, checking both
 * what it reads and what it leaves on disk. Tests either write through one store and read back
 * through a second reader, or put raw text into the file and open a store on it afterwards. The
 * integer parser and the step that brings options into range are checked on the same kinds of odd
 * values. The last two tests put a FIFO or a folder where the file belongs and run the store under
 * a time limit. All tests share one file name, so each that touches the file empties or removes it
 * around its own work.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include "core/RecitationSettings.h"
#include "platform/SettingsStore.h"
#include "platform/ModuleDirectory.h"
#include "support/HostileFiles.h"
#include "support/TestEnvironment.h"

namespace {

void ClearSettings()
{
    QSettings().clear();
    QSettings().sync();
}

// Goes round QSettings so that malformed or hand-typed text reaches the disk unchanged. Call it
// before constructing the store that should read the text. The file is closed, and so flushed,
// when f goes out of scope on return.
void WriteRawFile(const QString& text)
{
    const QString name = QString::fromStdString(SettingsStore().FileName());
    // QFile creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(name).path());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

}  // namespace

TEST(SettingsStore, LivesInTheTestConfigFolderUnderTheOrganisationName)
{
    // The tests below clear and overwrite whatever file the store names, so this also guards the
    // user's own settings against them.
    EXPECT_EQ(SettingsStore().FileName(), TestConfigDir() + "/Talvix/Velmora.conf");
}

TEST(SettingsStore, MissingOrUnreadableValuesGiveTheDefault)
{
    ClearSettings();
    SettingsStore store;
    EXPECT_EQ(store.GetProfileInt("Echo", "Times", 3), 3);
    EXPECT_EQ(store.GetProfileInt("WAV Config", "WavOutDevice", -1), -1);
    EXPECT_EQ(store.GetProfileString("Reading", "Picture", "/x/default.bmp"), "/x/default.bmp");

    // Three ways to be unreadable: a word, nothing after the equals sign, and digits with a letter
    // behind them. The last must give the default 10, not the 8 that a lenient parser would stop
    // at.
    WriteRawFile("[Echo]\nTimes=lots\nLevel=\n[Speed]\nval=08x\n");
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
    // The comma and the non-ASCII letters test the escaping, as an unquoted comma in an INI value
    // makes QSettings read a list.
    store.WriteProfileString("Reading", "Picture", "/home/u/写経, 絵/pic.png");

    // Another reader sees them without this one being destroyed.
    QSettings file(QString::fromStdString(store.FileName()), QSettings::IniFormat);
    EXPECT_EQ(file.value("Puase/val").toInt(), 7);
    // The groups come back sorted by name, not in the order they were written.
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
    // QSettings splits this raw value at the comma into two strings; the store must still return
    // one path.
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

TEST(SettingsStore, IntegersAreDecimalAndBeyond32BitsTakenAtTheNearestEnd)
{
    struct Case {
        const char* text;
        // Empty means the text is no number, which keeps it apart from a valid 0.
        std::optional<int32_t> value;
    };
    // The edge lies between 4294967295, whose 32 set bits are -1, and 4294967296, which needs a
    // 33rd bit and so becomes INT32_MAX. The final entry is an Arabic-Indic digit: only ASCII
    // digits count.
    const Case cases[] = {
        // Leading zeros are zeros, not octal.
        {"015", 15}, {"010", 10}, {"08", 8}, {"0009", 9}, {"0", 0}, {"-012", -12}, {" +7 ", 7},
        // What fits 32 bits, signed or as the DWORD's bit pattern, is kept.
        {"-1", -1}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"4294967295", -1},
        {"2147483648", INT32_MIN},
        // Beyond 32 bits: the nearest end, however many digits.
        {"4294967296", INT32_MAX}, {"99999999999", INT32_MAX}, {"123456789012345678901234567890", INT32_MAX},
        {"-2147483649", INT32_MIN}, {"-99999999999999999999999", INT32_MIN},
        // Hexadecimal only with its prefix.
        {"0x10", 16}, {"0XfF", 255}, {"0x100000000", INT32_MAX},
        // Not numbers.
        {"", std::nullopt}, {"  ", std::nullopt}, {"lots", std::nullopt}, {"7x", std::nullopt},
        {"1e3", std::nullopt}, {"0x", std::nullopt}, {"-", std::nullopt}, {"+-1", std::nullopt},
        {"1 2", std::nullopt}, {"0xg", std::nullopt}, {"٣", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseProfileInt(c.text), c.value) << '"' << c.text << '"';
}

// Hand-edited options as the main frame reads them at start-up.
TEST(SettingsStore, HandEditedOptionsAreReadAsDecimalAndBroughtIntoTheirRanges)
{
    ClearSettings();
    // Values are parsed first and limited afterwards: 99999999999 becomes INT32_MAX and then 20,
    // -99999999999 becomes INT32_MIN and then 1, and 08 is 8 and then 6.
    WriteRawFile("[Speed]\nval=015\nEnable=01\n[Puase]\nval=99999999999\n[Echo]\nTimes=-99999999999\nLevel=08\n"
                 "[WAV%20Config]\nWavOutDevice=4294967295\n");
    SettingsStore store;
    const RecitationOptions o = ReadRecitationOptions(store);
    EXPECT_EQ(o.speedValue, 15);
    EXPECT_EQ(o.speedSwitch, 1);
    EXPECT_EQ(o.pauseValue, 20);
    EXPECT_EQ(o.echoTimes, 1);
    EXPECT_EQ(o.echoLevel, 6);
    EXPECT_EQ(store.GetProfileInt("WAV Config", "WavOutDevice", 0), -1);
    ClearSettings();
}

// A settings file that is not a regular file: nothing read from it, nothing
// written to it, the defaults and the run's own changes in memory.
TEST(SettingsStore, ASettingsFileThatIsNotARegularFileIsNeitherReadNorWritten)
{
    ClearSettings();
    const std::string name = SettingsStore().FileName();
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::filesystem::remove(name);
    for (const char* kind : {"FIFO", "folder"}) {
        SCOPED_TRACE(kind);
        if (std::string(kind) == "FIFO") ASSERT_TRUE(hostile::MakeFifo(name));
        else ASSERT_TRUE(std::filesystem::create_directory(name));
        // Held by pointer so that construction and destruction can both happen inside the timed
        // calls; opening a FIFO with nobody at its other end can block for ever.
        std::unique_ptr<SettingsStore> store;
        ASSERT_TRUE(hostile::FinishesWithin(2000, [&] { store = std::make_unique<SettingsStore>(); }, {name}))
            << "the store blocked on the settings file";
        EXPECT_FALSE(store->UsesFile());
        EXPECT_EQ(store->GetProfileInt("Speed", "val", 10), 10);
        ASSERT_TRUE(hostile::FinishesWithin(2000, [&] {
            store->WriteProfileInt("Speed", "val", 17);
            store->WriteProfileString("Reading", "Picture", "/p/q.png");
            store.reset();
        }, {name})) << "a write blocked on the settings file";
        // Saving to a temporary file and renaming it would not block, yet would leave a regular
        // file here.
        EXPECT_FALSE(std::filesystem::is_regular_file(name));
        // Nothing beside it either: no temporary file, no backup.
        int files = 0;
        // Counts every other entry, so the folder must hold nothing else when this test runs.
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(name).parent_path()))
            files += e.path() != name;
        EXPECT_EQ(files, 0);
        // Removes a FIFO or an empty folder alike, freeing the name for the next kind.
        std::filesystem::remove(name);
    }

    // The values of the run hold in memory.
    ASSERT_TRUE(hostile::MakeFifo(name));
    SettingsStore store;
    store.WriteProfileInt("Speed", "val", 17);
    store.WriteProfileString("Reading", "Picture", "/p/q.png");
    EXPECT_EQ(store.GetProfileInt("Speed", "val", 10), 17);
    EXPECT_EQ(store.GetProfileString("Reading", "Picture", ""), "/p/q.png");
    std::filesystem::remove(name);
}

// A FIFO put in place of the file while the program runs: what was read
// stays, later writes go to memory only.
TEST(SettingsStore, AFileReplacedByAFifoDuringTheRunIsNotWrittenAgain)
{
    ClearSettings();
    WriteRawFile("[Echo]\nTimes=4\n");
    auto store = std::make_unique<SettingsStore>();
    // Without this the test could pass on a store that was in memory from the start.
    ASSERT_TRUE(store->UsesFile());
    const std::string name = store->FileName();
    std::filesystem::remove(name);
    ASSERT_TRUE(hostile::MakeFifo(name));
    ASSERT_TRUE(hostile::FinishesWithin(2000, [&] {
        store->WriteProfileInt("Echo", "Level", 2);
        // The expected 4 and 2 differ from the defaults 3 and 5, so a lost value cannot pass
        // unnoticed.
        EXPECT_EQ(store->GetProfileInt("Echo", "Times", 3), 4);
        EXPECT_EQ(store->GetProfileInt("Echo", "Level", 5), 2);
        store.reset();
    }, {name}));
    EXPECT_FALSE(std::filesystem::is_regular_file(name));
    std::filesystem::remove(name);
}
