#pragma once
// The block of one phrase while the learner chants, composed on plain
// buffers from the processed voice: the voice (or silence as long), the
// silent repeat behind it, a wooden-fish stroke at each character's sample
// in every part, the bell's lead-in before the first phrase of a pass and
// its ring-out after the last. A sound that rings on past its block's end
// (the opening bell, over a short first phrase) goes on in the blocks that
// follow. The sounds are summed and the sum clipped once, so a stroke over
// a loud voice clips rather than wraps round.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ClipPlan.h"

// The wooden fish and the bell, as 16-bit mono samples at 11025 per second.
struct BeatSounds {
    std::vector<int16_t> stroke;
    std::vector<int16_t> bell;
};

namespace Chanting {
// The bell is struck this long before the first character of a pass.
inline constexpr int64_t kBellLeadSamples = 2 * ClipPlan::kSamplesPerSecond;
// What is kept of the files at most: a stroke is shorter than the shortest
// character, a bell rings out within seconds.
inline constexpr int64_t kMaxStrokeSamples = ClipPlan::kSamplesPerSecond / 5;
inline constexpr int64_t kMaxBellSamples = 6 * ClipPlan::kSamplesPerSecond;
inline constexpr const char* kStrokeFile = "Beat.WAV";
inline constexpr const char* kBellFile = "Bell.WAV";
}  // namespace Chanting

// The two sounds from the files in the directory (with its trailing
// separator), each cut to its longest; a file that cannot be read leaves
// its sound empty, and the block goes without it.
BeatSounds LoadBeatSounds(const std::string& directory);

// Where the parts of the block lie for a voice of voiceSamples samples, and
// how long the whole block is.
ClipLayout LayOutChantingBlock(int64_t voiceSamples, const ClipPlan& plan, const BeatSounds& sounds,
                               int64_t& totalSamples);

// Writes the block into out, which holds totalSamples samples as the layout
// gave them: the voice (voiceSamples samples; null for silence) in the
// voice's part, nothing in the repeat, then the strokes and the bells at
// the plan's level. carry: what rang on past the end of the block before,
// sounding on from this one's first sample (dropped at the first block of
// a pass); on return, what rings on past this one's end.
void ComposeChantingBlock(const int16_t* voice, int64_t voiceSamples, const ClipPlan& plan, const BeatSounds& sounds,
                          const ClipLayout& layout, int16_t* out, int64_t totalSamples, std::vector<int32_t>& carry);
