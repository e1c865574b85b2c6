#pragma once
// Where the program finds its files. The module directory is the folder of
// the running executable; the data directory is where the voice clips, the
// title files and the default picture lie: beside the executable in a build,
// the architecture-independent data folder when installed.
#include <string>

// The directory of the running executable with its trailing separator.
std::string GetModuleDirectory();

// The data directory of the running executable, with its trailing separator.
std::string GetDataDirectory();

// The data directory for an executable in moduleDirectory: moduleDirectory
// itself when the clips lie there (a build tree), else the installed data
// folder at installedRelative from it when that exists, else moduleDirectory
// (the clips then fail to load as they would anywhere else).
std::string DataDirectoryFor(const std::string& moduleDirectory, const std::string& installedRelative);

// Tests run the real frame against clips of their own.
void SetModuleDirectoryForTesting(const std::string& directory);
