#pragma once
// The sound hardware over SDL2 audio: one output device at 11025 Hz, 16-bit
// mono, open while the output port is open or the title sound plays and
// closed otherwise, so that nothing holds a sound stream while nobody
// recites; one capture device for the recording side; and the title sound,
// mixed into the same output.
//
// The output plays its queued buffers back to back and keeps the audio
// clock: which sample went to the device when, from the callback's own
// progress, plus the latency the device's buffer implies. A buffer is
// reported done once its last sample has been heard. A device that goes away
// (SDL marks it stopped) or whose callback has not run for well over its
// period hands its buffers back as done and takes no more until it is opened
// again.
//
// The audio callbacks run on SDL's thread, the watch over a lost device on
// one of its own. Everything they share with the GUI thread is guarded by
// the SDL device lock; the only things they send to the GUI are
// WaveNotifyTarget::PostWaveDone and the idle notification.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/WaveDevice.h"

class SdlAudio {
public:
    // Frames per device period: 40 ms, a whole number of milliseconds.
    static constexpr int kPeriodFrames = 441;
    static constexpr int kRate = 11025;
    // Frames per capture period: about 12 ms.
    static constexpr int kCapturePeriodFrames = 128;

    SdlAudio();
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    WaveOutputDevice& Output();
    WaveInputDevice& Input();

    // Starts a sound file playing and returns at once; a sound already
    // playing this way is replaced. Any WAV file SDL reads serves, converted
    // to the device's format; a file that cannot be read or converted plays
    // a short default chime instead.
    void PlaySoundAsync(const std::string& path);

    // Called on the audio thread when the title sound has ended and no port
    // holds the output; it must only post to the GUI thread, which then
    // calls CloseIdleOutput.
    void SetIdleNotifier(std::function<void()> notify);
    // Closes the SDL output device when neither the port nor a sound holds it.
    void CloseIdleOutput();

    // How often an SDL output device has been opened, whether one is open
    // now and its SDL id (tests and measurements).
    int OutputDeviceOpenCount() const;
    bool OutputDeviceOpen() const;
    uint32_t OutputDeviceId() const;
    // How long a callback may stay away while buffers wait before the device
    // counts as lost, and how often that is looked at.
    static constexpr int kLostAfterMs = 500;
    static constexpr int kWatchEveryMs = 100;

    // The default chime, as it is mixed into the output.
    static std::vector<int16_t> DefaultChime();
    // The file's sound as 11025 Hz mono 16-bit samples; empty when SDL
    // cannot read it, or when it is not a regular file, is larger than
    // TitleSound::kMaxFileBytes or claims more sound than it holds.
    static std::vector<int16_t> LoadSound(const std::string& path);

private:
    struct State;
    class OutputPort;
    class InputPort;
    std::unique_ptr<State> m_state;
    std::unique_ptr<OutputPort> m_outputPort;
    std::unique_ptr<InputPort> m_inputPort;
};
