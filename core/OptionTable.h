#pragma once
// Every option the settings file keeps, declared once: where it is stored
// (section and key, spelled as the stored files have them), its default,
// and the range the dialogs offer, which hand-edited values are taken back
// into. The settings reader, the dialogs, the clip loader and the fuzz
// targets all take their values from here.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/PhraseTables.h"
#include "core/Profile.h"
#include "core/SettingKeys.h"

struct OptionSpec {
    const char* section;
    const char* key;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;

    constexpr int32_t Clamp(int32_t v) const { return std::clamp(v, minimum, maximum); }
    constexpr bool Holds(int32_t v) const { return v >= minimum && v <= maximum; }

    // The stored value at the nearest end of the range; the default when none is stored.
    int32_t Read(Profile& profile) const { return Clamp(profile.GetProfileInt(section, key, defaultValue)); }
    void Write(Profile& profile, int32_t value) const { profile.WriteProfileInt(section, key, value); }
};

namespace Option {
using namespace Setting;
inline constexpr OptionSpec kMaximize{kReading, kMaximized, 0, 0, 1};
inline constexpr OptionSpec kEchoTimes{kEcho, kTimes, 3, 1, 6};
inline constexpr OptionSpec kEchoLevel{kEcho, kLevel, 5, 1, 6};
inline constexpr OptionSpec kEchoSwitch{kEcho, kEnable, 0, 0, 1};
inline constexpr OptionSpec kSpeedValue{kSpeed, kVal, 10, 10, 20};
inline constexpr OptionSpec kSpeedSwitch{kSpeed, kEnable, 0, 0, 1};
inline constexpr OptionSpec kPauseValue{kPause, kVal, 0, 0, 20};
inline constexpr OptionSpec kMemory{kPractice, Setting::kMemory, 0, 0, 1};
// Chanting: call and response, the voice off, the wooden-fish beat and its
// level in per cent.
inline constexpr OptionSpec kCallAndResponse{kPractice, Setting::kCallAndResponse, 0, 0, 1};
inline constexpr OptionSpec kVoiceOff{kPractice, Setting::kVoiceOff, 0, 0, 1};
inline constexpr OptionSpec kBeat{kPractice, Setting::kBeat, 0, 0, 1};
inline constexpr OptionSpec kBeatLevel{kPractice, Setting::kBeatLevel, 60, 0, 100};
// The passage chosen on the idle page; the two ends are checked together.
inline constexpr int32_t kLastPhraseIndex = PhraseTables::kPhraseCount - 1;
inline constexpr OptionSpec kFirstPhrase{kPractice, Setting::kFirstPhrase, 0, 0, kLastPhraseIndex};
inline constexpr OptionSpec kLastPhrase{kPractice, Setting::kLastPhrase, kLastPhraseIndex, 0, kLastPhraseIndex};
// Sound devices by number, -1 the system's preferred one; the devices
// themselves say which numbers exist, so any number is passed on.
inline constexpr OptionSpec kOutputDevice{kWavConfig, kWavOutDevice, -1, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max()};
inline constexpr OptionSpec kInputDevice{kWavConfig, kWavInDevice, -1, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()};
}  // namespace Option
