#pragma once
// A click whose moment is known to the millisecond: sent through the X
// server's test extension and synced, rather than by a tool started for it.
#include <chrono>

// Moves the pointer to (x, y), clicks the first button and returns the
// moment the X server had the release (a toolbar button acts on it).
std::chrono::steady_clock::time_point TimedClick(int x, int y);
