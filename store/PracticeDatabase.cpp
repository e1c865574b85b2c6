#include "store/PracticeDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <atomic>

#include "store/PracticeSchema.h"
#include "store/UserDataFolder.h"

namespace {

// SQLite's primary result codes that decide what is done with a file.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// The files SQLite keeps beside a database. They belong to it: a write-ahead
// log left behind would be replayed into a new file of the same name.
const char* const kSidecars[] = {"-wal", "-shm", "-journal"};

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

QString SetAsideMessage(const QString& aside)
{
    return QStringLiteral("記録のファイルが壊れていたため「%1」として残し、新しい記録を始めました。").arg(Shown(aside));
}

QString BusyMessage()
{
    return QStringLiteral("記録のファイルをほかの Velmora が使っているため、記録は使い終わるのを待って書き込みます。");
}

} // namespace

PracticeDatabase::PracticeDatabase(QString path, int busyTimeoutMs)
    : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs)
{
    Open();
}

PracticeDatabase::~PracticeDatabase() { Close(); }

QString PracticeDatabase::DefaultPath()
{
    const QString folder = UserDataFolder();
    if (folder.isEmpty()) return {};
    return folder + QStringLiteral("/practice.sqlite");
}

bool PracticeDatabase::Reopen()
{
    Open();
    return m_open;
}

PracticeDatabase::Fault PracticeDatabase::Classify(const QSqlError& error)
{
    if (error.type() == QSqlError::NoError) return Fault::None;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff; // the primary code of an extended one
    if (!ok) return Fault::Other;
    switch (code) {
    case kSqliteBusy:
    case kSqliteLocked:
        return Fault::Busy;
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        return Fault::Damaged;
    case kSqliteReadOnly:
        return Fault::ReadOnly;
    default:
        return Fault::Other;
    }
}

void PracticeDatabase::Open()
{
    Close();
    m_locked = false;
    if (m_path.isEmpty()) {
        m_status = QStringLiteral("記録を置くフォルダーを作れないため、記録を残せません。");
        return;
    }
    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile()) {
        // Not ours to move or replace.
        m_status = QStringLiteral("記録のファイルの場所（%1）にあるのが普通のファイルではないため、記録を残せません。").arg(Shown(m_path));
        return;
    }
    if (DamagedUnderItsJournal()) {
        RecoverFromDamage();
        return;
    }
    if (!OpenConnection()) {
        Fail(Fault::Other);
        return;
    }
    bool damaged = false;
    QSqlError error = Check(&damaged);
    if (!damaged && !error.isValid()) error = Prepare();
    const Fault fault = damaged ? Fault::Damaged : Classify(error);
    if (fault == Fault::None) {
        m_open = true;
        m_status = m_setAsidePath.isEmpty() ? QString() : SetAsideMessage(m_setAsidePath);
        return;
    }
    if (fault == Fault::Damaged) {
        RecoverFromDamage();
        return;
    }
    Fail(fault);
}

void PracticeDatabase::Close()
{
    m_open = false;
    if (m_connectionName.isEmpty()) return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

bool PracticeDatabase::OpenConnection()
{
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("velmora-practice-%1").arg(++counter);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
    return m_db.open();
}

QSqlError PracticeDatabase::Check(bool* damaged)
{
    *damaged = false;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check"))) return query.lastError();
    if (!query.next()) {
        if (query.lastError().isValid()) return query.lastError();
        *damaged = true;
        return {};
    }
    *damaged = query.value(0).toString() != QLatin1String("ok");
    return {};
}

QSqlError PracticeDatabase::Prepare()
{
    // WAL: a reader never waits for a writer, and a write cut short by a
    // crash leaves the file as it was before that write.
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON"}) {
        QSqlQuery query(m_db);
        if (!query.exec(QLatin1String(pragma))) return query.lastError();
    }
    return Migrate();
}

QSqlError PracticeDatabase::Migrate()
{
    int version = 0;
    {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("PRAGMA user_version"))) return query.lastError();
        if (query.next()) version = query.value(0).toInt();
    }
    for (const SchemaStep& step : SchemaSteps()) {
        if (step.version <= version) continue;
        const QSqlError error = RunTransaction([&step](QSqlDatabase& db) {
            QSqlError applied = step.apply(db);
            if (applied.isValid()) return applied;
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(step.version))) return query.lastError();
            return QSqlError();
        });
        if (error.isValid()) return error;
        version = step.version;
    }
    return {};
}

QSqlError PracticeDatabase::RunTransaction(const std::function<QSqlError(QSqlDatabase&)>& work)
{
    {
        // IMMEDIATE takes the write lock first, so a lock held elsewhere shows
        // here (after the busy timeout) and not halfway through the work.
        QSqlQuery begin(m_db);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) return begin.lastError();
    }
    QSqlError error = work(m_db);
    if (!error.isValid()) {
        QSqlQuery commit(m_db);
        if (commit.exec(QStringLiteral("COMMIT"))) return {};
        error = commit.lastError();
    }
    QSqlQuery rollback(m_db);
    rollback.exec(QStringLiteral("ROLLBACK"));
    return error;
}

bool PracticeDatabase::SetAside()
{
    const QFileInfo info(m_path);
    const QString stem = info.completeBaseName() + QStringLiteral("-damaged-");
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString target = info.dir().filePath(stem + QString::number(n) + suffix);
        bool taken = QFileInfo::exists(target);
        for (const char* sidecar : kSidecars) taken = taken || QFileInfo::exists(target + QLatin1String(sidecar));
        if (taken) continue;
        // QFile::rename never replaces an existing file.
        if (!QFile::rename(m_path, target)) {
            if (QFileInfo::exists(target)) continue; // taken in the meantime
            return false;
        }
        m_setAsidePath = target;
        for (const char* sidecar : kSidecars) {
            const QString from = m_path + QLatin1String(sidecar);
            if (QFileInfo::exists(from) && !QFile::rename(from, target + QLatin1String(sidecar))) return false;
        }
        return true;
    }
    return false;
}

bool PracticeDatabase::DamagedUnderItsJournal()
{
    // A rollback journal left beside the file (by a crash of a program that
    // wrote it without the write-ahead log) is played back into it by the
    // first connection, and then deleted. Played back into a damaged file it
    // would leave neither as found; so the pair is tried on a copy first,
    // and set aside untouched when the copy is damaged. A healthy pair is
    // left for SQLite to play back, as it should be.
    const QString journal = m_path + QStringLiteral("-journal");
    if (QFileInfo(journal).size() <= 0 || !QFileInfo(m_path).isFile()) return false;
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("practice.sqlite"));
    // Without a copy to try it on, the file is opened as before.
    if (!scratch.isValid() || !QFile::copy(m_path, copy) || !QFile::copy(journal, copy + QStringLiteral("-journal")))
        return false;
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("velmora-practice-trial-%1").arg(++counter);
    bool damaged = false;
    {
        QSqlDatabase trial = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        trial.setDatabaseName(copy);
        if (trial.open()) {
            QSqlQuery query(trial);
            if (query.exec(QStringLiteral("PRAGMA quick_check")))
                damaged = !query.next() || query.value(0).toString() != QLatin1String("ok");
            else
                damaged = Classify(query.lastError()) == Fault::Damaged;
        }
        trial.close();
    }
    QSqlDatabase::removeDatabase(name);
    return damaged;
}

void PracticeDatabase::CloseWithoutWritingBack()
{
    // Nothing open, nothing to write back; a connection opened here would
    // play a journal left beside the file back into it.
    if (m_connectionName.isEmpty()) return;
    // The last connection to close writes the log back into the file. A
    // reader of its own, holding the file meanwhile, keeps the closing
    // connection from being the last; being read-only, it never writes
    // back itself.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("velmora-practice-holder-%1").arg(++counter);
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(m_path);
        holder.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
        if (holder.open()) {
            QSqlQuery hold(holder);
            hold.exec(QStringLiteral("PRAGMA schema_version"));
        }
        Close();
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool PracticeDatabase::RecoverFromDamage()
{
    // Set aside as it was found, its log unchanged beside it.
    CloseWithoutWritingBack();
    if (!SetAside()) {
        m_status = QStringLiteral("記録のファイル（%1）が壊れていて、別の名前に移せないため、記録を残せません。").arg(Shown(m_path));
        return false;
    }
    if (!OpenConnection()) {
        Fail(Fault::Other);
        return false;
    }
    const QSqlError error = Prepare();
    if (error.isValid()) {
        const Fault fault = Classify(error);
        Fail(fault == Fault::Damaged ? Fault::Other : fault);
        return false;
    }
    m_open = true;
    m_status = SetAsideMessage(m_setAsidePath);
    return true;
}

void PracticeDatabase::Fail(Fault fault)
{
    const bool haveDriver = m_db.isValid();
    Close();
    m_locked = fault == Fault::Busy;
    switch (fault) {
    case Fault::Busy:
        m_status = BusyMessage();
        break;
    case Fault::ReadOnly:
        m_status = QStringLiteral("記録のファイル（%1）に書き込めないため、記録を残せません。").arg(Shown(m_path));
        break;
    default:
        m_status = haveDriver
            ? QStringLiteral("記録のファイル（%1）を開けないため、記録を残せません。").arg(Shown(m_path))
            : QStringLiteral("SQLite のドライバーが見つからないため、記録を残せません。");
        break;
    }
}

bool PracticeDatabase::Write(const std::function<QSqlError(QSqlDatabase&)>& work)
{
    if (!m_open && !Reopen()) return false;
    QSqlError error = RunTransaction(work);
    Fault fault = Classify(error);
    if (fault == Fault::Damaged) {
        if (!RecoverFromDamage()) return false;
        error = RunTransaction(work);
        fault = Classify(error);
    }
    m_locked = fault == Fault::Busy;
    switch (fault) {
    case Fault::None:
        m_status = m_setAsidePath.isEmpty() ? QString() : SetAsideMessage(m_setAsidePath);
        return true;
    case Fault::Busy:
        m_status = BusyMessage();
        return false;
    default:
        m_status = QStringLiteral("記録を書き込めませんでした（%1）。").arg(error.text());
        return false;
    }
}
