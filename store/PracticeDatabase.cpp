#include "store/PracticeDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "store/PracticeSchema.h"
#include "store/UserDataFolder.h"

namespace {

// SQLite's primary result codes that decide what is done with a file.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteIoError = 10;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;

// The files SQLite keeps beside a database. They belong to it: a write-ahead
// log left behind would be replayed into a new file of the same name.
const char* const kSidecars[] = {"-wal", "-shm", "-journal"};

std::string Utf8(const QString& text) { return text.toStdString(); }

// Where a path leads when it is a symbolic link the user made to something
// of their own (a regular file, or a folder when folder is set) inside their
// home folder; the path itself when it is no link. Anything else is refused:
// a dangling link would have the record created wherever it points, a link
// to someone else's file or out of the home folder would have the learner's
// writes land in a place another user may control.
StoreError::Link Follow(const QString& path, bool folder, QString* resolved)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        *resolved = path;
        return StoreError::Link::None;
    }
    const uid_t me = ::geteuid();
    if (link.st_uid != me) return StoreError::Link::OtherOwner;
    char* real = ::realpath(native.constData(), nullptr);
    if (!real) return StoreError::Link::Dangling;
    const QString target = QFile::decodeName(real);
    std::free(real);
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0) return StoreError::Link::Dangling;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return StoreError::Link::NotRegular;
    if (st.st_uid != me) return StoreError::Link::OtherOwner;
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    if (home.isEmpty() || home == QLatin1String("/") || !target.startsWith(home + QLatin1Char('/')))
        return StoreError::Link::OutsideHome;
    *resolved = target;
    return StoreError::Link::None;
}

bool IsLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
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

void PracticeDatabase::Report(StoreError::Kind kind, const QString& path, const QString& detail)
{
    m_error = StoreError{};
    m_error.kind = kind;
    m_error.path = Utf8(QDir::toNativeSeparators(path));
    m_error.detail = Utf8(detail);
}

void PracticeDatabase::ReportOpen()
{
    if (m_setAsidePath.isEmpty())
        m_error = StoreError{};
    else
        Report(StoreError::Kind::SetAside, m_setAsidePath);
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
    case kSqliteFull:
        return Fault::Full;
    case kSqliteCantOpen:
    case kSqliteIoError:
        return Fault::CantOpen;
    default:
        return Fault::Other;
    }
}

void PracticeDatabase::Open()
{
    Close();
    m_locked = false;
    m_readOnly = false;
    m_file.clear();
    if (m_path.isEmpty()) {
        Report(StoreError::Kind::FolderMissing);
        return;
    }
    // The folders the program makes (the data folder and the one above it),
    // then the file, each followed only when it is a link to be trusted.
    const QFileInfo given(m_path);
    const QString folder = given.absolutePath();
    const QString above = QFileInfo(folder).absolutePath();
    QString aboveResolved, folderResolved, file;
    StoreError::Link refused = StoreError::Link::None;
    QString refusedPath;
    if (above != folder) {
        refused = Follow(above, true, &aboveResolved);
        refusedPath = above;
    } else {
        aboveResolved = above;
    }
    if (refused == StoreError::Link::None) {
        refused = Follow(aboveResolved + QLatin1Char('/') + QFileInfo(folder).fileName(), true, &folderResolved);
        refusedPath = folder;
    }
    if (refused == StoreError::Link::None) {
        refused = Follow(folderResolved + QLatin1Char('/') + given.fileName(), false, &file);
        refusedPath = m_path;
    }
    if (refused != StoreError::Link::None) {
        Report(StoreError::Kind::RefusedLink, refusedPath);
        m_error.link = refused;
        return;
    }
    m_file = file;
    const QFileInfo info(m_file);
    if (info.exists() && !info.isFile()) {
        // Not ours to move or replace.
        Report(StoreError::Kind::NotRegularFile, m_path);
        return;
    }
    // SQLite opens its logs by name beside the file: a link there would
    // have them written wherever it points.
    for (const char* sidecar : kSidecars) {
        if (IsLink(m_file + QLatin1String(sidecar))) {
            Report(StoreError::Kind::NotRegularFile, m_path + QLatin1String(sidecar));
            return;
        }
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
        ReportOpen();
        // A file that cannot be written reads as any other until the first
        // write fails: say so now, while the history is shown.
        const QByteArray native = QFile::encodeName(m_file);
        const QByteArray dir = QFile::encodeName(QFileInfo(m_file).absolutePath());
        if (::access(native.constData(), W_OK) != 0 || ::access(dir.constData(), W_OK) != 0) {
            m_readOnly = true;
            Report(StoreError::Kind::ReadOnlyKept, m_path);
        }
        return;
    }
    if (fault == Fault::Damaged) {
        RecoverFromDamage();
        return;
    }
    // A file that cannot be written may still be read: the history is shown.
    const bool unwritable = fault == Fault::ReadOnly || fault == Fault::Full || fault == Fault::CantOpen;
    if (unwritable && info.exists() && OpenForReading(fault)) return;
    Fail(fault);
}

bool PracticeDatabase::OpenForReading(Fault cause)
{
    Close();
    // Read-only, and when even that needs a shared-memory file the folder
    // cannot take, as a file nobody changes meanwhile: nobody can write it
    // without that file either.
    const QString uri = QUrl::fromLocalFile(m_file).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
    const QString ways[2][2] = {
        {m_file, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs)},
        {uri, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs)},
    };
    for (const auto& way : ways) {
        if (!OpenConnection(way[0], way[1])) {
            Close();
            continue;
        }
        bool damaged = false;
        const QSqlError error = Check(&damaged);
        if (damaged) {
            Close();
            return RecoverFromDamage();
        }
        if (error.isValid()) {
            Close();
            continue;
        }
        // Only a file at the current version (or later) is read as it is:
        // an older one is migrated before it is read.
        QSqlQuery query(m_db);
        const int current = SchemaSteps().empty() ? 0 : SchemaSteps().back().version;
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next() || query.value(0).toInt() < current) {
            Close();
            return false;
        }
        m_open = true;
        m_readOnly = true;
        // A full disk shows itself as a log or shared file that cannot be
        // made as often as by SQLite's own word.
        struct statvfs disk {};
        const bool full = cause == Fault::Full ||
                          (::statvfs(QFile::encodeName(QFileInfo(m_file).absolutePath()).constData(), &disk) == 0 &&
                           disk.f_bavail == 0);
        if (full)
            Report(StoreError::Kind::DiskFull, m_path);
        else
            Report(StoreError::Kind::ReadOnlyKept, m_path);
        return true;
    }
    return false;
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
    return OpenConnection(m_file, QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
}

bool PracticeDatabase::OpenConnection(const QString& name, const QString& options)
{
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("velmora-practice-%1").arg(++counter);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(name);
    m_db.setConnectOptions(options);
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
    const QFileInfo info(m_file);
    const QString stem = info.completeBaseName() + QStringLiteral("-damaged-");
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString target = info.dir().filePath(stem + QString::number(n) + suffix);
        bool taken = QFileInfo::exists(target);
        for (const char* sidecar : kSidecars) taken = taken || QFileInfo::exists(target + QLatin1String(sidecar));
        if (taken) continue;
        // QFile::rename never replaces an existing file.
        if (!QFile::rename(m_file, target)) {
            if (QFileInfo::exists(target)) continue; // taken in the meantime
            return false;
        }
        m_setAsidePath = target;
        for (const char* sidecar : kSidecars) {
            const QString from = m_file + QLatin1String(sidecar);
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
    const QString journal = m_file + QStringLiteral("-journal");
    if (QFileInfo(journal).size() <= 0 || !QFileInfo(m_file).isFile()) return false;
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("practice.sqlite"));
    // Without a copy to try it on, the file is opened as before.
    if (!scratch.isValid() || !QFile::copy(m_file, copy) || !QFile::copy(journal, copy + QStringLiteral("-journal")))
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
        holder.setDatabaseName(m_file);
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
        Report(StoreError::Kind::DamagedStuck, m_path);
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
    m_readOnly = false;
    ReportOpen();
    return true;
}

void PracticeDatabase::Fail(Fault fault)
{
    const bool haveDriver = m_db.isValid();
    Close();
    m_locked = fault == Fault::Busy;
    switch (fault) {
    case Fault::Busy:
        Report(StoreError::Kind::Busy);
        break;
    case Fault::ReadOnly:
        Report(StoreError::Kind::ReadOnly, m_path);
        break;
    default:
        if (haveDriver)
            Report(StoreError::Kind::CannotOpen, m_path);
        else
            Report(StoreError::Kind::DriverMissing);
        break;
    }
}

bool PracticeDatabase::Write(const std::function<QSqlError(QSqlDatabase&)>& work)
{
    // Closed, or open for reading only: the way may be clear by now.
    if ((!m_open || m_readOnly) && !Reopen()) return false;
    if (m_readOnly) return false;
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
        ReportOpen();
        return true;
    case Fault::Busy:
        Report(StoreError::Kind::Busy);
        return false;
    case Fault::Full:
        // Still open: what is stored can be read.
        Report(StoreError::Kind::DiskFull, m_path);
        return false;
    case Fault::ReadOnly:
        Report(StoreError::Kind::ReadOnlyKept, m_path);
        return false;
    default:
        Report(StoreError::Kind::WriteFailed, m_path, error.text());
        return false;
    }
}
