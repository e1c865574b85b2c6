/*
 * Passes recorded chunks from one writer to one reader through a fixed circle of slots. Push fills
 * the slot at m_head and then moves m_head on; Front looks at the slot at m_tail and Release moves
 * m_tail on. Each index is moved by one side only, and its release store paired with the other
 * side's acquire load is what hands a slot over.
 */
#include "audio/CaptureRing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// Zeroed chunks, all their members at their defaults, from pages the system
// gives only once they are written: a program that never records does not
// keep a megabyte it never uses.
CaptureRing::Chunk* ZeroedChunks(size_t count)
{
    static_assert(std::is_aggregate_v<CaptureRing::Chunk> && std::is_trivially_destructible_v<CaptureRing::Chunk>,
                  "calloc's zeroed storage holds the chunks only if they are implicit-lifetime");
    void* p = std::calloc(count, sizeof(CaptureRing::Chunk));
    if (!p) throw std::bad_alloc();
    return static_cast<CaptureRing::Chunk*>(p);
}

}  // namespace

void CaptureRing::Free::operator()(Chunk* c) const { std::free(c); }

// With a single slot the next index would equal the tail at once, and every push would count as
// lost.
CaptureRing::CaptureRing(size_t chunks)
    : m_slots(ZeroedChunks(std::max<size_t>(chunks, 2))), m_capacity(std::max<size_t>(chunks, 2))
{
}

void CaptureRing::Push(const int16_t* samples, size_t count, int64_t arrivalNs)
{
    while (count > 0) {
        // A push of 1200 samples becomes chunks of 512, 512 and 176.
        const size_t n = std::min(count, kChunkSamples);
        const size_t head = m_head.load(std::memory_order_relaxed);
        // One slot stays unused, because equal indexes mean empty: 1024 slots hold at most 1023
        // chunks.
        const size_t next = (head + 1) % m_capacity;
        if (next == m_tail.load(std::memory_order_acquire)) {
            // Full: this part is lost, and the chunk after it says so.
            m_lostPending += static_cast<uint32_t>(n);
            m_lostTotal.fetch_add(n, std::memory_order_relaxed);
        } else {
            Chunk& c = m_slots[head];
            c.arrivalNs = arrivalNs;
            c.lostBefore = m_lostPending;
            c.count = static_cast<uint32_t>(n);
            std::memcpy(c.samples.data(), samples, n * sizeof(int16_t));
            m_lostPending = 0;
            // Published last: the reader may read the slot as soon as it sees the new head.
            m_head.store(next, std::memory_order_release);
        }
        samples += n;
        count -= n;
    }
    // The exchange returns the old flag, so only the push that turns it from false to true calls
    // the wake-up.
    if (m_wake && !m_woken.exchange(true, std::memory_order_acq_rel)) m_wake();
}

const CaptureRing::Chunk* CaptureRing::Front()
{
    const size_t tail = m_tail.load(std::memory_order_relaxed);
    if (tail == m_head.load(std::memory_order_acquire)) return nullptr;
    return &m_slots[tail];
}

void CaptureRing::Release()
{
    const size_t tail = m_tail.load(std::memory_order_relaxed);
    if (tail == m_head.load(std::memory_order_acquire)) return;
    m_tail.store((tail + 1) % m_capacity, std::memory_order_release);
}

void CaptureRing::Reset()
{
    m_head.store(0, std::memory_order_relaxed);
    m_tail.store(0, std::memory_order_relaxed);
    m_lostPending = 0;
    m_lostTotal.store(0, std::memory_order_relaxed);
    m_woken.store(false, std::memory_order_relaxed);
}
