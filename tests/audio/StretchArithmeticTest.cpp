// The stretch's arithmetic is the one written, on every target: each
// product and sum rounded on its own, in the defined order, never fused into
// a multiply-add. Checked against the same steps taken one at a time, for
// the build the program uses and for the same source built for a processor
// with fused multiply-add.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/VoiceProcessing.h"

namespace {

// Voiced sound that uses the whole range of the mix.
std::vector<int16_t> Voice(int32_t n)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 11025;
        const double s = std::sin(2 * 3.141592653589793 * 140 * t) + 0.5 * std::sin(2 * 3.141592653589793 * 283 * t) +
                         0.25 * std::sin(2 * 3.141592653589793 * 571 * t);
        v[static_cast<size_t>(i)] = static_cast<int16_t>(17000 * s);
    }
    return v;
}

// Every intermediate goes through memory, so no step can be fused with the
// next whatever the compiler is allowed.
std::vector<int16_t> StepByStep(const std::vector<int16_t>& source, int32_t m)
{
    constexpr double kPi = 3.141592653589793;
    const auto n = static_cast<int32_t>(source.size());
    std::vector<int16_t> target(static_cast<size_t>(m));
    int32_t j = 0, k = 0, i = 0, hold = 0;
    for (;;) {
        for (int32_t t = 0; t < Voice::kSegment; ++t) {
            volatile double angle = t * kPi;
            angle = angle / Voice::kSegment;
            volatile double w = std::cos(angle);
            w = w + 1;
            w = w * 0.5;
            if (k >= n) {
                for (; j < m; ++j) target[static_cast<size_t>(j)] = static_cast<int16_t>(hold);
                return target;
            }
            if (i >= n) {
                for (; j < m; ++j) target[static_cast<size_t>(j)] = source[static_cast<size_t>(k)];
                return target;
            }
            volatile double rest = 1 - w;
            volatile double first = source[static_cast<size_t>(i)] * rest;
            volatile double second = w * source[static_cast<size_t>(k)];
            volatile double v = first + second;
            int32_t y = static_cast<int32_t>(v);
            if (j >= m) return target;
            y = y < -32768 ? -32768 : y > 32767 ? 32767 : y;
            target[static_cast<size_t>(j)] = static_cast<int16_t>(y);
            hold = y;
            ++j;
            ++k;
            ++i;
        }
        k = i;
        volatile double at = static_cast<double>(j) * n;
        at = at / m;
        i = static_cast<int32_t>(at);
        if (j >= m) return target;
    }
}

TEST(StretchArithmetic, EverySampleIsTheDefinedOrderOfOperations)
{
#ifdef VELMORA_STRETCH_FOR_FMA
    if (!__builtin_cpu_supports("fma") || !__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "this processor cannot run the build for fused multiply-add";
#endif
    // The longest phrase's length, at the speeds where the mix matters.
    const std::vector<int16_t> source = Voice(34729);
    for (int32_t speed : {11, 15, 20}) {
        const int32_t m = static_cast<int32_t>(static_cast<int64_t>(source.size()) * speed / 10);
        std::vector<int16_t> target(static_cast<size_t>(m));
        StretchSamples(source.data(), target.data(), static_cast<int32_t>(source.size()), m);
        const std::vector<int16_t> expected = StepByStep(source, m);
        int32_t differ = 0, first = -1;
        for (int32_t j = 0; j < m; ++j)
            if (target[static_cast<size_t>(j)] != expected[static_cast<size_t>(j)]) {
                if (first < 0) first = j;
                ++differ;
            }
        EXPECT_EQ(differ, 0) << "speed " << speed << ": first at output sample " << first;
    }
}

}  // namespace
