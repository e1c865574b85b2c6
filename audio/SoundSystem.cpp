/*
 * Forwards the wave port and the title sound to one of two outputs, the sound server's or SDL's,
 * through m_current. Choose may switch it only while the current device is closed, so the calls
 * after an Open reach the output that was opened. Notifications, troubles and the final stop cover
 * both outputs.
 */
#include "audio/SoundSystem.h"

#include <cstdlib>
#include <cstring>

#include "audio/SdlLibrary.h"

bool SoundSystem::SdlAsked()
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return driver && (!std::strcmp(driver, "disk") || !std::strcmp(driver, "dummy"));
}

// m_sdl is declared before m_current and so exists when its output is taken. With SDL asked for,
// m_pulse stays null for good.
SoundSystem::SoundSystem() : m_current(&m_sdl.Output())
{
    if (!SdlAsked()) {
        m_pulse = std::make_unique<PulseOutput>();
        m_current = m_pulse.get();
    }
}

// A repeat after an explicit StopForGood finds ports and devices closed and does nothing.
SoundSystem::~SoundSystem() { StopForGood(); }

void SoundSystem::PrepareSound()
{
    if (m_pulse) m_pulse->Start();
}

void SoundSystem::Choose()
{
    // Not while something plays through the one in use.
    if (!m_pulse || m_current->OutputDeviceOpen()) return;
    m_pulse->Start();
    // Only a failed reach selects SDL; in any other state the server's output stays chosen.
    m_current = m_pulse->ServerReach() == PulseOutput::Reach::Failed ? static_cast<SoundOutput*>(&m_sdl.Output())
                                                                      : m_pulse.get();
}

uint32_t SoundSystem::Open(int32_t deviceNumber, const WaveFormat& format, WaveNotifyTarget* target)
{
    Choose();
    // Only kNoDriver from the server's output leads to a second try; a bad format or a port
    // already open is returned as it is.
    const uint32_t r = m_current->Open(deviceNumber, format, target);
    // A server lost since it was chosen: once more through SDL.
    if (r == WaveResult::kNoDriver && m_current == m_pulse.get() && !m_sdl.Output().OutputDeviceOpen()) {
        m_current = &m_sdl.Output();
        return m_current->Open(deviceNumber, format, target);
    }
    return r;
}

uint32_t SoundSystem::Write(const uint8_t* data, uint32_t length, int64_t notBeforeUs)
{
    return m_current->Write(data, length, notBeforeUs);
}
uint32_t SoundSystem::Reset() { return m_current->Reset(); }
uint32_t SoundSystem::Close() { return m_current->Close(); }
uint32_t SoundSystem::QueuedCount() { return m_current->QueuedCount(); }
int64_t SoundSystem::LastQueuedStartUs() { return m_current->LastQueuedStartUs(); }
int64_t SoundSystem::LastQueuedEndUs() { return m_current->LastQueuedEndUs(); }
int64_t SoundSystem::HeardUs() { return m_current->HeardUs(); }
bool SoundSystem::Sounding() { return m_current->Sounding(); }
int64_t SoundSystem::SteadyUs() { return m_current->SteadyUs(); }

void SoundSystem::PlaySoundAsync(const std::string& path)
{
    Choose();
    m_current->PlaySoundAsync(path);
}

std::vector<int> SoundSystem::NotifyFds()
{
    std::vector<int> fds{m_sdl.Output().NotifyFd()};
    if (m_pulse) fds.push_back(m_pulse->NotifyFd());
    return fds;
}

void SoundSystem::Deliver()
{
    // Both are served, whichever is current, because NotifyFds hands out both descriptors.
    m_sdl.Output().Deliver();
    if (m_pulse) m_pulse->Deliver();
}

OutputTrouble SoundSystem::TakeTrouble()
{
    OutputTrouble t = m_sdl.Output().TakeTrouble();
    if (m_pulse) {
        // Taken even when SDL's trouble wins, so it does not turn up at a later call.
        const OutputTrouble p = m_pulse->TakeTrouble();
        if (t == OutputTrouble::None) t = p;
    }
    return t;
}

void SoundSystem::StopForGood()
{
    for (SoundOutput* o : {static_cast<SoundOutput*>(&m_sdl.Output()), static_cast<SoundOutput*>(m_pulse.get())}) {
        if (o) o->CloseForGood();
    }
}
