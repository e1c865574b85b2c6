#pragma once
// Where the learner's recordings are kept: recordings/ in the user's data
// folder ($XDG_DATA_HOME/Talvix/Velmora/recordings, normally
// ~/.local/share/Talvix/Velmora/recordings), made on first use for the user
// alone. They are written nowhere else and sent nowhere.
#include <QDateTime>
#include <QString>

// The folder without a trailing separator; empty when it cannot be made.
QString RecordingsFolder();

// A file in folder named by the recitation's start, 2025-04-01_06-30-00.flac,
// with -2, -3 ... added should that name be taken already.
QString NewRecordingPath(const QString& folder, const QDateTime& start);
