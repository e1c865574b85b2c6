#pragma once
#include <string>

// The temporary folder that stands for $XDG_CONFIG_HOME in this test process.
std::string TestConfigDir();
