#pragma once
// Command numbers of the menu and the toolbar.
namespace Command {
inline constexpr int kStart = 32771;
inline constexpr int kStop = 32772;
inline constexpr int kPictureSettings = 32774;
inline constexpr int kToggleMaximize = 32775;
inline constexpr int kToggleRepeat = 32776;
inline constexpr int kEcho = 32780;
inline constexpr int kSpeed = 32782;
inline constexpr int kPause = 32784;
inline constexpr int kDesktop = 32785;
// Practising.
inline constexpr int kToggleMemory = 32786;
inline constexpr int kRecord = 32787;
// Chanting: call and response, the voice off, the wooden-fish beat and its level.
inline constexpr int kToggleCallAndResponse = 32788;
inline constexpr int kToggleVoiceOff = 32789;
inline constexpr int kToggleBeat = 32790;
inline constexpr int kBeatLevel = 32791;
// Tracing the sutra by hand on a sheet of its own.
inline constexpr int kTracing = 32800;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
}  // namespace Command

// The enabled and checked state of a command, as its update rule sets it.
struct CommandState {
    bool enabled = true;
    bool checked = false;
};
