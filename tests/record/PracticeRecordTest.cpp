// The record on a real database file: the rows it writes, what it keeps when
// another copy holds the file, the totals per day and the CSV export.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include "record/PracticeRecord.h"

namespace {

QDateTime At(int y, int mo, int d, int h, int mi, int s, int offsetSeconds)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(offsetSeconds));
}

RecitationEntry Entry(const QDateTime& start, int seconds, bool completed, int first = 0, int last = 53)
{
    RecitationEntry e;
    e.startedAt = start;
    e.endedAt = start.addSecs(seconds);
    e.firstPhrase = first;
    e.lastPhrase = last;
    e.phrasesHeard = completed ? last - first + 1 : 1;
    e.completed = completed;
    return e;
}

QStringList Column(PracticeRecord& record, const QString& column)
{
    QStringList values;
    QSqlQuery q(record.Database().Connection());
    q.exec(QStringLiteral("SELECT %1 FROM recitations ORDER BY id").arg(column));
    while (q.next()) values << q.value(0).toString();
    return values;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PracticeRecordTest : public ::testing::Test {
protected:
    QString DbPath() const { return m_dir.filePath(QStringLiteral("practice.sqlite")); }
    QTemporaryDir m_dir;
};

}  // namespace

TEST(PracticeRecordTimestamp, IsLocalTimeWithItsOffset)
{
    EXPECT_EQ(PracticeRecord::Timestamp(At(2025, 4, 1, 6, 30, 5, 9 * 3600)), "2025-04-01T06:30:05+09:00");
    EXPECT_EQ(PracticeRecord::Timestamp(At(2025, 12, 31, 23, 59, 59, -(3 * 3600 + 1800))), "2025-12-31T23:59:59-03:30");
    EXPECT_EQ(PracticeRecord::Timestamp(At(2025, 1, 2, 0, 0, 0, 0)), "2025-01-02T00:00:00+00:00");
    const QDateTime local = QDateTime::currentDateTime();
    EXPECT_EQ(QDateTime::fromString(PracticeRecord::Timestamp(local), Qt::ISODate).toSecsSinceEpoch(),
              local.toSecsSinceEpoch());
}

TEST_F(PracticeRecordTest, EachEntryIsOneRowWithEveryField)
{
    PracticeRecord record(DbPath());
    RecitationEntry e = Entry(At(2025, 4, 1, 6, 30, 0, 9 * 3600), 95, false, 3, 7);
    e.phrasesHeard = 2;
    e.speed = 15;
    e.echo = 1;
    e.pause = 5;
    ASSERT_TRUE(record.Add(e));
    QSqlQuery q(record.Database().Connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT started_at, ended_at, first_phrase, last_phrase, phrases_heard,"
                                      " completed, speed, echo, pause FROM recitations")));
    ASSERT_TRUE(q.next());
    QStringList fields;
    for (int i = 0; i < 9; ++i) fields << q.value(i).toString();
    EXPECT_EQ(fields, (QStringList{"2025-04-01T06:30:00+09:00", "2025-04-01T06:31:35+09:00", "3", "7", "2", "0", "15",
                                   "1", "5"}));
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(record.Error().Ok()) << record.Error().Describe();
}

TEST_F(PracticeRecordTest, ARecordingIsLinkedToTheRowOfTheRecitationItWasMadeDuring)
{
    PracticeRecord record(DbPath());
    RecitationEntry plain = Entry(At(2025, 4, 1, 6, 0, 0, 3600), 60, true);
    RecitationEntry recorded = Entry(At(2025, 4, 1, 7, 0, 0, 3600), 60, false);
    recorded.recording = QStringLiteral("2025-04-01_07-00-00.flac");
    ASSERT_TRUE(record.Add(plain));
    ASSERT_TRUE(record.Add(recorded));
    QSqlQuery q(record.Database().Connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT r.file, t.started_at FROM recordings r JOIN recitations t"
                                      " ON t.id = r.recitation")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), recorded.recording);
    EXPECT_EQ(q.value(1).toString(), "2025-04-01T07:00:00+01:00");
    EXPECT_FALSE(q.next()) << "a recitation without a recording has no link";
}

TEST_F(PracticeRecordTest, RowsKeptBackByALockAreWrittenWithTheNextOneOrAtTheEnd)
{
    auto* record = new PracticeRecord(DbPath());
    ASSERT_TRUE(record->Database().IsOpen());
    const QString name = QStringLiteral("other-copy");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(DbPath());
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

        EXPECT_FALSE(record->Add(Entry(At(2025, 4, 1, 6, 0, 0, 3600), 60, true)));
        EXPECT_EQ(record->PendingCount(), 1);
        EXPECT_EQ(record->Error().kind, StoreError::Kind::Busy) << record->Error().Describe();
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));

        // The next recitation brings the kept one along, in its order.
        EXPECT_TRUE(record->Add(Entry(At(2025, 4, 1, 7, 0, 0, 3600), 60, false)));
        EXPECT_EQ(record->PendingCount(), 0);
        EXPECT_EQ(Column(*record, "completed"), (QStringList{"1", "0"}));

        // Kept back again, and the program ends after the lock is gone.
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        EXPECT_FALSE(record->Add(Entry(At(2025, 4, 2, 7, 0, 0, 3600), 60, true)));
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        delete record;
        QSqlQuery count(other);
        ASSERT_TRUE(count.exec(QStringLiteral("SELECT count(*) FROM recitations")));
        ASSERT_TRUE(count.next());
        EXPECT_EQ(count.value(0).toInt(), 3);
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A lock held by another connection for the whole run: the row waits in
// its kept file across the quit and is written once at the next start.
TEST_F(PracticeRecordTest, ARowKeptBackByALockAtQuitIsWrittenAtTheNextStartAndNeverTwice)
{
    constexpr int kShortBusyTimeoutMs = 50;
    { PracticeRecord first(DbPath(), kShortBusyTimeoutMs); ASSERT_TRUE(first.Add(Entry(At(2025, 4, 1, 6, 0, 0, 3600), 60, true))); }
    const QString name = QStringLiteral("holder");
    QStringList kept;
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(DbPath());
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        {
            PracticeRecord record(DbPath(), kShortBusyTimeoutMs);
            RecitationEntry e = Entry(At(2025, 4, 2, 6, 0, 0, 3600), 60, true);
            e.recording = QStringLiteral("2025-04-02-060000.wav");
            e.speed = 13;
            EXPECT_FALSE(record.Add(e));
            EXPECT_EQ(record.PendingCount(), 1);
        }  // the program quits with the lock still held
        lock.exec(QStringLiteral("ROLLBACK"));
        other.close();
        kept = QDir(m_dir.path()).entryList({QStringLiteral("practice-kept-*.json")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
    }
    QSqlDatabase::removeDatabase(name);
    const QString keptPath = m_dir.filePath(kept.front());
    const QByteArray keptBytes = ReadAll(keptPath);

    {
        PracticeRecord next(DbPath(), kShortBusyTimeoutMs);
        EXPECT_EQ(next.PendingCount(), 0) << "written at the start";
        EXPECT_EQ(Column(next, "started_at"), (QStringList{"2025-04-01T06:00:00+01:00", "2025-04-02T06:00:00+01:00"}));
        EXPECT_EQ(Column(next, "speed"), (QStringList{"10", "13"}));
        QSqlQuery link(next.Database().Connection());
        ASSERT_TRUE(link.exec(QStringLiteral("SELECT file FROM recordings")) && link.next());
        EXPECT_EQ(link.value(0).toString(), QStringLiteral("2025-04-02-060000.wav"));
        EXPECT_FALSE(QFileInfo::exists(keptPath));
    }
    // As if the program had been killed after writing the row and before
    // removing its file: the row is not written again.
    {
        QFile back(keptPath);
        ASSERT_TRUE(back.open(QIODevice::WriteOnly));
        back.write(keptBytes);
    }
    PracticeRecord again(DbPath(), kShortBusyTimeoutMs);
    EXPECT_EQ(Column(again, "started_at").size(), 2);
    EXPECT_FALSE(QFileInfo::exists(keptPath));
}

TEST_F(PracticeRecordTest, AKeptFileTheProgramWouldNotHaveWrittenIsLeftAsItIsAndWritesNothing)
{
    const QList<QByteArray> hostile = {
        "not json", "{}", R"([{"started_at":"yesterday"}])",
        R"([{"started_at":"2025-04-02T06:00:00+01:00","ended_at":"2025-04-02T06:01:00+01:00","first_phrase":99,)"
        R"("last_phrase":53,"phrases_heard":1,"completed":true,"speed":10,"echo":0,"pause":0,"recording":""}])",
        R"([{"started_at":"2025-04-02T06:00:00+01:00","ended_at":"2025-04-02T06:01:00+01:00","first_phrase":0,)"
        R"("last_phrase":53,"phrases_heard":1,"completed":true,"speed":10,"echo":0,"pause":0,"recording":"../x"}])",
    };
    for (int i = 0; i < hostile.size(); ++i) {
        QFile f(m_dir.filePath(QStringLiteral("practice-kept-%1.json").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hostile[i]);
    }
    PracticeRecord record(DbPath());
    EXPECT_EQ(record.PendingCount(), 0);
    EXPECT_EQ(Column(record, "id"), QStringList());
    for (int i = 0; i < hostile.size(); ++i)
        EXPECT_EQ(ReadAll(m_dir.filePath(QStringLiteral("practice-kept-%1.json").arg(i))), hostile[i]);
}

TEST_F(PracticeRecordTest, TotalsPerDayFollowTheLocalDateOfTheStart)
{
    PracticeRecord record(DbPath());
    // 23:50 in Tokyo is still the 1st there, though the 1st in UTC too; 00:10
    // on the 2nd in Tokyo is the 1st in UTC but counts for the 2nd.
    ASSERT_TRUE(record.Add(Entry(At(2025, 4, 1, 23, 50, 0, 9 * 3600), 20 * 60, true)));
    ASSERT_TRUE(record.Add(Entry(At(2025, 4, 2, 0, 10, 0, 9 * 3600), 90, false)));
    ASSERT_TRUE(record.Add(Entry(At(2025, 4, 2, 6, 0, 0, 9 * 3600), 150, true)));
    // A change of the clock within a recitation: 01:59 +01:00 to 01:09 +00:00 is 10 minutes.
    RecitationEntry overChange = Entry(At(2025, 10, 26, 1, 59, 0, 3600), 0, true);
    overChange.endedAt = At(2025, 10, 26, 1, 9, 0, 0);
    ASSERT_TRUE(record.Add(overChange));
    // A row edited by hand so that it names no date counts for no day.
    QSqlQuery edit(record.Database().Connection());
    ASSERT_TRUE(edit.exec(QStringLiteral("INSERT INTO recitations (started_at, ended_at, first_phrase, last_phrase,"
                                         " phrases_heard, completed, speed, echo, pause)"
                                         " VALUES ('yesterday', 'today', 0, 53, 54, 1, 10, 0, 0)")));

    const std::vector<DayTotal> days = record.DayTotals();
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0], (DayTotal{DayNumber({2025, 4, 1}), 1, 1, 1200, 1, 0}));
    EXPECT_EQ(days[1], (DayTotal{DayNumber({2025, 4, 2}), 2, 1, 240, 1, 0}));
    EXPECT_EQ(days[2], (DayTotal{DayNumber({2025, 10, 26}), 1, 1, 600, 1, 0}));
}

// A completed pass over phrases 0 to 53 is a full recitation, over any other
// passage a drill; one stopped is neither. Rows written before the record
// knew drills count by their phrases all the same.
TEST_F(PracticeRecordTest, FullRecitationsAndDrillsOfAPassageAreCountedApart)
{
    {
        // A file as the program wrote it before goals: version 2.
        PracticeDatabase db(DbPath());
        ASSERT_TRUE(db.IsOpen());
        QSqlQuery q(db.Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE goals")));
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = 2")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO recitations (started_at, ended_at, first_phrase, last_phrase,"
                                          " phrases_heard, completed, speed, echo, pause) VALUES"
                                          " ('2025-04-01T06:00:00+09:00', '2025-04-01T06:02:00+09:00', 0, 53, 54, 1, 10, 0, 0),"
                                          " ('2025-04-01T07:00:00+09:00', '2025-04-01T07:00:30+09:00', 3, 7, 5, 1, 10, 0, 0)")));
    }
    PracticeRecord record(DbPath());
    const QDateTime morning = At(2025, 4, 1, 8, 0, 0, 9 * 3600);
    ASSERT_TRUE(record.Add(Entry(morning, 100, true)));             // full
    ASSERT_TRUE(record.Add(Entry(morning.addSecs(200), 20, true, 48, 53)));  // the mantra: a drill
    ASSERT_TRUE(record.Add(Entry(morning.addSecs(300), 20, true, 0, 52)));   // all but the title: a drill
    ASSERT_TRUE(record.Add(Entry(morning.addSecs(400), 50, false)));  // stopped: neither
    const std::vector<DayTotal> days = record.DayTotals();
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].recitations, 6);
    EXPECT_EQ(days[0].completed, 5);
    EXPECT_EQ(days[0].full, 2);
    EXPECT_EQ(days[0].drills, 3);
    EXPECT_EQ(Column(record, "count(*)"), (QStringList{"6"})) << "no row lost in the migration";
    // And the migration brought the table of goals.
    EXPECT_TRUE(record.SetGoal(PracticeGoal{PracticeGoal::Kind::Days, 7, 0}));
}

// The goal set last is the goal; taking it back leaves none; rows that make
// no sense (edited by hand) are no goal. It counts from the day it was set.
TEST_F(PracticeRecordTest, TheGoalSetLastIsKeptAndNonsenseIsNoGoal)
{
    PracticeRecord record(DbPath());
    EXPECT_EQ(record.Goal(), std::nullopt);
    PracticeGoal goal;
    goal.kind = PracticeGoal::Kind::Recitations;
    goal.target = 108;
    ASSERT_TRUE(record.SetGoal(goal, At(2025, 5, 1, 21, 0, 0, 9 * 3600)));
    goal.since = DayNumber({2025, 5, 1});
    EXPECT_EQ(record.Goal(), goal);
    PracticeGoal days{PracticeGoal::Kind::Days, 30, 0};
    ASSERT_TRUE(record.SetGoal(days, At(2025, 5, 3, 6, 0, 0, 9 * 3600)));
    days.since = DayNumber({2025, 5, 3});
    EXPECT_EQ(record.Goal(), days);
    ASSERT_TRUE(record.SetGoal(std::nullopt, At(2025, 5, 4, 6, 0, 0, 9 * 3600)));
    EXPECT_EQ(record.Goal(), std::nullopt);
    // Goals the window cannot set are refused and store nothing.
    EXPECT_FALSE(record.SetGoal(PracticeGoal{PracticeGoal::Kind::Recitations, 0, 0}));
    EXPECT_FALSE(record.SetGoal(PracticeGoal{PracticeGoal::Kind::Days, PracticeGoal::kMaxDays + 1, 0}));
    EXPECT_EQ(record.Goal(), std::nullopt);

    for (const char* row : {"('recitations', 0, '2025-05-05T06:00:00+09:00')", "('weeks', 5, '2025-05-05T06:00:00+09:00')",
                            "('days', 10001, '2025-05-05T06:00:00+09:00')", "('days', 'many', '2025-05-05T06:00:00+09:00')",
                            "('days', 5, 'yesterday')"}) {
        QSqlQuery q(record.Database().Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO goals (kind, target, set_at) VALUES %1").arg(QLatin1String(row))));
        EXPECT_EQ(record.Goal(), std::nullopt) << row;
    }
}

TEST_F(PracticeRecordTest, FinishedTracingSheetsAreCounted)
{
    PracticeRecord record(DbPath());
    EXPECT_EQ(record.FinishedSheets(), 0);
    QSqlQuery q(record.Database().Connection());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO sheets (started_at, finished_at) VALUES"
                                      " ('2025-04-01T06:00:00+09:00', '2025-04-02T06:00:00+09:00'),"
                                      " ('2025-04-03T06:00:00+09:00', NULL),"
                                      " ('2025-04-04T06:00:00+09:00', '2025-04-05T06:00:00+09:00')")));
    EXPECT_EQ(record.FinishedSheets(), 2);
}

TEST_F(PracticeRecordTest, StartsThatAreNoDayOfTheCalendarCountForNoDay)
{
    // Each is near a date the record holds: read loosely, it would count for
    // that day a second time, out of day order, and the figures would go
    // wrong (today's count, the streak).
    PracticeRecord record(DbPath());
    ASSERT_TRUE(record.Add(Entry(At(2025, 3, 2, 7, 0, 0, 9 * 3600), 600, true)));
    ASSERT_TRUE(record.Add(Entry(At(2025, 3, 31, 7, 0, 0, 9 * 3600), 600, true)));
    ASSERT_TRUE(record.Add(Entry(At(2025, 4, 1, 7, 0, 0, 9 * 3600), 600, true)));
    const char* const notDays[] = {
        "2025*04-01T07:00:00+09:00",  // another separator
        "2025-4 -01T07:00:00+09:00",  // a space for a digit
        "2025-04- 1T07:00:00+09:00",
        "+025-04-01T07:00:00+09:00",  // a sign
        "2025-02-30T07:00:00+09:00",  // no such day (not 2 March)
        "2025-13-01T07:00:00+09:00",
        "2025-03-３１T07:00:00+09:00",  // digits of another script
        "0000-03-31T07:00:00+09:00",  // no year 0
    };
    for (const char* start : notDays) {
        QSqlQuery edit(record.Database().Connection());
        edit.prepare(QStringLiteral("INSERT INTO recitations (started_at, ended_at, first_phrase, last_phrase,"
                                    " phrases_heard, completed, speed, echo, pause)"
                                    " VALUES (?, '2025-04-01T07:10:00+09:00', 0, 53, 54, 1, 10, 0, 0)"));
        edit.addBindValue(QString::fromUtf8(start));
        ASSERT_TRUE(edit.exec()) << start;
    }

    const std::vector<DayTotal> days = record.DayTotals();
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0], (DayTotal{DayNumber({2025, 3, 2}), 1, 1, 600, 1, 0}));
    EXPECT_EQ(days[1], (DayTotal{DayNumber({2025, 3, 31}), 1, 1, 600, 1, 0}));
    EXPECT_EQ(days[2], (DayTotal{DayNumber({2025, 4, 1}), 1, 1, 600, 1, 0}));
    const PracticeSummary summary = Summarise(days, DayNumber({2025, 4, 1}));
    EXPECT_EQ(summary.today, 1);
    EXPECT_EQ(summary.currentStreak, 2);
    EXPECT_EQ(summary.total, 3);
}

TEST_F(PracticeRecordTest, CsvGivesEachStartsLocalDateAndTimeAndItsLengthAsASpreadsheetReadsThem)
{
    struct Case {
        const char* started;
        const char* ended;
        const char* tail;  // date,time,duration
    };
    const Case cases[] = {
        {"2025-04-01T06:30:05+09:00", "2025-04-01T06:31:37+09:00", "2025-04-01,06:30:05,0:01:32"},
        {"2025-12-31T23:59:00-03:30", "2026-01-01T01:04:09-03:30", "2025-12-31,23:59:00,1:05:09"},
        // Across the clock going forward: two minutes, not an hour and two.
        {"2025-03-30T01:59:00+01:00", "2025-03-30T03:01:00+02:00", "2025-03-30,01:59:00,0:02:00"},
        // Edited by hand: what is no time gives nothing rather than a guess.
        {"gestern früh", "2025-04-01T06:31:37+09:00", ",,"},
        {"2025-02-30T06:00:00+09:00", "2025-02-30T06:01:00+09:00", ",,"},
        {"2025-04-01T25:00:00+09:00", "2025-04-01T06:31:37+09:00", ",,"},
        {"2025-04-01T06:30:05+09:00", "2025-04-01T06:00:00+09:00", "2025-04-01,06:30:05,"},
    };
    PracticeRecord record(DbPath());
    ASSERT_TRUE(record.Database().Write([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO recitations (started_at, ended_at, first_phrase, last_phrase,"
                                 " phrases_heard, completed, speed, echo, pause) VALUES (?, ?, 0, 53, 54, 1, 10, 0, 0)"));
        for (const Case& c : cases) {
            q.addBindValue(QString::fromUtf8(c.started));
            q.addBindValue(QString::fromUtf8(c.ended));
            if (!q.exec()) return q.lastError();
        }
        return QSqlError();
    }));
    const QString csv = m_dir.filePath(QStringLiteral("out.csv"));
    QString error;
    ASSERT_TRUE(record.ExportCsv(csv, &error)) << error.toStdString();
    const QStringList lines = QString::fromUtf8(ReadAll(csv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(cases)) + 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(",pause,date,time,duration")));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(lines[static_cast<qsizetype>(i) + 1].endsWith(QStringLiteral(",0,0,") + QString::fromUtf8(cases[i].tail)))
            << lines[static_cast<qsizetype>(i) + 1].toStdString();
        EXPECT_TRUE(lines[static_cast<qsizetype>(i) + 1].contains(QString::fromUtf8(cases[i].started))) << "kept as stored";
    }
}

TEST_F(PracticeRecordTest, CsvHasAHeaderAndEveryRowAndReplacesAFileOnlyWhole)
{
    PracticeRecord record(DbPath());
    ASSERT_TRUE(record.Add(Entry(At(2025, 4, 1, 6, 0, 0, 9 * 3600), 60, true, 3, 7)));
    ASSERT_TRUE(record.Add(Entry(At(2025, 4, 2, 6, 0, 0, 9 * 3600), 30, false)));
    QSqlQuery edit(record.Database().Connection());
    ASSERT_TRUE(edit.exec(QStringLiteral("UPDATE recitations SET ended_at = '壊れた,\"値\"' WHERE id = 2")));

    const QString csv = m_dir.filePath(QStringLiteral("out.csv"));
    QFile old(csv);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older export that is longer than the new one will be, by far, by very far indeed\n\n\n\n\n\n\n\n\n");
    old.close();
    QString error;
    ASSERT_TRUE(record.ExportCsv(csv, &error)) << error.toStdString();
    // The stored columns as they were, then the start's local date and
    // time and the length as a spreadsheet reads them (none for a row whose
    // end is no time).
    EXPECT_EQ(QString::fromUtf8(ReadAll(csv)),
              QStringLiteral("id,started_at,ended_at,first_phrase,last_phrase,phrases_heard,completed,speed,echo,pause,"
                             "date,time,duration\n"
                             "1,2025-04-01T06:00:00+09:00,2025-04-01T06:01:00+09:00,3,7,5,1,10,0,0,2025-04-01,06:00:00,0:01:00\n"
                             "2,2025-04-02T06:00:00+09:00,\"壊れた,\"\"値\"\"\",0,53,1,0,10,0,0,2025-04-02,06:00:00,\n"));

    // Into a folder that is not there: a reason, and nothing written.
    const QString nowhere = m_dir.filePath(QStringLiteral("missing/out.csv"));
    EXPECT_FALSE(record.ExportCsv(nowhere, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(nowhere));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("out")), QStringList{"out.csv"});
}
