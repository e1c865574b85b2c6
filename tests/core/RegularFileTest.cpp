// Opening the files the program reads: a regular file opens, anything else
// is refused at once, a FIFO without a writer included.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "core/RegularFile.h"
#include "support/HostileFiles.h"

namespace {

// Gives each test its own fresh directory with one example of each kind of path, so a test may
// change the files without affecting another.
class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and keeps the test body from running on a half-built
        // directory.
        ASSERT_TRUE(m_dir.isValid());
        // The temporary stream closes at the end of the statement, so the 17 bytes are on disk
        // before a test reads them.
        std::ofstream(Path("picture.bmp"), std::ios::binary) << "BM and some bytes";
        std::ofstream(Path("empty.bmp"), std::ios::binary);
        ASSERT_TRUE(hostile::MakeFifo(Path("fifo")));
        std::filesystem::create_directory(Path("folder"));
        std::filesystem::create_symlink(Path("picture.bmp"), Path("link-to-picture"));
        std::filesystem::create_symlink(Path("fifo"), Path("link-to-fifo"));
    }
    std::string Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)).toStdString(); }

    // Owns the directory and removes it, with its contents, when the fixture is destroyed.
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(RegularFileTest, OnlyRegularFilesOpenAndNothingBlocks)
{
    struct Case {
        const char* name;
        std::string path;
        bool opens;
        RegularFile::Kind kind;
    };
    // Links count as what they point to. A path below a regular file is Missing, not Other, and
    // /dev/null is refused although a plain open of it would succeed.
    const Case cases[] = {
        {"regular file", Path("picture.bmp"), true, RegularFile::Kind::Regular},
        {"empty file", Path("empty.bmp"), true, RegularFile::Kind::Regular},
        {"link to a regular file", Path("link-to-picture"), true, RegularFile::Kind::Regular},
        {"missing", Path("missing.bmp"), false, RegularFile::Kind::Missing},
        {"below a file", Path("picture.bmp") + "/x", false, RegularFile::Kind::Missing},
        {"FIFO without a writer", Path("fifo"), false, RegularFile::Kind::Other},
        {"link to a FIFO", Path("link-to-fifo"), false, RegularFile::Kind::Other},
        {"folder", Path("folder"), false, RegularFile::Kind::Other},
        {"character device", "/dev/null", false, RegularFile::Kind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = -2;
        std::FILE* stream = nullptr;
        std::optional<std::vector<uint8_t>> all;
        // A plain open of a FIFO for reading waits for a writer, so the three calls run under a
        // time limit. The lambda fills the locals by reference, and ASSERT stops the test before
        // they are read if it did not finish.
        ASSERT_TRUE(hostile::FinishesWithin(
            2000,
            [&] {
                fd = RegularFile::Open(c.path);
                stream = RegularFile::OpenStream(c.path);
                all = RegularFile::ReadAll(c.path, 1000);
            },
            {Path("fifo")}))
            << "blocked";
        EXPECT_EQ(fd >= 0, c.opens);
        EXPECT_EQ(stream != nullptr, c.opens);
        EXPECT_EQ(all.has_value(), c.opens);
        EXPECT_EQ(RegularFile::KindOf(c.path), c.kind);
        if (fd >= 0) {
            // Reads block as usual again, and are not refused.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            // file_size follows links, so the link to the picture is expected to report the
            // target's 17 bytes.
            EXPECT_EQ(RegularFile::Size(fd), static_cast<int64_t>(std::filesystem::file_size(c.path)));
            ::close(fd);
        }
        // The stream is closed apart from fd, and only when it was opened, since fclose must not
        // be given null.
        if (stream) std::fclose(stream);
    }
    EXPECT_EQ(RegularFile::ReadAll(Path("picture.bmp"), 1000), (std::vector<uint8_t>{'B', 'M', ' ', 'a', 'n', 'd', ' ', 's', 'o', 'm', 'e', ' ', 'b', 'y', 't', 'e', 's'}));
}

TEST_F(RegularFileTest, ReadAllRefusesAFileAboveItsLimit)
{
    // The limit is inclusive: 17 bytes pass a limit of 17 and fail one of 16.
    EXPECT_TRUE(RegularFile::ReadAll(Path("picture.bmp"), 17));
    EXPECT_FALSE(RegularFile::ReadAll(Path("picture.bmp"), 16));
    // An empty file yields a present but empty vector, which differs from the missing value of a
    // refusal.
    EXPECT_EQ(RegularFile::ReadAll(Path("empty.bmp"), 0), std::vector<uint8_t>{});
}
