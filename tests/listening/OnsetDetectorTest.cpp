// The onset detector on plain buffers: chants that stand in for a learner,
// and sounds that hold no syllable at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "listening/ListeningTestSupport.h"
#include "listening/OnsetDetector.h"

using namespace listeningtest;

namespace {

// Hits and misses add up to the true onsets, and hits and extras to the found ones.
struct Match {
    int hits = 0, misses = 0, extras = 0;
    double worstErrorMs = 0;
    std::vector<double> delaysMs;  // decided minus truly begun, per hit
};

// Each true onset takes the nearest found one within 60 ms.
Match Compare(const std::vector<int64_t>& truth, const std::vector<Onset>& found)
{
    Match m;
    std::vector<bool> used(found.size(), false);
    for (int64_t t : truth) {
        // A found onset serves one true onset at most, so a single detection cannot hide the miss
        // of a neighbour. Distances are compared strictly, so of two equally near the earlier in
        // the list is kept.
        int best = -1;
        for (size_t i = 0; i < found.size(); ++i) {
            if (used[i] || std::llabs(found[i].sample - t) > learner::MsToSamples(60)) continue;
            if (best < 0 || std::llabs(found[i].sample - t) < std::llabs(found[best].sample - t)) best = static_cast<int>(i);
        }
        if (best < 0) {
            ++m.misses;
            continue;
        }
        used[static_cast<size_t>(best)] = true;
        ++m.hits;
        m.worstErrorMs = std::max(m.worstErrorMs, std::llabs(found[best].sample - t) * 1000.0 / learner::kRate);
        // The delay runs from the true beginning to the moment of decision, not to the place
        // reported. A decision 220 samples after the beginning counts as about 20 ms, and the sign
        // is kept.
        m.delaysMs.push_back((found[best].decidedAt - t) * 1000.0 / learner::kRate);
    }
    m.extras = static_cast<int>(std::count(used.begin(), used.end(), false));
    return m;
}

TEST(OnsetDetectorTest, EverySyllableOfAChantIsFoundOnceNearItsBeginningAndSoon)
{
    struct Case {
        int speed;
        double noiseDbfs;
        double reverb;
    };
    // The last case is the hardest, with noise 10 dB louder than in the others and twice the
    // reverb.
    for (const Case& c : {Case{10, -55, 0.25}, Case{13, -55, 0.25}, Case{17, -45, 0.5}}) {
        learner::Plan plan = SyntheticLearner(c.speed);
        plan.noiseDbfs = c.noiseDbfs;
        plan.reverb = c.reverb;
        const learner::Voice voice = learner::Make(plan);
        const Match m = Compare(voice.onsets, Detect(voice.samples));
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", noise " << c.noiseDbfs << " dBFS");
        EXPECT_EQ(m.misses, 0);
        EXPECT_EQ(m.extras, 0);
        // This bound is tighter than the 60 ms used for matching, so a hit can still fail here for
        // being too far off.
        EXPECT_LE(m.worstErrorMs, 50.0);
        EXPECT_LE(Median(m.delaysMs), 30.0) << "found within 30 ms of the syllable's beginning";
    }
}

TEST(OnsetDetectorTest, TheClipsLoseNoSyllableAndWhatElseTheyGiveIsNoBreathOrComesEarly)
{
    // The voice clips carry a knock before each vowel and syllables of two
    // parts (しき, めつ): the detector finds those parts too; the follower
    // tells them apart by what is marked here.
    learner::Plan plan = LearnerOfClips(13);
    const learner::Voice voice = learner::Make(plan);
    const std::vector<Onset> found = Detect(voice.samples);
    const Match m = Compare(voice.onsets, found);
    EXPECT_EQ(m.misses, 0);
    int unmarked = 0;
    for (const Onset& o : found) {
        // The search starts 60 ms after the found onset, so one reported slightly before a
        // character counts towards that character and not the one before it.
        const auto next = std::upper_bound(voice.onsets.begin(), voice.onsets.end(), o.sample + learner::MsToSamples(60));
        // Nothing had begun yet, so there is no character to place this onset in.
        if (next == voice.onsets.begin()) continue;
        const int64_t begun = *(next - 1);
        if (o.sample - begun <= learner::MsToSamples(60)) continue;  // the syllable itself
        // The slot is the time until the next true onset. The last character has none after it and
        // is given 400 ms.
        const int64_t slot = next == voice.onsets.end() ? learner::MsToSamples(400) : *next - begun;
        // Only a deep dip late in the slot counts. In a slot of 400 ms that means a share of 0.8
        // or more from 240 ms on, so a deep dip at 150 ms or a shallow one at 300 ms passes.
        if (o.dipShare >= 0.8f && o.sample - begun >= slot * 6 / 10) ++unmarked;
    }
    EXPECT_EQ(unmarked, 0) << "every extra onset is shallow or comes early in its character";
}

TEST(OnsetDetectorTest, HowTheSamplesAreCutIntoChunksChangesNothing)
{
    const learner::Voice voice = learner::Make([] {
        learner::Plan p = SyntheticLearner(13);
        p.last = 5;
        return p;
    }());
    const std::vector<Onset> whole = Detect(voice.samples, voice.samples.size());
    // Two empty lists would agree with each other and prove nothing.
    ASSERT_FALSE(whole.empty());
    // The sizes run from a single sample to 1000, with the helper's default of 128 among them, so
    // chunk edges fall at many different places in the sound.
    for (size_t chunk : {size_t{1}, size_t{55}, size_t{128}, size_t{1000}}) {
        const std::vector<Onset> cut = Detect(voice.samples, chunk);
        ASSERT_EQ(cut.size(), whole.size()) << chunk;
        for (size_t i = 0; i < cut.size(); ++i) {
            EXPECT_EQ(cut[i].sample, whole[i].sample);
            EXPECT_EQ(cut[i].decidedAt, whole[i].decidedAt);
        }
    }
}

TEST(OnsetDetectorTest, SoundsWithoutSyllablesHaveNoOnsets)
{
    constexpr double kPi = 3.141592653589793;
    const size_t n = 11025 * 5;
    std::vector<int16_t> silence(n, 0), hum(n), noise(n), click(n, 0);
    learner::Random random(3);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 11025;
        // The two tones peak at 3800 together at most, well inside 16 bits. Like the noise, they
        // are there from the first sample, so the mere start of a buffer must not count as an
        // onset.
        hum[i] = static_cast<int16_t>(3000 * std::sin(2 * kPi * 50 * t) + 800 * std::sin(2 * kPi * 1000 * t));
        noise[i] = static_cast<int16_t>(300 * random.Gauss());
    }
    // A single loud click in silence rises, but nothing follows it for long.
    click[11025] = 30000;
    for (const auto* sound : {&silence, &hum, &noise}) EXPECT_TRUE(Detect(*sound).empty());
    EXPECT_LE(Detect(click).size(), 1u);
}

TEST(OnsetDetectorTest, ResetStartsAgainFromNothing)
{
    const learner::Voice voice = learner::Make([] {
        learner::Plan p = SyntheticLearner(10);
        p.last = 2;
        return p;
    }());
    OnsetDetector d;
    std::vector<Onset> first, again;
    d.Feed(voice.samples.data(), voice.samples.size(), first);
    d.Reset();
    // Onsets are numbered from the position, so it must return to 0, or the second pass would
    // report the same syllables shifted by the length of the first.
    EXPECT_EQ(d.Position(), 0);
    d.Feed(voice.samples.data(), voice.samples.size(), again);
    ASSERT_EQ(first.size(), again.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].sample, again[i].sample);
}

}  // namespace
