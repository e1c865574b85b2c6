// The practice database where its file cannot be used as usual: behind a
// symbolic link, in a folder or file that cannot be written, on a full
// disk. Real files and real permissions; a full disk is a small file system
// mounted in a child process of its own, a read-only place a child that
// cannot write there (another user when the tests run as root, who may
// write anywhere).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <string>
#include <functional>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/StoreErrorText.h"
#include "record/PracticeRecord.h"
#include "store/PracticeDatabase.h"

namespace {

// Serves as both user and group id: the child of a test run as root becomes this user, and a file
// given away with chown belongs to it.
constexpr uid_t kNobody = 65534;

// Suits the callback that Write takes: it returns the first error, or an error of type NoError
// when all rows went in. It undoes nothing itself, so rows inserted before a failure are left to
// the caller.
QSqlError InsertRows(QSqlDatabase& db, int count)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO recitations (started_at, ended_at, first_phrase, last_phrase,"
                                 " phrases_heard, completed, speed, echo, pause)"
                                 " VALUES ('2025-01-02T07:00:00+09:00', '2025-01-02T07:01:00+09:00', ?, 53, 3, 0, 10, 0, 0)"));
    for (int i = 0; i < count; ++i) {
        // first_phrase runs from 0 to 53 and wraps, so row 53 gets 53 and row 54 gets 0. It never
        // passes the fixed last_phrase of 53.
        query.addBindValue(i % 54);
        if (!query.exec()) return query.lastError();
    }
    return {};
}

// Gives -1 when the query fails, so that a failure cannot pass for an empty table. next() has to
// succeed before value(0) can be read, hence the order of the chain.
int Rows(const PracticeDatabase& db)
{
    QSqlQuery query(db.Connection());
    return query.exec(QStringLiteral("SELECT count(*) FROM recitations")) && query.next() ? query.value(0).toInt() : -1;
}

// A file that cannot be opened gives the same empty array as an empty one. A dangling target
// therefore compares equal before and after, unless something with content was made there.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs body in a child process and returns whether it passed. The child
// reports its own failures; it ends without running any destructor of the
// parent's.
bool InChild(const std::function<void()>& body)
{
    // The child works on a copy of the parent's memory, so failures recorded there never reach the
    // parent's test result. Only the exit status brings the verdict back.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A failed ASSERT inside body returns from body alone, so control still comes to the exit
        // below.
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    // A child killed by a signal has no exit code and counts as failed, as does a fork or wait
    // that fails.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives each test a temporary folder holding two siblings, one of which becomes HOME for the
// length of the test. The other lies outside the home although the same user owns it, so place and
// ownership can be tested apart.
class HostilePlaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = m_dir.filePath(QStringLiteral("home"));
        m_elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        ASSERT_TRUE(QDir().mkpath(m_home + QStringLiteral("/data")));
        ASSERT_TRUE(QDir().mkpath(m_elsewhere));
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_home));
    }
    // The environment belongs to the whole process, so tests run later would otherwise inherit a
    // home that has been deleted.
    void TearDown() override { qputenv("HOME", m_oldHome); }

    QString InHome(const QString& name) const { return m_home + QLatin1Char('/') + name; }
    QString Elsewhere(const QString& name) const { return m_elsewhere + QLatin1Char('/') + name; }

    // A file with rows in it, closed as the program leaves it.
    void MakeFile(const QString& path, int rows)
    {
        // The database closes when this function returns, so callers can read the file's bytes or
        // put links beside it without an open connection in the way.
        PracticeDatabase db(path);
        ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
        ASSERT_TRUE(db.Write([rows](QSqlDatabase& c) { return InsertRows(c, rows); }));
    }

    QTemporaryDir m_dir;
    QString m_home, m_elsewhere;
    QByteArray m_oldHome;
};

}  // namespace

TEST_F(HostilePlaceTest, ALinkTheUserMadeToTheirOwnFileInTheirHomeIsFollowed)
{
    const QString target = InHome(QStringLiteral("records/mine.sqlite"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    MakeFile(target, 2);
    const QString link = InHome(QStringLiteral("data/practice.sqlite"));
    ASSERT_TRUE(QFile::link(target, link));

    PracticeDatabase db(link);
    ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
    EXPECT_TRUE(db.Error().Ok()) << db.Error().Describe();
    // canonicalFilePath resolves links anywhere in the path, so the comparison holds even where
    // the temporary folder is itself reached through one.
    EXPECT_EQ(db.File(), QFileInfo(target).canonicalFilePath());
    EXPECT_EQ(Rows(db), 2);
    ASSERT_TRUE(db.Write([](QSqlDatabase& c) { return InsertRows(c, 1); }));
    // The link stays a link; its logs go beside the file it leads to.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Checked while db is still open, because SQLite normally deletes its -wal file when the last
    // connection closes and a misplaced one could go unseen.
    EXPECT_FALSE(QFileInfo::exists(link + QStringLiteral("-wal")));
}

TEST_F(HostilePlaceTest, ADataFolderLinkedWithinTheHomeIsFollowedAndOneLinkedOutOfItIsRefused)
{
    const QString real = InHome(QStringLiteral("synced"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, InHome(QStringLiteral("linked-in"))));
    {
        PracticeDatabase db(InHome(QStringLiteral("linked-in/practice.sqlite")));
        ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
        EXPECT_TRUE(QFileInfo::exists(real + QStringLiteral("/practice.sqlite")));
    }

    ASSERT_TRUE(QFile::link(m_elsewhere, InHome(QStringLiteral("linked-out"))));
    PracticeDatabase db(InHome(QStringLiteral("linked-out/practice.sqlite")));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.Error().kind, StoreError::Kind::RefusedLink) << db.Error().Describe();
    EXPECT_EQ(db.Error().link, StoreError::Link::OutsideHome);
    // The path reported is that of the linked folder, not of the database file asked for beneath
    // it.
    EXPECT_EQ(QString::fromStdString(db.Error().path), InHome(QStringLiteral("linked-out")));
    EXPECT_TRUE(StoreErrorText(db.Error()).contains(QStringLiteral("ホームフォルダーの外")));
    {
        // Nor is a recitation kept for later there.
        PracticeRecord record(InHome(QStringLiteral("linked-out/practice.sqlite")));
        RecitationEntry entry;
        entry.startedAt = QDateTime::currentDateTime();
        entry.endedAt = entry.startedAt.addSecs(60);
        EXPECT_FALSE(record.Add(entry));
    }
    // Hidden files are listed too, so a log or a set-aside entry under a dotted name would also
    // show. Both the database and the record have had their try by now.
    EXPECT_EQ(QDir(m_elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing written there";
}

// Links at the file's place that are not followed, and why.
struct RefusedLinkCase {
    // Becomes the suffix of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    StoreError::Link why;
    // Makes what the link points at; returns its path.
    std::function<QString(HostilePlaceTest&, const QString& home, const QString& elsewhere)> make;
};

class RefusedLinkTest : public HostilePlaceTest, public ::testing::WithParamInterface<RefusedLinkCase> {};

TEST_P(RefusedLinkTest, IsRefusedWithItsReasonAndNothingIsWrittenThrough)
{
    // Runs after SetUp, so HOME already points into the temporary folder when a case makes its
    // target. An empty path means the target cannot be made here, and the test is skipped.
    const QString target = GetParam().make(*this, m_home, m_elsewhere);
    if (target.isEmpty()) GTEST_SKIP() << "cannot make a file of another user here";
    const QByteArray before = ReadBytes(target);
    const QString link = InHome(QStringLiteral("data/practice.sqlite"));
    ASSERT_TRUE(QFile::link(target, link));

    PracticeDatabase db(link);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.Error().kind, StoreError::Kind::RefusedLink) << db.Error().Describe();
    EXPECT_EQ(db.Error().link, GetParam().why) << db.Error().Describe();
    // A write may try to open the file again, as the full disk test relies on, so the refusal has
    // to hold here as well as at the start.
    EXPECT_FALSE(db.Write([](QSqlDatabase& c) { return InsertRows(c, 1); }));
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("-wal")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(StoreErrorText(db.Error()).contains(QStringLiteral("リンク")));
}

INSTANTIATE_TEST_SUITE_P(
    Links, RefusedLinkTest,
    ::testing::Values(
        // A dangling link would have a new database made where it points.
        RefusedLinkCase{"Dangling", StoreError::Link::Dangling,
                        [](HostilePlaceTest&, const QString& home, const QString&) {
                            return home + QStringLiteral("/not-there.sqlite");
                        }},
        RefusedLinkCase{"ToAFolder", StoreError::Link::NotRegular,
                        [](HostilePlaceTest&, const QString& home, const QString&) {
                            QDir().mkpath(home + QStringLiteral("/a-folder"));
                            return home + QStringLiteral("/a-folder");
                        }},
        RefusedLinkCase{"OutOfTheHome", StoreError::Link::OutsideHome,
                        [](HostilePlaceTest&, const QString&, const QString& elsewhere) {
                            const QString path = elsewhere + QStringLiteral("/practice.sqlite");
                            // Constructing the database is what creates the file. It closes again
                            // as the lambda returns, before the test reads the bytes and makes the
                            // link.
                            PracticeDatabase db(path);
                            return path;
                        }},
        RefusedLinkCase{"ToAnotherUsersFile", StoreError::Link::OtherOwner,
                        [](HostilePlaceTest&, const QString& home, const QString&) {
                            // For root the file lies in the home, so its owner is the one thing
                            // wrong with it. For other users the target is outside the home as
                            // well, and expecting OtherOwner there means that ownership is
                            // reported ahead of place.
                            const QString path = home + QStringLiteral("/theirs.sqlite");
                            { PracticeDatabase db(path); }
                            // Only root can give a file away; others link to one of root's.
                            if (::geteuid() != 0) return QStringLiteral("/etc/passwd");
                            return ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0 ? path
                                                                                                        : QString();
                        }}),
    [](const ::testing::TestParamInfo<RefusedLinkCase>& info) { return std::string(info.param.name); });

TEST_F(HostilePlaceTest, ALinkBesideTheFileWhereItsLogGoesIsRefused)
{
    const QString path = InHome(QStringLiteral("data/practice.sqlite"));
    MakeFile(path, 1);
    // Never created by the test, so if it exists at the end, something was written through the
    // link.
    const QString victim = Elsewhere(QStringLiteral("victim"));
    ASSERT_TRUE(QFile::link(victim, path + QStringLiteral("-wal")));
    PracticeDatabase db(path);
    EXPECT_FALSE(db.IsOpen());
    // The database path itself is an ordinary file here, so the error is not RefusedLink, and its
    // path names the log's place instead.
    EXPECT_EQ(db.Error().kind, StoreError::Kind::NotRegularFile) << db.Error().Describe();
    EXPECT_EQ(QString::fromStdString(db.Error().path), path + QStringLiteral("-wal"));
    EXPECT_FALSE(QFileInfo::exists(victim));
}

// Where the file cannot be written: the history is read, nothing new is
// kept, and the file is left as it was.
struct ReadOnlyCase {
    const char* name;
    // When true, new files can be made beside the database but the file itself cannot be changed.
    // When false, neither is possible.
    bool folderWritable;
};

class ReadOnlyPlaceTest : public HostilePlaceTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyPlaceTest, ShowsTheStoredHistoryAndSaysNothingNewCanBeKept)
{
    const QString folder = InHome(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/practice.sqlite");
    MakeFile(path, 5);
    const QByteArray before = ReadBytes(path);
    const bool root = ::geteuid() == 0;
    // As root the child becomes another user, for whom the files are
    // someone else's; otherwise the permissions are taken away.
    const QByteArray top = QFile::encodeName(m_dir.path()), home = QFile::encodeName(m_home);
    const QByteArray dir = QFile::encodeName(folder), file = QFile::encodeName(path);
    // QTemporaryDir makes its folder for the owner alone, so without this another user could not
    // even reach the file to read it.
    ASSERT_EQ(::chmod(top.constData(), 0755), 0);
    ASSERT_EQ(::chmod(home.constData(), 0755), 0);
    // 0555 still lets the folder be listed and entered but allows no new file in it, so no log can
    // be made beside the database.
    ASSERT_EQ(::chmod(dir.constData(), GetParam().folderWritable ? 0777 : 0555), 0);
    ASSERT_EQ(::chmod(file.constData(), 0444), 0);

    // Setting the real, effective and saved ids together cannot be taken back, so it is done in a
    // child. The parent keeps its rights and can restore the modes afterwards.
    EXPECT_TRUE(InChild([&] {
        if (root) {
            ASSERT_EQ(::setresgid(kNobody, kNobody, kNobody) | ::setresuid(kNobody, kNobody, kNobody), 0);
        }
        PracticeDatabase db(path);
        ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
        EXPECT_TRUE(db.IsReadOnly());
        // An open database can carry an error: the history is readable, and the kind tells why
        // nothing will be added. The refused write below leaves the same kind in place.
        EXPECT_EQ(db.Error().kind, StoreError::Kind::ReadOnlyKept) << db.Error().Describe();
        EXPECT_EQ(Rows(db), 5);
        EXPECT_FALSE(db.Write([](QSqlDatabase& c) { return InsertRows(c, 1); }));
        EXPECT_EQ(db.Error().kind, StoreError::Kind::ReadOnlyKept) << db.Error().Describe();
        EXPECT_EQ(Rows(db), 5);
        EXPECT_TRUE(StoreErrorText(db.Error()).contains(QStringLiteral("新しい記録は残せません")));
    }));
    ::chmod(dir.constData(), 0755);
    ::chmod(file.constData(), 0644);
    // Compared before the database is opened again below, now with write permission, so that this
    // opening cannot affect the result.
    EXPECT_EQ(ReadBytes(path), before);
    PracticeDatabase db(path);
    EXPECT_EQ(Rows(db), 5);
}

INSTANTIATE_TEST_SUITE_P(Places, ReadOnlyPlaceTest,
                         ::testing::Values(ReadOnlyCase{"ReadOnlyFolder", false}, ReadOnlyCase{"ReadOnlyFile", true}),
                         [](const ::testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

// Mounts a small file system of its own at mountPoint, in a user and mount
// namespace of this (child) process; false where the system allows none.
bool MountSmallDisk(const QString& mountPoint)
{
    // Both ids are read before unshare, because in a new user namespace they show as the overflow
    // id until a mapping is written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // The new user namespace gives the process the right to mount within its own mount namespace,
    // without being root outside. The kernel accepts CLONE_NEWUSER only from a process with a
    // single thread, which a freshly forked child is.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The kernel takes an id map in a single write, so a short write counts as failure and is not
    // continued.
    auto put = [](const char* file, const std::string& text) {
        const int fd = ::open(file, O_WRONLY);
        const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) ::close(fd);
        return ok;
    };
    // Without root outside, the kernel accepts a gid_map only once setgroups is denied. The result
    // is not checked here, since a refusal that matters makes the gid_map write below fail.
    put("/proc/self/setgroups", "deny");
    // The fields are the id inside, the id outside and the length of the range. For user 1000 the
    // line is "0 1000 1": the child sees itself as 0, and so it sees that user's files.
    if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    // The mount is visible in this namespace alone and goes away with the child. The parent sees
    // the folder empty throughout and has nothing to unmount.
    return ::mount("velmora-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=512k") == 0;
}

// Takes every free block of the folder's disk.
void FillDisk(const QString& folder, int n)
{
    // Each n has a filler of its own, so a second fill takes the blocks freed since the first, and
    // either can be removed separately.
    QFile filler(folder + QStringLiteral("/filler-%1").arg(n));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    // QFile buffers what it is given, so write alone could succeed on a full disk. The flush after
    // each block brings the error out and ends the loop.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}

// Differs from 0 and 1, with which the child reports passing and failing, so the parent can tell a
// system without namespaces from a failed test.
constexpr int kNoNamespaces = 77;

TEST_F(HostilePlaceTest, AFullDiskKeepsTheHistoryReadableAndSaysNothingNewCanBeKept)
{
    const QString disk = InHome(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    // InChild reduces the outcome to passed or not, which would lose the third exit code, so the
    // test forks and waits by itself.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!MountSmallDisk(disk)) ::_exit(kNoNamespaces);
        const QString path = disk + QStringLiteral("/practice.sqlite");
        MakeFile(path, 5);
        {
            // Full while the program runs: the write fails, the history stays.
            PracticeDatabase db(path);
            ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
            FillDisk(disk, 1);
            // The rows need many new pages, which the full disk cannot give.
            EXPECT_FALSE(db.Write([](QSqlDatabase& c) { return InsertRows(c, 5000); }));
            EXPECT_EQ(db.Error().kind, StoreError::Kind::DiskFull) << db.Error().Describe();
            EXPECT_TRUE(db.IsOpen());
            // The failed write leaves none of its 5000 rows behind, not even those inserted before
            // the space ran out.
            EXPECT_EQ(Rows(db), 5);
            EXPECT_TRUE(StoreErrorText(db.Error()).contains(QStringLiteral("ディスクがいっぱい")));
        }
        // Full at the start: opened for reading.
        FillDisk(disk, 2);
        PracticeDatabase db(path);
        ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
        EXPECT_EQ(Rows(db), 5);
        EXPECT_FALSE(db.Write([](QSqlDatabase& c) { return InsertRows(c, 1); }));
        EXPECT_EQ(db.Error().kind, StoreError::Kind::DiskFull) << db.Error().Describe();
        EXPECT_EQ(Rows(db), 5);
        // Room again: the next write opens it for writing and is kept.
        QFile::remove(disk + QStringLiteral("/filler-1"));
        // The same object recovers by itself: nothing reopens it between the refused write and
        // this one.
        EXPECT_TRUE(db.Write([](QSqlDatabase& c) { return InsertRows(c, 1); })) << db.Error().Describe();
        EXPECT_EQ(Rows(db), 6);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespaces) GTEST_SKIP() << "no user namespaces to mount a small disk in";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StoreErrorText, EveryKindHasASentenceThatNamesItsFile)
{
    using K = StoreError::Kind;
    // The kinds are listed by hand, so a new one is tested only once it is added here and, if its
    // sentence shows the path, to namesFile below.
    for (K kind : {K::Busy, K::SetAside, K::DamagedStuck, K::ReadOnly, K::ReadOnlyKept, K::DiskFull, K::FolderMissing,
                   K::NotRegularFile, K::RefusedLink, K::DriverMissing, K::CannotOpen, K::WriteFailed}) {
        StoreError error;
        error.kind = kind;
        // The name is not plain ASCII, so the check below also shows that UTF-8 survives the way
        // from std::string to QString.
        error.path = "/data/記録.sqlite";
        error.detail = "disk I/O error";
        error.link = StoreError::Link::Dangling;
        const QString text = StoreErrorText(error);
        EXPECT_TRUE(text.endsWith(QStringLiteral("。"))) << error.Describe() << ": " << text.toStdString();
        const bool namesFile = kind == K::SetAside || kind == K::DamagedStuck || kind == K::ReadOnly ||
                               kind == K::ReadOnlyKept || kind == K::NotRegularFile || kind == K::RefusedLink ||
                               kind == K::CannotOpen;
        // Holds in both directions: DiskFull, for example, has to leave the path out just as
        // ReadOnly has to show it.
        EXPECT_EQ(text.contains(QStringLiteral("/data/記録.sqlite")), namesFile) << error.Describe();
        if (kind == K::WriteFailed) {
            EXPECT_TRUE(text.contains(QStringLiteral("disk I/O error")));
        }
    }
    // A default error means nothing went wrong, and it gives no text at all.
    EXPECT_EQ(StoreErrorText(StoreError{}), QString());
}
