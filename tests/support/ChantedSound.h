#pragma once
// What a recitation chanted to the beat must sound like, worked out from the
// phrase tables, the voice's processed blocks and the two sounds, apart from
// the program's own composer: the voice (or nothing) in each phrase's part,
// the silent repeat as long as that part, a stroke on each character's
// scaled sample, the bell before the first phrase and after the last. And
// where the strokes are heard to begin in what a device wrote.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/Passage.h"
#include "core/PhraseTables.h"
#include "core/RecitationOptions.h"

struct ChantedSound {
    // Tracks from the recitation's first sample (the bell's), each as long
    // as the whole: the voice, the strokes, the bells.
    std::vector<int32_t> voice, strokes, bells;
    // For each stroke: where its part begins and its character's scaled time in it.
    struct Due {
        int64_t partStart;
        int64_t ms;
    };
    std::vector<Due> due;
    // Where each phrase's voice part begins.
    std::vector<int64_t> voiceStarts;

    int64_t Length() const { return static_cast<int64_t>(voice.size()); }
    // The sample as the device must have written it.
    int16_t At(int64_t i) const { return static_cast<int16_t>(std::clamp(voice[i] + strokes[i] + bells[i], -32768, 32767)); }
};

// processed(n): the block of phrase n's voice-only clip under the options, as
// 16-bit samples. lead: the bell's lead-in before the first character.
inline ChantedSound ExpectedChant(const RecitationOptions& o, const Passage& passage,
                                  const std::function<std::vector<int16_t>(int)>& processed,
                                  const std::vector<int16_t>& stroke, const std::vector<int16_t>& bell, int64_t lead)
{
    ChantedSound c;
    struct Placed {
        std::vector<int32_t>* track;
        int64_t at;
        const std::vector<int16_t>* sound;
        int32_t level;
    };
    std::vector<Placed> placed;
    std::vector<std::pair<int64_t, std::vector<int16_t>>> voices;
    placed.push_back({&c.bells, 0, &bell, o.beatLevel});
    int64_t at = lead;
    for (int n = passage.first; n <= passage.last; ++n) {
        std::vector<int16_t> v = processed(n);
        const int64_t length = static_cast<int64_t>(v.size());
        c.voiceStarts.push_back(at);
        if (!o.voiceOffOption) voices.emplace_back(at, std::move(v));
        for (int part = 0; part < (o.callAndResponseOption ? 2 : 1); ++part) {
            int64_t ms = 0;
            for (int k = 0; k < PhraseTables::CharacterCount(n); ++k) {
                c.due.push_back({at, ms});
                placed.push_back({&c.strokes, at + (ms * 11025 + 500) / 1000, &stroke, o.beatLevel});
                ms += PhraseTables::CharacterTime(n, k) * (o.speedSwitch ? o.speedValue : 10) / 10;
            }
            at += length;  // the repeat: as long as the phrase's block
        }
    }
    placed.push_back({&c.bells, at, &bell, o.beatLevel});
    const int64_t total = at + static_cast<int64_t>(bell.size());
    c.voice.assign(static_cast<size_t>(total), 0);
    c.strokes.assign(static_cast<size_t>(total), 0);
    c.bells.assign(static_cast<size_t>(total), 0);
    for (const auto& [start, v] : voices)
        for (size_t i = 0; i < v.size(); ++i) c.voice[start + i] = v[i];
    for (const Placed& p : placed)
        for (size_t i = 0; i < p.sound->size() && p.at + static_cast<int64_t>(i) < total; ++i)
            (*p.track)[p.at + i] += (*p.sound)[i] * p.level / 100;
    return c;
}

// Where the strokes are heard to begin in x (from the recitation's first
// sample): where the sound less the voice and the bells first rises to
// rise, after quiet.
inline std::vector<int64_t> HeardStrokes(const std::vector<int16_t>& x, const ChantedSound& c, int32_t rise)
{
    std::vector<int64_t> heard;
    auto rest = [&](int64_t i) { return std::abs(x[i] - c.voice[i] - c.bells[i]); };
    for (int64_t i = 1; i < c.Length() && i < static_cast<int64_t>(x.size()); ++i)
        if (rest(i) >= rise && rest(i - 1) < rise && (heard.empty() || i - heard.back() > 1000)) heard.push_back(i);
    return heard;
}

// How far each heard stroke lies from its character's scaled time, in ms;
// empty when they do not pair up one to one.
inline std::vector<double> StrokeErrorsMs(const std::vector<int64_t>& heard, const ChantedSound& c)
{
    std::vector<double> errors;
    if (heard.size() != c.due.size()) return errors;
    for (size_t i = 0; i < heard.size(); ++i)
        errors.push_back(std::abs(static_cast<double>(heard[i] - c.due[i].partStart) * 1000.0 / 11025 -
                                  static_cast<double>(c.due[i].ms)));
    return errors;
}
