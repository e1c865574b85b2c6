#pragma once
// The tables of the traced sheets, one step of the practice database's
// schema: a row per sheet (when it was started and finished, the wish, the
// name and the date line written in its last column) and a row per stroke
// (its sheet, its place in the sheet's order, its points as a compact blob).
#include <QSqlError>

class QSqlDatabase;

QSqlError CreateTracingTables(QSqlDatabase& db);
