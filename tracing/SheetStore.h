#pragma once
// The traced sheets in the practice database: the sheet being written, the
// finished ones, their strokes. Every write is one transaction through the
// database, so a crash or a power cut leaves each stroke stored whole or
// not at all.
#include <QString>
#include <cstdint>
#include <optional>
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

// Strokes put on a sheet or taken off it.
struct StrokeChange {
    std::vector<NumberedStroke> insert;
    std::vector<int32_t> remove;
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

    bool SaveFields(qint64 sheet, const QString& wish, const QString& name, const QString& dateLine);
    // Dates the sheet finished, with this date line, and starts a fresh one
    // (with the same wish and name); returns the fresh sheet, or 0 when
    // nothing could be changed.
    qint64 Finish(qint64 sheet, const QString& dateLine);
    bool DeleteSheet(qint64 sheet);

    // The changes one after another, in one transaction.
    bool ApplyChanges(qint64 sheet, const std::vector<StrokeChange>& changes);

    // What is wrong with the database; None when all is well.
    StoreError Error() const;

    // The present time as the sheets store it.
    static QString Now();

private:
    bool Usable();

    PracticeDatabase& m_db;
};

// The strokes of one sheet, for the sheet itself. A change that cannot be
// stored now (the file is locked by another copy of the program, say) is
// kept and stored, in order, with the next change or the next Flush.
class SheetStrokeStorage : public SheetStorage {
public:
    SheetStrokeStorage(SheetStore& store, qint64 sheet) : m_store(store), m_sheet(sheet) {}

    bool InsertStrokes(const std::vector<NumberedStroke>& strokes) override;
    bool DeleteStrokes(const std::vector<int32_t>& orders) override;
    // Stores what is waiting; true when nothing is left waiting.
    bool Flush();
    bool HasPending() const { return !m_pending.empty(); }
    qint64 Sheet() const { return m_sheet; }

private:
    SheetStore& m_store;
    qint64 m_sheet;
    std::vector<StrokeChange> m_pending;
};
