#pragma once
// Reading a desktop file the way the tests compare it with the window.
#include <QFile>
#include <QString>

// The value of a key in the [Desktop Entry] group of a desktop file; empty
// when the file or the key is missing.
inline QString DesktopEntry(const QString& file, const QString& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    }
    return {};
}
