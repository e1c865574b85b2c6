#pragma once
// The options of a recitation (settings, but for the repeat option), at
// their stored defaults.
#include <cstdint>

#include "core/OptionTable.h"

struct RecitationOptions {
    int32_t maximizeOption = Option::kMaximize.defaultValue;
    int32_t repeatOption = 0;
    int32_t echoTimes = Option::kEchoTimes.defaultValue;
    int32_t echoLevel = Option::kEchoLevel.defaultValue;
    int32_t echoSwitch = Option::kEchoSwitch.defaultValue;
    int32_t speedSwitch = Option::kSpeedSwitch.defaultValue;
    int32_t speedValue = Option::kSpeedValue.defaultValue;
    int32_t pauseValue = Option::kPauseValue.defaultValue;
    // Reciting from memory (暗誦).
    int32_t memoryOption = Option::kMemory.defaultValue;
    // The learner chants: each phrase once more with the voice silent (復唱),
    // the voice silent throughout (声なし), a wooden-fish stroke at every
    // character with a bell at the start and the end (木魚), and the beat's
    // loudness in per cent.
    int32_t callAndResponseOption = Option::kCallAndResponse.defaultValue;
    int32_t voiceOffOption = Option::kVoiceOff.defaultValue;
    int32_t beatOption = Option::kBeat.defaultValue;
    int32_t beatLevel = Option::kBeatLevel.defaultValue;
};
