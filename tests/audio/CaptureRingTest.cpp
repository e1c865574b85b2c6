// The capture ring between the audio thread and its reader.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "audio/CaptureRing.h"

namespace {

// Consecutive values make a missing, repeated or misplaced sample show up in a comparison: Ramp(3,
// 5) gives 5, 6, 7.
std::vector<int16_t> Ramp(size_t count, int16_t from)
{
    std::vector<int16_t> v(count);
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Everything the reader takes, with the lost samples as zeros in their place.
std::vector<int16_t> Drain(CaptureRing& ring)
{
    std::vector<int16_t> out;
    // Front only looks at the oldest chunk and Release gives it up, so the samples are copied out
    // before Release and c is not used after it.
    while (const CaptureRing::Chunk* c = ring.Front()) {
        out.insert(out.end(), c->lostBefore, 0);
        out.insert(out.end(), c->samples.begin(), c->samples.begin() + c->count);
        ring.Release();
    }
    return out;
}

TEST(CaptureRingTest, LongPushesAreSplitAndComeOutInOrderWithTheirArrival)
{
    CaptureRing ring(8);
    // Two full chunks and a remainder of 7 samples, so the push has to be split and its last chunk
    // is only partly filled.
    const std::vector<int16_t> in = Ramp(CaptureRing::kChunkSamples * 2 + 7, -300);
    ring.Push(in.data(), in.size(), 42);
    const CaptureRing::Chunk* first = ring.Front();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->arrivalNs, 42);
    EXPECT_EQ(first->count, CaptureRing::kChunkSamples);
    EXPECT_EQ(Drain(ring), in);
    EXPECT_EQ(ring.Front(), nullptr);
    ring.Release();  // nothing to release: harmless
    EXPECT_EQ(ring.LostSamples(), 0u);
}

TEST(CaptureRingTest, AFullRingLosesWhatComesAndTheNextChunkSaysHowMuch)
{
    CaptureRing ring(3);  // two chunks fit
    const std::vector<int16_t> a = Ramp(100, 1), b = Ramp(100, 101), c = Ramp(50, 201), d = Ramp(30, 251);
    ring.Push(a.data(), a.size(), 1);
    ring.Push(b.data(), b.size(), 2);
    ring.Push(c.data(), c.size(), 3);  // lost
    EXPECT_EQ(ring.LostSamples(), 50u);
    // Drops a unread to make room for d. What is left drains as 100 samples of b, 50 zeros for c,
    // then 30 of d.
    ring.Front();
    ring.Release();
    ring.Push(d.data(), d.size(), 4);
    std::vector<int16_t> expected(b);
    expected.insert(expected.end(), 50, 0);
    expected.insert(expected.end(), d.begin(), d.end());
    EXPECT_EQ(Drain(ring), expected) << "the reader keeps its place in time";
}

TEST(CaptureRingTest, OneWakeUpIsOnItsWayAtATime)
{
    CaptureRing ring(16);
    int wakes = 0;
    ring.SetWake([&] { ++wakes; });
    const std::vector<int16_t> s = Ramp(10, 0);
    ring.Push(s.data(), s.size(), 0);
    ring.Push(s.data(), s.size(), 0);
    EXPECT_EQ(wakes, 1);
    // Until the wake is taken, further pushes stay silent, as the second one above did.
    ring.TakeWake();
    Drain(ring);
    ring.Push(s.data(), s.size(), 0);
    EXPECT_EQ(wakes, 2) << "a push after the reader answered wakes it again";
}

TEST(CaptureRingTest, AWriterThreadAndAReaderThreadKeepEverySampleInItsPlace)
{
    CaptureRing ring(64);
    constexpr int kPushes = 20000;
    std::atomic<bool> done{false};
    std::vector<int16_t> got;
    std::thread reader([&] {
        // done is read before Front: it is set after the last push, so a reader that sees it true
        // also finds that chunk and drains it before leaving.
        while (!done.load() || ring.Front()) {
            const std::vector<int16_t> part = Drain(ring);
            got.insert(got.end(), part.begin(), part.end());
            std::this_thread::yield();
        }
    });
    std::vector<int16_t> sent;
    for (int i = 0; i < kPushes; ++i) {
        // Lengths run from 1 to 37 and start over: i = 36 gives 37 samples, i = 37 gives 1.
        const std::vector<int16_t> s = Ramp(static_cast<size_t>(1 + i % 37), static_cast<int16_t>(i));
        ring.Push(s.data(), s.size(), i);
        sent.insert(sent.end(), s.begin(), s.end());
        if (i % 64 == 0) std::this_thread::yield();
    }
    // A last chunk once there is room, which carries any loss before it.
    while (ring.Front()) std::this_thread::yield();
    const int16_t last = 7;
    ring.Push(&last, 1, kPushes);
    sent.push_back(last);
    done = true;
    reader.join();
    // Lost samples come back as zeros, so the sizes agree even after a loss, while the contents
    // can only be compared when nothing was lost. Reading got here needs the join above.
    ASSERT_EQ(got.size(), sent.size());
    if (ring.LostSamples() == 0) {
        EXPECT_EQ(got, sent);
    }
}

}  // namespace
