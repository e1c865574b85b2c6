#pragma once
// Sound through SDL2 audio: the output kind for SDL's disk and dummy
// drivers (the tests) and for systems without a sound server the program
// talks to itself, one device at 11025 Hz, 16-bit mono, open while the port
// is open or the title sound plays and closed otherwise; and the capture
// device of the recording side.
//
// The output's clock: which sample went to the device when, from the
// callback's own progress, plus the latency the device's buffer implies
// (none for the disk and dummy drivers, which write at once). A device that
// SDL marks stopped hands its buffers back as done at once; one that has not
// called back for SoundOutput::kGiveUpAfterMs while buffers wait, too.
//
// The callback renders the output's queue under SDL's device lock and
// takes none of its own; a watch thread looks out for a lost device and has
// the GUI thread give up on it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundOutput.h"
#include "audio/WaveDevice.h"

class SdlAudio {
public:
    // Frames per device period: 40 ms, a whole number of milliseconds.
    static constexpr int kPeriodFrames = 441;
    static constexpr int kRate = SoundOutput::kRate;
    // Frames per capture period: about 12 ms.
    static constexpr int kCapturePeriodFrames = 128;

    SdlAudio();
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    SoundOutput& Output();
    WaveInputDevice& Input();

    // The SDL id of the open output device (tests).
    uint32_t OutputDeviceId() const;

    static std::vector<int16_t> DefaultChime() { return SoundOutput::DefaultChime(); }
    static std::vector<int16_t> LoadSound(const std::string& path) { return SoundOutput::LoadSound(path); }

private:
    struct State;
    class OutputPort;
    class InputPort;
    std::unique_ptr<State> m_state;
    std::unique_ptr<OutputPort> m_outputPort;
    std::unique_ptr<InputPort> m_inputPort;
};
