#include "tracing/SheetStore.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <climits>
#include <cmath>
#include <map>
#include <utility>
#include <unordered_set>

#include "store/PracticeDatabase.h"
#include "tracing/SheetLayout.h"
#include "tracing/StrokeBlob.h"

namespace {

QSqlError Exec(QSqlQuery& q)
{
    if (!q.exec()) return q.lastError();
    return {};
}

// An unset text is stored as an empty one: the columns hold no NULLs.
QString Text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

SheetRecord RecordOf(const QSqlQuery& q)
{
    SheetRecord r;
    r.id = q.value(0).toLongLong();
    r.startedAt = q.value(1).toString();
    r.finishedAt = q.value(2).isNull() ? QString() : q.value(2).toString();
    r.wish = q.value(3).toString();
    r.name = q.value(4).toString();
    r.dateLine = q.value(5).toString();
    r.strokes = q.value(6).toInt();
    return r;
}

const char* const kSheetColumns =
    "SELECT s.id, s.started_at, s.finished_at, s.wish, s.name, s.date_line,"
    " (SELECT COUNT(*) FROM strokes t WHERE t.sheet = s.id) FROM sheets s ";

QByteArray BlobOf(const InkStroke& stroke)
{
    const std::vector<uint8_t> blob = StrokeBlob::Encode(stroke);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()));
}

// Raised inside a write to roll it back when its sheet is no longer being
// written; told apart from the database's own errors by its text.
const char* const kSheetClosed = "sheet closed";

QSqlError SheetClosedError() { return QSqlError(QLatin1String(kSheetClosed), {}, QSqlError::StatementError); }

// Whether the sheet is still being written, inside the write's transaction
// so that no copy can finish it between the look and the write.
QSqlError CheckOpen(QSqlDatabase& db, qint64 sheet)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sheets WHERE id = ? AND finished_at IS NULL"));
    q.bindValue(0, sheet);
    if (QSqlError e = Exec(q); e.isValid()) return e;
    return q.next() ? QSqlError() : SheetClosedError();
}

// Where the strokes of one batch were stored, and the order a stroke moved
// on must stay above: beyond every order the sheet holds in its memory
// (undone strokes too), so that no two of its strokes share one.
class Places {
public:
    explicit Places(int64_t floor = 1) : m_floor(floor) {}
    int64_t Floor() const { return m_floor; }
    int32_t Of(int32_t proposed) const
    {
        auto it = m_stored.find(proposed);
        return it == m_stored.end() ? proposed : it->second;
    }
    void Note(int32_t proposed, int32_t stored)
    {
        m_stored[proposed] = stored;
        m_floor = std::max({m_floor, int64_t{proposed} + 1, int64_t{stored} + 1});
    }
    std::vector<std::pair<int32_t, int32_t>> Renumbered() const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& [proposed, stored] : m_stored)
            if (proposed != stored) out.emplace_back(proposed, stored);
        return out;
    }

private:
    std::map<int32_t, int32_t> m_stored;
    int64_t m_floor;
};

// Above every whole order of 32 bits on the sheet (rows of other orders are
// damage, left alone; a real number counts as the whole one below it, as
// the loader reads it); nullopt when none is left.
QSqlError NextFreeOrder(QSqlDatabase& db, qint64 sheet, int64_t floor, std::optional<int32_t>* out)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT MAX(ord) FROM strokes WHERE sheet = ? AND typeof(ord) IN ('integer', 'real')"
                             " AND ord >= -2147483648 AND ord < 2147483648"));
    q.bindValue(0, sheet);
    if (QSqlError e = Exec(q); e.isValid()) return e;
    int64_t next = floor;
    if (q.next() && !q.value(0).isNull())
        next = std::max(next, static_cast<int64_t>(std::floor(q.value(0).toDouble())) + 1);
    *out = next <= INT32_MAX ? std::optional<int32_t>(static_cast<int32_t>(std::max<int64_t>(next, INT32_MIN)))
                             : std::nullopt;
    return {};
}

QSqlError InsertRows(QSqlDatabase& db, qint64 sheet, const std::vector<NumberedStroke>& strokes, Places& places)
{
    QSqlQuery look(db), insert(db);
    if (!look.prepare(QStringLiteral("SELECT points FROM strokes WHERE sheet = ? AND ord = ?"))) return look.lastError();
    // Never OR REPLACE: a row in the place is another's stroke (or this
    // one, stored by a change tried before).
    if (!insert.prepare(QStringLiteral("INSERT INTO strokes (sheet, ord, points) VALUES (?, ?, ?)")))
        return insert.lastError();
    for (const NumberedStroke& s : strokes) {
        const QByteArray blob = BlobOf(s.stroke);
        int32_t order = places.Of(s.order);
        look.bindValue(0, sheet);
        look.bindValue(1, order);
        if (QSqlError e = Exec(look); e.isValid()) return e;
        bool taken = false, here = false;
        while (look.next()) {
            taken = true;
            here = here || look.value(0).toByteArray() == blob;
        }
        look.finish();
        if (here) {
            places.Note(s.order, order);
            continue;
        }
        if (taken) {
            std::optional<int32_t> free;
            if (QSqlError e = NextFreeOrder(db, sheet, places.Floor(), &free); e.isValid()) return e;
            if (!free) return QSqlError(QStringLiteral("no order left on the sheet"), {}, QSqlError::StatementError);
            order = *free;
        }
        insert.bindValue(0, sheet);
        insert.bindValue(1, order);
        insert.bindValue(2, blob);
        if (QSqlError e = Exec(insert); e.isValid()) return e;
        places.Note(s.order, order);
    }
    return {};
}

QSqlError DeleteRows(QSqlDatabase& db, qint64 sheet, const std::vector<int32_t>& orders)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("DELETE FROM strokes WHERE sheet = ? AND ord = ?"))) return q.lastError();
    for (int32_t order : orders) {
        q.bindValue(0, sheet);
        q.bindValue(1, order);
        if (QSqlError e = Exec(q); e.isValid()) return e;
    }
    return {};
}

QSqlError TakeRows(QSqlDatabase& db, qint64 sheet, const std::vector<NumberedStroke>& strokes, const Places& places)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("DELETE FROM strokes WHERE sheet = ? AND ord = ? AND points = ?")))
        return q.lastError();
    for (const NumberedStroke& s : strokes) {
        q.bindValue(0, sheet);
        q.bindValue(1, places.Of(s.order));
        q.bindValue(2, BlobOf(s.stroke));
        if (QSqlError e = Exec(q); e.isValid()) return e;
    }
    return {};
}

}  // namespace

SheetStore::SheetStore(PracticeDatabase& db) : m_db(db)
{
    if (m_db.IsOpen()) {
        // Each stored stroke reaches the disk before the call returns, so
        // that a power cut loses none (the default here, said outright).
        QSqlQuery q(m_db.Connection());
        q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    }
}

QString SheetStore::Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

StoreError SheetStore::Error() const { return m_db.Error(); }

void SheetStore::WithoutWaiting(const std::function<void()>& work)
{
    auto pragma = [this](const QString& sql) {
        QSqlQuery q(m_db.Connection());
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    };
    const int before = m_db.IsOpen() ? pragma(QStringLiteral("PRAGMA busy_timeout")) : -1;
    if (before >= 0) pragma(QStringLiteral("PRAGMA busy_timeout = 0"));
    work();
    if (before >= 0 && m_db.IsOpen()) pragma(QStringLiteral("PRAGMA busy_timeout = %1").arg(before));
}

bool SheetStore::Usable() { return m_db.IsOpen() || m_db.Reopen(); }

qint64 SheetStore::CurrentSheet()
{
    if (!Usable()) return 0;
    {
        QSqlQuery q(m_db.Connection());
        if (q.exec(QStringLiteral("SELECT id FROM sheets WHERE finished_at IS NULL ORDER BY id DESC LIMIT 1")) &&
            q.next())
            return q.value(0).toLongLong();
    }
    qint64 id = 0;
    const bool ok = m_db.Write([&id](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO sheets (started_at) VALUES (?)"));
        q.bindValue(0, Now());
        if (QSqlError e = Exec(q); e.isValid()) return e;
        id = q.lastInsertId().toLongLong();
        return QSqlError();
    });
    return ok ? id : 0;
}

std::optional<SheetRecord> SheetStore::Sheet(qint64 id)
{
    if (!Usable()) return std::nullopt;
    QSqlQuery q(m_db.Connection());
    q.prepare(QLatin1String(kSheetColumns) + QStringLiteral("WHERE s.id = ?"));
    q.bindValue(0, id);
    if (!q.exec() || !q.next()) return std::nullopt;
    return RecordOf(q);
}

std::vector<SheetRecord> SheetStore::FinishedSheets()
{
    std::vector<SheetRecord> out;
    if (!Usable()) return out;
    QSqlQuery q(m_db.Connection());
    q.setForwardOnly(true);
    if (!q.exec(QLatin1String(kSheetColumns) +
                QStringLiteral("WHERE s.finished_at IS NOT NULL ORDER BY s.finished_at DESC, s.id DESC")))
        return out;
    while (q.next()) out.push_back(RecordOf(q));
    return out;
}

LoadedStrokes SheetStore::LoadStrokes(qint64 sheet)
{
    LoadedStrokes out;
    if (!Usable()) return out;
    QSqlQuery q(m_db.Connection());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ord, points FROM strokes WHERE sheet = ? ORDER BY ord"));
    q.bindValue(0, sheet);
    if (!q.exec()) return out;
    std::unordered_set<int64_t> seen;
    while (q.next()) {
        // The orders the program writes are whole numbers of 32 bits; a row
        // with any other is left alone. A new stroke still never takes its
        // place (a real number stands where the whole ones round it do).
        const QVariant ord = q.value(0);
        const bool whole = ord.typeId() == QMetaType::LongLong || ord.typeId() == QMetaType::Int;
        std::optional<int64_t> order;
        if (whole) {
            order = ord.toLongLong();
        } else if (ord.typeId() == QMetaType::Double) {
            const double below = std::floor(ord.toDouble());
            if (below >= INT32_MIN && below <= INT32_MAX) order = static_cast<int64_t>(below);
        }
        const bool inRange = order && *order >= INT32_MIN && *order <= INT32_MAX;
        if (inRange) out.nextOrder = std::max(out.nextOrder, *order + 1);
        if (!whole || !inRange) {
            ++out.unreadable;
            continue;
        }
        const QByteArray blob = q.value(1).toByteArray();
        std::optional<InkStroke> stroke =
            StrokeBlob::Decode(reinterpret_cast<const uint8_t*>(blob.constData()), static_cast<size_t>(blob.size()));
        // The sheet puts ink on the paper only: a stroke off it is damage;
        // so is a second row of one order (a damaged page can hold one).
        if (!stroke || !SheetLayout::OnPaper(*stroke) || !seen.insert(*order).second) {
            ++out.unreadable;
            continue;
        }
        out.strokes.push_back({static_cast<int32_t>(*order), std::move(*stroke)});
    }
    out.ok = !q.lastError().isValid();
    return out;
}

bool SheetStore::SaveFields(qint64 sheet, const QString& wish, const QString& name, const QString& dateLine,
                            bool* closedOut)
{
    bool closed = false;
    const bool ok = m_db.Write([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE sheets SET wish = ?, name = ?, date_line = ? WHERE id = ? AND finished_at IS NULL"));
        q.bindValue(0, Text(wish));
        q.bindValue(1, Text(name));
        q.bindValue(2, Text(dateLine));
        q.bindValue(3, sheet);
        if (QSqlError e = Exec(q); e.isValid()) return e;
        closed = q.numRowsAffected() != 1;
        return QSqlError();
    });
    if (closedOut) *closedOut = ok && closed;
    return ok && !closed;
}

qint64 SheetStore::Finish(qint64 sheet, const QString& dateLine)
{
    qint64 fresh = 0;
    const bool ok = m_db.Write([&](QSqlDatabase& db) {
        const QString now = Now();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE sheets SET finished_at = ?, date_line = ? WHERE id = ? AND finished_at IS NULL"));
        q.bindValue(0, now);
        q.bindValue(1, Text(dateLine));
        q.bindValue(2, sheet);
        if (QSqlError e = Exec(q); e.isValid()) return e;
        if (q.numRowsAffected() != 1)
            return QSqlError(QStringLiteral("no such sheet"), {}, QSqlError::StatementError);
        QSqlQuery n(db);
        n.prepare(QStringLiteral("INSERT INTO sheets (started_at, wish, name)"
                                 " SELECT ?, wish, name FROM sheets WHERE id = ?"));
        n.bindValue(0, now);
        n.bindValue(1, sheet);
        if (QSqlError e = Exec(n); e.isValid()) return e;
        fresh = n.lastInsertId().toLongLong();
        return QSqlError();
    });
    return ok ? fresh : 0;
}

bool SheetStore::DeleteSheet(qint64 sheet)
{
    return m_db.Write([&](QSqlDatabase& db) {
        // Said outright rather than left to the foreign key, which an older
        // connection may have off.
        QSqlQuery strokes(db);
        strokes.prepare(QStringLiteral("DELETE FROM strokes WHERE sheet = ?"));
        strokes.bindValue(0, sheet);
        if (QSqlError e = Exec(strokes); e.isValid()) return e;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM sheets WHERE id = ?"));
        q.bindValue(0, sheet);
        return Exec(q);
    });
}

AppliedChanges SheetStore::Apply(qint64 sheet, const std::vector<StrokeChange>& changes, int64_t above)
{
    AppliedChanges out;
    bool closed = false;
    Places places(above);
    const bool ok = m_db.Write([&](QSqlDatabase& db) {
        // Tried afresh each time the work runs (on a file set aside, say).
        closed = false;
        places = Places(above);
        if (QSqlError e = CheckOpen(db, sheet); e.isValid()) {
            closed = e.text() == QLatin1String(kSheetClosed);
            return e;
        }
        for (const StrokeChange& c : changes) {
            if (QSqlError e = InsertRows(db, sheet, c.insert, places); e.isValid()) return e;
            if (QSqlError e = DeleteRows(db, sheet, c.remove); e.isValid()) return e;
            if (QSqlError e = TakeRows(db, sheet, c.take, places); e.isValid()) return e;
        }
        return QSqlError();
    });
    if (ok) {
        out.result = StrokeWrite::Stored;
        out.renumbered = places.Renumbered();
    } else {
        out.result = closed ? StrokeWrite::SheetClosed : StrokeWrite::NotNow;
    }
    return out;
}

bool SheetStrokeStorage::InsertStrokes(const std::vector<NumberedStroke>& strokes)
{
    for (const NumberedStroke& s : strokes) m_floor = std::max(m_floor, int64_t{s.order} + 1);
    m_pending.push_back({strokes, {}, {}});
    return Flush();
}

bool SheetStrokeStorage::DeleteStrokes(const std::vector<NumberedStroke>& strokes)
{
    m_pending.push_back({{}, {}, strokes});
    return Flush();
}

std::vector<std::pair<int32_t, int32_t>> SheetStrokeStorage::TakeRenumbered() { return std::exchange(m_renumbered, {}); }

bool SheetStrokeStorage::Flush()
{
    if (m_pending.empty()) return true;
    if (m_closed) return false;
    const AppliedChanges applied = m_store.Apply(m_sheet, m_pending, m_floor);
    if (applied.result == StrokeWrite::SheetClosed) m_closed = true;
    if (applied.result != StrokeWrite::Stored) return false;
    m_pending.clear();
    for (const auto& [proposed, stored] : applied.renumbered) m_floor = std::max(m_floor, int64_t{stored} + 1);
    // The sheet takes each batch's places before it makes another change,
    // so the pairs of two batches never name one stroke twice.
    m_renumbered.insert(m_renumbered.end(), applied.renumbered.begin(), applied.renumbered.end());
    return true;
}
