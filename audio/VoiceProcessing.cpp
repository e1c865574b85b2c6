#include "audio/VoiceProcessing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

ClipRequest RequestFor(uint32_t dataLength, const RecitationOptions& options)
{
    ClipRequest r;
    r.dataLength = dataLength;
    r.echoSwitch = options.echoSwitch;
    r.echoLevel = options.echoLevel;
    r.echoTimes = options.echoTimes;
    r.speedSwitch = options.speedSwitch;
    r.speedValue = options.speedValue;
    r.pauseValue = options.pauseValue;
    return r;
}

ClipRequest ClampedRequest(const ClipRequest& request)
{
    ClipRequest r = request;
    r.echoTimes = Option::kEchoTimes.Clamp(r.echoTimes);
    r.echoLevel = Option::kEchoLevel.Clamp(r.echoLevel);
    r.speedValue = Option::kSpeedValue.Clamp(r.speedValue);
    r.pauseValue = Option::kPauseValue.Clamp(r.pauseValue);
    return r;
}

int64_t EchoTailSamples(int32_t times)
{
    return static_cast<int64_t>(times) * Voice::kReflectionDelayMilli / 1000;
}

int64_t VoiceBufferSize(const ClipRequest& request)
{
    int64_t b = request.dataLength;
    if (request.speedSwitch == 1) b = b * request.speedValue / 10;
    b += static_cast<int64_t>(request.pauseValue) * Voice::kBytesPerSecond / 10;
    if (request.echoSwitch == 1) b += 2 * EchoTailSamples(request.echoTimes);
    return b;
}

namespace {

// The cross-fade weights of a segment repeat every segment, so they are
// computed once, each by the very expression the mix has always used: a
// table entry is the same double the per-sample cosine gave.
struct CrossFade {
    double keep[Voice::kSegment];    // w, for the continuing stream
    double repeat[Voice::kSegment];  // 1 - w, for the re-aligned one
};

// Not constexpr, and not a lambda (which would be implicitly so): GCC would
// evaluate it while compiling, with a cosine of its own that differs from
// the C library's in the last bit for a few angles. The volatile angle
// keeps the optimiser from folding it for the same reason.
CrossFade ComputeCrossFade()
{
    constexpr double kPi = 3.141592653589793;
    CrossFade c{};
    for (int32_t t = 0; t < Voice::kSegment; ++t) {
        volatile double angle = t * kPi / Voice::kSegment;
        const double w = (std::cos(angle) + 1) * 0.5;
        c.keep[t] = w;
        c.repeat[t] = 1 - w;
    }
    return c;
}

const CrossFade& CrossFadeWeights()
{
    static const CrossFade table = ComputeCrossFade();
    return table;
}

// count samples of the mix from the start of a segment. No branch but the
// loop's own, so the compiler turns it into vector code (the conversions
// and the products keep their rounding: only the order of samples changes).
void MixRun(const int16_t* __restrict realigned, const int16_t* __restrict continuing,
            const double* __restrict repeat, const double* __restrict keep, int16_t* __restrict out,
            int32_t count)
{
    for (int32_t t = 0; t < count; ++t) {
        const double v = realigned[t] * repeat[t] + keep[t] * continuing[t];
        // A mix of two samples stays within their range, so the clamp
        // never acts; it stays as it was written, and costs little in
        // vector code.
        out[t] = static_cast<int16_t>(std::clamp(static_cast<int32_t>(v), -32768, 32767));
    }
}

}  // namespace

void StretchSamples(const int16_t* source, int16_t* target, int32_t n, int32_t m)
{
    if (m <= 0) return;
    const CrossFade& fade = CrossFadeWeights();
    // i reads the re-aligned stream, k the continuing one, j writes.
    int32_t j = 0, k = 0, i = 0;
    int32_t hold = 0;
    for (;;) {
        // The samples of this segment before either stream or the target
        // runs out; each end is checked once instead of once per sample.
        const int32_t run = std::max(0, std::min({Voice::kSegment, n - k, n - i, m - j}));
        if (run > 0) {
            MixRun(source + i, source + k, fade.repeat, fade.keep, target + j, run);
            hold = target[j + run - 1];
            j += run;
            k += run;
            i += run;
        }
        if (run < Voice::kSegment) {
            // The ends in the order the mix has always checked them: the
            // continuing stream ran out (the last sample is held), the
            // re-aligned one did (the continuing one's next sample is), or
            // the target is full.
            if (k >= n)
                std::fill(target + j, target + m, static_cast<int16_t>(hold));
            else if (i >= n)
                std::fill(target + j, target + m, source[k]);
            return;
        }
        // The re-aligned stream becomes the continuing one.
        k = i;
        i = static_cast<int32_t>(static_cast<double>(j) * n / m);
        if (j >= m) return;
    }
}

bool AddEchoSamples(int16_t* x, int64_t capacity, int32_t n, int32_t times, int32_t level)
{
    using namespace Voice;
    times = Option::kEchoTimes.Clamp(times);
    level = Option::kEchoLevel.Clamp(level);
    if (n < 0) n = 0;
    const int64_t d = EchoTailSamples(times);
    const int64_t total = n + d;
    if (total > capacity) return false;

    // Within these ranges |a| stays below 80000, so 32 bits hold the mix.
    std::unique_ptr<int32_t[]> a(new (std::nothrow) int32_t[static_cast<size_t>(total)]);
    if (!a) return false;
    for (int32_t s = 0; s < n; ++s) a[s] = x[s];
    std::fill(a.get() + n, a.get() + total, 0);

    int32_t peak = 0;
    for (int32_t r = 0; r < times; ++r) {
        const int64_t off = static_cast<int64_t>(r + 1) * kReflectionDelayMilli / 1000;
        for (int32_t s = 0; s < n; ++s) {
            // Each pass attenuates the voice once more, so reflection r + 1
            // carries it r + 1 times attenuated.
            const int32_t v = x[s] * level / 10;
            x[s] = static_cast<int16_t>(v);
            int32_t& mixed = a[off + s];
            mixed += v;
            // Only where a reflection was added: the voice before the first
            // reflection never counts.
            peak = std::max(peak, std::abs(mixed));
        }
    }

    if (peak > kPeakLimit && total > 0) {
        for (int64_t s = 0; s < total; ++s)
            a[s] = static_cast<int32_t>(static_cast<int64_t>(a[s]) * kPeakLimit / peak);
    }
    for (int64_t s = 0; s < total; ++s) x[s] = static_cast<int16_t>(a[s]);
    return true;
}
