/*
 * Creates the table linking recording files to recitations.
 */
#include "store/RecordingSchema.h"

#include "store/PracticeSchema.h"

QSqlError CreateRecordingTables(QSqlDatabase& db)
{
    return ExecuteStatements(db, {
        QStringLiteral("CREATE TABLE IF NOT EXISTS recordings ("
                       " file TEXT PRIMARY KEY,"
                       " recitation INTEGER NOT NULL REFERENCES recitations (id) ON DELETE CASCADE)"),
    });
}
