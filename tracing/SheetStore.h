#pragma once
// The traced sheets in the practice database: the sheet being written, the
// finished ones, their strokes. Every write is one transaction through the
// database, so a crash or a power cut leaves each stroke stored whole or
// not at all. Two copies of the program may write one sheet side by side
// (a second session, a copy that crashed and was started again): no write
// replaces or deletes a row another wrote, and none goes onto a sheet that
// is no longer being written.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/StoreError.h"
#include "tracing/SheetStorage.h"

class PracticeDatabase;

struct SheetRecord {
    qint64 id = 0;
    QString startedAt;   // ISO 8601, local time with its offset
    QString finishedAt;  // empty while the sheet is being written
    QString wish;
    QString name;
    QString dateLine;
    int strokes = 0;
};

// Strokes put on a sheet or taken off it. An insert keeps its order when
// that is free and takes the next free one otherwise; take removes a stroke
// only while its row holds exactly those points (so never a stroke another
// copy of the program wrote in a place this one used before); remove takes
// whatever the orders hold.
struct StrokeChange {
    std::vector<NumberedStroke> insert = {};
    std::vector<int32_t> remove = {};
    std::vector<NumberedStroke> take = {};
};

// What became of changes handed to the store.
enum class StrokeWrite {
    Stored,
    NotNow,      // nothing stored: the file is locked or cannot be used now
    SheetClosed  // nothing stored: the sheet was finished or deleted (by another copy)
};

struct AppliedChanges {
    StrokeWrite result = StrokeWrite::NotNow;
    // Inserts stored under another order than the one proposed: (proposed, stored).
    std::vector<std::pair<int32_t, int32_t>> renumbered;
};

struct LoadedStrokes {
    bool ok = false;
    std::vector<NumberedStroke> strokes;
    // Above every stored order, readable or not; beyond the orders a stroke
    // can take when the last of them is.
    int64_t nextOrder = 1;
    // Rows whose points could not be read; left in the file untouched.
    int unreadable = 0;
};

class SheetStore {
public:
    explicit SheetStore(PracticeDatabase& db);

    // The newest sheet not yet finished, started now when there is none;
    // 0 when the database cannot be used.
    qint64 CurrentSheet();
    std::optional<SheetRecord> Sheet(qint64 id);
    // Newest first.
    std::vector<SheetRecord> FinishedSheets();
    LoadedStrokes LoadStrokes(qint64 sheet);

    // Only on a sheet still being written: a finished or deleted one is not
    // changed (false, with *closed set).
    bool SaveFields(qint64 sheet, const QString& wish, const QString& name, const QString& dateLine,
                    bool* closed = nullptr);
    // Dates the sheet finished, with this date line, and starts a fresh one
    // (with the same wish and name); returns the fresh sheet, or 0 when
    // nothing could be changed.
    qint64 Finish(qint64 sheet, const QString& dateLine);
    bool DeleteSheet(qint64 sheet);

    // The changes one after another, in one transaction, on a sheet still
    // being written.
    // A stroke whose place is taken moves to the first free order at or above
    // `above` and every order on the sheet.
    AppliedChanges Apply(qint64 sheet, const std::vector<StrokeChange>& changes, int64_t above = 1);
    bool ApplyChanges(qint64 sheet, const std::vector<StrokeChange>& changes)
    {
        return Apply(sheet, changes).result == StrokeWrite::Stored;
    }

    // Runs work with the connection not waiting for another program's lock:
    // a retry by the clock must not hold the window up.
    void WithoutWaiting(const std::function<void()>& work);

    // What is wrong with the database; None when all is well.
    StoreError Error() const;

    // The present time as the sheets store it.
    static QString Now();

private:
    bool Usable();

    PracticeDatabase& m_db;
};

// The strokes of one sheet, for the sheet itself. A change that cannot be
// stored now (the file is locked by another program, say) is kept and
// stored, in order, with the next change or the next Flush. Once the sheet
// is found finished or deleted elsewhere nothing more is stored on it.
class SheetStrokeStorage : public SheetStorage {
public:
    // nextOrder: above every order of the sheet as it was loaded.
    SheetStrokeStorage(SheetStore& store, qint64 sheet, int64_t nextOrder = 1)
        : m_store(store), m_sheet(sheet), m_floor(nextOrder)
    {
    }

    bool InsertStrokes(const std::vector<NumberedStroke>& strokes) override;
    bool DeleteStrokes(const std::vector<NumberedStroke>& strokes) override;
    std::vector<std::pair<int32_t, int32_t>> TakeRenumbered() override;
    bool Flush() override;
    bool HasPending() const { return !m_pending.empty(); }
    // The sheet was finished or deleted elsewhere: what waits stays unstored.
    bool SheetClosed() const { return m_closed; }
    qint64 Sheet() const { return m_sheet; }

private:
    SheetStore& m_store;
    qint64 m_sheet;
    std::vector<StrokeChange> m_pending;
    std::vector<std::pair<int32_t, int32_t>> m_renumbered;
    bool m_closed = false;
    int64_t m_floor;  // above every order the sheet may hold
};
