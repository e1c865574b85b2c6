#pragma once
// When each byte that SDL's disk driver wrote into a FIFO was written, as
// far as its reader can tell. The driver writes one period at a time through
// a 4 KiB stdio buffer, so the reader receives whole 4096-byte chunks, each
// at the moment the driver writes the period that fills it; a byte's own
// moment follows from the chunks' arrivals, its period and its place in it.
// Every open of the device starts a new file and so a new chunk alignment.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class DiskSoundTimeline {
public:
    using Clock = std::chrono::steady_clock;

    DiskSoundTimeline(size_t periodBytes, size_t bytesPerSecond, size_t chunkBytes = 4096)
        : m_periodBytes(periodBytes), m_bytesPerSecond(bytesPerSecond), m_chunkBytes(chunkBytes)
    {
    }

    // The device opened its file anew; its first byte is at streamOffset of
    // everything read so far.
    void BeginSegment(size_t streamOffset) { m_segments.push_back({streamOffset, {}}); }

    // A read brought the stream up to streamEnd at the given moment.
    void Arrived(size_t streamEnd, Clock::time_point at)
    {
        if (m_segments.empty()) BeginSegment(0);
        Segment& s = m_segments.back();
        const size_t inSegment = streamEnd - s.start;
        // Only whole chunks: the rest of a segment comes when the file is
        // closed, not when it was written.
        if (inSegment == 0 || inSegment % m_chunkBytes != 0) return;
        size_t period = (inSegment - 1) / m_periodBytes;
        // A chunk that ends with a period is flushed by the next write.
        if (inSegment % m_periodBytes == 0) ++period;
        if (!s.anchors.empty() && s.anchors.back().period >= period) return;
        s.anchors.push_back({period, at});
    }

    // The moment the byte at streamOffset was written, its place in its
    // period included; nothing when its segment has no chunk yet.
    std::optional<Clock::time_point> WrittenAt(size_t streamOffset) const
    {
        const Segment* s = nullptr;
        for (const Segment& candidate : m_segments)
            if (candidate.start <= streamOffset) s = &candidate;
        if (!s || s->anchors.empty()) return std::nullopt;
        const size_t inSegment = streamOffset - s->start;
        const size_t period = inSegment / m_periodBytes;
        const double periodUs = 1e6 * static_cast<double>(m_periodBytes) / static_cast<double>(m_bytesPerSecond);
        const auto& a = s->anchors;
        // The driver's own period, a hair longer than the nominal one: the
        // median over the segment, which neither a late reader nor a stalled
        // driver moves.
        std::vector<double> steps;
        for (size_t i = 1; i < a.size(); ++i)
            steps.push_back((Us(a[i].at) - Us(a[i - 1].at)) / static_cast<double>(a[i].period - a[i - 1].period));
        double actualUs = periodUs;
        if (!steps.empty()) {
            std::nth_element(steps.begin(), steps.begin() + static_cast<ptrdiff_t>(steps.size() / 2), steps.end());
            actualUs = steps[steps.size() / 2];
        }
        // A reader woken late sees a chunk late, never early: each anchor is
        // taken at the earliest that the ones after it allow. (Those before
        // it would not do: a driver that stalled in between wrote later.)
        auto at = [&](size_t i) {
            double best = Us(a[i].at);
            for (size_t j = i + 1; j < a.size() && j <= i + kNeighbours; ++j)
                best = std::min(best, Us(a[j].at) - actualUs * (static_cast<double>(a[j].period) -
                                                                static_cast<double>(a[i].period)));
            return best;
        };
        // The two anchors around the period, or the nearest two.
        size_t hi = 0;
        while (hi < a.size() && a[hi].period < period) ++hi;
        double us;
        if (a.size() == 1) {
            us = at(0) + actualUs * (static_cast<double>(period) - static_cast<double>(a[0].period));
        } else {
            const size_t right = std::min(std::max<size_t>(hi, 1), a.size() - 1);
            const double p = at(right - 1), q = at(right);
            const double slope = (q - p) / static_cast<double>(a[right].period - a[right - 1].period);
            us = p + slope * (static_cast<double>(period) - static_cast<double>(a[right - 1].period));
        }
        us += 1e6 * static_cast<double>(inSegment - period * m_periodBytes) / static_cast<double>(m_bytesPerSecond);
        return Clock::time_point(std::chrono::microseconds(static_cast<int64_t>(us)));
    }

private:
    static constexpr size_t kNeighbours = 3;
    struct Anchor {
        size_t period;
        Clock::time_point at;
    };
    struct Segment {
        size_t start;
        std::vector<Anchor> anchors;
    };
    static double Us(Clock::time_point t)
    {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
    }

    size_t m_periodBytes;
    size_t m_bytesPerSecond;
    size_t m_chunkBytes;
    std::vector<Segment> m_segments;
};
