#include "store/SheetSchema.h"

#include "store/PracticeSchema.h"

QSqlError CreateTracingTables(QSqlDatabase& db)
{
    // Times are ISO 8601 in local time with the offset, as in the rest of
    // the record. finished_at is NULL while the sheet is being written.
    // Deleting a sheet takes its strokes with it.
    return ExecuteStatements(db, {
        QStringLiteral("CREATE TABLE sheets ("
                       " id INTEGER PRIMARY KEY,"
                       " started_at TEXT NOT NULL,"
                       " finished_at TEXT,"
                       " wish TEXT NOT NULL DEFAULT '',"
                       " name TEXT NOT NULL DEFAULT '',"
                       " date_line TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE INDEX sheets_by_finish ON sheets (finished_at)"),
        QStringLiteral("CREATE TABLE strokes ("
                       " sheet INTEGER NOT NULL REFERENCES sheets (id) ON DELETE CASCADE,"
                       " ord INTEGER NOT NULL,"
                       " points BLOB NOT NULL,"
                       " PRIMARY KEY (sheet, ord)) WITHOUT ROWID"),
    });
}
