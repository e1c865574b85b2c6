#pragma once
// The directory of the running executable with its trailing separator: where
// the voice clips, the title files and the default picture lie.
#include <string>

std::string GetModuleDirectory();

// Tests run the real frame against clips of their own.
void SetModuleDirectoryForTesting(const std::string& directory);
