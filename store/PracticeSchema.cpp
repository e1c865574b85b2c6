#include "store/PracticeSchema.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include "store/SheetSchema.h"

namespace {

// One row per recitation, written when it ends. Times are ISO 8601 in local
// time with the offset, so that the day a recitation counts for is the day
// the user saw on the clock. speed is the voice's duration in tenths of the
// recorded one (10 when the speed option is off), echo the echo switch,
// pause the silence after each phrase in tenths of a second.
QSqlError CreateRecitations(QSqlDatabase& db)
{
    return ExecuteStatements(db, {
        QStringLiteral("CREATE TABLE recitations ("
                       " id INTEGER PRIMARY KEY,"
                       " started_at TEXT NOT NULL,"
                       " ended_at TEXT NOT NULL,"
                       " first_phrase INTEGER NOT NULL,"
                       " last_phrase INTEGER NOT NULL,"
                       " phrases_heard INTEGER NOT NULL,"
                       " completed INTEGER NOT NULL,"
                       " speed INTEGER NOT NULL,"
                       " echo INTEGER NOT NULL,"
                       " pause INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX recitations_by_start ON recitations (started_at)"),
    });
}

// The goals set in the record window, one row each time one is set or taken
// back; the newest row is the goal. kind is 'recitations' (full recitations
// of the sutra) or 'days' (days with one), or 'none' when the goal was taken
// back; set_at is when, as the other times are written.
QSqlError CreateGoals(QSqlDatabase& db)
{
    return ExecuteStatements(db, {
        QStringLiteral("CREATE TABLE goals ("
                       " id INTEGER PRIMARY KEY,"
                       " kind TEXT NOT NULL,"
                       " target INTEGER NOT NULL,"
                       " set_at TEXT NOT NULL)"),
    });
}

} // namespace

const std::vector<SchemaStep>& SchemaSteps()
{
    static const std::vector<SchemaStep> steps = {
        {1, CreateRecitations},
        {2, CreateTracingTables},
        {3, CreateGoals},
    };
    return steps;
}

int CurrentSchemaVersion()
{
    return SchemaSteps().empty() ? 0 : SchemaSteps().back().version;
}

QSqlError ExecuteStatements(QSqlDatabase& db, const QStringList& statements)
{
    for (const QString& statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) return query.lastError();
    }
    return {};
}
