#include "platform/ModuleDirectory.h"

#include <QCoreApplication>

namespace {
std::string& Override()
{
    static std::string dir;
    return dir;
}
}  // namespace

std::string GetModuleDirectory()
{
    if (!Override().empty()) return Override();
    std::string dir = QCoreApplication::applicationDirPath().toStdString();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

void SetModuleDirectoryForTesting(const std::string& directory)
{
    Override() = directory;
    if (!directory.empty() && directory.back() != '/') Override() += '/';
}
