// Makes the committed seeds of the practice_database and stored_strokes
// targets with the program's own classes, so that they are files the
// program itself writes:
//
//   cmake --build build-fuzz --target make_practice_seeds
//   build-fuzz/fuzz/make_practice_seeds tests/fuzz/corpus
//
// Databases: a fresh file; one with recitations over several days and a
// finished and a current sheet with strokes; the same left with its
// write-ahead log by a crash (the two files one after the other, as the
// target reads them); a file of version 1; and a few damaged copies
// (cut short, bytes flipped in the rows, the strokes and the header), and
// one whose stroke rows were edited by hand.
// Strokes: the blobs of the tests' strokes.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariant>
#include <cmath>
#include <cstdio>
#include <random>

#include "store/PracticeDatabase.h"
#include "record/PracticeRecord.h"
#include "tracing/SheetStore.h"
#include "tracing/StrokeBlob.h"

namespace {

// A file that cannot be opened reads as empty, with no message, so a missing log would simply add
// nothing to the database it is joined to.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The folder must exist already, which is why main makes both before the first call. A short write
// counts as failure too.
bool Save(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: %lld bytes\n", qPrintable(path), static_cast<long long>(bytes.size()));
    return true;
}

// Points run leftwards 0.7 apart while the height swings 20 around y0 and the pressure stays
// between 0 and 1. The same arguments give the same points, which main relies on when it encodes
// PenStroke(24) again to find it in the database.
InkStroke PenStroke(int points, float x0 = 900, float y0 = 48)
{
    InkStroke s;
    s.tool = InkTool::Pen;
    s.width = 4.2f;
    s.started = 1767225600123;
    for (int i = 0; i < points; ++i)
        s.points.push_back({static_cast<float>(x0 - i * 0.7), static_cast<float>(y0 + 20.0 * std::sin(i * 0.1)),
                            static_cast<float>(0.5 + 0.5 * std::sin(i * 0.05)), static_cast<uint32_t>(i * 5)});
    return s;
}

InkStroke MouseLine(float x0, float y0, float x1, float y1, int points)
{
    InkStroke s;
    s.tool = InkTool::Mouse;
    s.width = 2.8f;
    for (int i = 0; i < points; ++i) {
        // Dividing by points - 1 puts the last point exactly on (x1, y1). It needs at least two
        // points, as one would divide zero by zero.
        const float t = static_cast<float>(i) / static_cast<float>(points - 1);
        s.points.push_back({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 1, static_cast<uint32_t>(i * 5)});
    }
    return s;
}

std::vector<std::pair<const char*, InkStroke>> Strokes()
{
    InkStroke far;
    far.tool = InkTool::Mouse;
    far.width = 2.8f;
    far.started = -5;
    // Coordinates below zero and a million away, and a time that fits 32 bits unsigned but not
    // signed.
    far.points = {{-3.25f, 1000.5f, 1.0f, 0}, {1e6f, -1e6f, 0.0f, 4000000000u}};
    InkStroke zigzag;
    zigzag.width = 6;
    // Even points lie at y 30 and odd ones at 10, so the line turns sharply at each inner point.
    for (int i = 0; i < 40; ++i) zigzag.points.push_back({10.0f + i * 2.0f, (i % 2) ? 10.0f : 30.0f, 1, static_cast<uint32_t>(i * 5)});
    InkStroke hairpin = MouseLine(10, 10, 60, 10, 30);
    // The way back runs from x 60 to 10.7, 1.5 beside the way out. Its times go on from 150, as
    // the way out ended at 29 * 5 = 145.
    for (int i = 0; i < 30; ++i) hairpin.points.push_back({60.0f - i * 1.7f, 11.5f, 1, static_cast<uint32_t>(150 + i * 5)});
    InkStroke scribble;
    scribble.width = 5;
    // The fixed seed repeats the same walk on each run with the same standard library; another
    // library's distribution may give other numbers.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    float x = 50, y = 20;
    for (int i = 0; i < 200; ++i) {
        // A step is at most 3 along each axis, and the clamp keeps the walk between 5 and 95
        // across and 5 and 35 down.
        x = std::clamp(x + (u(rng) - 0.5f) * 6, 5.0f, 95.0f);
        y = std::clamp(y + (u(rng) - 0.5f) * 6, 5.0f, 35.0f);
        scribble.points.push_back({x, y, 1, static_cast<uint32_t>(i * 5)});
    }
    InkStroke dot;
    dot.width = 4;
    dot.points = {{20, 20, 1, 0}};
    InkStroke light = PenStroke(60, 95, 10);
    for (InkPoint& p : light.points) p.pressure = 0.2f;
    // The names become the file names of the seeds.
    return {{"pen-1-point", PenStroke(1)}, {"pen-40-points", PenStroke(40)},   {"pen-light", light},
            {"mouse-far-apart", far},      {"mouse-zigzag", zigzag},           {"mouse-hairpin", hairpin},
            {"mouse-scribble", scribble},  {"mouse-dot", dot},                 {"mouse-line", MouseLine(5, 10, 95, 10, 60)}};
}

// Days count back from a fixed date in a fixed zone, so neither the clock nor the zone of the
// machine changes the seeds. With daysBefore 3 the start is 29 March 2025, the date main looks for
// to damage.
RecitationEntry Recitation(int daysBefore, int minutes, bool completed, int first = 0)
{
    const QTimeZone tokyo = QTimeZone(9 * 3600);
    const QDate day = QDate(2025, 4, 1).addDays(-daysBefore);
    RecitationEntry e;
    e.startedAt = QDateTime(day, QTime(6, 30), tokyo);
    e.endedAt = e.startedAt.addSecs(minutes * 60 + 17);
    e.firstPhrase = first;
    // A completed one runs to the end of the 54 phrases; an unfinished one has 9 wherever it
    // began.
    e.phrasesHeard = completed ? 54 - first : 9;
    e.completed = completed;
    e.speed = completed ? 10 : 14;
    e.echo = completed ? 0 : 1;
    e.pause = 3;
    return e;
}

// Recitations over a fortnight (a streak up to yesterday, a day missed,
// one left unfinished) and two sheets: one finished, one being written.
void FillRecord(const QString& path)
{
    {
        PracticeRecord record(path);
        for (int d : {12, 11, 9, 3, 2, 1}) record.Add(Recitation(d, 11, true));
        record.Add(Recitation(1, 4, false, 20));
        record.Add(Recitation(0, 2, false, 7));
    }
    PracticeDatabase db(path);
    SheetStore store(db);
    const qint64 first = store.CurrentSheet();
    store.SaveFields(first, QStringLiteral("為 家内安全"), QStringLiteral("山田"), QString());
    // The first stroke must stay equal to the PenStroke(24) in main, which searches the file for
    // its encoded bytes.
    store.ApplyChanges(first, {{{{1, PenStroke(24)}, {2, MouseLine(850, 100, 850, 140, 12)}}, {}}});
    // Finish gives the id of the sheet that takes the strokes from here on.
    const qint64 second = store.Finish(first, QStringLiteral("令和七年三月三十日"));
    store.ApplyChanges(second, {{{{1, PenStroke(16, 880, 60)}, {2, PenStroke(8, 870, 90)}, {3, PenStroke(3, 860, 30)}}, {2}}});
}

// Plain SQL builds the old table, without the program's own classes. The query lives in an inner
// block because Qt wants no query or handle left when a connection is removed.
void WriteVersionOne(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version-one"));
    db.setDatabaseName(path);
    db.open();
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE recitations (id INTEGER PRIMARY KEY, started_at TEXT NOT NULL,"
                              " ended_at TEXT NOT NULL, first_phrase INTEGER NOT NULL, last_phrase INTEGER NOT NULL,"
                              " phrases_heard INTEGER NOT NULL, completed INTEGER NOT NULL, speed INTEGER NOT NULL,"
                              " echo INTEGER NOT NULL, pause INTEGER NOT NULL)"));
        q.exec(QStringLiteral("CREATE INDEX recitations_by_start ON recitations (started_at)"));
        // The values follow the column order of the table. For i = 19 the row has id 20, day 20,
        // first phrase 19, last 53 and 54 - 19 = 35 heard; both times take the same day from %2.
        for (int i = 0; i < 20; ++i)
            q.exec(QStringLiteral("INSERT INTO recitations VALUES (%1, '2025-03-%2T06:00:00+09:00',"
                                  " '2025-03-%2T06:01:30+09:00', %3, 53, %4, %5, 10, 0, %6)")
                       .arg(i + 1)
                       .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                       .arg(i % 54)
                       .arg(54 - i % 54)
                       .arg(i % 2)
                       .arg(i % 21));
        q.exec(QStringLiteral("PRAGMA user_version = 1"));
    }
    db.close();
    // Assigning an empty handle lets go of the connection, so that removeDatabase does not find it
    // in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("version-one"));
}

// Offset of the first occurrence of text in bytes, for flipping a byte there.
qsizetype Find(const QByteArray& bytes, const char* text)
{
    const qsizetype at = bytes.indexOf(text);
    if (at < 0) std::fprintf(stderr, "no \"%s\" in the file\n", text);
    return at;
}

// Works on its own copy, so the caller's bytes stay whole for the next damaged seed. A position
// outside them changes nothing.
QByteArray Flipped(QByteArray bytes, qsizetype at, char to)
{
    if (at >= 0 && at < bytes.size()) bytes[at] = to;
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt needs an application object before it can load the SQLite driver plugin.
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_practice_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QDir db(out.filePath(QStringLiteral("practice_database")));
    const QDir blobs(out.filePath(QStringLiteral("stored_strokes")));
    QDir().mkpath(db.path());
    QDir().mkpath(blobs.path());
    QTemporaryDir work;
    // The &= below still runs each Save after an earlier one failed, so one bad file does not stop
    // the rest; the exit code reports it.
    bool ok = true;

    const QString fresh = work.filePath(QStringLiteral("fresh.sqlite"));
    { PracticeDatabase d(fresh); }
    ok &= Save(db.filePath(QStringLiteral("fresh.sqlite")), ReadAll(fresh));

    const QString record = work.filePath(QStringLiteral("record.sqlite"));
    FillRecord(record);
    const QByteArray filled = ReadAll(record);
    ok &= Save(db.filePath(QStringLiteral("recitations-and-sheets.sqlite")), filled);

    // Killed with the log not yet written back: copied while still open.
    {
        const QString crashed = work.filePath(QStringLiteral("crashed.sqlite"));
        QFile::copy(record, crashed);
        // d must outlive the Save below: when the last connection closes, SQLite writes the log
        // back into the database and deletes it.
        PracticeDatabase d(crashed);
        SheetStore store(d);
        store.ApplyChanges(store.CurrentSheet(), {{{{4, PenStroke(5, 700, 300)}}, {1}}});
        PracticeRecord(crashed).Add(Recitation(0, 12, true));
        ok &= Save(db.filePath(QStringLiteral("with-log.sqlite+wal")),
                   ReadAll(crashed) + ReadAll(crashed + QStringLiteral("-wal")));
    }

    // Stroke rows edited by hand, with orders the program never writes:
    // the last one a stroke can have, beyond 32 bits, not whole, not a number.
    {
        const QString edited = work.filePath(QStringLiteral("edited.sqlite"));
        QFile::copy(record, edited);
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edited"));
        raw.setDatabaseName(edited);
        raw.open();
        const std::vector<uint8_t> blob = StrokeBlob::Encode(PenStroke(6, 600, 400));
        const QString hex = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size())).toHex());
        // 4294967297 and -4294967295 both become 1 when cut to 32 bits, the number of a stroke
        // FillRecord writes. The inner quotes make 'four' an SQL text.
        for (const char* order : {"2147483647", "4294967297", "-4294967295", "2.5", "'four'"}) {
            QSqlQuery q(raw);
            // max(id) puts the rows on the newest sheet, and the blob goes in as a hexadecimal
            // literal.
            q.exec(QStringLiteral("INSERT INTO strokes (sheet, ord, points) SELECT max(id), %1, x'%2' FROM sheets")
                       .arg(QLatin1String(order), hex));
        }
        raw.close();
        raw = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("edited"));
        // Read after the connection is gone, so that no row is still waiting in a log.
        ok &= Save(db.filePath(QStringLiteral("edited-stroke-orders.sqlite")), ReadAll(edited));
    }

    const QString one = work.filePath(QStringLiteral("version-1.sqlite"));
    WriteVersionOne(one);
    ok &= Save(db.filePath(QStringLiteral("version-1.sqlite")), ReadAll(one));

    ok &= Save(db.filePath(QStringLiteral("damaged-cut-short.sqlite")), filled.left(filled.size() / 2));
    // Byte 3 lies in the signature that opens an SQLite file.
    ok &= Save(db.filePath(QStringLiteral("damaged-header.sqlite")), Flipped(filled, 3, 'X'));
    // Offset 9 is the last digit of the day, so 29 March becomes 20 March, still a valid date.
    // Other places holding the date keep the 29.
    ok &= Save(db.filePath(QStringLiteral("damaged-date.sqlite")),
               Flipped(filled, Find(filled, "2025-03-29T") + 9, '0'));
    // The first stroke's format byte: a blob the sheet cannot read.
    const std::vector<uint8_t> firstStroke = StrokeBlob::Encode(PenStroke(24));
    // The first 8 bytes of the encoded stroke are enough to search for, and byte 0 of the match is
    // the one replaced.
    const qsizetype blobAt = filled.indexOf(QByteArray(reinterpret_cast<const char*>(firstStroke.data()), 8));
    ok &= Save(db.filePath(QStringLiteral("damaged-stroke.sqlite")), Flipped(filled, blobAt, 9));

    for (const auto& [name, stroke] : Strokes()) {
        const std::vector<uint8_t> blob = StrokeBlob::Encode(stroke);
        ok &= Save(blobs.filePath(QString::fromLatin1(name)),
                   QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size())));
    }
    return ok ? 0 : 1;
}
