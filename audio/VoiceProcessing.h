#pragma once
// The sample processing of a voice clip, over plain buffers: the size of the
// sample buffer, the tempo stretch and the echo with its peak limit. 16-bit
// signed mono samples at 11025 per second.
#include <cstddef>
#include <cstdint>

// What the clip loader passes for every clip, in this order.
struct ClipRequest {
    uint32_t dataLength = 0;  // the clip file's header, bytes of samples that follow
    int32_t echoSwitch = 0;
    int32_t echoLevel = 5;    // tenths of gain per reflection
    int32_t echoTimes = 3;    // number of reflections
    int32_t speedSwitch = 0;
    int32_t speedValue = 10;  // duration in tenths of the recorded one
    int32_t pauseValue = 0;   // tenths of a second of silence after the voice
};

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

inline constexpr int32_t kMinEchoTimes = 1, kMaxEchoTimes = 6;
inline constexpr int32_t kMinEchoLevel = 1, kMaxEchoLevel = 6;
inline constexpr int32_t kMinSpeed = 10, kMaxSpeed = 20;
inline constexpr int32_t kMinPause = 0, kMaxPause = 20;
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
// 1..6.
bool AddEchoSamples(int16_t* x, int64_t capacity, int32_t n, int32_t times, int32_t level);
