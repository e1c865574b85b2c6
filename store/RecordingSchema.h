#pragma once
// The recordings of the learner's voice, one step of the practice
// database's schema: which recitation each recording file (by its name in
// the recordings folder) was made during. The files themselves are the
// recordings; a file without a row (its recitation was never written) is
// still one.
#include <QSqlError>

class QSqlDatabase;

QSqlError CreateRecordingTables(QSqlDatabase& db);
