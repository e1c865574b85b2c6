#include "audio/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "audio/CaptureRing.h"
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
    using Clock = std::chrono::steady_clock;

    // A buffer written to the port and not yet reported done. Its place on
    // the clock is in frames from the port's opening.
    struct Pending {
        const uint8_t* data;
        uint32_t length;
        uint32_t pos;
        int64_t startFrame;
        int64_t endFrame;
    };

    bool sdlStarted = false;

    // Output device, reused while the number asked for stays the same.
    SDL_AudioDeviceID outDevice = 0;
    int32_t outNumber = -1;
    int openCount = 0;
    int64_t latencyFrames = 0;  // GUI thread; fixed while the device is open
    // Its own lock: a device being closed may still call it.
    std::mutex notifierMutex;
    std::function<void()> idleNotifier;

    // Shared with the output callback and the watch, under outMutex: a lock
    // of ours rather than SDL's, which holds only while the device exists.
    std::mutex outMutex;
    bool portOpen = false;
    bool lost = false;
    WaveNotifyTarget* target = nullptr;
    std::deque<Pending> pending;
    int64_t delivered = 0;     // frames handed to the device since the port opened
    int64_t queuedEnd = 0;     // where the buffer written last ends
    int64_t lastStart = 0;     // where the buffer written last begins
    bool called = false;       // a callback has run since the port opened
    Clock::time_point lastCall;      // when the last callback ran
    int64_t lastCallStart = 0;       // the frame it began with
    Clock::time_point waitingSince;  // the last callback, or write, while buffers waited
    std::vector<int16_t> effect;
    size_t effectPos = 0;

    int64_t heardUs = -1;  // GUI thread: the clock never goes back

    // SDL drains a device for two periods as it closes it; that happens on a
    // thread of its own, so that the GUI does not wait. Every other SDL audio
    // call waits for it to finish first.
    std::thread closer;

    // The watch over a lost device, alive while the output device is open.
    std::thread watch;
    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool watchStop = false;

    // Capture device; the buffer fields are shared with its callback.
    SDL_AudioDeviceID inDevice = 0;
    bool inOpen = false;  // GUI thread only
    uint16_t inBlockAlign = 2;
    uint8_t* inData = nullptr;
    uint32_t inLength = 0;
    uint32_t inPos = 0;
    bool inPrepared = false;
    bool inQueued = false;
    CaptureRing* inRing = nullptr;  // recording on and on, instead of the buffer
    bool inStreamable = false;      // GUI thread: opened as 16-bit mono

    void FinishClosing()
    {
        if (closer.joinable()) closer.join();
    }

    bool StartSdl()
    {
        FinishClosing();
        if (!sdlStarted) {
            // SIGINT and SIGTERM are the program's own to handle: SDL's
            // handlers would turn them into a quit event nothing reads.
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            sdlStarted = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        }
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
        CloseOutputDevice();
        FinishClosing();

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
        // What the callback hands over is heard once the device has played
        // the buffer before it; the disk and dummy drivers write at once.
        const char* driver = SDL_GetCurrentAudioDriver();
        const bool immediate = driver && (!std::strcmp(driver, "disk") || !std::strcmp(driver, "dummy"));
        latencyFrames = immediate ? 0 : have.samples;
        {
            std::lock_guard<std::mutex> lock(watchMutex);
            watchStop = false;
        }
        watch = std::thread([this] { Watch(); });
        SDL_PauseAudioDevice(id, 0);
        return WaveResult::kOk;
    }

    void CloseOutputDevice()
    {
        if (!outDevice) return;
        if (watch.joinable()) {
            {
                std::lock_guard<std::mutex> lock(watchMutex);
                watchStop = true;
            }
            watchWake.notify_all();
            watch.join();
        }
        // No callback runs once SDL has closed it; until then the callback
        // finds the port closed and touches no buffer of ours.
        FinishClosing();
        closer = std::thread([id = outDevice] { SDL_CloseAudioDevice(id); });
        outDevice = 0;
        lost = false;
    }

    bool EffectPlaying() const { return effectPos < effect.size(); }

    // Hands every pending buffer back as done; posted, so the GUI sees them
    // after the call in progress. Under outMutex.
    void HandBackAll()
    {
        for (size_t i = 0; i < pending.size(); ++i)
            if (target) target->PostWaveDone();
        pending.clear();
        queuedEnd = delivered;
    }

    void Watch()
    {
        std::unique_lock<std::mutex> lock(watchMutex);
        while (!watchStop) {
            watchWake.wait_for(lock, std::chrono::milliseconds(kWatchEveryMs));
            if (watchStop) break;
            const SDL_AudioDeviceID id = outDevice;
            std::lock_guard<std::mutex> shared(outMutex);
            if (!portOpen || lost || pending.empty()) continue;
            // The last sign of life while buffers waited: a callback, or the
            // write that began the wait.
            const bool silent = Clock::now() - waitingSince > std::chrono::milliseconds(kLostAfterMs);
            if (silent || SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_PLAYING) {
                lost = true;
                HandBackAll();
            }
        }
    }

    static void SDLCALL OutputCallback(void* userdata, Uint8* stream, int len)
    {
        auto* s = static_cast<State*>(userdata);
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> shared(s->outMutex);
        std::memset(stream, 0, static_cast<size_t>(len));
        const int64_t frames = len / 2;
        if (s->portOpen && !s->lost) {
            // What went out before this call has been heard by now, but for
            // the latency: those buffers are done.
            const int64_t heard = s->delivered - s->latencyFrames;
            while (!s->pending.empty() && s->pending.front().pos >= s->pending.front().length &&
                   s->pending.front().endFrame <= heard) {
                s->pending.pop_front();
                if (s->target) s->target->PostWaveDone();
            }
            s->called = true;
            s->lastCall = now;
            s->lastCallStart = s->delivered;
            // The buffers back to back, each from a whole sample.
            size_t out = 0;
            const size_t room = static_cast<size_t>(frames) * 2;
            for (Pending& p : s->pending) {
                if (out >= room) break;
                if (p.pos >= p.length) continue;
                const size_t n = std::min<size_t>(p.length - p.pos, room - out);
                std::memcpy(stream + out, p.data + p.pos, n);
                p.pos += static_cast<uint32_t>(n);
                out += n;
                // An odd last byte becomes the low byte of a sample whose
                // high byte is silence.
                if (out % 2) ++out;
            }
            s->delivered += frames;
            if (!s->pending.empty()) s->waitingSince = now;
        }
        if (s->effectPos < s->effect.size()) {
            const size_t count = std::min<size_t>(static_cast<size_t>(frames), s->effect.size() - s->effectPos);
            for (size_t f = 0; f < count; ++f) {
                Uint8* p = stream + 2 * f;
                const int32_t mixed = ReadLittleEndian(p) + s->effect[s->effectPos + f];
                WriteLittleEndian(p, std::clamp(mixed, -32768, 32767));
            }
            s->effectPos += count;
            if (s->effectPos >= s->effect.size()) {
                s->effectPos = s->effect.size();
                // Nothing more to play: the GUI may close the device.
                if (!s->portOpen) {
                    std::lock_guard<std::mutex> lock(s->notifierMutex);
                    if (s->idleNotifier) s->idleNotifier();
                }
            }
        }
    }

    static void SDLCALL CaptureCallback(void* userdata, Uint8* stream, int len)
    {
        auto* s = static_cast<State*>(userdata);
        if (s->inRing) {
            // The device format is 16-bit mono whenever a ring is attached.
            const int64_t now =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
            s->inRing->Push(reinterpret_cast<const int16_t*>(stream), static_cast<size_t>(len) / 2, now);
            return;
        }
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
        // A device that went away is opened afresh.
        if (m_s.lost) m_s.CloseOutputDevice();
        if (const uint32_t r = m_s.EnsureOutputDevice(deviceNumber); r != WaveResult::kOk) return r;
        std::lock_guard<std::mutex> lock(m_s.outMutex);
        m_s.portOpen = true;
        m_s.target = target;
        m_s.pending.clear();
        m_s.delivered = 0;
        m_s.queuedEnd = 0;
        m_s.lastStart = 0;
        m_s.called = false;
        m_s.heardUs = -1;
        return WaveResult::kOk;
    }

    uint32_t Write(const uint8_t* data, uint32_t length) override
    {
        if (!m_s.portOpen) return WaveResult::kInvalidHandle;
        std::lock_guard<std::mutex> lock(m_s.outMutex);
        if (m_s.lost) return WaveResult::kError;
        // Behind the buffers still to play, or with the next callback.
        const int64_t start = std::max(m_s.queuedEnd, m_s.delivered);
        const int64_t frames = (static_cast<int64_t>(length) + 1) / 2;
        if (m_s.pending.empty()) m_s.waitingSince = State::Clock::now();
        m_s.pending.push_back({data, length, 0, start, start + frames});
        m_s.lastStart = start;
        m_s.queuedEnd = start + frames;
        return WaveResult::kOk;
    }

    uint32_t Reset() override
    {
        if (!m_s.portOpen) return WaveResult::kInvalidHandle;
        std::lock_guard<std::mutex> lock(m_s.outMutex);
        m_s.HandBackAll();
        return WaveResult::kOk;
    }

    uint32_t Close() override
    {
        if (!m_s.portOpen) return WaveResult::kInvalidHandle;
        bool soundPlaying = false;
        {
            std::lock_guard<std::mutex> lock(m_s.outMutex);
            if (!m_s.pending.empty()) return WaveResult::kStillPlaying;
            m_s.portOpen = false;
            m_s.target = nullptr;
            soundPlaying = m_s.EffectPlaying();
        }
        // Nobody recites: the stream goes unless the title sound still plays.
        if (!soundPlaying) m_s.CloseOutputDevice();
        return WaveResult::kOk;
    }

    uint32_t QueuedCount() override
    {
        if (!m_s.portOpen) return 0;
        std::lock_guard<std::mutex> lock(m_s.outMutex);
        return static_cast<uint32_t>(m_s.pending.size());
    }

    int64_t LastQueuedStartUs() override
    {
        std::lock_guard<std::mutex> lock(m_s.outMutex);
        return FramesToUs(m_s.lastStart);
    }

    int64_t LastQueuedEndUs() override
    {
        std::lock_guard<std::mutex> lock(m_s.outMutex);
        return FramesToUs(m_s.queuedEnd);
    }

    int64_t HeardUs() override
    {
        if (!m_s.portOpen) return m_s.heardUs;
        std::lock_guard<std::mutex> lock(m_s.outMutex);
        if (!m_s.called) return m_s.heardUs;
        // The frames of the last callback are heard from its moment on, one
        // per sample time, after the latency; never one that has not been
        // handed to the device yet.
        const int64_t sinceCall =
            std::chrono::duration_cast<std::chrono::microseconds>(State::Clock::now() - m_s.lastCall).count();
        int64_t us = FramesToUs(m_s.lastCallStart - m_s.latencyFrames) + sinceCall;
        us = std::min(us, FramesToUs(m_s.delivered) - 1);
        m_s.heardUs = std::max(m_s.heardUs, us);
        return m_s.heardUs;
    }

private:
    static int64_t FramesToUs(int64_t frames) { return frames * 1000000 / kRate; }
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
        // Small periods: what is chanted reaches the listener within 12 ms.
        want.samples = kCapturePeriodFrames;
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
        m_s.inRing = nullptr;
        m_s.inStreamable = format.bitsPerSample == 16 && format.channels == 1;
        return WaveResult::kOk;
    }

    uint32_t StartStream(CaptureRing& ring) override
    {
        if (!m_s.inOpen) return WaveResult::kInvalidHandle;
        if (!m_s.inStreamable) return WaveResult::kBadFormat;
        {
            DeviceLock lock(m_s.inDevice);
            if (m_s.inQueued) return WaveResult::kStillPlaying;
            m_s.inRing = &ring;
        }
        SDL_PauseAudioDevice(m_s.inDevice, 0);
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
        m_s.inRing = nullptr;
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
        m_s.inRing = nullptr;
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
    m_state->CloseOutputDevice();
    m_state->FinishClosing();
    if (m_state->inDevice) SDL_CloseAudioDevice(m_state->inDevice);
    if (m_state->sdlStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

WaveOutputDevice& SdlAudio::Output() { return *m_outputPort; }
WaveInputDevice& SdlAudio::Input() { return *m_inputPort; }
int SdlAudio::OutputDeviceOpenCount() const { return m_state->openCount; }
bool SdlAudio::OutputDeviceOpen() const { return m_state->outDevice != 0; }
uint32_t SdlAudio::OutputDeviceId() const { return m_state->outDevice; }

void SdlAudio::SetIdleNotifier(std::function<void()> notify)
{
    std::lock_guard<std::mutex> lock(m_state->notifierMutex);
    m_state->idleNotifier = std::move(notify);
}

void SdlAudio::CloseIdleOutput()
{
    State& s = *m_state;
    if (!s.outDevice) return;
    {
        std::lock_guard<std::mutex> lock(s.outMutex);
        if (s.portOpen || s.EffectPlaying()) return;
    }
    s.CloseOutputDevice();
}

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
        std::lock_guard<std::mutex> lock(s.outMutex);
        s.effect.swap(sound);
        s.effectPos = 0;
    }
    // The sound replaced, if any, is released outside the lock.
}
