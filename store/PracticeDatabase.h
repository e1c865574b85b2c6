#pragma once
// The practice database: one SQLite file in the user's data folder holding
// the record of recitations (and whatever later schema steps add). Opening
// checks the file and migrates it forward (PracticeSchema). Nothing here ever
// stops a recitation: a file that cannot be used leaves the object closed,
// with Error() saying why, and a damaged file is never overwritten: it is
// moved aside under a new name and a new file is started in its place.
//
// A file locked by another copy of the program is left alone; every later
// Write() tries again, so the caller may keep what it could not write and
// hand it over at the next chance. A file that can be read but not written
// (a read-only folder or file, a full disk) is opened for reading, so that
// the history is still shown; every later Write() tries to open it for
// writing again.
//
// A symbolic link at the file's place, or at its folder's or the folder
// above, is followed only when the user made it to something of their own
// inside their home folder (a regular file, a folder), so that the record
// is never written into a place someone else controls, nor created anew
// where a dangling link points; anything else is refused with the reason.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

#include "core/StoreError.h"

class PracticeDatabase {
public:
    // How long a statement waits for another copy's lock before giving up.
    static constexpr int kDefaultBusyTimeoutMs = 1000;

    // Opens (creating when missing) the file at path; see IsOpen and Status.
    explicit PracticeDatabase(QString path = DefaultPath(), int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~PracticeDatabase();
    PracticeDatabase(const PracticeDatabase&) = delete;
    PracticeDatabase& operator=(const PracticeDatabase&) = delete;

    // UserDataFolder() + "/practice.sqlite"; empty when the folder cannot be made.
    static QString DefaultPath();

    // The file is open, checked and at the current schema version (or later).
    bool IsOpen() const { return m_open; }

    // The open connection (invalid when closed). Copies must not outlive
    // this object: its destructor removes the connection.
    QSqlDatabase Connection() const { return m_db; }

    // None when all is well, else what is wrong with the record's file (or
    // the news that a damaged one was set aside).
    StoreError Error() const { return m_error; }

    // Open for reading only: the file or its folder cannot be written, or the
    // disk is full. Error() says which.
    bool IsReadOnly() const { return m_open && m_readOnly; }

    QString Path() const { return m_path; }
    // The file actually opened: Path(), or where a followed link leads;
    // empty when a link on the way was refused.
    QString File() const { return m_file; }

    // The last open or write failed on a lock another program held.
    bool LockedElsewhere() const { return m_locked; }

    // Where the damaged file was moved this session; empty when none was.
    QString SetAsidePath() const { return m_setAsidePath; }

    // Opens the file again (after a lock has passed, for example). Returns IsOpen().
    bool Reopen();

    // Runs work in one write transaction, committed when work returns an
    // invalid error and rolled back otherwise. Reopens first when closed.
    // A file found damaged on the way is set aside and work runs once more
    // on the new file. Returns whether the work was committed; on false
    // nothing of it was stored.
    bool Write(const std::function<QSqlError(QSqlDatabase&)>& work);

private:
    enum class Fault { None, Busy, Damaged, ReadOnly, Full, CantOpen, Other };
    static Fault Classify(const QSqlError& error);

    void Open();
    bool OpenForReading(Fault cause);
    void Close();
    void CloseWithoutWritingBack();
    bool OpenConnection(const QString& name, const QString& options);
    bool OpenConnection();
    void Report(StoreError::Kind kind, const QString& path = {}, const QString& detail = {});
    void ReportOpen();
    QSqlError Check(bool* damaged);
    QSqlError Prepare();
    QSqlError Migrate();
    QSqlError RunTransaction(const std::function<QSqlError(QSqlDatabase&)>& work);
    bool SetAside();
    bool DamagedUnderItsJournal();
    bool RecoverFromDamage();
    void Fail(Fault fault);

    QString m_path;
    QString m_file;
    int m_busyTimeoutMs;
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_open = false;
    bool m_locked = false;
    bool m_readOnly = false;
    StoreError m_error;
    QString m_setAsidePath;
};
