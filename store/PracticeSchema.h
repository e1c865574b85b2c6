#pragma once
// The practice database's schema as an ordered list of steps. A file carries
// the number of the last step applied (PRAGMA user_version); opening it
// applies the later steps in order, each in its own transaction. Steps only
// ever add: a file written by any earlier version keeps all its rows.
#include <QSqlError>
#include <QStringList>
#include <vector>

class QSqlDatabase;

struct SchemaStep {
    int version;                          // user_version once the step is applied
    QSqlError (*apply)(QSqlDatabase& db); // runs inside the step's transaction; an invalid error means success
};

// The steps, in ascending version order, starting at 1.
const std::vector<SchemaStep>& SchemaSteps();

// The version a file has once every step is applied.
int CurrentSchemaVersion();

// Runs the statements one after another on db and returns the first error
// (an invalid QSqlError when all succeeded). For the steps' own use.
QSqlError ExecuteStatements(QSqlDatabase& db, const QStringList& statements);
