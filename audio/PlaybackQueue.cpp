/*
 * Mixes queued blocks of 16-bit mono samples and one effect into the device's output, and keeps a
 * clock of what the listener hears. Push gives each block a start frame, Render copies the part
 * that falls into the current buffer, and a block leaves the queue once it has been heard. Anchors
 * pair a heard frame with a time, and HeardUs estimates from the latest one. The queue's indexes
 * and the effect are plain fields, so callers must keep Push, Render, SetEffect and the opening
 * and closing of the port from overlapping.
 */
#include "audio/PlaybackQueue.h"

#include <algorithm>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

int16_t ReadLittleEndian(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

void WriteLittleEndian(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace

PlaybackQueue::PlaybackQueue(int rate) : m_rate(rate)
{
    // Non-blocking, so TakeWakeUps returns at once even when no wake-up is pending.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

PlaybackQueue::~PlaybackQueue()
{
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void PlaybackQueue::Wake()
{
    // A counter that cannot overflow in practice; a full one stays readable.
    if (m_wakeFd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void PlaybackQueue::TakeWakeUps()
{
    if (m_wakeFd < 0) return;
    uint64_t count = 0;
    // One read empties the counter: several wake-ups may arrive as one, so the woken side must
    // look at the state and not count them.
    [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
}

void PlaybackQueue::PublishAnchor(int64_t heardPortFrame, int64_t renderedPortFrames, int64_t nowUs)
{
    // The number is odd while the fields change and even again afterwards. It is not raised
    // atomically, so two publishers must not run at once.
    const uint64_t seq = m_anchorSeq.load(std::memory_order_relaxed);
    m_anchorSeq.store(seq + 1, std::memory_order_relaxed);
    // Keeps the new fields from becoming visible ahead of the odd number.
    std::atomic_thread_fence(std::memory_order_release);
    m_anchorAtUs.store(nowUs, std::memory_order_relaxed);
    m_anchorHeard.store(heardPortFrame, std::memory_order_relaxed);
    m_anchorRendered.store(renderedPortFrames, std::memory_order_relaxed);
    m_anchorSeq.store(seq + 2, std::memory_order_release);
}

int64_t PlaybackQueue::HeardUs(int64_t nowUs) const
{
    // A reader that meets the writer at work tries again; the writer holds
    // the sequence odd for three stores.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint64_t before = m_anchorSeq.load(std::memory_order_acquire);
        if (before & 1) continue;
        const int64_t at = m_anchorAtUs.load(std::memory_order_relaxed);
        const int64_t heard = m_anchorHeard.load(std::memory_order_relaxed);
        const int64_t rendered = m_anchorRendered.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // A changed number means the three fields may come from different anchors.
        if (m_anchorSeq.load(std::memory_order_relaxed) != before) continue;
        if (heard == kNotStarted) return kNotStarted;
        // The frame heard at the anchor, then one per sample time; never one
        // that has not been rendered yet.
        const int64_t us = FramesToUs(heard) + std::max<int64_t>(0, nowUs - at);
        // With an anchor at 1000 us taken 300 us ago the result is 1300; if only 1200 us have been
        // rendered, it is 1199.
        return std::min(us, FramesToUs(rendered) - 1);
    }
    // Giving up looks the same to the caller as a clock that has not started.
    return kNotStarted;
}

void PlaybackQueue::OpenPort()
{
    m_portOpen = true;
    m_lost = false;
    m_renderedSinceOpen = false;
    m_head = 0;
    m_count = 0;
    m_held.store(0, std::memory_order_release);
    // Port frames count from here: if the port opens at device frame 5000, device frame 5200 is
    // port frame 200, and what was rendered earlier has negative numbers.
    m_portBase = m_deviceFrames;
    m_lastStart = m_lastEnd = 0;
    // A device that plays already (the title sound) has a clock already.
    if (m_deviceAnchored)
        PublishAnchor(m_deviceHeard - m_portBase, 0, m_deviceAnchorUs);
    else
        PublishAnchor(kNotStarted, 0, 0);
}

// Blocks still queued are dropped without being added to m_done, unlike in HandBackAll.
void PlaybackQueue::ClosePort()
{
    m_portOpen = false;
    m_lost = false;
    m_head = 0;
    m_count = 0;
    m_held.store(0, std::memory_order_release);
}

bool PlaybackQueue::Push(const uint8_t* data, uint32_t length, int64_t notBefore, int64_t nowUs)
{
    if (!m_portOpen || m_lost || m_count >= kMaxBlocks) return false;
    // Behind the blocks still to play, and never at a frame already rendered.
    const int64_t next = m_deviceFrames - m_portBase;
    // With 100 frames rendered and the last block ending at 500, a notBefore of 450 gives 500, and
    // one of 800 gives 800 with silence between.
    const int64_t start = std::max({m_count ? m_lastEnd : next, next, notBefore});
    // Rounded up, so 5 bytes take 3 frames.
    const int64_t frames = (static_cast<int64_t>(length) + 1) / 2;
    if (m_count == 0) {
        m_waitingSinceUs = nowUs;
        m_waitingSinceAtomic.store(nowUs, std::memory_order_release);
    }
    m_blocks[(m_head + m_count) % kMaxBlocks] = {data, length, start, start + frames};
    ++m_count;
    m_held.store(m_count, std::memory_order_release);
    m_lastStart = start;
    m_lastEnd = start + frames;
    return true;
}

void PlaybackQueue::PopFront()
{
    m_head = (m_head + 1) % kMaxBlocks;
    --m_count;
    m_held.store(m_count, std::memory_order_release);
    m_done.fetch_add(1, std::memory_order_acq_rel);
}

void PlaybackQueue::HandBackAll()
{
    if (m_count == 0) return;
    while (m_count) PopFront();
    Wake();
}

// From here Push refuses blocks until the port is opened anew. The second wake-up reports the loss
// even when no block was queued.
void PlaybackQueue::Lose()
{
    m_lost = true;
    HandBackAll();
    Wake();
}

// The swap leaves the former sound in the parameter, so the caller receives it and its memory is
// not freed here. An empty sound stops the effect, and m_effectEnded then stays false.
std::vector<int16_t> PlaybackQueue::SetEffect(std::vector<int16_t> sound)
{
    m_effect.swap(sound);
    m_effectPos = 0;
    m_effectEnded.store(false, std::memory_order_release);
    return sound;
}

void PlaybackQueue::Anchor(int64_t heardDeviceFrame, int64_t nowUs)
{
    m_deviceAnchored = true;
    m_deviceHeard = heardDeviceFrame;
    m_deviceAnchorUs = nowUs;
    if (m_portOpen) PublishAnchor(heardDeviceFrame - m_portBase, m_deviceFrames - m_portBase, nowUs);
}

// Queued blocks stay where they are; only the clock stops, also for a port opened before the next
// anchor.
void PlaybackQueue::DeviceGone()
{
    m_deviceAnchored = false;
    if (m_portOpen) PublishAnchor(kNotStarted, 0, 0);
}

void PlaybackQueue::Render(uint8_t* out, size_t frames, int64_t heardDeviceFrame, int64_t nowUs)
{
    // Gaps between blocks and the missing half of an odd last sample rely on this silence.
    std::memset(out, 0, frames * 2);
    const int64_t first = m_deviceFrames - m_portBase;
    const int64_t last = first + static_cast<int64_t>(frames);
    // A device that cannot tell yet where the listener is moves no clock.
    const bool known = heardDeviceFrame != kNotStarted;
    if (m_portOpen && !m_lost) {
        const int64_t heard = heardDeviceFrame - m_portBase;
        // Rendered and heard to its end: done.
        bool news = false;
        // Both tests are needed, as the listener lags behind the rendering: a block ending at 500
        // stays while frame 480 is heard, though the buffer already starts at 1024.
        while (known && m_count && At(0).end <= first && At(0).end <= heard) {
            PopFront();
            news = true;
        }
        if (news) Wake();
        for (uint32_t i = 0; i < m_count; ++i) {
            const Block& b = At(i);
            if (b.end <= first) continue;
            // Blocks lie in order of start without overlap, so none behind this one can reach into
            // the buffer.
            if (b.start >= last) break;
            // For a buffer of frames 100 to 200 and a block from 150 to 400, frames 150 to 200 are
            // copied: 100 bytes from the block's beginning, placed 100 bytes into the output.
            const int64_t from = std::max(b.start, first), to = std::min(b.end, last);
            const size_t byte = static_cast<size_t>(from - b.start) * 2;
            const size_t bytes = std::min<size_t>(static_cast<size_t>(to - from) * 2, b.length - byte);
            // An odd last byte is the low byte of a sample whose high byte
            // is silence.
            std::memcpy(out + (from - first) * 2, b.data + byte, bytes);
        }
        m_renderedSinceOpen = true;
        if (m_count) {
            // Restarted at each rendering, so the wait is measured from the last sign of life of
            // the device.
            m_waitingSinceUs = nowUs;
            m_waitingSinceAtomic.store(nowUs, std::memory_order_release);
        }
    }
    if (m_effectPos < m_effect.size()) {
        const size_t count = std::min(frames, m_effect.size() - m_effectPos);
        for (size_t f = 0; f < count; ++f) {
            uint8_t* p = out + 2 * f;
            // Added in 32 bits and then clamped, so 30000 + 5000 gives 32767 instead of wrapping
            // round.
            const int32_t mixed = ReadLittleEndian(p) + m_effect[m_effectPos + f];
            WriteLittleEndian(p, std::clamp(mixed, -32768, 32767));
        }
        m_effectPos += count;
        if (m_effectPos >= m_effect.size()) {
            // Ended here means wholly rendered; the listener may still be hearing it.
            m_effectEnded.store(true, std::memory_order_release);
            Wake();
        }
    }
    // Counted even with the port closed or lost, since port frames and heard positions both refer
    // to this running total.
    m_deviceFrames += static_cast<int64_t>(frames);
    if (!known) return;
    m_deviceAnchored = true;
    m_deviceHeard = heardDeviceFrame;
    m_deviceAnchorUs = nowUs;
    if (m_portOpen) PublishAnchor(heardDeviceFrame - m_portBase, last, nowUs);
}
