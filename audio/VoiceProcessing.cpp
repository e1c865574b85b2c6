#include "audio/VoiceProcessing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

// The mix in vector code on x86-64: SSE2, which every such processor has,
// and AVX2 where the processor running the program has it. A build may ask
// for less (its tests do, to check each path): VELMORA_STRETCH_PORTABLE
// for the plain loop alone, VELMORA_STRETCH_NO_AVX2 for no AVX2.
#if defined(__x86_64__) && !defined(VELMORA_STRETCH_PORTABLE)
#include <immintrin.h>
#define VELMORA_STRETCH_SSE2 1
#ifndef VELMORA_STRETCH_NO_AVX2
#define VELMORA_STRETCH_AVX2 1
#else
#define VELMORA_STRETCH_AVX2 0
#endif
#else
#define VELMORA_STRETCH_SSE2 0
#define VELMORA_STRETCH_AVX2 0
#endif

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
struct alignas(64) CrossFade {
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

// count samples of the mix from the start of a segment, one at a time: all
// of them where there is no vector code, the last few of a run behind it.
void MixScalar(const int16_t* realigned, const int16_t* continuing, const double* repeat, const double* keep,
               int16_t* out, int32_t count)
{
    for (int32_t t = 0; t < count; ++t) {
        const double v = realigned[t] * repeat[t] + keep[t] * continuing[t];
        // A mix of two samples never leaves their range; the clamp, as
        // first written, never acts.
        out[t] = static_cast<int16_t>(std::clamp(static_cast<int32_t>(v), -32768, 32767));
    }
}

#if VELMORA_STRETCH_SSE2
// Eight samples at a time with SSE2, which every x86-64 processor has: the
// same conversions, products, sum and truncation as MixScalar, two doubles
// to a register, and the clamp as the saturation of the final pack.
void MixSse2(const int16_t* realigned, const int16_t* continuing, const double* repeat, const double* keep,
             int16_t* out, int32_t count)
{
    int32_t t = 0;
    for (; t + 8 <= count; t += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(realigned + t));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(continuing + t));
        // Sign-extended to 32 bits: each sample into a lane's upper half,
        // shifted down arithmetically.
        const __m128i aLow = _mm_srai_epi32(_mm_unpacklo_epi16(a, a), 16);
        const __m128i aHigh = _mm_srai_epi32(_mm_unpackhi_epi16(a, a), 16);
        const __m128i bLow = _mm_srai_epi32(_mm_unpacklo_epi16(b, b), 16);
        const __m128i bHigh = _mm_srai_epi32(_mm_unpackhi_epi16(b, b), 16);
        const auto mix = [&](__m128i ai, __m128i bi, int32_t at) {
            const __m128d ad = _mm_cvtepi32_pd(ai);
            const __m128d bd = _mm_cvtepi32_pd(bi);
            const __m128d v = _mm_add_pd(_mm_mul_pd(ad, _mm_loadu_pd(repeat + at)),
                                         _mm_mul_pd(_mm_loadu_pd(keep + at), bd));
            return _mm_cvttpd_epi32(v);  // two samples in the low half
        };
        const __m128i y0 = mix(aLow, bLow, t);
        const __m128i y1 = mix(_mm_unpackhi_epi64(aLow, aLow), _mm_unpackhi_epi64(bLow, bLow), t + 2);
        const __m128i y2 = mix(aHigh, bHigh, t + 4);
        const __m128i y3 = mix(_mm_unpackhi_epi64(aHigh, aHigh), _mm_unpackhi_epi64(bHigh, bHigh), t + 6);
        const __m128i y = _mm_packs_epi32(_mm_unpacklo_epi64(y0, y1), _mm_unpacklo_epi64(y2, y3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t), y);
    }
    MixScalar(realigned + t, continuing + t, repeat + t, keep + t, out + t, count - t);
}
#endif

#if VELMORA_STRETCH_AVX2
// Four doubles to a register where the processor has AVX2 (chosen when the
// program runs): the same steps again, and no fused multiply-add, which
// AVX2 alone does not bring.
__attribute__((target("avx2"))) inline __m128i MixFourAvx2(const int16_t* realigned, const int16_t* continuing,
                                                            const double* repeat, const double* keep)
{
    const __m256d a =
        _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(realigned))));
    const __m256d b =
        _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(continuing))));
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(a, _mm256_loadu_pd(repeat)), _mm256_mul_pd(_mm256_loadu_pd(keep), b));
    return _mm256_cvttpd_epi32(v);
}

__attribute__((target("avx2"))) void MixAvx2(const int16_t* realigned, const int16_t* continuing,
                                             const double* repeat, const double* keep, int16_t* out,
                                             int32_t count)
{
    int32_t t = 0;
    for (; t + 8 <= count; t += 8) {
        const __m128i low = MixFourAvx2(realigned + t, continuing + t, repeat + t, keep + t);
        const __m128i high = MixFourAvx2(realigned + t + 4, continuing + t + 4, repeat + t + 4, keep + t + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t), _mm_packs_epi32(low, high));
    }
    MixScalar(realigned + t, continuing + t, repeat + t, keep + t, out + t, count - t);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void Mix(const int16_t* realigned, const int16_t* continuing, const double* repeat, const double* keep,
         int16_t* out, int32_t count)
{
#if VELMORA_STRETCH_AVX2
    if (HasAvx2()) return MixAvx2(realigned, continuing, repeat, keep, out, count);
#endif
#if VELMORA_STRETCH_SSE2
    MixSse2(realigned, continuing, repeat, keep, out, count);
#else
    MixScalar(realigned, continuing, repeat, keep, out, count);
#endif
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
            Mix(source + i, source + k, fade.repeat, fade.keep, target + j, run);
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
