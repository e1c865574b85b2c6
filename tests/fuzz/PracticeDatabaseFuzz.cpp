// The practice record's file as the program finds it in the user's data
// folder: the fuzzer's bytes are practice.sqlite (and, from the first
// write-ahead log header at a 512-byte boundary on, its practice.sqlite-wal,
// as a crash leaves them). The program's own path is taken: the record opens
// it (checked, migrated, or set aside when damaged), reads its figures, the
// record window shows and exports them, a recitation is written, and the
// tracing sheets are listed, loaded and written to; then the file is opened
// once more.
//
// The database is open at the current schema version or closed with a
// reason; a file set aside at opening is kept byte for byte; the figures
// are in range; no stored row is lost or replaced; what was written reads
// back, after the reopening too.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "FuzzQt.h"
#include "FuzzSupport.h"
#include "tracing/FinishedSheetsDialog.h"
#include "record/PracticeCalendar.h"
#include "store/PracticeDatabase.h"
#include "record/PracticeRecord.h"
#include "store/PracticeSchema.h"
#include "record/PracticeStats.h"
#include "record/RecordWindow.h"
#include "platform/StoreErrorText.h"
#include "tracing/SheetLayout.h"
#include "tracing/SheetStore.h"
#include "tracing/StrokeBlob.h"
#include "tracing/TracingSheet.h"

namespace {

QTemporaryDir* g_folder = nullptr;
// A short wait: nothing else holds the file here.
constexpr int kBusyTimeoutMs = 20;
// Sheets past this many are listed but not opened, for speed.
constexpr size_t kSheetsOpened = 4;

const QDate kToday(2025, 4, 1);

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == static_cast<qint64>(size);
}

// Where the log begins: its magic number at a page boundary of the smallest
// page size; size when there is none.
size_t LogStart(const uint8_t* data, size_t size)
{
    for (size_t at = 512; at + 4 <= size; at += 512)
        if (data[at] == 0x37 && data[at + 1] == 0x7F && data[at + 2] == 0x06 && (data[at + 3] & 0xFE) == 0x82)
            return at;
    return size;
}

std::optional<qint64> Count(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) return std::nullopt;
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec() || !q.next()) return std::nullopt;
    return q.value(0).toLongLong();
}

RecitationEntry Entry()
{
    const QTimeZone tokyo = QTimeZone(9 * 3600);
    RecitationEntry e;
    e.startedAt = QDateTime(kToday, QTime(6, 30), tokyo);
    e.endedAt = QDateTime(kToday, QTime(6, 42, 10), tokyo);
    e.firstPhrase = 0;
    e.lastPhrase = 53;
    e.phrasesHeard = 54;
    e.completed = true;
    e.speed = 12;
    e.echo = 1;
    e.pause = 5;
    return e;
}

// The rows of the entry, by a look at every row as the record reads them
// (an index of a damaged file may miss it, and the record uses none).
std::optional<qint64> EntryRows(const QSqlDatabase& db, const RecitationEntry& e)
{
    return Count(db,
                 QStringLiteral("SELECT count(*) FROM recitations NOT INDEXED WHERE started_at = ? AND ended_at = ? AND"
                                " first_phrase = ? AND last_phrase = ? AND phrases_heard = ? AND completed = 1 AND"
                                " speed = ? AND echo = ? AND pause = ?"),
                 {PracticeRecord::Timestamp(e.startedAt), PracticeRecord::Timestamp(e.endedAt), e.firstPhrase,
                  e.lastPhrase, e.phrasesHeard, e.speed, e.echo, e.pause});
}

InkStroke NewStroke()
{
    InkStroke s;
    s.tool = InkTool::Pen;
    s.width = 4.2f;
    s.started = 1743456600000;
    for (int i = 0; i < 12; ++i)
        s.points.push_back({900.0f - 2.5f * i, 60.0f + 1.5f * i, 0.3f + 0.05f * i, static_cast<uint32_t>(5 * i)});
    return s;
}

void CheckDatabase(const PracticeDatabase& db)
{
    if (db.IsOpen()) {
        const std::optional<qint64> version = Count(db.Connection(), QStringLiteral("PRAGMA user_version"));
        FUZZ_CHECK(version && *version >= CurrentSchemaVersion());
    } else {
        FUZZ_CHECK(!db.Error().Ok() && !StoreErrorText(db.Error()).isEmpty());
    }
    // The user is told of a file set aside for the rest of the session,
    // unless something newer is wrong.
    if (!db.SetAsidePath().isEmpty()) {
        FUZZ_CHECK(!db.Error().Ok());
        if (db.Error().kind == StoreError::Kind::SetAside)
            FUZZ_CHECK(StoreErrorText(db.Error()).contains(QDir::toNativeSeparators(db.SetAsidePath())));
    }
}

void CheckDays(const std::vector<DayTotal>& days)
{
    for (size_t i = 0; i < days.size(); ++i) {
        const DayTotal& d = days[i];
        // In day order, one entry a day: what the figures take them as.
        if (i > 0) FUZZ_CHECK(days[i - 1].day < d.day);
        FUZZ_CHECK(d.recitations >= 1);
        FUZZ_CHECK(d.completed >= 0 && d.completed <= d.recitations);
        // Full recitations and drills are the completed ones, split.
        FUZZ_CHECK(d.full >= 0 && d.drills >= 0 && d.full + d.drills == d.completed);
        FUZZ_CHECK(d.seconds >= 0);
    }
}

// A goal read back from any file is one the record window could have set.
void CheckGoal(const std::optional<PracticeGoal>& goal)
{
    if (!goal) return;
    FUZZ_CHECK(goal->target >= 1 && goal->target <= PracticeGoal::MaxTarget(goal->kind));
}

void CheckSummary(const PracticeSummary& s, const std::vector<DayTotal>& days)
{
    int32_t practised = 0;
    for (const DayTotal& d : days) practised += d.completed > 0;
    FUZZ_CHECK(s.today >= 0 && s.today <= s.total);
    FUZZ_CHECK(s.totalSeconds >= 0);
    FUZZ_CHECK(s.currentStreak >= 0 && s.currentStreak <= s.longestStreak);
    FUZZ_CHECK(s.longestStreak <= practised);
}

// A sheet's strokes as loaded: each order once (a damaged page may give
// them out of order), on the paper, every row accounted for, the next
// order above them all.
void CheckLoaded(const LoadedStrokes& loaded, const std::optional<qint64>& rows)
{
    std::set<int32_t> orders;
    for (const NumberedStroke& s : loaded.strokes) {
        FUZZ_CHECK(orders.insert(s.order).second);
        FUZZ_CHECK(s.order < loaded.nextOrder);
        FUZZ_CHECK(SheetLayout::OnPaper(s.stroke));
        FUZZ_CHECK(!s.stroke.points.empty());
        for (const InkPoint& p : s.stroke.points) FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
    }
    FUZZ_CHECK(loaded.unreadable >= 0 && loaded.nextOrder >= 1);
    if (loaded.ok && rows) FUZZ_CHECK(static_cast<qint64>(loaded.strokes.size()) + loaded.unreadable == *rows);
}

std::optional<qint64> StrokeRows(const QSqlDatabase& db, qint64 sheet)
{
    return Count(db, QStringLiteral("SELECT count(*) FROM strokes WHERE sheet = ?"), {sheet});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The database module's own tables made before the application, so that
    // they outlive it: its ending still reaches for them.
    (void)QSqlDatabase::connectionNames();
    (void)QSqlDatabase::drivers();
    fuzz::StartQt(argc, argv);
    // A folder in memory where there is one: each input writes its files.
    const QString shm = QStringLiteral("/dev/shm");
    static QTemporaryDir folder(QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
                                    ? shm + QStringLiteral("/velmora-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/velmora-fuzz-XXXXXX"));
    g_folder = &folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QDir folder(g_folder->path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) folder.remove(name);
    const QString path = folder.filePath(QStringLiteral("practice.sqlite"));
    const size_t logAt = LogStart(data, size);
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(logAt));
    const QByteArray log(reinterpret_cast<const char*>(data + logAt), static_cast<qsizetype>(size - logAt));
    if (!WriteAll(path, data, logAt)) return 0;
    if (!log.isEmpty() && !WriteAll(path + QStringLiteral("-wal"), data + logAt, size - logAt)) return 0;

    const int32_t today = DayNumber({kToday.year(), kToday.month(), kToday.day()});
    const RecitationEntry entry = Entry();
    bool added = false;
    QString asideBeforeWrites, asideAtEnd;
    qint64 strokeSheet = 0;
    int32_t strokeOrder = 0;
    {
        PracticeRecord record(path);
        PracticeDatabase& db = record.Database();
        CheckDatabase(db);
        asideBeforeWrites = db.SetAsidePath();
        if (!asideBeforeWrites.isEmpty()) {
            // Found damaged before anything was written: kept as it was.
            FUZZ_CHECK(ReadAll(asideBeforeWrites) == file);
            if (!log.isEmpty()) FUZZ_CHECK(ReadAll(asideBeforeWrites + QStringLiteral("-wal")) == log);
        } else {
            FUZZ_CHECK(QFileInfo(path).isFile());
        }

        const std::vector<DayTotal> days = record.DayTotals();
        CheckDays(days);
        CheckSummary(Summarise(days, today), days);

        added = record.Add(entry);
        if (added) {
            FUZZ_CHECK(record.PendingCount() == 0);
            FUZZ_CHECK(EntryRows(db.Connection(), entry).value_or(0) >= 1);
        } else {
            FUZZ_CHECK(record.PendingCount() == 1 && !record.Error().Ok());
        }
        CheckDatabase(db);

        // The record window, as the menu opens it on that day.
        {
            RecordWindow window(record, nullptr, kToday);
            const std::vector<DayTotal> now = record.DayTotals();
            CheckDays(now);
            CheckSummary(window.Summary(), now);
            if (added) {
                FUZZ_CHECK(window.Summary().today >= 1 && window.Summary().currentStreak >= 1);
                const QString tip = window.Calendar().ToolTipOf(today);
                FUZZ_CHECK(tip.contains(QStringLiteral("通し ")) && !tip.contains(QStringLiteral("通し 0回")));
            }
            FUZZ_CHECK(window.StatusText().startsWith(StoreErrorText(record.Error())) &&
                       window.StatusText().isEmpty() == (record.Error().Ok() && record.PendingCount() == 0));
            FUZZ_CHECK(record.FinishedSheets() >= 0);
            // The goal the file holds, and one set on it, read back as set.
            CheckGoal(record.Goal());
            const PracticeGoal goal{PracticeGoal::Kind::Recitations, 108, 0};
            if (record.SetGoal(goal, QDateTime(kToday, QTime(7, 0), QTimeZone(9 * 3600)))) {
                const std::optional<PracticeGoal> stored = record.Goal();
                FUZZ_CHECK(stored && stored->target == 108 && stored->since == today);
            }
            const QString csv = folder.filePath(QStringLiteral("record.csv"));
            if (window.ExportTo(csv)) {
                FUZZ_CHECK(ReadAll(csv).startsWith("id,started_at,ended_at,"));
            } else {
                FUZZ_CHECK(!QFileInfo::exists(csv));
            }
        }

        // The tracing sheets, as the tracing window and its list open them.
        SheetStore store(db);
        const std::vector<SheetRecord> finished = store.FinishedSheets();
        for (size_t i = 0; i < finished.size(); ++i) {
            const SheetRecord& r = finished[i];
            FUZZ_CHECK(r.strokes >= 0);
            (void)FinishedSheetsDialog::ShownTime(r.finishedAt);  // as the list shows it
            if (i >= kSheetsOpened) continue;
            // A listed sheet opens, unless its file's table lost its key
            // (a damaged schema): the ids then read as none.
            const std::optional<SheetRecord> again = store.Sheet(r.id);
            FUZZ_CHECK(r.id == 0 || (again && again->id == r.id));
            const LoadedStrokes loaded = store.LoadStrokes(r.id);
            CheckLoaded(loaded, StrokeRows(db.Connection(), r.id));
            TracingSheet sheet;
            sheet.Load(loaded.strokes, loaded.nextOrder);
        }

        const qint64 current = store.CurrentSheet();
        if (current) {
            FUZZ_CHECK(db.IsOpen());
            const LoadedStrokes loaded = store.LoadStrokes(current);
            const std::optional<qint64> rowsBefore = StrokeRows(db.Connection(), current);
            CheckLoaded(loaded, rowsBefore);
            SheetStrokeStorage storage(store, current);
            TracingSheet sheet(&storage);
            sheet.Load(loaded.strokes, loaded.nextOrder);
            const size_t shown = sheet.Strokes().size();
            sheet.Add(NewStroke());
            // Once the last order is taken, nothing is numbered above it.
            const bool full = loaded.nextOrder > std::numeric_limits<int32_t>::max();
            FUZZ_CHECK(sheet.Strokes().size() == shown + (full ? 0 : 1));
            if (full) {
                FUZZ_CHECK(StrokeRows(db.Connection(), current) == rowsBefore);
            } else if (sheet.Stored() && db.SetAsidePath() == asideBeforeWrites) {
                // Stored beside the others: none of them replaced.
                const std::optional<qint64> rowsAfter = StrokeRows(db.Connection(), current);
                if (rowsBefore) FUZZ_CHECK(rowsAfter && *rowsAfter == *rowsBefore + 1);
                const LoadedStrokes reread = store.LoadStrokes(current);
                CheckLoaded(reread, rowsAfter);
                const InkStroke expected = StrokeBlob::Quantized(NewStroke());
                bool found = false;
                for (const NumberedStroke& s : reread.strokes) found = found || s.stroke == expected;
                FUZZ_CHECK(found);
                strokeSheet = current;
                for (const SheetStroke& s : sheet.Strokes()) strokeOrder = std::max(strokeOrder, s.order);
            } else if (!sheet.Stored()) {
                FUZZ_CHECK(!store.Error().Ok());
            }
        }
        CheckDatabase(db);
        asideAtEnd = db.SetAsidePath();
    }

    // Opened once more, as at the next start: what was written is there,
    // unless the file was set aside after it was written.
    if ((added || strokeSheet) && asideAtEnd == asideBeforeWrites) {
        PracticeDatabase again(path, kBusyTimeoutMs);
        FUZZ_CHECK(again.IsOpen());
        FUZZ_CHECK(again.SetAsidePath().isEmpty());
        if (added) FUZZ_CHECK(EntryRows(again.Connection(), entry).value_or(0) >= 1);
        if (strokeSheet)
            FUZZ_CHECK(Count(again.Connection(), QStringLiteral("SELECT count(*) FROM strokes WHERE sheet = ? AND ord = ?"),
                             {strokeSheet, strokeOrder})
                           .value_or(0) == 1);
    }
    return 0;
}
