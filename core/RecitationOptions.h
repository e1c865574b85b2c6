#pragma once
// The options of a recitation (settings, but for the repeat option).
#include <cstdint>

struct RecitationOptions {
    int32_t maximizeOption = 0;
    int32_t repeatOption = 0;
    int32_t echoTimes = 3;
    int32_t echoLevel = 5;
    int32_t echoSwitch = 0;
    int32_t speedSwitch = 0;
    int32_t speedValue = 10;
    int32_t pauseValue = 0;
    // Reciting from memory (暗誦).
    int32_t memoryOption = 0;
    // The learner chants: each phrase once more with the voice silent (復唱),
    // the voice silent throughout (声なし), a wooden-fish stroke at every
    // character with a bell at the start and the end (木魚), and the beat's
    // loudness in per cent.
    int32_t callAndResponseOption = 0;
    int32_t voiceOffOption = 0;
    int32_t beatOption = 0;
    int32_t beatLevel = 60;
};
