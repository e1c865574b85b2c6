#pragma once
// The program's sound: its output through the desktop's sound server where
// one can be reached, through SDL otherwise (and always with SDL's disk or
// dummy driver, which the tests use); SDL's capture for the recording side.
// The output is chosen afresh whenever nothing plays, so a server that
// comes or goes between recitations is followed.
#include <memory>
#include <string>
#include <vector>

#include "audio/PulseOutput.h"
#include "audio/SdlAudio.h"
#include "audio/SoundOutput.h"
#include "audio/WaveDevice.h"

class SoundSystem final : public WaveOutputDevice {
public:
    // Whether the environment asks for SDL's output (SDL_AUDIODRIVER set to
    // its disk or dummy driver).
    static bool SdlAsked();

    // Opens no library and reaches for no server yet: the first sound
    // wanted does, or PrepareSound before it.
    SoundSystem();
    ~SoundSystem() override;

    // Starts reaching the sound server, so that it is there by the time the
    // first sound is wanted (the title's). SDL is opened only by what needs
    // it: its output, or the title sound's conversion when nothing kept
    // holds it already.
    void PrepareSound();

    // WaveOutputDevice, passed to the output chosen at Open.
    uint32_t Open(int32_t deviceNumber, const WaveFormat& format, WaveNotifyTarget* target) override;
    uint32_t Write(const uint8_t* data, uint32_t length, int64_t notBeforeUs) override;
    uint32_t Reset() override;
    uint32_t Close() override;
    uint32_t QueuedCount() override;
    int64_t LastQueuedStartUs() override;
    int64_t LastQueuedEndUs() override;
    int64_t HeardUs() override;
    bool Sounding() override;
    int64_t SteadyUs() override;

    WaveInputDevice& Input() { return m_sdl.Input(); }
    SdlAudio& Sdl() { return m_sdl; }
    // The output in use (or to be used next).
    SoundOutput& Current() { return *m_current; }

    void PlaySoundAsync(const std::string& path);
    // The descriptors that turn readable when Deliver has work; Deliver
    // does it on the GUI thread.
    std::vector<int> NotifyFds();
    void Deliver();
    OutputTrouble TakeTrouble();
    // Stops and closes whatever plays, for good (the program ends).
    void StopForGood();

private:
    void Choose();

    SdlAudio m_sdl;
    std::unique_ptr<PulseOutput> m_pulse;
    SoundOutput* m_current;
};
