#include "store/UserDataFolder.h"

#include <QDir>
#include <QStandardPaths>

QString UserDataFolder()
{
    // GenericDataLocation is $XDG_DATA_HOME; the organisation and application
    // folders are spelled out so that the place does not depend on the
    // names the running application happens to carry.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    const QString folder = base + QStringLiteral("/Talvix/Velmora");
    if (!QDir().mkpath(folder)) return {};
    return folder;
}
