#include "audio/ChantingBlock.h"

#include <algorithm>
#include <cstring>

#include "audio/TitleSound.h"

namespace {

std::vector<int16_t> LoadCut(const std::string& path, int64_t longest)
{
    std::vector<int16_t> sound = LoadTitleSound(path, ClipPlan::kSamplesPerSecond);
    if (static_cast<int64_t>(sound.size()) > longest) sound.resize(static_cast<size_t>(longest));
    return sound;
}

// Adds sound at the level (per cent) from sample at on, as far as out reaches.
void MixIn(int16_t* out, int64_t total, int64_t at, const std::vector<int16_t>& sound, int32_t level)
{
    if (at < 0 || at >= total) return;
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(sound.size()), total - at);
    for (int64_t i = 0; i < n; ++i) {
        const int32_t mixed = out[at + i] + sound[static_cast<size_t>(i)] * level / 100;
        out[at + i] = static_cast<int16_t>(std::clamp<int32_t>(mixed, INT16_MIN, INT16_MAX));
    }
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
    layout.voiceStart = bell && plan.bellBefore ? Chanting::kBellLeadSamples : 0;
    layout.partLength = std::max<int64_t>(voiceSamples, 0);
    layout.parts = plan.silentRepeat ? 2 : 1;
    totalSamples = layout.voiceStart + layout.parts * layout.partLength;
    if (bell && plan.bellAfter) totalSamples += static_cast<int64_t>(sounds.bell.size());
    return layout;
}

void ComposeChantingBlock(const int16_t* voice, int64_t voiceSamples, const ClipPlan& plan, const BeatSounds& sounds,
                          const ClipLayout& layout, int16_t* out, int64_t totalSamples)
{
    std::fill(out, out + totalSamples, int16_t{0});
    if (voice && plan.voice) {
        const int64_t n = std::min(voiceSamples, totalSamples - layout.voiceStart);
        if (n > 0) std::memcpy(out + layout.voiceStart, voice, static_cast<size_t>(n) * sizeof(int16_t));
    }
    if (!plan.beat) return;
    const int32_t level = std::clamp(plan.beatLevel, 0, 100);
    if (plan.bellBefore) MixIn(out, totalSamples, 0, sounds.bell, level);
    for (int32_t p = 0; p < layout.parts; ++p) {
        const int64_t partStart = layout.voiceStart + p * layout.partLength;
        for (const int64_t at : plan.strokes) MixIn(out, totalSamples, partStart + at, sounds.stroke, level);
    }
    if (plan.bellAfter) MixIn(out, totalSamples, layout.voiceStart + layout.parts * layout.partLength, sounds.bell, level);
}
