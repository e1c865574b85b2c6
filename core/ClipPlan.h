#pragma once
// What the block of one phrase holds when the learner chants, beyond the
// voice clip itself: the voice silenced, the phrase once more in silence for
// the learner to repeat, a wooden-fish stroke at each character's time, and
// a bell before the first phrase of a pass and after the last. The
// recitation controller plans it; the host builds the block and says where
// its parts lie. Positions are samples at 11025 per second.
#include <cstdint>
#include <vector>

struct ClipPlan {
    static constexpr int32_t kSamplesPerSecond = 11025;

    bool firstOfPass = false;   // nothing of an earlier block sounds on into it
    bool voice = true;          // false: silence as long as the processed voice
    bool silentRepeat = false;  // the part once more, silent but for the beat
    bool beat = false;
    int32_t beatLevel = 0;      // per cent of the stroke's and the bell's own level
    bool bellBefore = false;
    bool bellAfter = false;
    // Where each character's stroke falls, from the start of a part.
    std::vector<int64_t> strokes;

    // The sample a moment lies on, to the nearest.
    static int64_t SampleAtUs(int64_t us) { return (us * kSamplesPerSecond + 500000) / 1000000; }
    static int64_t UsAtSample(int64_t sample) { return sample * 1000000 / kSamplesPerSecond; }
};

// Where the parts of a built block lie: the voice part begins at voiceStart
// (after the bell's lead-in, if any); each of the parts is partLength
// samples, the repeat right behind the voice; whatever follows the last
// part (the closing bell) rings on to the block's end.
struct ClipLayout {
    int64_t voiceStart = 0;
    int64_t partLength = 0;
    int32_t parts = 1;
};
