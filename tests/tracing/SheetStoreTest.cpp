// The sheets and their strokes in a real practice database in a temporary
// folder: what the sheet does (write, erase, clear, undo, redo) is what the
// file holds after every step; finishing, listing and deleting sheets; a
// locked file, a damaged stroke and an old file.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <set>

#include "store/PracticeDatabase.h"
#include "store/PracticeSchema.h"
#include "tracing/SheetLayout.h"
#include "tracing/SheetStore.h"
#include "tracing/StrokeBlob.h"
#include "tracing/TracingSheet.h"

namespace {

// Another connection to the file, standing for another copy of the program.
class OtherConnection {
public:
    explicit OtherConnection(const QString& path) : m_name(QStringLiteral("sheet-test-%1").arg(++s_count))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        m_db.open();
    }
    ~OtherConnection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool Exec(const QString& sql)
    {
        QSqlQuery q(m_db);
        return q.exec(sql);
    }
    QVariant Scalar(const QString& sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql) || !q.next()) return {};
        return q.value(0);
    }

private:
    static inline int s_count = 0;
    QString m_name;
    QSqlDatabase m_db;
};

InkStroke Stroke(float x, float y, int points = 12)
{
    InkStroke s;
    s.tool = InkTool::Pen;
    s.width = 4.2f;
    s.started = 1767225600000 + static_cast<int64_t>(x);
    for (int i = 0; i < points; ++i)
        s.points.push_back({x + i, y + 0.5f * i, 0.25f + 0.05f * i, static_cast<uint32_t>(i * 5)});
    return StrokeBlob::Quantized(s);
}

// The strokes of a sheet as the file has them: order and blob.
std::map<int32_t, InkStroke> Stored(SheetStore& store, qint64 sheet)
{
    std::map<int32_t, InkStroke> out;
    for (NumberedStroke& s : store.LoadStrokes(sheet).strokes) out.emplace(s.order, std::move(s.stroke));
    return out;
}

std::map<int32_t, InkStroke> Shown(const TracingSheet& sheet)
{
    std::map<int32_t, InkStroke> out;
    for (const SheetStroke& s : sheet.Strokes()) out.emplace(s.order, s.stroke);
    return out;
}

struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("practice.sqlite"));

    // The current sheet with strokes 1 and 2 stored, the file closed again.
    qint64 SheetOfTwoStrokes() const
    {
        PracticeDatabase db(path);
        SheetStore store(db);
        const qint64 id = store.CurrentSheet();
        EXPECT_TRUE(store.ApplyChanges(id, {{{{1, Stroke(100, 100)}, {2, Stroke(200, 100)}}, {}}}));
        return id;
    }
};

}  // namespace

TEST(SheetStore, TheFileHoldsWhatTheSheetShowsAfterEveryStep)
{
    Fixture f;
    PracticeDatabase db(f.path, 100);
    ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
    SheetStore store(db);
    const qint64 id = store.CurrentSheet();
    ASSERT_NE(id, 0);
    EXPECT_EQ(store.CurrentSheet(), id) << "one sheet being written, not a new one each time";
    SheetStrokeStorage storage(store, id);
    TracingSheet sheet(&storage);

    const InkStroke a = Stroke(100, 100), b = Stroke(200, 100), c = Stroke(300, 100);
    // (step, strokes shown afterwards by their first x)
    const std::vector<std::pair<std::function<void()>, std::set<float>>> steps = {
        {[&] { sheet.Add(a); }, {100}},
        {[&] { sheet.Add(b); }, {100, 200}},
        {[&] { sheet.Undo(); }, {100}},
        {[&] { sheet.Redo(); }, {100, 200}},
        {[&] { sheet.Add(c); }, {100, 200, 300}},
        {[&] { EXPECT_FALSE(sheet.CanRedo()); }, {100, 200, 300}},
        // One eraser drag over two strokes, undone as one.
        {[&] {
             sheet.EraseAt(102, 101, 1);
             sheet.EraseAt(150, 150, 1);  // nothing there
             sheet.EraseAt(302, 101, 1);
             sheet.EndErase();
         },
         {200}},
        {[&] { sheet.Undo(); }, {100, 200, 300}},
        {[&] { sheet.Clear(); }, {}},
        {[&] { sheet.Undo(); }, {100, 200, 300}},
        {[&] { sheet.Redo(); }, {}},
        {[&] { sheet.Undo(); }, {100, 200, 300}},
        {[&] { sheet.Undo(); }, {100, 200}},  // the stroke written last
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].first();
        std::set<float> shown;
        for (const SheetStroke& s : sheet.Strokes()) shown.insert(s.stroke.points.front().x);
        EXPECT_EQ(shown, steps[i].second) << "step " << i;
        EXPECT_EQ(Stored(store, id), Shown(sheet)) << "step " << i;
        EXPECT_TRUE(sheet.Stored()) << "step " << i;
    }
    // Strokes keep their places in the order: undone and redone ones too.
    int32_t last = 0;
    for (const SheetStroke& s : sheet.Strokes()) {
        EXPECT_GT(s.order, last);
        last = s.order;
    }

    // Reopened, the sheet is as it was, and goes on numbering after it.
    TracingSheet again;
    const LoadedStrokes loaded = store.LoadStrokes(id);
    ASSERT_TRUE(loaded.ok);
    again.Load(loaded.strokes, loaded.nextOrder);
    EXPECT_EQ(Shown(again), Shown(sheet));
}

TEST(SheetStore, AStrokeThatCannotBeStoredNowIsStoredWithTheNext)
{
    Fixture f;
    PracticeDatabase db(f.path, 50);
    ASSERT_TRUE(db.IsOpen());
    SheetStore store(db);
    const qint64 id = store.CurrentSheet();
    SheetStrokeStorage storage(store, id);
    TracingSheet sheet(&storage);
    {
        // Another copy of the program holds the write lock.
        OtherConnection other(f.path);
        ASSERT_TRUE(other.Exec(QStringLiteral("BEGIN IMMEDIATE")));
        sheet.Add(Stroke(100, 100));
        EXPECT_FALSE(sheet.Stored()) << "the failure is told, not hidden";
        EXPECT_TRUE(storage.HasPending());
        EXPECT_EQ(sheet.Strokes().size(), 1u) << "and the stroke stays on the sheet";
        other.Exec(QStringLiteral("ROLLBACK"));
    }
    sheet.Add(Stroke(200, 100));
    EXPECT_TRUE(sheet.Stored());
    EXPECT_FALSE(storage.HasPending());
    EXPECT_EQ(Stored(store, id), Shown(sheet));
    EXPECT_EQ(Stored(store, id).size(), 2u);
}

TEST(SheetStore, AnUnreadableStrokeIsLeftAloneAndNeverOverwritten)
{
    Fixture f;
    const qint64 id = f.SheetOfTwoStrokes();
    {
        OtherConnection other(f.path);
        ASSERT_TRUE(other.Exec(QStringLiteral("INSERT INTO strokes (sheet, ord, points) VALUES (%1, 7, x'01ff00')").arg(id)));
    }
    PracticeDatabase db(f.path);
    SheetStore store(db);
    const LoadedStrokes loaded = store.LoadStrokes(id);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.strokes.size(), 2u);
    EXPECT_EQ(loaded.unreadable, 1);
    EXPECT_EQ(loaded.nextOrder, 8);
    SheetStrokeStorage storage(store, id);
    TracingSheet sheet(&storage);
    sheet.Load(loaded.strokes, loaded.nextOrder);
    sheet.Add(Stroke(300, 100));
    EXPECT_EQ(sheet.Strokes().back().order, 8);
    OtherConnection other(f.path);
    EXPECT_EQ(other.Scalar(QStringLiteral("SELECT hex(points) FROM strokes WHERE ord = 7")).toString(),
              QStringLiteral("01FF00"));
}

TEST(SheetStore, StrokeRowsWithOrdersTheProgramNeverWritesAreLeftAloneAndNeverTaken)
{
    Fixture f;
    const qint64 id = f.SheetOfTwoStrokes();
    const std::vector<uint8_t> blob = StrokeBlob::Encode(Stroke(300, 100));
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(blob.data()),
                                                       static_cast<qsizetype>(blob.size())).toHex());
    // Orders as an edited or damaged file may hold them, each with a stroke
    // that reads well: beyond 32 bits (read as 32, they would come back as 1,
    // a second stroke 1), not a whole number, not a number at all.
    const char* const orders[] = {"4294967297", "-4294967295", "2.5", "'four'", "x'04'"};
    {
        OtherConnection other(f.path);
        for (const char* order : orders)
            ASSERT_TRUE(other.Exec(QStringLiteral("INSERT INTO strokes (sheet, ord, points) VALUES (%1, %2, x'%3')")
                                       .arg(id)
                                       .arg(QLatin1String(order))
                                       .arg(hex)))
                << order;
    }
    PracticeDatabase db(f.path);
    SheetStore store(db);
    const LoadedStrokes loaded = store.LoadStrokes(id);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.strokes.size(), 2u);
    EXPECT_EQ(loaded.strokes[0].order, 1);
    EXPECT_EQ(loaded.strokes[1].order, 2);
    EXPECT_EQ(loaded.unreadable, 5);
    EXPECT_EQ(loaded.nextOrder, 3);

    // The last order a stroke can have, taken: nothing is numbered above it,
    // and nothing replaces it.
    {
        OtherConnection other(f.path);
        ASSERT_TRUE(other.Exec(QStringLiteral("INSERT INTO strokes (sheet, ord, points) VALUES (%1, 2147483647, x'%2')")
                                   .arg(id)
                                   .arg(hex)));
    }
    const LoadedStrokes full = store.LoadStrokes(id);
    ASSERT_EQ(full.strokes.size(), 3u);
    EXPECT_EQ(full.strokes.back().order, 2147483647);
    EXPECT_GT(full.nextOrder, int64_t{2147483647});
    SheetStrokeStorage storage(store, id);
    TracingSheet sheet(&storage);
    sheet.Load(full.strokes, full.nextOrder);
    EXPECT_TRUE(sheet.Add(Stroke(400, 100)).IsEmpty());
    EXPECT_EQ(sheet.Strokes().size(), 3u);
    EXPECT_FALSE(sheet.CanUndo());
    OtherConnection other(f.path);
    EXPECT_EQ(other.Scalar(QStringLiteral("SELECT count(*) FROM strokes WHERE sheet = %1").arg(id)).toInt(), 8);
}

TEST(SheetStore, AStrokeOffThePaperIsUnreadableAndLeftAlone)
{
    // The sheet puts ink on the paper only. A stored stroke reaching far off
    // it is damage, and filling its outline at a high zoom took the painter
    // tens of seconds a repaint.
    Fixture f;
    qint64 id = 0;
    {
        PracticeDatabase db(f.path);
        SheetStore store(db);
        id = store.CurrentSheet();
        InkStroke edge = Stroke(0, 0, 2);
        edge.points = {{0, 0, 1, 0}, {static_cast<float>(SheetLayout::kWidth), static_cast<float>(SheetLayout::kHeight), 1, 5}};
        ASSERT_TRUE(store.ApplyChanges(id, {{{{1, Stroke(100, 100)}, {2, StrokeBlob::Quantized(edge)}}, {}}}));
    }
    InkStroke far = Stroke(100, 100);
    for (size_t i = 0; i < far.points.size(); ++i) far.points[i].y = (i % 2) ? 5e6f : 50.0f;
    InkStroke left = Stroke(100, 100);
    left.points[3].x = -40;
    const std::vector<uint8_t> blobs[] = {StrokeBlob::Encode(far), StrokeBlob::Encode(left)};
    {
        OtherConnection other(f.path);
        int32_t order = 3;
        for (const std::vector<uint8_t>& blob : blobs) {
            const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(blob.data()),
                                                               static_cast<qsizetype>(blob.size())).toHex());
            ASSERT_TRUE(other.Exec(QStringLiteral("INSERT INTO strokes (sheet, ord, points) VALUES (%1, %2, x'%3')")
                                       .arg(id)
                                       .arg(order++)
                                       .arg(hex)));
        }
    }
    PracticeDatabase db(f.path);
    SheetStore store(db);
    const LoadedStrokes loaded = store.LoadStrokes(id);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.strokes.size(), 2u) << "the strokes on the paper, its corners too";
    EXPECT_EQ(loaded.unreadable, 2);
    EXPECT_EQ(loaded.nextOrder, 5);
    OtherConnection other(f.path);
    EXPECT_EQ(other.Scalar(QStringLiteral("SELECT count(*) FROM strokes WHERE sheet = %1").arg(id)).toInt(), 4);
}

TEST(SheetStore, AnOrderADamagedFileHoldsTwiceIsReadOnce)
{
    // A byte of a stroke's row changed on the disk: the file's check finds
    // nothing wrong, but two rows now hold order 1. Two strokes of one order
    // on the sheet would be erased together, and their undo would store one
    // over the other.
    Fixture f;
    const InkStroke first = Stroke(100, 100), second = Stroke(200, 100);
    qint64 id = 0;
    {
        PracticeDatabase db(f.path);
        SheetStore store(db);
        id = store.CurrentSheet();
        ASSERT_TRUE(store.ApplyChanges(id, {{{{1, first}, {2, second}}, {}}}));
    }
    QFile file(f.path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const std::vector<uint8_t> blob = StrokeBlob::Encode(second);
    // The row: its sheet (1, kept in its type), its order, then the points.
    const qsizetype at = bytes.indexOf(QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size())));
    ASSERT_GT(at, 0);
    ASSERT_EQ(bytes[at - 1], char(2));
    bytes[at - 1] = char(1);
    file.seek(0);
    file.write(bytes);
    file.close();

    PracticeDatabase db(f.path);
    ASSERT_TRUE(db.IsOpen());
    ASSERT_TRUE(db.SetAsidePath().isEmpty()) << "the damage is out of the check's sight";
    SheetStore store(db);
    const LoadedStrokes loaded = store.LoadStrokes(id);
    ASSERT_EQ(loaded.strokes.size(), 1u);
    EXPECT_EQ(loaded.strokes[0].order, 1);
    EXPECT_EQ(loaded.unreadable, 1);
    EXPECT_EQ(loaded.nextOrder, 2);
}

TEST(SheetStore, FinishingDatesTheSheetAndStartsAFreshOne)
{
    Fixture f;
    PracticeDatabase db(f.path);
    SheetStore store(db);
    const qint64 first = store.CurrentSheet();
    ASSERT_TRUE(store.SaveFields(first, QStringLiteral("為 家内安全"), QStringLiteral("山田 花子"), QString()));
    ASSERT_TRUE(store.ApplyChanges(first, {{{{1, Stroke(100, 100)}, {2, Stroke(120, 100)}}, {}}}));

    const qint64 second = store.Finish(first, QStringLiteral("2026年1月1日"));
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(store.CurrentSheet(), second);
    EXPECT_EQ(store.Finish(first, QStringLiteral("again")), 0) << "a finished sheet is not finished twice";

    const std::optional<SheetRecord> done = store.Sheet(first);
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->finishedAt.isEmpty());
    EXPECT_EQ(done->dateLine, QStringLiteral("2026年1月1日"));
    EXPECT_EQ(done->strokes, 2);
    const std::optional<SheetRecord> fresh = store.Sheet(second);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->finishedAt.isEmpty());
    EXPECT_EQ(fresh->wish, QStringLiteral("為 家内安全")) << "the wish and the name carry over";
    EXPECT_EQ(fresh->name, QStringLiteral("山田 花子"));
    EXPECT_TRUE(fresh->dateLine.isEmpty());
    EXPECT_EQ(fresh->strokes, 0);
    // Stored times carry their offset from UTC.
    EXPECT_TRUE(QDateTime::fromString(done->finishedAt, Qt::ISODate).isValid());
    EXPECT_TRUE(done->finishedAt.contains(QLatin1Char('+')) || done->finishedAt.endsWith(QLatin1Char('Z')) ||
                done->finishedAt.lastIndexOf(QLatin1Char('-')) > 10)
        << done->finishedAt.toStdString();

    // A third sheet finished later comes first in the list.
    ASSERT_TRUE(store.ApplyChanges(second, {{{{1, Stroke(100, 100)}}, {}}}));
    const qint64 third = store.Finish(second, QStringLiteral("2026年1月2日"));
    ASSERT_NE(third, 0);
    const std::vector<SheetRecord> finished = store.FinishedSheets();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0].id, second);
    EXPECT_EQ(finished[1].id, first);

    // Deleting a sheet takes its strokes with it and nothing else.
    ASSERT_TRUE(store.DeleteSheet(first));
    EXPECT_FALSE(store.Sheet(first));
    EXPECT_TRUE(store.LoadStrokes(first).strokes.empty());
    EXPECT_EQ(store.LoadStrokes(second).strokes.size(), 1u);
    EXPECT_EQ(store.FinishedSheets().size(), 1u);
}

TEST(SheetStore, AnOlderFileGainsTheSheetTablesAndKeepsItsRecord)
{
    Fixture f;
    {
        OtherConnection old(f.path);
        ASSERT_TRUE(old.Exec(QStringLiteral("CREATE TABLE recitations (id INTEGER PRIMARY KEY, started_at TEXT NOT NULL,"
                                            " ended_at TEXT NOT NULL, first_phrase INTEGER NOT NULL,"
                                            " last_phrase INTEGER NOT NULL, phrases_heard INTEGER NOT NULL,"
                                            " completed INTEGER NOT NULL, speed INTEGER NOT NULL,"
                                            " echo INTEGER NOT NULL, pause INTEGER NOT NULL)")));
        ASSERT_TRUE(old.Exec(QStringLiteral("INSERT INTO recitations VALUES (1, '2024-03-01T06:00:00+09:00',"
                                            " '2024-03-01T06:01:30+09:00', 0, 53, 54, 1, 10, 0, 0)")));
        ASSERT_TRUE(old.Exec(QStringLiteral("PRAGMA user_version = 1")));
    }
    PracticeDatabase db(f.path);
    ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
    EXPECT_GE(CurrentSchemaVersion(), 2);
    SheetStore store(db);
    const qint64 id = store.CurrentSheet();
    ASSERT_NE(id, 0);
    ASSERT_TRUE(store.ApplyChanges(id, {{{{1, Stroke(100, 100)}}, {}}}));
    OtherConnection check(f.path);
    EXPECT_EQ(check.Scalar(QStringLiteral("SELECT COUNT(*) FROM recitations")).toInt(), 1);
    EXPECT_EQ(check.Scalar(QStringLiteral("SELECT COUNT(*) FROM strokes")).toInt(), 1);
    EXPECT_EQ(check.Scalar(QStringLiteral("PRAGMA user_version")).toInt(), CurrentSchemaVersion());
}

TEST(SheetStore, TwoConnectionsWritingOneSheetNeverReplaceOrTakeEachOthersStrokes)
{
    // Two copies of the program, each its own connection and sheet in
    // memory, numbering from the same next order.
    Fixture f;
    PracticeDatabase db1(f.path, 50), db2(f.path, 50);
    ASSERT_TRUE(db1.IsOpen() && db2.IsOpen());
    SheetStore store1(db1), store2(db2);
    const qint64 id = store1.CurrentSheet();
    ASSERT_EQ(store2.CurrentSheet(), id);
    SheetStrokeStorage storage1(store1, id), storage2(store2, id);
    TracingSheet one(&storage1), two(&storage2);
    const InkStroke a = Stroke(100, 100), b = Stroke(200, 100), c = Stroke(300, 100), d = Stroke(400, 100),
                    e = Stroke(500, 100);
    auto rows = [&] {
        std::map<int32_t, float> out;
        for (const auto& [order, s] : Stored(store1, id)) out[order] = s.points.front().x;
        return out;
    };
    one.Add(a);
    two.Add(b);  // proposes 1, which is a's
    one.Add(c);  // proposes 2, which is b's
    EXPECT_EQ(rows(), (std::map<int32_t, float>{{1, 100}, {2, 200}, {3, 300}}));
    EXPECT_EQ(two.Strokes().back().order, 2) << "the sheet follows the place its stroke was given";
    EXPECT_EQ(one.Strokes().back().order, 3);

    // Changes kept back by a lock, stored later in one batch: a stroke, its
    // undo and its redo, while the other copy took the place meanwhile.
    {
        OtherConnection other(f.path);
        ASSERT_TRUE(other.Exec(QStringLiteral("BEGIN IMMEDIATE")));
        two.Add(d);
        two.Undo();
        two.Redo();
        EXPECT_FALSE(two.Stored());
        other.Exec(QStringLiteral("ROLLBACK"));
    }
    one.Add(e);
    EXPECT_TRUE(two.StoreWaiting());
    EXPECT_EQ(rows(), (std::map<int32_t, float>{{1, 100}, {2, 200}, {3, 300}, {4, 500}, {5, 400}}));
    std::set<int32_t> orders;
    for (const SheetStroke& s : two.Strokes()) EXPECT_TRUE(orders.insert(s.order).second) << "order " << s.order << " twice";

    // Each undo takes its own copy's stroke only.
    two.Undo();  // d
    one.Undo();  // e
    one.Undo();  // c
    EXPECT_EQ(rows(), (std::map<int32_t, float>{{1, 100}, {2, 200}}));
    // A place emptied elsewhere and taken by another stroke: clearing here
    // takes a, which is no longer there, and leaves the stranger alone.
    {
        OtherConnection other(f.path);
        const std::vector<uint8_t> blob = StrokeBlob::Encode(Stroke(600, 100));
        ASSERT_TRUE(other.Exec(QStringLiteral("UPDATE strokes SET points = x'%1' WHERE ord = 1")
                                   .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(blob.data()),
                                                                       static_cast<qsizetype>(blob.size()))
                                                                .toHex()))));
    }
    one.Clear();
    EXPECT_TRUE(one.Stored());
    EXPECT_EQ(rows(), (std::map<int32_t, float>{{1, 600}, {2, 200}}));

    // Finished by one, the sheet takes nothing more from the other: not a
    // stroke, not an undo, not the fields.
    ASSERT_NE(store2.Finish(id, QStringLiteral("令和八年")), 0);
    one.Undo();  // puts a back
    EXPECT_FALSE(one.Stored());
    EXPECT_TRUE(storage1.SheetClosed());
    two.Undo();  // takes b
    EXPECT_TRUE(storage2.SheetClosed());
    EXPECT_EQ(rows(), (std::map<int32_t, float>{{1, 600}, {2, 200}}));
    bool closed = false;
    EXPECT_FALSE(store1.SaveFields(id, QStringLiteral("wish"), QStringLiteral("name"), QString(), &closed));
    EXPECT_TRUE(closed);
    EXPECT_EQ(store1.Sheet(id)->wish, QString());
}
