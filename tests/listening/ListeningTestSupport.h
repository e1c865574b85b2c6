#pragma once
// What the listening tests share: the stand-in chants they are run on, and
// the detector run over a whole buffer.
#include <algorithm>
#include <vector>

#include "listening/OnsetDetector.h"
#include "support/LearnerVoice.h"

namespace listeningtest {

// The whole sutra chanted at the given pace by the voice clips, with one
// phrase started two seconds late and one character held a second and a
// half, in a room.
inline learner::Plan LearnerOfClips(int speed, uint32_t seed = 1)
{
    learner::Plan p;
    p.speed = speed;
    p.clipDir = VELMORA_CLIPS_DIR;
    p.latePhrase = 5;
    p.lateMs = 2000;
    p.holdPhrase = 9;
    p.holdChar = 1;
    p.holdMs = 1500;
    p.seed = seed;
    return p;
}

inline learner::Plan SyntheticLearner(int speed, uint32_t seed = 1)
{
    learner::Plan p = LearnerOfClips(speed, seed);
    p.synthetic = true;
    return p;
}

inline std::vector<Onset> Detect(const std::vector<int16_t>& samples, size_t chunk = 128)
{
    OnsetDetector d;
    std::vector<Onset> out;
    for (size_t at = 0; at < samples.size(); at += chunk)
        d.Feed(samples.data() + at, std::min(chunk, samples.size() - at), out);
    return out;
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace listeningtest
