/*
 * Runs the GUI thread's side of a playback port over m_queue, which the device's callback renders
 * under the kind's lock. Open needs a device before it opens the port, Write queues blocks, and
 * Close refuses while any are left, so Reset comes first. Blocks that finish are only counted by
 * the queue; Deliver turns the count into posts to the target. The title sound shares the device,
 * which therefore closes only when neither it nor the port needs it.
 */
#include "audio/SoundOutput.h"

#include <chrono>
#include <cmath>

#include "audio/TitleSound.h"
#include "audio/WaveNotifyTarget.h"

// Releases the lock on early returns too. Callers let it go out of scope before CloseDevice, which
// must see the last callback finished while that callback renders under the same lock.
class SoundOutput::ScopedLock {
public:
    explicit ScopedLock(SoundOutput& o) : m_o(o) { m_o.Lock(); }
    ~ScopedLock() { m_o.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    SoundOutput& m_o;
};

SoundOutput::SoundOutput() = default;
// Closes nothing: CloseDevice belongs to the derived kind, which is already destroyed by now.
SoundOutput::~SoundOutput() = default;

int64_t SoundOutput::NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t SoundOutput::SteadyUs() { return NowUs(); }

uint32_t SoundOutput::Open(int32_t deviceNumber, const WaveFormat& format, WaveNotifyTarget* target)
{
    // The one format the device plays.
    if (format.formatTag != 1 || format.channels != 1 || format.samplesPerSec != kRate ||
        format.bitsPerSample != 16)
        return WaveResult::kBadFormat;
    if (m_portOpen) return WaveResult::kAllocated;
    // A failure here leaves the port closed and the previous clock values untouched.
    if (const uint32_t r = EnsureDevice(deviceNumber); r != WaveResult::kOk) return r;
    {
        ScopedLock lock(*this);
        m_queue.OpenPort();
    }
    m_portOpen = true;
    m_target = target;
    // HeardUs only moves forward, so the previous port's last value would hold the new clock back
    // if it stayed.
    m_heardUs = PlaybackQueue::kNotStarted;
    m_lastStartUs = m_lastEndUs = 0;
    m_trouble = OutputTrouble::None;
    return WaveResult::kOk;
}

// The start time is rounded up to a whole frame: 1000 us is 11.025 frames and becomes 12, since
// frame 11 would sound at about 998 us. Any negative time means no bound. The last start and end
// change only when the push succeeds.
uint32_t SoundOutput::Write(const uint8_t* data, uint32_t length, int64_t notBeforeUs)
{
    if (!m_portOpen) return WaveResult::kInvalidHandle;
    // The first frame heard no earlier than asked.
    const int64_t notBefore = notBeforeUs < 0 ? -1 : (notBeforeUs * kRate + 999999) / 1000000;
    ScopedLock lock(*this);
    if (!m_queue.Push(data, length, notBefore, NowUs())) return m_queue.Lost() ? WaveResult::kError : WaveResult::kNoMemory;
    m_lastStartUs = m_queue.FramesToUs(m_queue.LastStart());
    m_lastEndUs = m_queue.FramesToUs(m_queue.LastEnd());
    return WaveResult::kOk;
}

uint32_t SoundOutput::Reset()
{
    if (!m_portOpen) return WaveResult::kInvalidHandle;
    ScopedLock lock(*this);
    // Flush relies on the queue having been handed back already, both under one lock so that no
    // callback renders in between.
    m_queue.HandBackAll();
    Flush();
    return WaveResult::kOk;
}

uint32_t SoundOutput::Close()
{
    if (!m_portOpen) return WaveResult::kInvalidHandle;
    bool soundPlaying = false;
    {
        ScopedLock lock(*this);
        if (m_queue.Queued()) return WaveResult::kStillPlaying;
        m_queue.ClosePort();
        soundPlaying = m_queue.EffectPlaying();
    }
    // What was done before the close still reaches the target, as posted.
    Deliver();
    // Cleared only after Deliver, which counts a notification as handed on even when there is no
    // target to post it to.
    m_portOpen = false;
    m_target = nullptr;
    // Nobody recites: the stream goes unless the title sound still plays.
    if (!soundPlaying) CloseDevice();
    return WaveResult::kOk;
}

uint32_t SoundOutput::QueuedCount() { return m_portOpen ? m_queue.Held() : 0; }
int64_t SoundOutput::LastQueuedStartUs() { return m_lastStartUs; }
int64_t SoundOutput::LastQueuedEndUs() { return m_lastEndUs; }

int64_t SoundOutput::HeardUs()
{
    if (!m_portOpen) return m_heardUs;
    const int64_t us = m_queue.HeardUs(NowUs());
    // An estimate below the last one is ignored: after 50000, a reading of 48000 still returns
    // 50000. A closed port keeps its last value until the next Open.
    if (us != PlaybackQueue::kNotStarted && (m_heardUs == PlaybackQueue::kNotStarted || us > m_heardUs)) m_heardUs = us;
    return m_heardUs;
}

bool SoundOutput::Sounding() { return m_portOpen && HeardUs() != PlaybackQueue::kNotStarted; }

void SoundOutput::AskToCheck(bool deviceGone)
{
    int asked = m_checkAsked.load();
    const int wanted = deviceGone ? 2 : 1;
    // Only ever raises the request, so a plain look (1) cannot hide a lost device (2). A failed
    // exchange reloads asked, and the loop decides again. The nudge follows, so the woken GUI
    // thread finds the request stored.
    while (asked < wanted && !m_checkAsked.compare_exchange_weak(asked, wanted)) {
    }
    m_queue.Nudge();
}

void SoundOutput::Deliver()
{
    m_queue.TakeWakeUps();
    // Taken before the done count is read, so blocks given up here are notified in this same pass.
    // A request that finds the port closed is dropped.
    if (const int asked = m_checkAsked.exchange(0); asked && m_portOpen) {
        ScopedLock lock(*this);
        CheckProgress(NowUs(), asked == 2);
    }
    const uint64_t done = m_queue.DoneCount();
    // One post for each block: with 3 delivered and 5 done, two go out.
    while (m_delivered < done) {
        ++m_delivered;
        if (m_target) m_target->PostWaveDone();
    }
    if (m_queue.TakeEffectEnded()) CloseIdleOutput();
}

void SoundOutput::CloseIdleOutput()
{
    if (!OutputDeviceOpen()) return;
    {
        ScopedLock lock(*this);
        if (m_queue.PortOpen() || m_queue.EffectPlaying()) return;
    }
    CloseDevice();
}

void SoundOutput::CloseForGood()
{
    if (m_portOpen) {
        // Close would answer kStillPlaying if blocks were still queued.
        Reset();
        Close();
    }
    // Declared outside the lock so that the samples are freed after its release.
    std::vector<int16_t> sound;
    if (OutputDeviceOpen()) {
        ScopedLock lock(*this);
        sound = m_queue.SetEffect({});
    }
    CloseIdleOutput();
}

// An empty queue is never a stall, and a queue already lost is not reported twice. Silence must
// exceed 6,000,000 us.
void SoundOutput::CheckProgress(int64_t nowUs, bool deviceGone)
{
    if (!m_queue.PortOpen() || m_queue.Lost() || m_queue.Queued() == 0) return;
    const bool silent = nowUs - m_queue.WaitingSinceUs() > int64_t{kGiveUpAfterMs} * 1000;
    if (!deviceGone && !silent) return;
    m_trouble = deviceGone ? OutputTrouble::Lost
                           : (m_queue.RenderedSinceOpen() ? OutputTrouble::Stalled : OutputTrouble::NeverStarted);
    m_queue.Lose();
}

void SoundOutput::PlaySoundAsync(const std::string& path)
{
    // Loaded before the lock is taken, so a slow file delays the caller but not the callback.
    std::vector<int16_t> sound = LoadSound(path);
    if (sound.empty()) sound = DefaultChime();
    // Into whichever device plays; the preferred one otherwise.
    if (EnsureDevice(OutputDeviceOpen() ? DeviceNumber() : -1) != WaveResult::kOk) return;
    std::vector<int16_t> replaced;
    {
        ScopedLock lock(*this);
        replaced = m_queue.SetEffect(std::move(sound));
    }
    // The sound replaced, if any, is released outside the lock.
}

std::vector<int16_t> SoundOutput::LoadSound(const std::string& path)
{
    // Read whole and checked before SDL's reader sees a byte of it.
    return LoadTitleSound(path, kRate);
}

std::vector<int16_t> SoundOutput::DefaultChime()
{
    // A short bell-like ding: two partials with a fast attack and an
    // exponential decay.
    constexpr double kPi = 3.141592653589793;
    // 4410 frames, 0.4 s; by then the decay is down to about 1%, so the end is barely audible.
    const int frames = kRate * 2 / 5;
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double attack = std::min(1.0, t / 0.004);
        const double envelope = attack * std::exp(-t / 0.09);
        const double v = 0.75 * std::sin(2 * kPi * 1318.5 * t) + 0.25 * std::sin(2 * kPi * 2637.0 * t);
        // The two weights add up to 1 and the envelope stays within 1, so no sample exceeds 9000
        // and the cast cannot overflow.
        out[static_cast<size_t>(f)] = static_cast<int16_t>(std::lround(9000.0 * envelope * v));
    }
    return out;
}
