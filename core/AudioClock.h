#pragma once
// How far the sound has come for the listener, so that a character lights
// when its sound is heard rather than when its clip was queued. Positions
// are microseconds of sound since the output was opened, silence included:
// the device plays on steadily, and a block queued behind another begins
// exactly where that one ends.
#include <cstdint>

class AudioClock {
public:
    virtual ~AudioClock() = default;
    // Where the block queued last begins and ends.
    virtual int64_t LastQueuedStartUs() = 0;
    virtual int64_t LastQueuedEndUs() = 0;
    // The position the listener has reached by now, the output latency taken
    // into account: it reaches a sample's position when that sample is heard,
    // and never goes back. Below zero while the first sound is on its way.
    virtual int64_t HeardUs() = 0;
    // Whether the output plays yet: a stream the sound server has not
    // started has no position to give.
    virtual bool Sounding() = 0;
    // Real time in microseconds on the steady clock the positions follow, so
    // that a block can be aimed at a moment ("heard 300 ms after Start").
    virtual int64_t SteadyUs() = 0;
};
