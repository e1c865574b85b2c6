#pragma once
// What the practice record says of each recording: the recitation it was
// made during, through the database's recordings table.
#include <QString>
#include <map>

class PracticeDatabase;

struct LinkedRecitation {
    bool completed = false;
    int phrasesHeard = 0;
};

namespace RecordingLinks {

// By file name; empty when the database is not open.
std::map<QString, LinkedRecitation> Read(PracticeDatabase& db);

// The file's link goes with the file; the recitation's row stays, it is the
// learner's practice. False when the database could not be written (the
// link then waits: a link to a file that is gone says nothing).
bool Forget(PracticeDatabase& db, const QString& file);

}  // namespace RecordingLinks
