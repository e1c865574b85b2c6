// The tempo stretch of the longest phrase's clip (V01, 3.15 s) at speeds
// 11, 15 and 20, side by side in one process with its anchors: SoundTouch
// doing the same job (16-bit samples in, 16-bit samples out; built in only
// when pkg-config finds it), the stretch as first written, and a memcpy of
// the output. Repetitions run in random order across the benchmarks, so a
// load that comes and goes weighs on all of them alike; at the end the
// medians are printed with their ratios.
//
//   build/bench/stretch_bench [--benchmark_repetitions=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "audio/VoiceProcessing.h"
#include "support/StretchReference.h"

#ifdef VELMORA_HAVE_SOUNDTOUCH
#include <SoundTouch.h>
#endif

namespace {

constexpr int kSpeeds[] = {11, 15, 20};

// V01's samples, as the clip loader takes them.
const std::vector<int16_t>& Clip()
{
    static const std::vector<int16_t> samples = [] {
        std::ifstream f(std::string(VELMORA_CLIPS_DIR) + "/V01.KVV", std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<int16_t> s;
        if (b.size() < 4) return s;
        const uint32_t length = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        s.resize(std::min<size_t>(length, b.size() - 4) / 2);
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(b[4 + 2 * i] | b[5 + 2 * i] << 8);
        return s;
    }();
    return samples;
}

// The target length the loader gives a speed.
int32_t TargetLength(int32_t speed)
{
    return static_cast<int32_t>(static_cast<int64_t>(Clip().size()) * speed / 10);
}

bool HaveClip(benchmark::State& state)
{
    if (!Clip().empty()) return true;
    state.SkipWithError("V01.KVV not found in " VELMORA_CLIPS_DIR);
    return false;
}

void BM_Stretch(benchmark::State& state)
{
    if (!HaveClip(state)) return;
    const std::vector<int16_t>& source = Clip();
    const int32_t m = TargetLength(static_cast<int32_t>(state.range(0)));
    std::vector<int16_t> target(static_cast<size_t>(m));
    for (auto _ : state) {
        StretchSamples(source.data(), target.data(), static_cast<int32_t>(source.size()), m);
        benchmark::ClobberMemory();
    }
}

void BM_StretchAsFirstWritten(benchmark::State& state)
{
    if (!HaveClip(state)) return;
    const std::vector<int16_t>& source = Clip();
    const int32_t m = TargetLength(static_cast<int32_t>(state.range(0)));
    std::vector<int16_t> target(static_cast<size_t>(m));
    for (auto _ : state) {
        stretch_reference::StretchSamples(source.data(), target.data(), static_cast<int32_t>(source.size()), m);
        benchmark::ClobberMemory();
    }
}

// The least any stretch of this length costs: writing its output once.
void BM_CopyOutput(benchmark::State& state)
{
    if (!HaveClip(state)) return;
    const int32_t m = TargetLength(static_cast<int32_t>(state.range(0)));
    std::vector<int16_t> from(static_cast<size_t>(m), 1), to(static_cast<size_t>(m));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(int16_t));
        benchmark::ClobberMemory();
    }
}

#ifdef VELMORA_HAVE_SOUNDTOUCH
void BM_SoundTouch(benchmark::State& state)
{
    if (!HaveClip(state)) return;
    const std::vector<int16_t>& source = Clip();
    const int32_t speed = static_cast<int32_t>(state.range(0));
    soundtouch::SoundTouch st;
    st.setSampleRate(Voice::kSamplesPerSecond);
    st.setChannels(1);
    // Tempo is the inverse of our duration in tenths.
    st.setTempo(10.0 / speed);
    std::vector<soundtouch::SAMPLETYPE> in(source.size());
    std::vector<soundtouch::SAMPLETYPE> out(static_cast<size_t>(TargetLength(speed)) + 8192);
    std::vector<int16_t> target(out.size());
    size_t produced = 0;
    for (auto _ : state) {
        st.clear();
        for (size_t i = 0; i < source.size(); ++i) in[i] = source[i] * (1.0f / 32768);
        st.putSamples(in.data(), static_cast<unsigned>(in.size()));
        st.flush();
        produced = 0;
        while (produced < out.size()) {
            const unsigned got =
                st.receiveSamples(out.data() + produced, static_cast<unsigned>(out.size() - produced));
            if (got == 0) break;
            produced += got;
        }
        for (size_t i = 0; i < produced; ++i)
            target[i] = static_cast<int16_t>(std::clamp(out[i] * 32768.0f, -32768.0f, 32767.0f));
        benchmark::ClobberMemory();
    }
    state.counters["samples"] = static_cast<double>(produced);
}
#endif

void Register()
{
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> all[] = {
        {"Stretch", BM_Stretch},
        {"StretchAsFirstWritten", BM_StretchAsFirstWritten},
        {"CopyOutput", BM_CopyOutput},
#ifdef VELMORA_HAVE_SOUNDTOUCH
        {"SoundTouch", BM_SoundTouch},
#endif
    };
    for (const auto& [name, fn] : all) {
        auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
        for (int speed : kSpeeds) b->Arg(speed);
    }
}

// Passes every report on to the console and keeps, per benchmark and
// speed, the real time of each repetition (or the median that an
// aggregates-only report gives) for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string key = r.run_name.function_name + "/" + r.run_name.args;
            if (r.run_type == Run::RT_Iteration)
                m_times[key].push_back(r.GetAdjustedRealTime());
            else if (r.aggregate_name == "median")
                m_medians[key] = r.GetAdjustedRealTime();
        }
    }

    // Microseconds; 0 when the benchmark did not run.
    double Median(const std::string& name, int speed) const
    {
        const std::string key = name + "/" + std::to_string(speed);
        if (const auto m = m_medians.find(key); m != m_medians.end()) return m->second;
        const auto t = m_times.find(key);
        if (t == m_times.end() || t->second.empty()) return 0;
        std::vector<double> v = t->second;
        std::sort(v.begin(), v.end());
        const size_t h = v.size() / 2;
        return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> m_times;
    std::map<std::string, double> m_medians;
};

bool Given(int argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    return false;
}

std::string Ratio(double a, double b)
{
    if (a <= 0 || b <= 0) return "   -   ";
    char s[32];
    std::snprintf(s, sizeof s, "%7.3f", a / b);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    // Repeated and interleaved unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=15";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (!Given(argc, argv, "--benchmark_repetitions")) args.insert(args.begin() + 1, repetitions.data());
    if (!Given(argc, argv, "--benchmark_enable_random_interleaving"))
        args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Register();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedians of real time, microseconds (V01, %zu samples):\n", Clip().size());
    std::printf("speed    stretch  first written  SoundTouch   memcpy   stretch/ST  first/ST  stretch/memcpy  "
                "first/stretch\n");
    for (int speed : kSpeeds) {
        const double now = reporter.Median("Stretch", speed);
        const double first = reporter.Median("StretchAsFirstWritten", speed);
        const double st = reporter.Median("SoundTouch", speed);
        const double copy = reporter.Median("CopyOutput", speed);
        std::printf("%5d %10.1f %14.1f %11.1f %8.2f   %s    %s     %s        %s\n", speed, now, first, st, copy,
                    Ratio(now, st).c_str(), Ratio(first, st).c_str(), Ratio(now, copy).c_str(),
                    Ratio(first, now).c_str());
    }
#ifndef VELMORA_HAVE_SOUNDTOUCH
    std::printf("(built without SoundTouch: install libsoundtouch-dev and configure again)\n");
#endif
    return 0;
}
