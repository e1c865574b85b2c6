#include "record/PracticeRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <optional>

#include "core/RegularFile.h"

namespace {

// The columns that tell one recitation from another, in their order.
void BindIdentity(QSqlQuery& query, const RecitationEntry& e)
{
    query.addBindValue(PracticeRecord::Timestamp(e.startedAt));
    query.addBindValue(PracticeRecord::Timestamp(e.endedAt));
    query.addBindValue(e.firstPhrase);
    query.addBindValue(e.lastPhrase);
    query.addBindValue(e.phrasesHeard);
    query.addBindValue(e.completed ? 1 : 0);
}

// A kept row already there: the same start, end and phrases.
bool AlreadyStored(QSqlDatabase& db, const RecitationEntry& e, QSqlError* error)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM recitations WHERE started_at = ? AND ended_at = ? AND first_phrase = ?"
                                 " AND last_phrase = ? AND phrases_heard = ? AND completed = ? LIMIT 1"));
    BindIdentity(query, e);
    if (!query.exec()) {
        *error = query.lastError();
        return false;
    }
    return query.next();
}

QSqlError Insert(QSqlDatabase& db, const RecitationEntry& e, bool mayBeStored = false)
{
    if (mayBeStored) {
        QSqlError error;
        if (AlreadyStored(db, e, &error)) return {};
        if (error.isValid()) return error;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO recitations (started_at, ended_at, first_phrase, last_phrase,"
                                 " phrases_heard, completed, speed, echo, pause) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    BindIdentity(query, e);
    query.addBindValue(e.speed);
    query.addBindValue(e.echo);
    query.addBindValue(e.pause);
    if (!query.exec()) return query.lastError();
    if (e.recording.isEmpty()) return {};
    // In the same transaction: the row and its recording's link go together.
    QSqlQuery link(db);
    link.prepare(QStringLiteral("INSERT OR REPLACE INTO recordings (file, recitation) VALUES (?, ?)"));
    link.addBindValue(e.recording);
    link.addBindValue(query.lastInsertId());
    return link.exec() ? QSqlError() : link.lastError();
}

// A field as CSV wants it: quoted when it holds a separator, a quote or a
// line break, its quotes doubled.
QString CsvField(const QString& value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Seconds from the start to the end of a row: the times carry their
// offsets, so this is right across a change of the clock.
const QString kSecondsSql =
    QStringLiteral("CAST(round((julianday(ended_at) - julianday(started_at)) * 86400) AS INTEGER)");

// hh:mm:ss, each a number in its range.
bool IsTimeOfDay(const QString& text)
{
    if (text.size() != 8 || text[2] != u':' || text[5] != u':') return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (text[i] < u'0' || text[i] > u'9') return false;
    return text.left(2).toInt() < 24 && text.mid(3, 2).toInt() < 60 && text.mid(6, 2).toInt() < 60;
}

// A length of time as spreadsheets read one: h:mm:ss.
QString Duration(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The date as the record writes it, yyyy-MM-dd, and a day of the calendar.
// Only that form: the days are grouped and sorted by their text, which in
// it is one text a day and sorts as the days do.
std::optional<CivilDate> DateOf(const QString& text)
{
    if (text.size() != 10) return std::nullopt;
    int value[3] = {0, 0, 0};
    for (int i = 0, field = 0; i < 10; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 4 || i == 7) {
            if (c != u'-') return std::nullopt;
            ++field;
        } else if (c >= u'0' && c <= u'9') {
            value[field] = value[field] * 10 + (c - u'0');
        } else {
            return std::nullopt;
        }
    }
    if (!QDate(value[0], value[1], value[2]).isValid()) return std::nullopt;
    return CivilDate{value[0], value[1], value[2]};
}

// The kept files beside the database, and how much of one is read.
const QString kKeptPrefix = QStringLiteral("practice-kept-");
const QString kKeptSuffix = QStringLiteral(".json");
constexpr int64_t kKeptMaxBytes = 1 << 20;
constexpr int kKeptMaxFiles = 64;

QJsonObject ToJson(const RecitationEntry& e)
{
    return QJsonObject{
        {QStringLiteral("started_at"), PracticeRecord::Timestamp(e.startedAt)},
        {QStringLiteral("ended_at"), PracticeRecord::Timestamp(e.endedAt)},
        {QStringLiteral("first_phrase"), e.firstPhrase},
        {QStringLiteral("last_phrase"), e.lastPhrase},
        {QStringLiteral("phrases_heard"), e.phrasesHeard},
        {QStringLiteral("completed"), e.completed},
        {QStringLiteral("speed"), e.speed},
        {QStringLiteral("echo"), e.echo},
        {QStringLiteral("pause"), e.pause},
        {QStringLiteral("recording"), e.recording},
    };
}

// A time as the record writes it, and nothing else.
std::optional<QDateTime> TimeOf(const QJsonValue& value)
{
    const QString text = value.toString();
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid() || PracticeRecord::Timestamp(time) != text) return std::nullopt;
    return time;
}

std::optional<int> IntOf(const QJsonValue& value, int low, int high)
{
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (!(d >= low && d <= high) || d != static_cast<int>(d)) return std::nullopt;
    return static_cast<int>(d);
}

// A row of a kept file; nothing when the file was edited into something
// the program would not have written.
std::optional<RecitationEntry> FromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto started = TimeOf(o.value(QStringLiteral("started_at")));
    const auto ended = TimeOf(o.value(QStringLiteral("ended_at")));
    const auto first = IntOf(o.value(QStringLiteral("first_phrase")), 0, 53);
    const auto last = IntOf(o.value(QStringLiteral("last_phrase")), 0, 53);
    const auto heard = IntOf(o.value(QStringLiteral("phrases_heard")), 0, 1 << 20);
    const auto speed = IntOf(o.value(QStringLiteral("speed")), 0, 1000);
    const auto echo = IntOf(o.value(QStringLiteral("echo")), 0, 1000);
    const auto pause = IntOf(o.value(QStringLiteral("pause")), 0, 1 << 20);
    const QJsonValue completed = o.value(QStringLiteral("completed"));
    const QJsonValue recording = o.value(QStringLiteral("recording"));
    if (!started || !ended || !first || !last || !heard || !speed || !echo || !pause || !completed.isBool() ||
        !recording.isString())
        return std::nullopt;
    const QString file = recording.toString();
    // A recording is a file name in the recordings folder, nothing more.
    if (file.size() > 255 || file.contains(QLatin1Char('/')) || file == QLatin1String(".") || file == QLatin1String(".."))
        return std::nullopt;
    RecitationEntry e;
    e.startedAt = *started;
    e.endedAt = *ended;
    e.firstPhrase = *first;
    e.lastPhrase = *last;
    e.phrasesHeard = *heard;
    e.completed = completed.toBool();
    e.speed = *speed;
    e.echo = *echo;
    e.pause = *pause;
    e.recording = file;
    return e;
}

}  // namespace

PracticeRecord::PracticeRecord(QString path, int busyTimeoutMs)
    : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs)
{
}

PracticeRecord::~PracticeRecord()
{
    // A last chance for rows kept back by a lock; what is still kept stays
    // in its file for the next start.
    if (!m_pending.empty() && !StorePending()) KeepPending();
}

PracticeDatabase& PracticeRecord::Database()
{
    if (!m_db) {
        m_db = std::make_unique<PracticeDatabase>(m_path, m_busyTimeoutMs);
        LoadKept();
        if (!m_pending.empty()) StorePending();
    }
    return *m_db;
}

bool PracticeRecord::Add(const RecitationEntry& entry)
{
    Database();
    m_pending.push_back({entry, false});
    if (StorePending()) return true;
    KeepPending();
    return false;
}

bool PracticeRecord::StorePending()
{
    const bool stored = Database().Write([this](QSqlDatabase& db) {
        for (const Pending& p : m_pending)
            if (QSqlError error = Insert(db, p.entry, p.mayBeStored); error.isValid()) return error;
        return QSqlError();
    });
    if (!stored) return false;
    m_pending.clear();
    // Written: the kept files go (a crash before this leaves them, and
    // their rows, already there, are not written again).
    for (const QString& file : std::as_const(m_keptFiles)) QFile::remove(file);
    m_keptFiles.clear();
    if (!m_keptName.isEmpty() && !KeptPath().isEmpty()) QFile::remove(KeptPath());
    return true;
}

QString PracticeRecord::KeptPath() const
{
    // Beside the file actually used: never through a link that was refused.
    const QString file = m_db ? m_db->File() : QString();
    if (file.isEmpty()) return {};
    return QFileInfo(file).absoluteDir().filePath(kKeptPrefix + m_keptName + kKeptSuffix);
}

void PracticeRecord::KeepPending()
{
    if (!m_db || m_db->File().isEmpty()) return;
    // A name of this run's own: another copy keeping rows beside it never
    // replaces them.
    if (m_keptName.isEmpty())
        m_keptName = QString::number(QRandomGenerator::global()->generate64(), 16);
    QJsonArray rows;
    for (Pending& p : m_pending) {
        rows.append(ToJson(p.entry));
        p.mayBeStored = true;
    }
    // Written whole and renamed into place, or not at all.
    QSaveFile file(KeptPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(rows).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

void PracticeRecord::LoadKept()
{
    if (!m_db || m_db->File().isEmpty()) return;
    const QDir folder = QFileInfo(m_db->File()).absoluteDir();
    const QFileInfoList files = folder.entryInfoList({kKeptPrefix + QLatin1Char('*') + kKeptSuffix},
                                                     QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    int taken = 0;
    for (const QFileInfo& info : files) {
        if (taken == kKeptMaxFiles) break;
        // Read at once and only when a regular file; one that is no kept
        // file the program wrote is left as it is.
        const auto bytes = RegularFile::ReadAll(QFile::encodeName(info.filePath()).toStdString(), kKeptMaxBytes);
        if (!bytes) continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray()) continue;
        std::vector<RecitationEntry> rows;
        bool whole = true;
        for (const QJsonValue& value : doc.array()) {
            std::optional<RecitationEntry> entry = FromJson(value);
            if (!entry) {
                whole = false;
                break;
            }
            rows.push_back(std::move(*entry));
        }
        if (!whole) continue;
        for (RecitationEntry& e : rows) m_pending.push_back({std::move(e), true});
        m_keptFiles << info.filePath();
        ++taken;
    }
}

StoreError PracticeRecord::Error() { return Database().Error(); }

std::vector<DayTotal> PracticeRecord::DayTotals()
{
    std::vector<DayTotal> days;
    PracticeDatabase& db = Database();
    if (!db.IsOpen()) return days;
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    // The local date is the start of the text. A completed pass over the
    // whole sutra is a full recitation, over a passage a drill.
    if (!query.exec(QStringLiteral("SELECT substr(started_at, 1, 10) AS day, count(*), sum(completed != 0),"
                                   " sum(max(0, %1)),"
                                   " sum(completed != 0 AND first_phrase = 0 AND last_phrase = 53),"
                                   " sum(completed != 0 AND NOT (first_phrase = 0 AND last_phrase = 53))"
                                   " FROM recitations GROUP BY day ORDER BY day")
                        .arg(kSecondsSql)))
        return days;
    days.reserve(4096);
    while (query.next()) {
        // A row whose start is no date (edited by hand) counts for no day.
        const std::optional<CivilDate> date = DateOf(query.value(0).toString());
        if (!date) continue;
        DayTotal total;
        total.day = DayNumber(*date);
        total.recitations = query.value(1).toInt();
        total.completed = query.value(2).toInt();
        total.seconds = query.value(3).toLongLong();
        total.full = query.value(4).toInt();
        total.drills = query.value(5).toInt();
        days.push_back(total);
    }
    // One total a day, in day order, whatever the file's index says: a
    // damaged one can give a day in two groups or out of order.
    const auto byDay = [](const DayTotal& a, const DayTotal& b) { return a.day < b.day; };
    if (!std::is_sorted(days.begin(), days.end(), byDay)) std::stable_sort(days.begin(), days.end(), byDay);
    size_t kept = 0;
    for (size_t i = 0; i < days.size(); ++i) {
        if (kept > 0 && days[kept - 1].day == days[i].day) {
            DayTotal& into = days[kept - 1];
            into.recitations += days[i].recitations;
            into.completed += days[i].completed;
            into.seconds += days[i].seconds;
            into.full += days[i].full;
            into.drills += days[i].drills;
        } else {
            days[kept++] = days[i];
        }
    }
    days.resize(kept);
    return days;
}

std::optional<PracticeGoal> PracticeRecord::Goal()
{
    PracticeDatabase& db = Database();
    if (!db.IsOpen()) return std::nullopt;
    QSqlQuery query(db.Connection());
    if (!query.exec(QStringLiteral("SELECT kind, target, substr(set_at, 1, 10) FROM goals ORDER BY id DESC LIMIT 1")) ||
        !query.next())
        return std::nullopt;
    PracticeGoal goal;
    const QString kind = query.value(0).toString();
    if (kind == QLatin1String("recitations"))
        goal.kind = PracticeGoal::Kind::Recitations;
    else if (kind == QLatin1String("days"))
        goal.kind = PracticeGoal::Kind::Days;
    else
        return std::nullopt;
    // A row edited by hand may hold anything: only a goal the window could
    // have set counts.
    bool number = false;
    const qlonglong target = query.value(1).toLongLong(&number);
    const std::optional<CivilDate> since = DateOf(query.value(2).toString());
    if (!number || target < 1 || target > PracticeGoal::MaxTarget(goal.kind) || !since) return std::nullopt;
    goal.target = static_cast<int32_t>(target);
    goal.since = DayNumber(*since);
    return goal;
}

bool PracticeRecord::SetGoal(const std::optional<PracticeGoal>& goal, const QDateTime& at)
{
    if (goal && (goal->target < 1 || goal->target > PracticeGoal::MaxTarget(goal->kind))) return false;
    return Database().Write([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO goals (kind, target, set_at) VALUES (?, ?, ?)"));
        query.addBindValue(!goal ? QStringLiteral("none")
                                 : goal->kind == PracticeGoal::Kind::Recitations ? QStringLiteral("recitations")
                                                                                 : QStringLiteral("days"));
        query.addBindValue(goal ? goal->target : 0);
        query.addBindValue(Timestamp(at));
        return query.exec() ? QSqlError() : query.lastError();
    });
}

int PracticeRecord::FinishedSheets()
{
    PracticeDatabase& db = Database();
    if (!db.IsOpen()) return 0;
    QSqlQuery query(db.Connection());
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sheets WHERE finished_at IS NOT NULL")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

bool PracticeRecord::ExportCsv(const QString& path, QString* error)
{
    PracticeDatabase& db = Database();
    if (!db.IsOpen()) {
        if (error) error->clear();
        return false;
    }
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    constexpr int kStored = 10;  // the columns as stored, then the start and the length worked out
    if (!query.exec(QStringLiteral("SELECT id, started_at, ended_at, first_phrase, last_phrase, phrases_heard,"
                                   " completed, speed, echo, pause, %1 FROM recitations ORDER BY id")
                        .arg(kSecondsSql))) {
        if (error) *error = query.lastError().text();
        return false;
    }
    // After the stored columns, the start's local date and time and the
    // length in the forms a spreadsheet reads as a date, a time and a
    // duration (the ISO text with its offset it takes for text); empty
    // where the row's times are no times.
    QString text = QStringLiteral(
        "id,started_at,ended_at,first_phrase,last_phrase,phrases_heard,completed,speed,echo,pause,date,time,duration\n");
    while (query.next()) {
        for (int i = 0; i < kStored; ++i) {
            if (i) text += QLatin1Char(',');
            text += CsvField(query.value(i).toString());
        }
        const QString started = query.value(1).toString();
        const bool timed = DateOf(started.left(10)) && started.size() > 10 && started[10] == u'T' &&
                           IsTimeOfDay(started.mid(11, 8));
        const QVariant seconds = query.value(kStored);
        text += QLatin1Char(',') + (timed ? started.left(10) : QString());
        text += QLatin1Char(',') + (timed ? started.mid(11, 8) : QString());
        text += QLatin1Char(',') +
                (timed && !seconds.isNull() && seconds.toLongLong() >= 0 ? Duration(seconds.toLongLong()) : QString());
        text += QLatin1Char('\n');
    }
    // A temporary file renamed over the target: an existing file is replaced
    // only by a whole new one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

QString PracticeRecord::Timestamp(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
