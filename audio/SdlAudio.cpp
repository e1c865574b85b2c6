#include "audio/SdlAudio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/CaptureRing.h"
#include "audio/SdlLibrary.h"

namespace {

// Reached only once the library is open (see StartSdl).
const SdlLibrary& S() { return *Sdl(); }

// Holds the device lock, which the audio callback holds while it runs.
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID id) : m_id(id)
    {
        if (m_id) S().SDL_LockAudioDevice(m_id);
    }
    ~DeviceLock()
    {
        if (m_id) S().SDL_UnlockAudioDevice(m_id);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID m_id;
};

}  // namespace

struct SdlAudio::State {
    bool sdlStarted = false;

    // SDL drains a device for two periods as it closes it; that happens on a
    // thread of its own, so that the GUI does not wait. Every other SDL audio
    // call waits for it to finish first (the disk and dummy drivers take no
    // longer than the drain).
    std::thread closer;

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
            if (!Sdl()) return false;
            // SIGINT and SIGTERM are the program's own to handle: SDL's
            // handlers would turn them into a quit event nothing reads.
            S().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            sdlStarted = S().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        }
        return sdlStarted;
    }

    // The SDL name of a device number: null for -1, the preferred device.
    static uint32_t DeviceName(int32_t number, int capture, std::string& name, bool& preferred)
    {
        preferred = number == -1;
        if (preferred) return WaveResult::kOk;
        const int count = S().SDL_GetNumAudioDevices(capture);
        if (number < 0 || number >= count) return WaveResult::kBadDeviceId;
        const char* n = S().SDL_GetAudioDeviceName(number, capture);
        if (!n) return WaveResult::kBadDeviceId;
        name = n;
        return WaveResult::kOk;
    }

    static void SDLCALL CaptureCallback(void* userdata, Uint8* stream, int len)
    {
        auto* s = static_cast<State*>(userdata);
        if (s->inRing) {
            // The device format is 16-bit mono whenever a ring is attached.
            const int64_t now =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

class SdlAudio::OutputPort final : public SoundOutput {
public:
    explicit OutputPort(State& s) : m_s(s) {}
    ~OutputPort() override
    {
        CloseDevice();
        m_s.FinishClosing();
    }

    int OutputDeviceOpenCount() const override { return m_openCount; }
    bool OutputDeviceOpen() const override { return m_device != 0; }
    const char* KindName() const override { return "sdl"; }
    uint32_t DeviceId() const { return m_device; }

protected:
    void Lock() override
    {
        if (m_device) S().SDL_LockAudioDevice(m_device);
    }
    void Unlock() override
    {
        if (m_device) S().SDL_UnlockAudioDevice(m_device);
    }

    int32_t DeviceNumber() const override { return m_number; }

    uint32_t EnsureDevice(int32_t number) override
    {
        if (!m_s.StartSdl()) return WaveResult::kNoDriver;
        std::string name;
        bool preferred = false;
        if (const uint32_t r = State::DeviceName(number, 0, name, preferred); r != WaveResult::kOk) return r;
        // A device that went away is opened afresh.
        if (m_device && S().SDL_GetAudioDeviceStatus(m_device) != SDL_AUDIO_PLAYING) CloseDevice();
        if (m_device && m_number == number) return WaveResult::kOk;
        CloseDevice();
        m_s.FinishClosing();

        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16LSB;
        want.channels = 1;
        want.samples = kPeriodFrames;
        want.callback = &OutputPort::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware wants.
        const SDL_AudioDeviceID id = S().SDL_OpenAudioDevice(preferred ? nullptr : name.c_str(), 0, &want, &have, 0);
        if (id == 0) return WaveResult::kError;
        m_number = number;
        ++m_openCount;
        // What the callback hands over is heard once the device has played
        // the buffer before it; the disk and dummy drivers write at once.
        const char* driver = S().SDL_GetCurrentAudioDriver();
        const bool immediate = driver && (!std::strcmp(driver, "disk") || !std::strcmp(driver, "dummy"));
        m_latencyFrames = immediate ? 0 : have.samples;
        m_detached.store(false, std::memory_order_release);
        m_device = id;
        {
            std::lock_guard<std::mutex> lock(m_watchMutex);
            m_watchStop = false;
        }
        m_watch = std::thread([this] { Watch(); });
        S().SDL_PauseAudioDevice(id, 0);
        return WaveResult::kOk;
    }

    void CloseDevice() override
    {
        if (!m_device) return;
        if (m_watch.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_watchMutex);
                m_watchStop = true;
            }
            m_watchWake.notify_all();
            m_watch.join();
        }
        // Whatever the device still calls back while SDL closes it renders
        // nothing of ours; the next device waits for this close to finish.
        {
            DeviceLock lock(m_device);
            m_detached.store(true, std::memory_order_release);
            m_queue.DeviceGone();
        }
        m_s.FinishClosing();
        m_s.closer = std::thread([id = m_device] { S().SDL_CloseAudioDevice(id); });
        m_device = 0;
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_watchMutex);
        while (!m_watchStop) {
            m_watchWake.wait_for(lock, std::chrono::milliseconds(kWatchEveryMs));
            if (m_watchStop) break;
            // Without SDL's lock, which a device closed behind the port's back
            // takes with it: the GUI thread looks, under the lock, when asked.
            if (m_queue.Held() == 0) continue;
            const bool gone = S().SDL_GetAudioDeviceStatus(m_device) != SDL_AUDIO_PLAYING;
            const bool silent = NowUs() - m_queue.WaitingSinceUsNow() > int64_t{kGiveUpAfterMs} * 1000;
            if (gone || silent) AskToCheck(gone);
        }
    }

    // No lock, no allocation: the queue is rendered under SDL's own lock.
    static void SDLCALL Callback(void* userdata, Uint8* stream, int len)
    {
        auto* o = static_cast<OutputPort*>(userdata);
        if (o->m_detached.load(std::memory_order_acquire)) {
            std::memset(stream, 0, static_cast<size_t>(len));
            return;
        }
        // What went out before this call has been heard by now, but for the
        // latency.
        o->m_queue.Render(stream, static_cast<size_t>(len) / 2, o->m_queue.DeviceFrames() - o->m_latencyFrames,
                          NowUs());
    }

    State& m_s;
    SDL_AudioDeviceID m_device = 0;  // written by the GUI thread while no callback runs
    int32_t m_number = -1;
    int m_openCount = 0;
    int64_t m_latencyFrames = 0;
    std::atomic<bool> m_detached{false};

    // The watch over a lost device, alive while the device is open.
    std::thread m_watch;
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    bool m_watchStop = false;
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
            S().SDL_OpenAudioDevice(preferred ? nullptr : name.c_str(), 1, &want, &have, 0);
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
        S().SDL_PauseAudioDevice(m_s.inDevice, 0);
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
        S().SDL_PauseAudioDevice(m_s.inDevice, 0);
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
        S().SDL_PauseAudioDevice(m_s.inDevice, 1);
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
        S().SDL_CloseAudioDevice(m_s.inDevice);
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
    m_outputPort.reset();
    m_state->FinishClosing();
    if (m_state->inDevice) S().SDL_CloseAudioDevice(m_state->inDevice);
    if (m_state->sdlStarted) S().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SoundOutput& SdlAudio::Output() { return *m_outputPort; }
WaveInputDevice& SdlAudio::Input() { return *m_inputPort; }
uint32_t SdlAudio::OutputDeviceId() const { return m_outputPort->DeviceId(); }
