#pragma once
// The sample buffer of the current voice clip and the wave devices that play
// and record it. The buffer is one owned block that stays in place while a
// device reads or fills it; a block still queued in the output when the next
// clip is loaded is kept until the output has handed it back, so that one
// clip can play while the next is loaded and queued behind it. The devices
// are reached through WaveDevice.h; the device numbers are read from the
// settings at every open.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Profile.h"
#include "audio/ChantingBlock.h"
#include "audio/ClipFile.h"
#include "audio/VoiceProcessing.h"
#include "audio/WaveDevice.h"
#include "audio/WaveNotifyTarget.h"

class VoiceBuffer {
public:
    // Shows one message with an OK button (the recording side's errors).
    using MessageSink = std::function<void(const std::string& text)>;

    // Without devices every open fails with WaveResult::kNoDriver; the
    // buffer operations work all the same.
    explicit VoiceBuffer(Profile& profile, WaveOutputDevice* output = nullptr,
                   WaveInputDevice* input = nullptr);
    virtual ~VoiceBuffer();
    VoiceBuffer(const VoiceBuffer&) = delete;
    VoiceBuffer& operator=(const VoiceBuffer&) = delete;

    void SetMessageBox(MessageSink messageBox) { m_messageBox = std::move(messageBox); }

    // A new buffer (not zero-filled) of the data length, plus the echo tail
    // when the echo switch is on; only the first four values of the request
    // are used. Null when it cannot be had.
    virtual uint8_t* Allocate(const ClipRequest& request);
    virtual void Free();
    virtual int32_t IsValid();
    virtual uint8_t* Lock();
    virtual void Unlock();
    virtual uint32_t GetBitsPerSample();
    virtual uint32_t GetChannels();
    virtual uint32_t GetFrameCount();
    virtual uint8_t* GetBuffer();

    // Recording side.
    virtual uint32_t OpenInput(WaveNotifyTarget* target, int32_t samplesPerSecond,
                               int32_t bitsPerSample, int32_t channels);
    // 0 started; 1 the buffer could not be prepared; 2 not queued; 3 not started.
    virtual int32_t StartRecording(double seconds, int32_t samplesPerSecond,
                                   int32_t bitsPerSample, int32_t channels);
    virtual void StopRecording();
    virtual void CloseInput();
    virtual int32_t IsLoaded();
    static constexpr int32_t kCaptureRate = 11025;
    // Records on and on, at 11025 Hz, 16-bit mono, from the input the
    // settings name: every chunk goes into ring as it comes. 0 when
    // recording, the device's error code otherwise (nothing is open then).
    uint32_t StartCapture(CaptureRing& ring);
    // Stops and closes the input; ring is not touched afterwards.
    void StopCapture();
    bool Capturing() const { return m_capturing; }

    // Output side: 0 when open; the device's error code otherwise.
    virtual uint32_t OpenOutput(WaveNotifyTarget* target, int32_t samplesPerSecond,
                                int32_t bitsPerSample, int32_t channels);
    // end - start bytes from the start of the buffer.
    virtual int32_t PlayRange(uint32_t start, uint32_t end);
    virtual int32_t PlayLength(uint32_t length);
    // The whole buffer: the byte length from its start.
    virtual int32_t Play();
    // The same, heard no earlier than the output clock's position
    // notBeforeUs (-1: as soon as it can be).
    int32_t PlayNotBefore(int64_t notBeforeUs);
    virtual int32_t PlayAt(uint32_t offset, uint32_t length);
    virtual uint32_t ResetOutput();
    virtual void CloseOutput();

    // Reads one clip (positioned after its header) and prepares it for Play:
    // stretched when the speed switch is on, then echoed when the echo switch
    // is on, with the pause as the zero end of the buffer. 1/0.
    virtual int32_t LoadVoice(const ClipRequest& request, ClipReader& file);
    // The same, then built into the block the plan asks for while the
    // learner chants (ChantingBlock.h); layout says where its parts lie. A
    // clip that would not load does not load here either. 1/0.
    int32_t LoadChantingVoice(const ClipRequest& request, ClipReader& file, const ClipPlan& plan,
                              const BeatSounds& sounds, ClipLayout& layout);
    virtual uint32_t GetByteLength();
    // The byte length's bytes of the buffer, no header. 1 when all were written.
    virtual int32_t WriteTo(ClipWriter& file);
    virtual void AddEcho();
    virtual int32_t Stretch(const int16_t* source, int16_t* target, int32_t n, int32_t m);

    // Takes the clip another buffer (without devices) has loaded, as if
    // LoadVoice had read it here: a clip prepared away from the GUI thread.
    void AdoptClip(VoiceBuffer& prepared);

    // Blocks of earlier clips still queued in the output.
    size_t BlocksInFlight() const { return m_inFlight.size(); }

    // The samples the processing works on, and the size of the block.
    int32_t SampleCount() const { return m_sampleCount; }
    uint64_t BlockSize() const { return m_blockSize; }
    const WaveFormat& Format() const { return m_format; }

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<uint8_t, FreeDeleter>;
    // Takes a new block of size bytes in place of the old one, which is kept
    // while the output still holds it.
    bool TakeBlock(uint64_t size, bool zeroFilled);
    // Lets go of the current buffer: kept while the output holds it.
    void RetireBuffer();
    // Releases the blocks of earlier clips that the output has handed back.
    void ReleaseHandedBack();
    int32_t Queue(uint64_t offset, uint64_t length, int64_t notBeforeUs = -1);
    void FillFormat(int32_t samplesPerSecond, int32_t bitsPerSample, int32_t channels);
    uint32_t PrepareInput(double length);
    void ShowDeviceError(uint32_t result);

    Profile& m_profile;
    WaveOutputDevice* m_output;
    WaveInputDevice* m_input;
    MessageSink m_messageBox;

    Block m_buffer;
    std::vector<Block> m_inFlight;  // oldest first
    uint64_t m_blockSize = 0;
    int32_t m_lockCount = 0;
    int32_t m_ready = 1;
    bool m_outputOpen = false;
    bool m_outputQueued = false;  // the current buffer went to the output since it was opened
    bool m_inputOpen = false;
    bool m_inputPrepared = false;
    bool m_capturing = false;
    int32_t m_loaded = 0;
    int32_t m_echoTimes = Option::kEchoTimes.defaultValue;
    int32_t m_echoLevel = Option::kEchoLevel.defaultValue;
    int32_t m_echoSwitch = 0;
    WaveFormat m_format;
    // What the last chanting block's sounds ring on with past its end.
    std::vector<int32_t> m_chantingCarry;
    uint32_t m_byteLength = 0;
    int32_t m_sampleCount = 0;
};
