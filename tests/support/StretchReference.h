#pragma once
// The tempo stretch as it was first written: one cosine per output sample,
// every check made sample by sample. StretchSamples must give the same
// samples bit for bit, so the tests compare against this and the stretch
// benchmark measures it as the earlier cost. Built with the audio library's
// -ffp-contract=off wherever it is compared (see tests/audio/CMakeLists.txt).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/VoiceProcessing.h"

namespace stretch_reference {

inline void StretchSamples(const int16_t* source, int16_t* target, int32_t n, int32_t m)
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
        k = i;
        i = static_cast<int32_t>(static_cast<double>(j) * n / m);
        if (j >= m) return;
    }
}

}  // namespace stretch_reference
