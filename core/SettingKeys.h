#pragma once
// Settings names, spelled as the stored files have them.
namespace Setting {
inline constexpr const char* kReading = "Reading";
inline constexpr const char* kMaximized = "Maximized";
inline constexpr const char* kPicture = "Picture";
inline constexpr const char* kEcho = "Echo";
inline constexpr const char* kTimes = "Times";
inline constexpr const char* kLevel = "Level";
inline constexpr const char* kEnable = "Enable";
inline constexpr const char* kSpeed = "Speed";
inline constexpr const char* kVal = "val";
inline constexpr const char* kPause = "Puase";
inline constexpr const char* kWavConfig = "WAV Config";
inline constexpr const char* kWavOutDevice = "WavOutDevice";
inline constexpr const char* kWavInDevice = "WavInDevice";
// Practising: the passage chosen on the idle page and reciting from memory.
inline constexpr const char* kPractice = "Practice";
inline constexpr const char* kFirstPhrase = "FirstPhrase";
inline constexpr const char* kLastPhrase = "LastPhrase";
inline constexpr const char* kMemory = "Memory";
// Chanting: call and response, the voice off, the wooden-fish beat.
inline constexpr const char* kCallAndResponse = "CallAndResponse";
inline constexpr const char* kVoiceOff = "VoiceOff";
inline constexpr const char* kBeat = "Beat";
inline constexpr const char* kBeatLevel = "BeatLevel";
}  // namespace Setting
