#include "platform/ModuleDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

// The installed data folder as seen from the installed executable; the
// build sets it from the install layout, so a package and a prefix install
// under any folder both find their data.
#ifndef VELMORA_DATA_FROM_PROGRAM
#define VELMORA_DATA_FROM_PROGRAM "../share/velmora"
#endif

namespace {
std::string& Override()
{
    static std::string dir;
    return dir;
}

std::string WithSeparator(std::string dir)
{
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// The first clip stands for the whole set: they are built and installed together.
constexpr const char* kDataMarker = "V00.KVV";
}  // namespace

std::string GetModuleDirectory()
{
    if (!Override().empty()) return Override();
    return WithSeparator(QCoreApplication::applicationDirPath().toStdString());
}

std::string GetDataDirectory() { return DataDirectoryFor(GetModuleDirectory(), VELMORA_DATA_FROM_PROGRAM); }

std::string DataDirectoryFor(const std::string& moduleDirectory, const std::string& installedRelative)
{
    const std::string module = WithSeparator(moduleDirectory);
    const QString moduleDir = QString::fromStdString(module);
    if (QFileInfo(moduleDir + QLatin1String(kDataMarker)).isFile()) return module;
    if (installedRelative.empty()) return module;
    const QString installed = QDir::cleanPath(QDir(moduleDir).filePath(QString::fromStdString(installedRelative)));
    if (QFileInfo(installed).isDir()) return WithSeparator(installed.toStdString());
    return module;
}

void SetModuleDirectoryForTesting(const std::string& directory)
{
    Override() = directory.empty() ? directory : WithSeparator(directory);
}
