#pragma once
// The record of recitations: one row per recitation in the practice
// database, written when it ends, and what the record window reads back.
// The database is opened at the first need, so a start-up never waits for
// it. A row that cannot be written (the file locked by another copy, or not
// usable) is kept and written with the next one, and once more at the end.
// Until it is written it is also kept in a small file of its own beside the
// database (practice-kept-*.json, replaced whole at each change), so that a
// quit, or a crash, while the lock lasts loses nothing: the next start
// writes it in. A kept row is written only when no row with its start, end
// and phrases is there, so a row written by another copy, or written just
// before its file could be removed, is never written twice.
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "store/PracticeDatabase.h"
#include "record/PracticeStats.h"

struct RecitationEntry {
    QDateTime startedAt;
    QDateTime endedAt;
    int firstPhrase = 0;
    int lastPhrase = 53;
    int phrasesHeard = 0;
    bool completed = false;
    int speed = 10;  // tenths of the recorded duration
    int echo = 0;    // the echo switch
    int pause = 0;   // tenths of a second
    // The file name of the learner's recording made during it, if any.
    QString recording;
};

class PracticeRecord {
public:
    explicit PracticeRecord(QString path = PracticeDatabase::DefaultPath(),
                            int busyTimeoutMs = PracticeDatabase::kDefaultBusyTimeoutMs);
    ~PracticeRecord();
    PracticeRecord(const PracticeRecord&) = delete;
    PracticeRecord& operator=(const PracticeRecord&) = delete;

    // The database, opened on first use; rows kept from an earlier run are
    // written in then.
    PracticeDatabase& Database();

    // Stores the entry, with any kept from before, in one transaction.
    // False when they are kept for later instead.
    bool Add(const RecitationEntry& entry);
    int PendingCount() const { return static_cast<int>(m_pending.size()); }

    // What is wrong with the record's file; None when all is well. The rows
    // not yet written are PendingCount().
    StoreError Error();

    // Totals per local day, in day order, from every row. A completed pass
    // over phrases 0 to 53 is a full recitation, one over a passage a drill.
    std::vector<DayTotal> DayTotals();

    // The goal set last; none when none was set, it was taken back, or the
    // stored one makes no sense.
    std::optional<PracticeGoal> Goal();
    // Stores a goal (target 1 up to its kind's largest) set at the given
    // time, or takes the goal back (nullopt). False when it could not be
    // stored.
    bool SetGoal(const std::optional<PracticeGoal>& goal, const QDateTime& at = QDateTime::currentDateTime());

    // Tracing sheets that were finished.
    int FinishedSheets();

    // Every row as CSV (UTF-8, a header line), written whole or not at all.
    // On failure, error says why, or is empty when the database is not open
    // (Error() then says why).
    bool ExportCsv(const QString& path, QString* error);

    // ISO 8601 in local time with the offset: 2025-04-01T06:30:00+09:00.
    static QString Timestamp(const QDateTime& time);

private:
    struct Pending {
        RecitationEntry entry;
        // It has been in a kept file, so it may have been written already.
        bool mayBeStored = false;
    };
    bool StorePending();
    void KeepPending();
    void LoadKept();
    QString KeptPath() const;

    QString m_path;
    int m_busyTimeoutMs;
    std::unique_ptr<PracticeDatabase> m_db;
    std::vector<Pending> m_pending;
    // Kept files of earlier runs read in, removed once their rows are written.
    QStringList m_keptFiles;
    QString m_keptName;
};
