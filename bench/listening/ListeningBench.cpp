// The onset detector as the capture feeds it (128 samples a period), over a
// chant that stands in for a learner; the time is reported per 10 ms of
// input (110 samples), the unit a live follower has to keep up with. And
// the follow analysis of a whole recorded sutra, as the record window runs
// it before playing or charting a recording.
#include <benchmark/benchmark.h>

#include <vector>

#include "listening/FollowAnalysis.h"
#include "listening/OnsetDetector.h"
#include "support/LearnerVoice.h"

namespace {

const learner::Voice& Chant()
{
    static const learner::Voice voice = [] {
        learner::Plan p;
        p.speed = 13;
        p.clipDir = VELMORA_CLIPS_DIR;
        return learner::Make(p);
    }();
    return voice;
}

void BM_OnsetDetectorPer10ms(benchmark::State& state)
{
    const std::vector<int16_t>& s = Chant().samples;
    constexpr size_t kPeriod = 128;
    OnsetDetector detector;
    std::vector<Onset> onsets;
    onsets.reserve(4096);
    size_t at = 0;
    for (auto _ : state) {
        if (at + kPeriod > s.size()) {
            at = 0;
            detector.Reset();
            onsets.clear();
        }
        detector.Feed(s.data() + at, kPeriod, onsets);
        at += kPeriod;
        benchmark::DoNotOptimize(onsets.data());
    }
    // Each iteration is 128 samples: the counter says how long 110 took.
    state.counters["time_per_10ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPeriod / 110.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                       benchmark::Counter::kIs1000);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPeriod));
}
BENCHMARK(BM_OnsetDetectorPer10ms);

void BM_FollowAnalysisOfTheWholeSutra(benchmark::State& state)
{
    const learner::Voice& v = Chant();
    for (auto _ : state) {
        FollowAnalysis a = FollowAnalysis::Of(v.samples, {0, 53, 10, 0});
        benchmark::DoNotOptimize(a.places.data());
    }
    state.counters["seconds_of_sound"] = static_cast<double>(v.samples.size()) / 11025;
}
BENCHMARK(BM_FollowAnalysisOfTheWholeSutra)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
