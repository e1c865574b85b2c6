#pragma once
// The sound hardware over SDL2 audio: one output device at 11025 Hz, 16-bit
// mono, opened on first use and kept open (playing silence while nothing is
// queued) as long as the device number asked for stays the same, so that
// phrases follow each other without the cost of reopening; one capture
// device for the recording side; and the title sound, mixed into the same
// output.
//
// The audio callbacks run on SDL's thread. Everything they share with the
// GUI thread is guarded by the SDL device lock; the only thing they send to
// the GUI is WaveNotifyTarget::PostWaveDone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/WaveDevice.h"

class SdlAudio {
public:
    // Frames per device period: 40 ms, a whole number of milliseconds.
    static constexpr int kPeriodFrames = 441;
    static constexpr int kRate = 11025;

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

    // How often an SDL output device has been opened (tests and measurements).
    int OutputDeviceOpenCount() const;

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
