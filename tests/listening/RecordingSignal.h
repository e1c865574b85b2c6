#pragma once
// A signal that never repeats and never rests, to see that a recording
// holds every sample in its place.
#include <cstdint>
#include <vector>

namespace recordingtest {

inline std::vector<int16_t> Signal(size_t count, uint32_t seed = 7)
{
    std::vector<int16_t> out(count);
    uint32_t x = seed * 2654435761u + 1u;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = static_cast<int16_t>(static_cast<int32_t>(x >> 16) - 32768);
    }
    return out;
}

}  // namespace recordingtest
