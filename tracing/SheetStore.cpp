#include "tracing/SheetStore.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <climits>
#include <cmath>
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

QSqlError InsertRows(QSqlDatabase& db, qint64 sheet, const std::vector<NumberedStroke>& strokes)
{
    QSqlQuery q(db);
    // The same stroke stored again (a retried change) takes its own place.
    if (!q.prepare(QStringLiteral("INSERT OR REPLACE INTO strokes (sheet, ord, points) VALUES (?, ?, ?)")))
        return q.lastError();
    for (const NumberedStroke& s : strokes) {
        const std::vector<uint8_t> blob = StrokeBlob::Encode(s.stroke);
        q.bindValue(0, sheet);
        q.bindValue(1, s.order);
        q.bindValue(2, QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size())));
        if (QSqlError e = Exec(q); e.isValid()) return e;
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

bool SheetStore::SaveFields(qint64 sheet, const QString& wish, const QString& name, const QString& dateLine)
{
    return m_db.Write([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE sheets SET wish = ?, name = ?, date_line = ? WHERE id = ?"));
        q.bindValue(0, Text(wish));
        q.bindValue(1, Text(name));
        q.bindValue(2, Text(dateLine));
        q.bindValue(3, sheet);
        return Exec(q);
    });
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

bool SheetStore::ApplyChanges(qint64 sheet, const std::vector<StrokeChange>& changes)
{
    return m_db.Write([&](QSqlDatabase& db) {
        for (const StrokeChange& c : changes) {
            if (QSqlError e = InsertRows(db, sheet, c.insert); e.isValid()) return e;
            if (QSqlError e = DeleteRows(db, sheet, c.remove); e.isValid()) return e;
        }
        return QSqlError();
    });
}

bool SheetStrokeStorage::InsertStrokes(const std::vector<NumberedStroke>& strokes)
{
    m_pending.push_back({strokes, {}});
    return Flush();
}

bool SheetStrokeStorage::DeleteStrokes(const std::vector<int32_t>& orders)
{
    m_pending.push_back({{}, orders});
    return Flush();
}

bool SheetStrokeStorage::Flush()
{
    if (m_pending.empty()) return true;
    if (!m_store.ApplyChanges(m_sheet, m_pending)) return false;
    m_pending.clear();
    return true;
}
