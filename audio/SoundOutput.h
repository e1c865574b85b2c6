#pragma once
// An output the program plays through: the wave output port with its audio
// clock, the title sound mixed into it, and the port's notifications handed
// to the GUI thread. Each kind (SDL, the desktop's sound server) renders a
// PlaybackQueue in its audio callback and provides the device under it;
// what the GUI thread does is the same for every kind and lives here.
//
// Nothing here waits for the audio thread: the clock and the counts read
// atomics; Open, Write, Reset and Close take the kind's lock, which the audio
// side holds only while a callback renders, never while it waits for its
// device. Done notifications reach the
// target from Deliver, which the GUI thread calls when NotifyFd is readable,
// so never inside a call of the port.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/PlaybackQueue.h"
#include "audio/WaveDevice.h"

// Why the output gave up on the sound queued to it.
enum class OutputTrouble {
    None,
    // Opened, but the device never asked for sound within the bound.
    NeverStarted,
    // It played, then stopped asking for sound for longer than the bound.
    Stalled,
    // The device or the stream went away.
    Lost,
};

class SoundOutput : public WaveOutputDevice {
public:
    static constexpr int kRate = 11025;
    // How long queued sound may wait for a device that does not play before
    // the output gives up: longer than a Bluetooth headset takes to wake,
    // short enough that a user is not left in front of a mute page.
    static constexpr int kGiveUpAfterMs = 6000;
    static constexpr int kWatchEveryMs = 100;

    SoundOutput();
    ~SoundOutput() override;

    // WaveOutputDevice
    uint32_t Open(int32_t deviceNumber, const WaveFormat& format, WaveNotifyTarget* target) override;
    uint32_t Write(const uint8_t* data, uint32_t length, int64_t notBeforeUs) override;
    uint32_t Reset() override;
    uint32_t Close() override;
    uint32_t QueuedCount() override;
    int64_t LastQueuedStartUs() override;
    int64_t LastQueuedEndUs() override;
    int64_t HeardUs() override;
    int64_t SteadyUs() override;
    bool Sounding() override;

    // Starts a sound file playing and returns at once; a sound already
    // playing this way is replaced. Any WAV file SDL reads serves, converted
    // to the device's format; a file that cannot be read plays a short
    // default chime instead.
    void PlaySoundAsync(const std::string& path);

    // Readable while Deliver has something to do.
    int NotifyFd() const { return m_queue.WakeFd(); }
    // On the GUI thread: done notifications to the target, and a device
    // nobody plays through any more closed.
    void Deliver();
    // What made the output give up last, once.
    OutputTrouble TakeTrouble() { return m_trouble.exchange(OutputTrouble::None); }
    // Closes the device when neither the port nor a sound holds it.
    void CloseIdleOutput();
    // Stops whatever plays and closes the device (the program ends).
    void CloseForGood();

    // How often a device has been opened and whether one is open now
    // (tests and measurements); which kind this is.
    virtual int OutputDeviceOpenCount() const = 0;
    virtual bool OutputDeviceOpen() const = 0;
    virtual const char* KindName() const = 0;

    // The default chime, as it is mixed into the output.
    static std::vector<int16_t> DefaultChime();
    // The file's sound as 11025 Hz mono 16-bit samples; empty when it
    // cannot be read (TitleSound.h).
    static std::vector<int16_t> LoadSound(const std::string& path);

protected:
    // The lock the audio callback renders under.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Makes a device play the queue, opening it for device number `number`
    // (-1 the preferred one) unless one for it plays already.
    virtual uint32_t EnsureDevice(int32_t number) = 0;
    // The number of the device that plays now, for a sound that joins it.
    virtual int32_t DeviceNumber() const = 0;
    // The device goes; once it has, no callback of it renders the queue.
    virtual void CloseDevice() = 0;
    // Under the lock, after the queue was handed back: drops whatever the
    // device holds and has not played yet.
    virtual void Flush() {}
    // Under the lock: gives up on the queued sound when the device has gone
    // or has not asked for sound within the bound.
    void CheckProgress(int64_t nowUs, bool deviceGone);
    // From a thread that holds no lock: has the GUI thread look (Deliver).
    void AskToCheck(bool deviceGone);

    static int64_t NowUs();

    PlaybackQueue m_queue{kRate};

private:
    class ScopedLock;
    WaveNotifyTarget* m_target = nullptr;  // GUI thread
    bool m_portOpen = false;               // GUI thread
    uint64_t m_delivered = 0;              // done notifications handed on
    int64_t m_heardUs = PlaybackQueue::kNotStarted;  // the clock never goes back
    int64_t m_lastStartUs = 0, m_lastEndUs = 0;
    std::atomic<OutputTrouble> m_trouble{OutputTrouble::None};
    // 0 nothing asked, 1 a look at the device's progress, 2 the device went away.
    std::atomic<int> m_checkAsked{0};
};
