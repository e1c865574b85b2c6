// The practice database on real SQLite files in a temporary folder: creation,
// migration of an old file, and the files it must neither use nor destroy
// (locked by another copy, damaged, not a file at all).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>
#include <utility>
#include <vector>

#include "store/PracticeDatabase.h"
#include "store/PracticeSchema.h"
#include "support/TestEnvironment.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

constexpr int kShortBusyTimeoutMs = 100;

// A connection of its own, standing for another copy of the program or for
// a file written by an older one.
class RawConnection {
public:
    explicit RawConnection(const QString& path)
        : m_name(QStringLiteral("test-raw-%1").arg(++s_counter))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        m_db.open();
    }
    ~RawConnection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool Exec(const QString& sql)
    {
        QSqlQuery query(m_db);
        const bool ok = query.exec(sql);
        if (!ok) ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
        return ok;
    }
    const QSqlDatabase& Db() const { return m_db; }
    QVariant Scalar(const QString& sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql) || !query.next()) return {};
        return query.value(0);
    }

private:
    static inline int s_counter = 0;
    QString m_name;
    QSqlDatabase m_db;
};

QVariant Scalar(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next()) return {};
    return query.value(0);
}

// Every row of recitations, one string per row, in id order.
QStringList RecitationRows(const QSqlDatabase& db)
{
    QStringList rows;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT * FROM recitations ORDER BY id"))) return {QStringLiteral("<no table>")};
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < query.record().count(); ++i) fields << query.value(i).toString();
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// The table as version 1 of the program wrote it: the stored format that any
// later version must go on reading.
void WriteVersionOneFile(const QString& path, int rowCount)
{
    RawConnection raw(path);
    raw.Exec(QStringLiteral("CREATE TABLE recitations (id INTEGER PRIMARY KEY, started_at TEXT NOT NULL,"
                            " ended_at TEXT NOT NULL, first_phrase INTEGER NOT NULL, last_phrase INTEGER NOT NULL,"
                            " phrases_heard INTEGER NOT NULL, completed INTEGER NOT NULL, speed INTEGER NOT NULL,"
                            " echo INTEGER NOT NULL, pause INTEGER NOT NULL)"));
    raw.Exec(QStringLiteral("CREATE INDEX recitations_by_start ON recitations (started_at)"));
    raw.Exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < rowCount; ++i) {
        raw.Exec(QStringLiteral("INSERT INTO recitations VALUES (%1, '2024-03-%2T06:00:00+09:00',"
                                " '2024-03-%2T06:01:30+09:00', %3, 53, %4, %5, 10, 0, %6)")
                     .arg(i + 1)
                     .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                     .arg(i % 54)
                     .arg(54 - i % 54)
                     .arg(i % 2)
                     .arg(i % 21));
    }
    raw.Exec(QStringLiteral("COMMIT"));
    raw.Exec(QStringLiteral("PRAGMA user_version = 1"));
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QSqlError InsertRecitation(QSqlDatabase& db, int firstPhrase)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO recitations (started_at, ended_at, first_phrase, last_phrase,"
                                 " phrases_heard, completed, speed, echo, pause)"
                                 " VALUES ('2025-01-02T07:00:00+09:00', '2025-01-02T07:01:00+09:00', ?, 53, 3, 0, 10, 0, 0)"));
    query.addBindValue(firstPhrase);
    return query.exec() ? QSqlError() : query.lastError();
}

class PracticeDatabaseTest : public ::testing::Test {
protected:
    QString PathIn(const QString& name) const { return m_dir.filePath(name); }
    QString DbPath() const { return PathIn(QStringLiteral("practice.sqlite")); }
    QStringList FilesInFolder() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PracticeDatabaseTest, NewFileIsCreatedAtTheCurrentVersionInWalModeWithTheRecitationsColumns)
{
    {
        PracticeDatabase db(DbPath());
        ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
        EXPECT_TRUE(db.Error().Ok()) << db.Error().Describe();
        EXPECT_EQ(Scalar(db.Connection(), QStringLiteral("PRAGMA user_version")).toInt(), CurrentSchemaVersion());
        EXPECT_EQ(Scalar(db.Connection(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));

        QStringList columns;
        QSqlQuery info(db.Connection());
        ASSERT_TRUE(info.exec(QStringLiteral("PRAGMA table_info(recitations)")));
        while (info.next()) columns << info.value(1).toString();
        EXPECT_EQ(columns, (QStringList{"id", "started_at", "ended_at", "first_phrase", "last_phrase",
                                        "phrases_heard", "completed", "speed", "echo", "pause"}));

        EXPECT_TRUE(db.Write([](QSqlDatabase& c) { return InsertRecitation(c, 3); }));
        // A failing piece of work leaves nothing behind.
        EXPECT_FALSE(db.Write([](QSqlDatabase& c) {
            const QSqlError first = InsertRecitation(c, 4);
            if (first.isValid()) return first;
            QSqlQuery bad(c);
            bad.exec(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
            return bad.lastError();
        }));
        EXPECT_FALSE(db.Error().Ok());
    }
    PracticeDatabase reopened(DbPath());
    ASSERT_TRUE(reopened.IsOpen());
    EXPECT_EQ(Scalar(reopened.Connection(), QStringLiteral("SELECT group_concat(first_phrase) FROM recitations")).toString(),
              QStringLiteral("3"));
}

TEST_F(PracticeDatabaseTest, DefaultFileLivesInTheUserDataFolder)
{
    const QString expected = QString::fromStdString(TestConfigDir()) + QStringLiteral("/data/Talvix/Velmora/practice.sqlite");
    EXPECT_EQ(PracticeDatabase::DefaultPath(), expected);
    PracticeDatabase db;
    EXPECT_TRUE(db.IsOpen()) << db.Error().Describe();
    EXPECT_EQ(db.Path(), expected);
    EXPECT_TRUE(QFileInfo(expected).isFile());
}

TEST_F(PracticeDatabaseTest, VersionOneFileIsMigratedToTheCurrentVersionWithEveryRowKept)
{
    WriteVersionOneFile(DbPath(), 300);
    QStringList before;
    {
        RawConnection raw(DbPath());
        before = RecitationRows(raw.Db());
    }
    ASSERT_EQ(before.size(), 300);
    EXPECT_EQ(before[59], QStringLiteral("60|2024-03-04T06:00:00+09:00|2024-03-04T06:01:30+09:00|5|53|49|1|10|0|17"));
    {
        PracticeDatabase db(DbPath());
        ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
        EXPECT_TRUE(db.Error().Ok()) << db.Error().Describe();
        EXPECT_EQ(Scalar(db.Connection(), QStringLiteral("PRAGMA user_version")).toInt(), CurrentSchemaVersion());
        EXPECT_EQ(Scalar(db.Connection(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        EXPECT_EQ(RecitationRows(db.Connection()), before);
    }
    // A second opening finds nothing to do and changes nothing.
    PracticeDatabase again(DbPath());
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(RecitationRows(again.Connection()), before);
    EXPECT_EQ(FilesInFolder().filter(QStringLiteral("damaged")), QStringList());
}

TEST_F(PracticeDatabaseTest, FileOfALaterVersionIsUsedAsItIs)
{
    WriteVersionOneFile(DbPath(), 5);
    const int later = CurrentSchemaVersion() + 7;
    {
        RawConnection raw(DbPath());
        raw.Exec(QStringLiteral("CREATE TABLE added_later (x)"));
        raw.Exec(QStringLiteral("PRAGMA user_version = %1").arg(later));
    }
    PracticeDatabase db(DbPath());
    ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
    EXPECT_EQ(Scalar(db.Connection(), QStringLiteral("PRAGMA user_version")).toInt(), later);
    EXPECT_EQ(RecitationRows(db.Connection()).size(), 5);
    EXPECT_TRUE(db.Write([](QSqlDatabase& c) { return InsertRecitation(c, 9); }));
}

TEST_F(PracticeDatabaseTest, FileLockedByAnotherCopyAtOpeningIsLeftAloneAndUsedOnceTheLockIsGone)
{
    WriteVersionOneFile(DbPath(), 4);
    const QByteArray original = ReadBytes(DbPath());
    RawConnection other(DbPath());
    // Rollback-journal mode, as a copy that is halfway through a write: no one
    // may even read.
    other.Exec(QStringLiteral("BEGIN EXCLUSIVE"));
    other.Exec(QStringLiteral("UPDATE recitations SET pause = 0 WHERE id = 1"));

    PracticeDatabase db(DbPath(), kShortBusyTimeoutMs);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.Error().kind, StoreError::Kind::Busy) << db.Error().Describe();
    EXPECT_FALSE(db.Write([](QSqlDatabase& c) { return InsertRecitation(c, 7); }));
    EXPECT_TRUE(db.SetAsidePath().isEmpty());
    EXPECT_EQ(FilesInFolder().filter(QStringLiteral("damaged")), QStringList());

    other.Exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(ReadBytes(DbPath()), original);
    // The next write opens it, migrates it and stores the row.
    ASSERT_TRUE(db.Write([](QSqlDatabase& c) { return InsertRecitation(c, 7); })) << db.Error().Describe();
    EXPECT_TRUE(db.Error().Ok()) << db.Error().Describe();
    EXPECT_EQ(RecitationRows(db.Connection()).size(), 5);
}

TEST_F(PracticeDatabaseTest, WriteLockHeldByAnotherCopyFailsTheWriteWithinTheTimeoutAndLosesNothing)
{
    PracticeDatabase db(DbPath(), kShortBusyTimeoutMs);
    ASSERT_TRUE(db.IsOpen());
    ASSERT_TRUE(db.Write([](QSqlDatabase& c) { return InsertRecitation(c, 1); }));

    RawConnection other(DbPath());
    other.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    other.Exec(QStringLiteral("DELETE FROM recitations"));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(db.Write([](QSqlDatabase& c) { return InsertRecitation(c, 2); }));
    EXPECT_LT(clock.elapsed(), 5 * kShortBusyTimeoutMs + 500);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(db.Error().kind, StoreError::Kind::Busy) << db.Error().Describe();
    // Readers are not kept waiting by the other copy's write.
    EXPECT_EQ(RecitationRows(db.Connection()).size(), 1);

    other.Exec(QStringLiteral("ROLLBACK"));
    ASSERT_TRUE(db.Write([](QSqlDatabase& c) { return InsertRecitation(c, 2); }));
    EXPECT_TRUE(db.Error().Ok()) << db.Error().Describe();
    EXPECT_EQ(Scalar(db.Connection(), QStringLiteral("SELECT group_concat(first_phrase) FROM recitations")).toString(),
              QStringLiteral("1,2"));
    EXPECT_TRUE(db.SetAsidePath().isEmpty());
}

namespace {

struct DamageCase {
    const char* name;
    QByteArray (*make)(const QString& path); // writes the damaged file, returns its bytes
};

QByteArray GarbageBytes(const QString& path)
{
    QByteArray bytes;
    for (int i = 0; i < 8192; ++i) bytes.append(char((i * 7919 + 13) & 0xff));
    WriteBytes(path, bytes);
    return bytes;
}

QByteArray DamagedPages(const QString& path)
{
    WriteVersionOneFile(path, 2000);
    QByteArray bytes = ReadBytes(path);
    const int pageSize = 4096;
    // The header and the schema page stay whole; the table's pages after it do not.
    for (int i = 2 * pageSize; i < 6 * pageSize && i < bytes.size(); ++i) bytes[i] = char(0xA5 ^ (i & 0x3f));
    WriteBytes(path, bytes);
    return bytes;
}

QByteArray TruncatedFile(const QString& path)
{
    WriteVersionOneFile(path, 2000);
    const QByteArray bytes = ReadBytes(path).left(3 * 4096);
    WriteBytes(path, bytes);
    return bytes;
}

// As a crash leaves a file: its last rows still in the write-ahead log
// beside it (copied while the writer had it open). The table's early pages
// in the file itself are damaged.
QByteArray DamagedPagesWithALog(const QString& path)
{
    const QString live = path + QStringLiteral(".live");
    WriteVersionOneFile(live, 2000);
    {
        RawConnection raw(live);
        raw.Exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        for (int i = 0; i < 40; ++i)
            raw.Exec(QStringLiteral("INSERT INTO recitations (started_at, ended_at, first_phrase, last_phrase,"
                                    " phrases_heard, completed, speed, echo, pause) VALUES"
                                    " ('2024-04-01T06:00:00+09:00', '2024-04-01T06:01:30+09:00', 0, 53, 54, 1, 10, 0, 0)"));
        WriteBytes(path + QStringLiteral("-wal"), ReadBytes(live + QStringLiteral("-wal")));
        WriteBytes(path, ReadBytes(live));
    }
    for (const char* gone : {"", "-wal", "-shm"}) QFile::remove(live + QLatin1String(gone));
    EXPECT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 4096);
    QByteArray bytes = ReadBytes(path);
    for (int i = 3 * 4096; i < 6 * 4096 && i < bytes.size(); ++i) bytes[i] = char(0x5A ^ (i & 0x3f));
    WriteBytes(path, bytes);
    return bytes;
}

// As a crash of a program writing without the write-ahead log leaves a
// file: a rollback journal beside it holding the pages as they were before
// the write that was cut short, some of them already overwritten in the
// file (copied while the writer had its transaction open).
void FileUnderAHotJournal(const QString& path)
{
    const QString live = path + QStringLiteral(".live");
    WriteVersionOneFile(live, 2000);
    {
        RawConnection raw(live);
        raw.Exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        // A cache of a few pages spills the changes into the file at once.
        raw.Exec(QStringLiteral("PRAGMA cache_size = 2"));
        raw.Exec(QStringLiteral("BEGIN"));
        raw.Exec(QStringLiteral("UPDATE recitations SET started_at = '2099-12-31T23:59:59+09:00' WHERE id > 1500"));
        WriteBytes(path + QStringLiteral("-journal"), ReadBytes(live + QStringLiteral("-journal")));
        WriteBytes(path, ReadBytes(live));
        raw.Exec(QStringLiteral("ROLLBACK"));
    }
    for (const char* gone : {"", "-journal"}) QFile::remove(live + QLatin1String(gone));
    EXPECT_GT(QFileInfo(path + QStringLiteral("-journal")).size(), 4096);
}

// Its early table pages, which the cut-short write never touched, damaged
// too: played back, the journal would change the file and then be deleted.
QByteArray DamagedPagesUnderAHotJournal(const QString& path)
{
    FileUnderAHotJournal(path);
    QByteArray bytes = ReadBytes(path);
    for (int i = 2 * 4096; i < 4 * 4096 && i < bytes.size(); ++i) bytes[i] = char(0x3C ^ (i & 0x3f));
    WriteBytes(path, bytes);
    return bytes;
}

} // namespace

class DamagedFileTest : public PracticeDatabaseTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileTest, IsKeptAsideUnchangedAndANewFileIsStarted)
{
    const QByteArray damaged = GetParam().make(DbPath());
    // A log or a journal left beside it is part of it, and kept with it as
    // it was: nothing of it is written back into the damaged file.
    std::vector<std::pair<QString, QByteArray>> sidecars;
    for (const char* sidecar : {"-wal", "-journal"}) {
        const QString file = DbPath() + QLatin1String(sidecar);
        if (QFileInfo::exists(file)) sidecars.emplace_back(QLatin1String(sidecar), ReadBytes(file));
    }
    PracticeDatabase db(DbPath());
    ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();

    const QString aside = PathIn(QStringLiteral("practice-damaged-1.sqlite"));
    EXPECT_EQ(db.SetAsidePath(), aside);
    EXPECT_EQ(db.Error().kind, StoreError::Kind::SetAside) << db.Error().Describe();
    EXPECT_EQ(QString::fromStdString(db.Error().path), aside);
    EXPECT_EQ(ReadBytes(aside), damaged);
    for (const auto& [sidecar, bytes] : sidecars) EXPECT_EQ(ReadBytes(aside + sidecar), bytes) << sidecar.toStdString();
    // The new file is written with the log; no journal is left to it.
    EXPECT_FALSE(QFileInfo::exists(DbPath() + QStringLiteral("-journal")));

    EXPECT_EQ(Scalar(db.Connection(), QStringLiteral("PRAGMA user_version")).toInt(), CurrentSchemaVersion());
    EXPECT_EQ(RecitationRows(db.Connection()), QStringList());
    EXPECT_TRUE(db.Write([](QSqlDatabase& c) { return InsertRecitation(c, 3); }));
    // The user is told for the rest of the session.
    EXPECT_EQ(db.Error().kind, StoreError::Kind::SetAside);
    EXPECT_EQ(QString::fromStdString(db.Error().path), aside);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFileTest,
                         ::testing::Values(DamageCase{"GarbageBytes", GarbageBytes},
                                           DamageCase{"DamagedPages", DamagedPages},
                                           DamageCase{"Truncated", TruncatedFile},
                                           DamageCase{"DamagedPagesWithALog", DamagedPagesWithALog},
                                           DamageCase{"DamagedPagesUnderAHotJournal", DamagedPagesUnderAHotJournal}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PracticeDatabaseTest, ASecondDamagedFileNeverReplacesAnEarlierOneOrAFileOfTheUser)
{
    WriteBytes(PathIn(QStringLiteral("practice-damaged-1.sqlite")), "the user's own file");
    const QByteArray first = GarbageBytes(DbPath());
    {
        PracticeDatabase db(DbPath());
        ASSERT_TRUE(db.IsOpen());
        EXPECT_EQ(db.SetAsidePath(), PathIn(QStringLiteral("practice-damaged-2.sqlite")));
    }
    const QByteArray second = QByteArray(5000, 'x');
    WriteBytes(DbPath(), second);
    {
        PracticeDatabase db(DbPath());
        ASSERT_TRUE(db.IsOpen());
        EXPECT_EQ(db.SetAsidePath(), PathIn(QStringLiteral("practice-damaged-3.sqlite")));
    }
    EXPECT_EQ(ReadBytes(PathIn(QStringLiteral("practice-damaged-1.sqlite"))), QByteArray("the user's own file"));
    EXPECT_EQ(ReadBytes(PathIn(QStringLiteral("practice-damaged-2.sqlite"))), first);
    EXPECT_EQ(ReadBytes(PathIn(QStringLiteral("practice-damaged-3.sqlite"))), second);
}

TEST_F(PracticeDatabaseTest, PathThatCannotHoldAFileLeavesTheDatabaseClosedWithAReason)
{
    struct Case {
        const char* name;
        QString path;
    };
    QDir(m_dir.path()).mkdir(QStringLiteral("practice.sqlite"));
    const Case cases[] = {
        {"a folder in its place", DbPath()},
        {"a missing folder", PathIn(QStringLiteral("missing/practice.sqlite"))},
        {"no folder at all", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PracticeDatabase db(c.path, kShortBusyTimeoutMs);
        EXPECT_FALSE(db.IsOpen());
        EXPECT_FALSE(db.Error().Ok());
        EXPECT_FALSE(db.Write([](QSqlDatabase& conn) { return InsertRecitation(conn, 0); }));
    }
    EXPECT_TRUE(QFileInfo(DbPath()).isDir());
    EXPECT_EQ(FilesInFolder(), QStringList{"practice.sqlite"});
}

TEST_F(PracticeDatabaseTest, AHealthyFileUnderAHotJournalIsRolledBackAndKept)
{
    // The journal is SQLite's own way back to the file before the write
    // that was cut short: played back, nothing is set aside.
    WriteVersionOneFile(PathIn(QStringLiteral("before.sqlite")), 2000);
    QStringList before;
    {
        RawConnection raw(PathIn(QStringLiteral("before.sqlite")));
        before = RecitationRows(raw.Db());
    }
    FileUnderAHotJournal(DbPath());
    PracticeDatabase db(DbPath());
    ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
    EXPECT_TRUE(db.SetAsidePath().isEmpty());
    EXPECT_TRUE(db.Error().Ok()) << db.Error().Describe();
    EXPECT_EQ(FilesInFolder().filter(QStringLiteral("damaged")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(DbPath() + QStringLiteral("-journal")));
    EXPECT_EQ(RecitationRows(db.Connection()), before);
}
