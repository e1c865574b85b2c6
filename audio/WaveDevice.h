#pragma once
// What VoiceBuffer asks of the sound hardware: one output that plays the buffers
// queued to it back to back, reports each done and tells where the listener
// is (the audio clock), and one input that records into one buffer. The
// outputs of SoundOutput.h and SDL's capture implement them; tests use fakes.
//
// Result codes are those of a multimedia device: 0 for success, otherwise
// one of the codes below.
#include <cstdint>

#include "core/AudioClock.h"

class CaptureRing;
class WaveNotifyTarget;

namespace WaveResult {
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kError = 1;
inline constexpr uint32_t kBadDeviceId = 2;
inline constexpr uint32_t kAllocated = 4;
inline constexpr uint32_t kInvalidHandle = 5;
inline constexpr uint32_t kNoDriver = 6;
inline constexpr uint32_t kNoMemory = 7;
inline constexpr uint32_t kBadFormat = 32;
inline constexpr uint32_t kStillPlaying = 33;
inline constexpr uint32_t kUnprepared = 34;
}  // namespace WaveResult

// The format record a device is opened with.
struct WaveFormat {
    uint16_t formatTag = 0;  // 1 = PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// The clock's positions count from the last Open.
class WaveOutputDevice : public AudioClock {
public:
    ~WaveOutputDevice() override = default;
    // Opens the device numbered deviceNumber (-1 = the preferred one). The
    // done notification of every queued buffer goes to target, never inside
    // a call of the device.
    virtual uint32_t Open(int32_t deviceNumber, const WaveFormat& format, WaveNotifyTarget* target) = 0;
    // Queues one buffer behind those still queued: its first sample follows
    // their last with no silence between, and is heard no earlier than
    // position notBeforeUs of the clock (-1: as soon as it can be). Each
    // buffer is reported done, in order, once its last sample has been heard.
    // The bytes must stay in place while the device holds the buffer
    // (QueuedCount), or until it is closed.
    virtual uint32_t Write(const uint8_t* data, uint32_t length, int64_t notBeforeUs) = 0;
    // Stops at once; every queued buffer is handed back as done.
    virtual uint32_t Reset() = 0;
    // Fails with kStillPlaying while a buffer is queued. After a successful
    // close the device touches neither the buffers nor the target again.
    virtual uint32_t Close() = 0;
    // Buffers written whose bytes the device may still read.
    virtual uint32_t QueuedCount() = 0;
};

class WaveInputDevice {
public:
    virtual ~WaveInputDevice() = default;
    virtual uint32_t Open(int32_t deviceNumber, const WaveFormat& format, WaveNotifyTarget* target) = 0;
    // Announces the buffer to record into; it stays in place until Unprepare.
    virtual uint32_t Prepare(uint8_t* data, uint32_t length) = 0;
    virtual uint32_t Unprepare() = 0;
    // Hands the prepared buffer to the device.
    virtual uint32_t AddBuffer() = 0;
    virtual uint32_t Start() = 0;
    // Samples (frames) recorded since Start.
    virtual uint32_t GetPosition(uint32_t& samples) = 0;
    // Stops recording; the buffer is handed back.
    virtual uint32_t Reset() = 0;
    virtual uint32_t Close() = 0;
    // Records on and on instead of into one buffer: every chunk captured
    // goes into ring as it comes, until Reset. A device that cannot says
    // kNoDriver.
    virtual uint32_t StartStream(CaptureRing& /*ring*/) { return WaveResult::kNoDriver; }
};
