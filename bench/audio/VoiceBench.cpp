// The load-time processing of the longest phrase's clip (3150 ms, 34729
// samples) at the slowest speed with the strongest echo.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Profile.h"
#include "audio/VoiceBuffer.h"

namespace {

// 3.150 s times 11025 samples a second is 34728.75, taken up to 34729. Twice this number serves
// two ends below: the clip's size in bytes, at two bytes a sample, and the length in samples of
// the clip stretched to double, 69458.
constexpr int32_t kSamples = 34729;  // 3150 ms at 11025 Hz

// Voiced sound: a few harmonics under a syllable-like envelope, loud enough
// for the strongest echo to need scaling.
std::vector<int16_t> SyntheticVoice()
{
    std::vector<int16_t> v(kSamples);
    for (int32_t i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / 11025;
        // Swings between 0.10 and 1.00 at 3.1 cycles a second, nearly ten swells over the clip,
        // and never reaches silence.
        const double envelope = 0.55 + 0.45 * std::sin(2 * 3.141592653589793 * 3.1 * t);
        const double s = std::sin(2 * 3.141592653589793 * 140 * t) + 0.5 * std::sin(2 * 3.141592653589793 * 280 * t) +
                         0.25 * std::sin(2 * 3.141592653589793 * 560 * t);
        // The harmonics' amplitudes add up to at most 1.75, so no sample exceeds 14000 * 1.00 *
        // 1.75 = 24500 and the cast to 16 bits cannot overflow.
        v[static_cast<size_t>(i)] = static_cast<int16_t>(14000 * envelope * s);
    }
    return v;
}

// Serves the samples' bytes from its own copy in memory, so that no disk access enters the
// timings. m_pos never passes the end of m_bytes, which keeps the subtractions in Read and
// BytesLeft from wrapping.
class MemoryReader : public ClipReader {
public:
    explicit MemoryReader(const std::vector<int16_t>& s)
        : m_bytes(reinterpret_cast<const uint8_t*>(s.data()), reinterpret_cast<const uint8_t*>(s.data()) + 2 * s.size())
    {
    }
    // Needed before each load: a reader left at its end gives 0 bytes.
    void Rewind() { m_pos = 0; }
    size_t Read(void* d, size_t n) override
    {
        // A request past the end is cut to what is left, and the return value tells the caller how
        // much it got.
        n = std::min(n, m_bytes.size() - m_pos);
        std::memcpy(d, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    std::optional<uint64_t> BytesLeft() override { return m_bytes.size() - m_pos; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

// Answers each read with the caller's own default and drops writes, so settings stored on the
// machine cannot change what is measured.
class NoSettings : public Profile {
public:
    int32_t GetProfileInt(const std::string&, const std::string&, int32_t d) override { return d; }
    void WriteProfileInt(const std::string&, const std::string&, int32_t) override {}
    std::string GetProfileString(const std::string&, const std::string&, const std::string& d) override { return d; }
    void WriteProfileString(const std::string&, const std::string&, const std::string&) override {}
};

void BM_LoadVoiceSpeed20Echo66(benchmark::State& state)
{
    const std::vector<int16_t> voice = SyntheticVoice();
    MemoryReader file(voice);
    NoSettings settings;
    VoiceBuffer wave(settings);
    RecitationOptions options;
    options.speedSwitch = 1;
    options.speedValue = Option::kSpeedValue.maximum;
    options.echoSwitch = 1;
    options.echoTimes = Option::kEchoTimes.maximum;
    options.echoLevel = Option::kEchoLevel.maximum;
    const ClipRequest request = RequestFor(2 * kSamples, options);
    for (auto _ : state) {
        file.Rewind();
        benchmark::DoNotOptimize(wave.LoadVoice(request, file));
    }
}
BENCHMARK(BM_LoadVoiceSpeed20Echo66)->Unit(benchmark::kMillisecond);

void BM_StretchSpeed20(benchmark::State& state)
{
    const std::vector<int16_t> voice = SyntheticVoice();
    // Allocated once outside the loop, so that only the stretch itself is timed.
    std::vector<int16_t> target(2 * kSamples);
    for (auto _ : state) {
        StretchSamples(voice.data(), target.data(), kSamples, 2 * kSamples);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StretchSpeed20)->Unit(benchmark::kMillisecond);

void BM_AddEcho66OnStretched(benchmark::State& state)
{
    std::vector<int16_t> stretched(2 * kSamples);
    const std::vector<int16_t> voice = SyntheticVoice();
    StretchSamples(voice.data(), stretched.data(), kSamples, 2 * kSamples);
    // Room for the stretched voice and, behind it, the tail of the echo. The 6 here has to agree
    // with the echo arguments in the loop.
    const int64_t capacity = 2 * kSamples + EchoTailSamples(6);
    std::vector<int16_t> work(static_cast<size_t>(capacity));
    for (auto _ : state) {
        // The echo is added in place, so each iteration needs the dry voice back and a silent
        // tail, or it would echo the previous result. The restoring is kept out of the time.
        state.PauseTiming();
        std::copy(stretched.begin(), stretched.end(), work.begin());
        std::fill(work.begin() + 2 * kSamples, work.end(), 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(AddEchoSamples(work.data(), capacity, 2 * kSamples, 6, 6));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AddEcho66OnStretched)->Unit(benchmark::kMillisecond);

// The same clip built into the heaviest block of a chanted phrase: call and
// response, the beat with both bells, at the slowest speed with the
// strongest echo; what it costs over the voice's own processing.
void BM_LoadChantingVoiceEverything(benchmark::State& state)
{
    const std::vector<int16_t> voice = SyntheticVoice();
    MemoryReader file(voice);
    NoSettings settings;
    VoiceBuffer wave(settings);
    RecitationOptions options;
    options.speedSwitch = 1;
    options.speedValue = Option::kSpeedValue.maximum;
    options.echoSwitch = 1;
    options.echoTimes = Option::kEchoTimes.maximum;
    options.echoLevel = Option::kEchoLevel.maximum;
    const ClipRequest request = RequestFor(2 * kSamples, options);
    ClipPlan plan;
    plan.firstOfPass = plan.silentRepeat = plan.beat = plan.bellBefore = plan.bellAfter = true;
    plan.beatLevel = 100;
    // 700 ms is 7717.5 samples, cut to 7717. The last stroke starts at 8 * 7717 = 61736, still
    // inside the 69458 samples of the stretched voice.
    for (int64_t k = 0; k < 9; ++k) plan.strokes.push_back(k * 7717);  // phrase 1: nine characters of 700 ms
    BeatSounds sounds;
    // Both sounds have their maximum length and no zero sample.
    sounds.stroke.assign(static_cast<size_t>(Chanting::kMaxStrokeSamples), 9000);
    sounds.bell.assign(static_cast<size_t>(Chanting::kMaxBellSamples), 5000);
    ClipLayout layout;
    for (auto _ : state) {
        file.Rewind();
        benchmark::DoNotOptimize(wave.LoadChantingVoice(request, file, plan, sounds, layout));
    }
}
BENCHMARK(BM_LoadChantingVoiceEverything)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
