/*
 * Composes one phrase's block in three steps: LoadBeatSounds reads the stroke and the bell,
 * LayOutChantingBlock fixes where the voice starts and how long the block is, and
 * ComposeChantingBlock mixes into a 32-bit sum and clips it to 16 bits. The layout and total must
 * come from the same plan and sounds as the composing. The caller passes one carry vector from
 * block to block in playing order, as it holds the sound still ringing.
 */
#include "audio/ChantingBlock.h"

#include <algorithm>

#include "audio/TitleSound.h"

namespace {

// Keeps the start of the sound and drops what lies beyond the longest length.
std::vector<int16_t> LoadCut(const std::string& path, int64_t longest)
{
    std::vector<int16_t> sound = LoadTitleSound(path, ClipPlan::kSamplesPerSecond);
    if (static_cast<int64_t>(sound.size()) > longest) sound.resize(static_cast<size_t>(longest));
    return sound;
}

// Adds sound at the level (per cent) from sample at on, into the sum.
void MixIn(std::vector<int32_t>& sum, int64_t at, const std::vector<int16_t>& sound, int32_t level)
{
    // Leaving here also keeps the sum from growing for a sound that adds nothing.
    if (at < 0 || sound.empty() || level == 0) return;
    const size_t end = static_cast<size_t>(at) + sound.size();
    // A sound may run past the block's end; the surplus later becomes the carry.
    if (sum.size() < end) sum.resize(end, 0);
    for (size_t i = 0; i < sound.size(); ++i) sum[static_cast<size_t>(at) + i] += sound[i] * level / 100;
}

}  // namespace

BeatSounds LoadBeatSounds(const std::string& directory)
{
    BeatSounds sounds;
    sounds.stroke = LoadCut(directory + Chanting::kStrokeFile, Chanting::kMaxStrokeSamples);
    sounds.bell = LoadCut(directory + Chanting::kBellFile, Chanting::kMaxBellSamples);
    return sounds;
}

ClipLayout LayOutChantingBlock(int64_t voiceSamples, const ClipPlan& plan, const BeatSounds& sounds,
                               int64_t& totalSamples)
{
    ClipLayout layout;
    const bool bell = plan.beat && !sounds.bell.empty();
    // A voice of 11025 samples with the opening bell and a silent repeat starts at 22050, and the
    // block is 22050 + 2 * 11025 = 44100 samples, before any closing bell.
    layout.voiceStart = bell && plan.bellBefore ? Chanting::kBellLeadSamples : 0;
    layout.partLength = std::max<int64_t>(voiceSamples, 0);
    layout.parts = plan.silentRepeat ? 2 : 1;
    totalSamples = layout.voiceStart + layout.parts * layout.partLength;
    if (bell && plan.bellAfter) totalSamples += static_cast<int64_t>(sounds.bell.size());
    return layout;
}

void ComposeChantingBlock(const int16_t* voice, int64_t voiceSamples, const ClipPlan& plan, const BeatSounds& sounds,
                          const ClipLayout& layout, int16_t* out, int64_t totalSamples, std::vector<int32_t>& carry)
{
    const auto total = static_cast<size_t>(std::max<int64_t>(totalSamples, 0));
    std::vector<int32_t> sum;
    if (!plan.firstOfPass) sum = std::move(carry);
    carry.clear();
    // Only ever lengthened: a carry longer than this block keeps its tail, which goes on to the
    // next one.
    if (sum.size() < total) sum.resize(total, 0);
    if (voice && plan.voice) {
        // Limited to the room behind the lead-in; a negative count copies nothing.
        const int64_t n = std::min(voiceSamples, totalSamples - layout.voiceStart);
        for (int64_t i = 0; i < n; ++i) sum[static_cast<size_t>(layout.voiceStart + i)] += voice[i];
    }
    if (plan.beat) {
        // The level applies to strokes and bells alone, never to the voice.
        const int32_t level = std::clamp(plan.beatLevel, 0, 100);
        if (plan.bellBefore) MixIn(sum, 0, sounds.bell, level);
        for (int32_t p = 0; p < layout.parts; ++p) {
            const int64_t partStart = layout.voiceStart + p * layout.partLength;
            // A stroke placed outside the block has no place in it.
            for (const int64_t at : plan.strokes)
                if (at >= 0 && at < totalSamples - partStart) MixIn(sum, partStart + at, sounds.stroke, level);
        }
        if (plan.bellAfter) MixIn(sum, layout.voiceStart + layout.parts * layout.partLength, sounds.bell, level);
    }
    for (size_t i = 0; i < total; ++i) out[i] = static_cast<int16_t>(std::clamp<int32_t>(sum[i], INT16_MIN, INT16_MAX));
    // The rest is carried unclipped, so the next block's sounds are added to it before clipping.
    if (sum.size() > total) carry.assign(sum.begin() + static_cast<ptrdiff_t>(total), sum.end());
}
