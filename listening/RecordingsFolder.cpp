/*
 * Makes the recordings folder and picks a file name in it that is still free.
 */
#include "listening/RecordingsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "store/UserDataFolder.h"

QString RecordingsFolder()
{
    const QString data = UserDataFolder();
    if (data.isEmpty()) return {};
    const QString folder = data + QStringLiteral("/recordings");
    if (!QDir().mkpath(folder)) return {};
    // Set on every call, so a folder that already existed is narrowed to its owner as well.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString NewRecordingPath(const QString& folder, const QDateTime& start)
{
    const QString stem = folder + QLatin1Char('/') + start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString path = stem + QStringLiteral(".flac");
    // exists() follows links and is false for a dangling one, yet creating a file exclusively
    // would fail there.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = stem + QStringLiteral("-%1.flac").arg(n);
    return path;
}
