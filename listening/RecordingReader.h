#pragma once
// Reads a recording back: its samples and what it says about itself. Only
// what this program writes is taken (FLAC, 16-bit mono at 11025 Hz,
// with its tags), and no more than kMaxSamples of it; a file whose program
// was killed before it could write its length reads to its last whole frame.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "listening/RecordingTags.h"

struct Recording {
    RecordingTags tags;
    std::vector<int16_t> samples;
};

namespace RecordingReader {

// Two hours: a longer file is nobody's recitation.
inline constexpr int64_t kMaxSamples = int64_t{11025} * 7200;

// The tags alone, and the length in samples when the file knows it (it
// does not after a kill). Nothing when it is not a recording of ours.
struct Summary {
    RecordingTags tags;
    std::optional<int64_t> samples;
};
std::optional<Summary> ReadSummary(const std::string& path, std::string* error = nullptr);

// The whole recording; nothing when it is not one of ours, or longer than
// kMaxSamples.
std::optional<Recording> Read(const std::string& path, std::string* error = nullptr);

}  // namespace RecordingReader
