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

void StretchSamples(const int16_t* source, int16_t* target, int32_t n, int32_t m)
{
    constexpr double kPi = 3.141592653589793;
    if (m <= 0) return;
    int32_t j = 0, k = 0, i = 0;
    int32_t hold = 0;
    for (;;) {
        for (int32_t t = 0; t < Voice::kSegment; ++t) {
            const double w = (std::cos(t * kPi / Voice::kSegment) + 1) * 0.5;
            if (k >= n) {
                std::fill(target + j, target + m, static_cast<int16_t>(hold));
                return;
            }
            if (i >= n) {
                std::fill(target + j, target + m, source[k]);
                return;
            }
            const double v = source[i] * (1 - w) + w * source[k];
            int32_t y = static_cast<int32_t>(v);
            if (j >= m) return;
            y = std::clamp(y, -32768, 32767);
            target[j] = static_cast<int16_t>(y);
            hold = y;
            ++j;
            ++k;
            ++i;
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
