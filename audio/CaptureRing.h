#pragma once
// What the capture device hands over as it records: chunks of samples with
// the moment each arrived, passed from the audio thread to the thread that
// writes and listens, one writer and one reader, without a lock, so that the
// audio thread never waits.
//
// A reader that falls so far behind that the ring is full loses the chunks
// that come meanwhile; the next chunk that fits says how many samples were
// lost before it, so the reader can keep its place in time.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class CaptureRing {
public:
    // Samples one chunk holds; a longer capture is split.
    static constexpr size_t kChunkSamples = 512;

    struct Chunk {
        int64_t arrivalNs = 0;         // steady clock, when its last sample came
        uint32_t lostBefore = 0;       // samples lost between the last chunk and this one
        uint32_t count = 0;
        std::array<int16_t, kChunkSamples> samples{};
    };

    // Room for the given number of chunks (at least 2).
    explicit CaptureRing(size_t chunks = 1024);
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

    // Writer. After each push the wake-up is called, unless an earlier one
    // has not been answered by TakeWake yet: one call at a time on its way.
    void SetWake(std::function<void()> wake) { m_wake = std::move(wake); }
    void Push(const int16_t* samples, size_t count, int64_t arrivalNs);

    // Reader: the oldest chunk, or null when there is none; Release lets its
    // slot go. A reader answers a wake-up with TakeWake before it reads, so
    // that a chunk pushed while it reads wakes it again.
    const Chunk* Front();
    void Release();
    void TakeWake() { m_woken.store(false, std::memory_order_release); }

    // Samples lost so far (writer's count; any thread).
    uint64_t LostSamples() const { return m_lostTotal.load(std::memory_order_relaxed); }
    // Everything from the last Reset on is read from the start again: only
    // while no writer pushes.
    void Reset();

private:
    struct Free {
        void operator()(Chunk* c) const;
    };
    std::unique_ptr<Chunk[], Free> m_slots;
    size_t m_capacity;
    std::atomic<size_t> m_head{0};  // next slot the writer fills
    std::atomic<size_t> m_tail{0};  // next slot the reader takes
    uint32_t m_lostPending = 0;     // writer only
    std::atomic<uint64_t> m_lostTotal{0};
    std::atomic<bool> m_woken{false};
    std::function<void()> m_wake;
};
