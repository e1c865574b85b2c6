#include "audio/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/TitleSound.h"
#include "audio/WaveNotifyTarget.h"

namespace {

// Holds the device lock, which the audio callback holds while it runs.
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID id) : m_id(id)
    {
        if (m_id) SDL_LockAudioDevice(m_id);
    }
    ~DeviceLock()
    {
        if (m_id) SDL_UnlockAudioDevice(m_id);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID m_id;
};

int16_t ReadLittleEndian(const Uint8* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

void WriteLittleEndian(Uint8* p, int32_t v)
{
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    p[0] = static_cast<Uint8>(u & 0xFF);
    p[1] = static_cast<Uint8>(u >> 8);
}

}  // namespace

struct SdlAudio::State {
    bool sdlStarted = false;

    // Output device, reused while the number asked for stays the same.
    SDL_AudioDeviceID outDevice = 0;
    int32_t outNumber = -1;
    int openCount = 0;
    bool portOpen = false;  // GUI thread only

    // Shared with the output callback, under the device lock.
    WaveNotifyTarget* target = nullptr;
    const uint8_t* clip = nullptr;
    uint32_t clipLength = 0;
    uint32_t clipPos = 0;
    bool clipPending = false;    // queued and not yet reported done
    bool clipDelivered = false;  // its last byte has gone to the device
    std::vector<int16_t> effect;
    size_t effectPos = 0;

    // Capture device; the buffer fields are shared with its callback.
    SDL_AudioDeviceID inDevice = 0;
    bool inOpen = false;  // GUI thread only
    uint16_t inBlockAlign = 2;
    uint8_t* inData = nullptr;
    uint32_t inLength = 0;
    uint32_t inPos = 0;
    bool inPrepared = false;
    bool inQueued = false;

    bool StartSdl()
    {
        if (!sdlStarted) sdlStarted = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return sdlStarted;
    }

    // The SDL name of a device number: null for -1, the preferred device.
    static uint32_t DeviceName(int32_t number, int capture, std::string& name, bool& preferred)
    {
        preferred = number == -1;
        if (preferred) return WaveResult::kOk;
        const int count = SDL_GetNumAudioDevices(capture);
        if (number < 0 || number >= count) return WaveResult::kBadDeviceId;
        const char* n = SDL_GetAudioDeviceName(number, capture);
        if (!n) return WaveResult::kBadDeviceId;
        name = n;
        return WaveResult::kOk;
    }

    uint32_t EnsureOutputDevice(int32_t number)
    {
        if (!StartSdl()) return WaveResult::kNoDriver;
        std::string name;
        bool preferred = false;
        if (const uint32_t r = DeviceName(number, 0, name, preferred); r != WaveResult::kOk) return r;
        if (outDevice && outNumber == number) return WaveResult::kOk;
        if (outDevice) SDL_CloseAudioDevice(outDevice);
        outDevice = 0;

        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16LSB;
        want.channels = 1;
        want.samples = kPeriodFrames;
        want.callback = &State::OutputCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware wants.
        const SDL_AudioDeviceID id =
            SDL_OpenAudioDevice(preferred ? nullptr : name.c_str(), 0, &want, &have, 0);
        if (id == 0) return WaveResult::kError;
        outDevice = id;
        outNumber = number;
        ++openCount;
        SDL_PauseAudioDevice(id, 0);
        return WaveResult::kOk;
    }

    static void SDLCALL OutputCallback(void* userdata, Uint8* stream, int len)
    {
        auto* s = static_cast<State*>(userdata);
        std::memset(stream, 0, static_cast<size_t>(len));
        if (s->clipPending) {
            if (s->clipDelivered) {
                // The period that carried the last sample has been played.
                s->clipPending = false;
                s->clip = nullptr;
                if (s->target) s->target->PostWaveDone();
            } else {
                const uint32_t n = std::min<uint32_t>(s->clipLength - s->clipPos, static_cast<uint32_t>(len));
                // An odd last byte becomes the low byte of a sample whose
                // high byte is silence.
                if (n > 0) std::memcpy(stream, s->clip + s->clipPos, n);
                s->clipPos += n;
                if (s->clipPos >= s->clipLength) s->clipDelivered = true;
            }
        }
        if (s->effectPos < s->effect.size()) {
            const size_t frames = std::min<size_t>(static_cast<size_t>(len) / 2, s->effect.size() - s->effectPos);
            for (size_t f = 0; f < frames; ++f) {
                Uint8* p = stream + 2 * f;
                const int32_t mixed = ReadLittleEndian(p) + s->effect[s->effectPos + f];
                WriteLittleEndian(p, std::clamp(mixed, -32768, 32767));
            }
            s->effectPos += frames;
            if (s->effectPos >= s->effect.size()) s->effectPos = s->effect.size();
        }
    }

    static void SDLCALL CaptureCallback(void* userdata, Uint8* stream, int len)
    {
        auto* s = static_cast<State*>(userdata);
        if (!s->inQueued || !s->inData || s->inPos >= s->inLength) return;
        const uint32_t n = std::min<uint32_t>(s->inLength - s->inPos, static_cast<uint32_t>(len));
        std::memcpy(s->inData + s->inPos, stream, n);
        s->inPos += n;
        // A full buffer is handed back; what follows is not kept.
        if (s->inPos >= s->inLength) s->inQueued = false;
    }
};

class SdlAudio::OutputPort final : public WaveOutputDevice {
public:
    explicit OutputPort(State& s) : m_s(s) {}

    uint32_t Open(int32_t deviceNumber, const WaveFormat& format, WaveNotifyTarget* target) override
    {
        // The one format the device plays.
        if (format.formatTag != 1 || format.channels != 1 || format.samplesPerSec != kRate ||
            format.bitsPerSample != 16)
            return WaveResult::kBadFormat;
        if (m_s.portOpen) return WaveResult::kAllocated;
        if (const uint32_t r = m_s.EnsureOutputDevice(deviceNumber); r != WaveResult::kOk) return r;
        DeviceLock lock(m_s.outDevice);
        m_s.portOpen = true;
        m_s.target = target;
        m_s.clip = nullptr;
        m_s.clipPending = false;
        return WaveResult::kOk;
    }

    uint32_t Write(const uint8_t* data, uint32_t length) override
    {
        if (!m_s.portOpen) return WaveResult::kInvalidHandle;
        DeviceLock lock(m_s.outDevice);
        if (m_s.clipPending) return WaveResult::kStillPlaying;
        m_s.clip = data;
        m_s.clipLength = length;
        m_s.clipPos = 0;
        m_s.clipPending = true;
        m_s.clipDelivered = length == 0;
        return WaveResult::kOk;
    }

    uint32_t Reset() override
    {
        if (!m_s.portOpen) return WaveResult::kInvalidHandle;
        DeviceLock lock(m_s.outDevice);
        if (m_s.clipPending) {
            m_s.clipPending = false;
            m_s.clip = nullptr;
            // Posted, so it reaches the GUI after this call has returned.
            if (m_s.target) m_s.target->PostWaveDone();
        }
        return WaveResult::kOk;
    }

    uint32_t Close() override
    {
        if (!m_s.portOpen) return WaveResult::kInvalidHandle;
        DeviceLock lock(m_s.outDevice);
        if (m_s.clipPending) return WaveResult::kStillPlaying;
        // The SDL device stays open and plays silence.
        m_s.portOpen = false;
        m_s.target = nullptr;
        m_s.clip = nullptr;
        return WaveResult::kOk;
    }

private:
    State& m_s;
};

class SdlAudio::InputPort final : public WaveInputDevice {
public:
    explicit InputPort(State& s) : m_s(s) {}

    uint32_t Open(int32_t deviceNumber, const WaveFormat& format, WaveNotifyTarget*) override
    {
        if (format.formatTag != 1 || (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
            format.channels < 1 || format.channels > 2 || format.samplesPerSec == 0 ||
            format.samplesPerSec > 192000)
            return WaveResult::kBadFormat;
        if (m_s.inOpen) return WaveResult::kAllocated;
        if (!m_s.StartSdl()) return WaveResult::kNoDriver;
        std::string name;
        bool preferred = false;
        if (const uint32_t r = State::DeviceName(deviceNumber, 1, name, preferred); r != WaveResult::kOk)
            return r;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(format.samplesPerSec);
        want.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = 512;
        want.callback = &State::CaptureCallback;
        want.userdata = &m_s;
        SDL_AudioSpec have{};
        const SDL_AudioDeviceID id =
            SDL_OpenAudioDevice(preferred ? nullptr : name.c_str(), 1, &want, &have, 0);
        if (id == 0) return WaveResult::kError;
        m_s.inDevice = id;
        m_s.inOpen = true;
        m_s.inBlockAlign = static_cast<uint16_t>(format.bitsPerSample / 8 * format.channels);
        m_s.inData = nullptr;
        m_s.inPrepared = false;
        m_s.inQueued = false;
        return WaveResult::kOk;
    }

    uint32_t Prepare(uint8_t* data, uint32_t length) override
    {
        if (!m_s.inOpen) return WaveResult::kInvalidHandle;
        if (!data) return WaveResult::kNoMemory;
        DeviceLock lock(m_s.inDevice);
        if (m_s.inQueued) return WaveResult::kStillPlaying;
        m_s.inData = data;
        m_s.inLength = length;
        m_s.inPos = 0;
        m_s.inPrepared = true;
        return WaveResult::kOk;
    }

    uint32_t Unprepare() override
    {
        if (!m_s.inOpen) return WaveResult::kInvalidHandle;
        DeviceLock lock(m_s.inDevice);
        if (m_s.inQueued) return WaveResult::kStillPlaying;
        m_s.inData = nullptr;
        m_s.inPrepared = false;
        return WaveResult::kOk;
    }

    uint32_t AddBuffer() override
    {
        if (!m_s.inOpen) return WaveResult::kInvalidHandle;
        DeviceLock lock(m_s.inDevice);
        if (!m_s.inPrepared) return WaveResult::kUnprepared;
        m_s.inPos = 0;
        m_s.inQueued = true;
        return WaveResult::kOk;
    }

    uint32_t Start() override
    {
        if (!m_s.inOpen) return WaveResult::kInvalidHandle;
        SDL_PauseAudioDevice(m_s.inDevice, 0);
        return WaveResult::kOk;
    }

    uint32_t GetPosition(uint32_t& samples) override
    {
        if (!m_s.inOpen) return WaveResult::kInvalidHandle;
        DeviceLock lock(m_s.inDevice);
        samples = m_s.inBlockAlign ? m_s.inPos / m_s.inBlockAlign : 0;
        return WaveResult::kOk;
    }

    uint32_t Reset() override
    {
        if (!m_s.inOpen) return WaveResult::kInvalidHandle;
        SDL_PauseAudioDevice(m_s.inDevice, 1);
        DeviceLock lock(m_s.inDevice);
        m_s.inQueued = false;
        return WaveResult::kOk;
    }

    uint32_t Close() override
    {
        if (!m_s.inOpen) return WaveResult::kInvalidHandle;
        {
            DeviceLock lock(m_s.inDevice);
            if (m_s.inQueued) return WaveResult::kStillPlaying;
        }
        SDL_CloseAudioDevice(m_s.inDevice);
        m_s.inDevice = 0;
        m_s.inOpen = false;
        m_s.inData = nullptr;
        m_s.inPrepared = false;
        return WaveResult::kOk;
    }

private:
    State& m_s;
};

SdlAudio::SdlAudio()
    : m_state(std::make_unique<State>()),
      m_outputPort(std::make_unique<OutputPort>(*m_state)),
      m_inputPort(std::make_unique<InputPort>(*m_state))
{
}

SdlAudio::~SdlAudio()
{
    // Closing a device waits for its callback to finish; none runs after.
    if (m_state->inDevice) SDL_CloseAudioDevice(m_state->inDevice);
    if (m_state->outDevice) SDL_CloseAudioDevice(m_state->outDevice);
    if (m_state->sdlStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

WaveOutputDevice& SdlAudio::Output() { return *m_outputPort; }
WaveInputDevice& SdlAudio::Input() { return *m_inputPort; }
int SdlAudio::OutputDeviceOpenCount() const { return m_state->openCount; }

std::vector<int16_t> SdlAudio::LoadSound(const std::string& path)
{
    // Read whole and checked before SDL sees a byte of it.
    return LoadTitleSound(path, kRate);
}

std::vector<int16_t> SdlAudio::DefaultChime()
{
    // A short bell-like ding: two partials with a fast attack and an
    // exponential decay.
    constexpr double kPi = 3.141592653589793;
    const int frames = kRate * 2 / 5;
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double attack = std::min(1.0, t / 0.004);
        const double envelope = attack * std::exp(-t / 0.09);
        const double v = 0.75 * std::sin(2 * kPi * 1318.5 * t) + 0.25 * std::sin(2 * kPi * 2637.0 * t);
        out[static_cast<size_t>(f)] = static_cast<int16_t>(std::lround(9000.0 * envelope * v));
    }
    return out;
}

void SdlAudio::PlaySoundAsync(const std::string& path)
{
    if (!m_state->StartSdl()) return;
    std::vector<int16_t> sound = LoadSound(path);
    if (sound.empty()) sound = DefaultChime();
    // Into whichever output device is open; the preferred one otherwise.
    State& s = *m_state;
    if (s.EnsureOutputDevice(s.outDevice ? s.outNumber : -1) != WaveResult::kOk) return;
    {
        DeviceLock lock(s.outDevice);
        s.effect.swap(sound);
        s.effectPos = 0;
    }
    // The sound replaced, if any, is released outside the lock.
}
