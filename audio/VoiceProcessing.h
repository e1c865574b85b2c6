#pragma once
// The sample processing of a voice clip, over plain buffers: the size of the
// sample buffer, the tempo stretch and the echo with its peak limit. 16-bit
// signed mono samples at 11025 per second.
#include <cstddef>
#include <cstdint>

#include "core/OptionTable.h"
#include "core/RecitationOptions.h"

// What the clip loader passes for every clip, in this order.
struct ClipRequest {
    uint32_t dataLength = 0;  // the clip file's header, bytes of samples that follow
    int32_t echoSwitch = Option::kEchoSwitch.defaultValue;
    int32_t echoLevel = Option::kEchoLevel.defaultValue;  // tenths of gain per reflection
    int32_t echoTimes = Option::kEchoTimes.defaultValue;  // number of reflections
    int32_t speedSwitch = Option::kSpeedSwitch.defaultValue;
    int32_t speedValue = Option::kSpeedValue.defaultValue;  // duration in tenths of the recorded one
    int32_t pauseValue = Option::kPauseValue.defaultValue;  // tenths of a second of silence after the voice
};

// The request for a clip of dataLength bytes under the recitation's options.
ClipRequest RequestFor(uint32_t dataLength, const RecitationOptions& options);

namespace Voice {
inline constexpr int32_t kSamplesPerSecond = 11025;
inline constexpr int32_t kBytesPerSecond = 22050;
// Output samples between two re-alignments of the stretch.
inline constexpr int32_t kSegment = 1102;
// Reflections start (r x 1321500) / 1000 samples after the voice.
inline constexpr int64_t kReflectionDelayMilli = 1321500;
inline constexpr int32_t kPeakLimit = 23000;
// No clip grows beyond what signed 32-bit sample positions can address.
inline constexpr int64_t kMaxBufferBytes = INT32_MAX;
}  // namespace Voice

// The request with its settings taken at the nearest end of the ranges the
// option dialogs offer, so that a hand-edited setting cannot overflow a
// size or the echo accumulator.
ClipRequest ClampedRequest(const ClipRequest& request);

// Samples of the echo tail for the given number of reflections.
int64_t EchoTailSamples(int32_t times);

// The bytes of the sample buffer for a request: the voice, stretched when
// the speed switch is on, the pause and, with the echo on, the echo tail.
// Computed in 64 bits; may be negative for settings outside their ranges.
int64_t VoiceBufferSize(const ClipRequest& request);

// Lengthens n source samples to m target samples with the pitch kept:
// every segment the read position is pulled back to where the output time
// maps into the source, and the jump is cross-faded over the segment.
// Writes nothing when m <= 0. source and target must not overlap; target
// has room for m samples.
void StretchSamples(const int16_t* source, int16_t* target, int32_t n, int32_t m);

// Adds the reflections of the first n samples of x behind them and scales
// the mix down when a reflection made it louder than the peak limit. x must
// have room for n + EchoTailSamples(times) samples (capacity); returns false
// and leaves x as it was when it has not. times and level are taken within
// their options' ranges.
bool AddEchoSamples(int16_t* x, int64_t capacity, int32_t n, int32_t times, int32_t level);
