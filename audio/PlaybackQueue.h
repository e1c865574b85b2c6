#pragma once
// The sound an output plays, as its audio callback sees it: the blocks
// queued to the port back to back (each no earlier than it was asked to
// start), the title sound mixed over them, silence everywhere else, and what
// the callback tells the other threads without a lock or an allocation: how
// many blocks are done, how many it may still read, where the listener is
// (the clock's last anchor), and a wake-up on a descriptor when there is
// news.
//
// Blocks and the title sound are changed only under the owner's lock, the
// one the audio callback runs under (SDL's device lock, the sound server's
// main loop lock); Render runs in the callback. Everything marked "any
// thread" reads atomics only.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class PlaybackQueue {
public:
    // More than the recitation ever queues (the playing clip and the next).
    static constexpr uint32_t kMaxBlocks = 16;
    // A position before the first anchor of the port: the clock has not started.
    static constexpr int64_t kNotStarted = INT64_MIN;

    explicit PlaybackQueue(int rate);
    ~PlaybackQueue();
    PlaybackQueue(const PlaybackQueue&) = delete;
    PlaybackQueue& operator=(const PlaybackQueue&) = delete;

    // Readable while notifications wait; cleared by TakeWakeUps.
    int WakeFd() const { return m_wakeFd; }

    // Under the lock. The port opens: its positions count from the next
    // frame rendered; it closes once no block is queued.
    void OpenPort();
    void ClosePort();
    bool PortOpen() const { return m_portOpen; }
    // Queues a block behind those queued, starting no earlier than port
    // frame notBefore (or as soon as the device can play it). False when the
    // port is closed or lost, or the queue is full. nowUs: the caller's
    // steady clock, for the watch over a device that does not play.
    bool Push(const uint8_t* data, uint32_t length, int64_t notBefore, int64_t nowUs);
    int64_t LastStart() const { return m_lastStart; }
    int64_t LastEnd() const { return m_lastEnd; }
    // Every block is handed back as done at once.
    void HandBackAll();
    // The output went away: handed back, and nothing more taken until the
    // port is opened again.
    void Lose();
    bool Lost() const { return m_lost; }
    // Blocks queued and not yet heard to their end.
    uint32_t Queued() const { return m_count; }
    // The title sound, replacing one that plays; the one replaced comes back
    // to be freed outside the lock.
    std::vector<int16_t> SetEffect(std::vector<int16_t> sound);
    bool EffectPlaying() const { return m_effectPos < m_effect.size(); }
    // The moment, on the caller's steady clock, of the last render while
    // blocks waited, or of the write that began the wait.
    int64_t WaitingSinceUs() const { return m_waitingSinceUs; }
    // Whether anything was rendered since the port opened.
    bool RenderedSinceOpen() const { return m_renderedSinceOpen; }

    // In the callback: the next `frames` frames, 16-bit little-endian mono,
    // into out. heardDeviceFrame is the frame the listener hears at nowUs,
    // counted over everything this queue rendered (it may lie below zero
    // while the first frames are still on their way), or kNotStarted when
    // the device cannot tell yet.
    void Render(uint8_t* out, size_t frames, int64_t heardDeviceFrame, int64_t nowUs);
    // Moves the clock on between renders, as a server reports its latency.
    void Anchor(int64_t heardDeviceFrame, int64_t nowUs);
    // Under the lock, once no callback of the device renders any more: its
    // clock goes with it, so that a port opened on the next device waits for
    // that one's first anchor rather than running on from a stale one.
    void DeviceGone();
    // Frames rendered so far.
    int64_t DeviceFrames() const { return m_deviceFrames; }

    // Any thread.
    uint64_t DoneCount() const { return m_done.load(std::memory_order_acquire); }
    // Blocks whose bytes the callback may still read.
    uint32_t Held() const { return m_held.load(std::memory_order_acquire); }
    // Where the listener is at nowUs, in microseconds of the port; never
    // beyond what was rendered. kNotStarted before the first anchor.
    int64_t HeardUs(int64_t nowUs) const;
    int64_t FramesToUs(int64_t frames) const { return frames * 1000000 / m_rate; }
    int64_t UsToFrames(int64_t us) const { return us * m_rate / 1000000; }
    // The title sound ended since the last call.
    bool TakeEffectEnded() { return m_effectEnded.exchange(false, std::memory_order_acq_rel); }
    // Clears the wake-up descriptor.
    void TakeWakeUps();
    // Makes the descriptor readable (news from a thread other than the
    // callback's).
    void Nudge() { Wake(); }
    // WaitingSinceUs, for a thread that holds no lock.
    int64_t WaitingSinceUsNow() const { return m_waitingSinceAtomic.load(std::memory_order_acquire); }

private:
    struct Block {
        const uint8_t* data;
        uint32_t length;
        int64_t start;  // port frames
        int64_t end;
    };
    void Wake();
    void PublishAnchor(int64_t heardPortFrame, int64_t renderedPortFrames, int64_t nowUs);
    Block& At(uint32_t i) { return m_blocks[(m_head + i) % kMaxBlocks]; }
    void PopFront();

    const int m_rate;
    int m_wakeFd = -1;

    // Under the lock (or in the callback, which holds it).
    std::array<Block, kMaxBlocks> m_blocks{};
    uint32_t m_head = 0;
    uint32_t m_count = 0;
    bool m_portOpen = false;
    bool m_lost = false;
    bool m_renderedSinceOpen = false;
    int64_t m_portBase = 0;      // device frame of port frame 0
    int64_t m_deviceFrames = 0;  // frames rendered
    int64_t m_lastStart = 0, m_lastEnd = 0;
    int64_t m_waitingSinceUs = 0;
    // The device's last anchor, kept for a port that opens later.
    bool m_deviceAnchored = false;
    int64_t m_deviceHeard = 0, m_deviceAnchorUs = 0;
    std::vector<int16_t> m_effect;
    size_t m_effectPos = 0;

    std::atomic<int64_t> m_waitingSinceAtomic{0};
    std::atomic<uint64_t> m_done{0};
    std::atomic<uint32_t> m_held{0};
    std::atomic<bool> m_effectEnded{false};
    // The clock's anchor, written by one thread at a time under the lock and
    // read by any: a sequence that is odd while it changes.
    std::atomic<uint64_t> m_anchorSeq{0};
    std::atomic<int64_t> m_anchorAtUs{0};
    std::atomic<int64_t> m_anchorHeard{kNotStarted};  // port frames
    std::atomic<int64_t> m_anchorRendered{0};         // port frames rendered then
};
