/*
 * Reads and removes the rows that tie a recording's file name to a recitation. Read gathers them
 * all in one query into a map; Forget deletes by name through the database's Write.
 */
#include "listening/RecordingLinks.h"

#include <QSqlQuery>
#include <QVariant>

#include "store/PracticeDatabase.h"

namespace RecordingLinks {

std::map<QString, LinkedRecitation> Read(PracticeDatabase& db)
{
    std::map<QString, LinkedRecitation> links;
    if (!db.IsOpen()) return links;
    QSqlQuery q(db.Connection());
    q.setForwardOnly(true);
    // The inner join leaves out a recording whose recitation has no row.
    if (!q.exec(QStringLiteral("SELECT r.file, t.completed, t.phrases_heard FROM recordings r"
                               " JOIN recitations t ON t.id = r.recitation")))
        return links;
    while (q.next()) links[q.value(0).toString()] = {q.value(1).toInt() != 0, q.value(2).toInt()};
    return links;
}

bool Forget(PracticeDatabase& db, const QString& file)
{
    return db.Write([&file](QSqlDatabase& c) {
        QSqlQuery q(c);
        q.prepare(QStringLiteral("DELETE FROM recordings WHERE file = ?"));
        q.addBindValue(file);
        // Deleting a name that has no row also succeeds.
        return q.exec() ? QSqlError() : q.lastError();
    });
}

}  // namespace RecordingLinks
