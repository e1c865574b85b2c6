#pragma once
// Where the practice data lives: $XDG_DATA_HOME/Talvix/Velmora (normally
// ~/.local/share/Talvix/Velmora), made on first use.
#include <QString>

// The folder, without a trailing separator; empty when it cannot be made.
QString UserDataFolder();
