// The queue an output's audio callback renders, on plain buffers: blocks
// back to back or aimed at a later frame, whatever the callback's size;
// done once rendered and heard; the clock from the callback's anchors; the
// title sound mixed over; a lost output taking nothing more.
#include <gtest/gtest.h>

#include <poll.h>

#include "audio/AudioTestSupport.h"
#include "audio/PlaybackQueue.h"

using namespace audiotest;

namespace {

constexpr int kRate = 11025;

// Renders `frames` frames in callbacks of `chunk`, the listener `latency`
// frames behind what was rendered; returns the samples.
std::vector<int16_t> RenderFrames(PlaybackQueue& q, size_t frames, size_t chunk, int64_t latency = 0,
                                  int64_t* nowUs = nullptr)
{
    std::vector<uint8_t> out(frames * 2);
    for (size_t at = 0; at < frames; at += chunk) {
        const size_t n = std::min(chunk, frames - at);
        const int64_t t = nowUs ? *nowUs : 0;
        q.Render(out.data() + at * 2, n, q.DeviceFrames() - latency, t);
        if (nowUs) *nowUs += static_cast<int64_t>(n) * 1000000 / kRate;
    }
    return Samples(out.data(), frames);
}

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

}  // namespace

TEST(PlaybackQueue, BlocksSoundBackToBackOrAtTheirAimWhateverTheCallbackSize)
{
    const std::vector<int16_t> a = AudibleVoice(500, 1), b = AudibleVoice(301, 2);
    std::vector<uint8_t> bBytes = SampleBytes(b);
    bBytes.push_back(0x55);  // an odd byte: the low byte of a last sample
    for (const size_t chunk : {size_t{1}, size_t{7}, size_t{441}, size_t{4096}}) {
        SCOPED_TRACE(testing::Message() << "callbacks of " << chunk << " frames");
        PlaybackQueue q(kRate);
        q.OpenPort();
        RenderFrames(q, 100, chunk);  // the device plays silence first
        const std::vector<uint8_t> aBytes = SampleBytes(a);
        ASSERT_TRUE(q.Push(aBytes.data(), static_cast<uint32_t>(aBytes.size()), -1, 0));
        EXPECT_EQ(q.LastStart(), 100) << "the next frame the device renders";
        ASSERT_TRUE(q.Push(bBytes.data(), static_cast<uint32_t>(bBytes.size()), -1, 0));
        EXPECT_EQ(q.LastStart(), 600) << "right behind the first";
        EXPECT_EQ(q.LastEnd(), 902);
        // One aimed later than the end of those before it: silence between.
        const std::vector<uint8_t> cBytes = SampleBytes(AudibleVoice(50, 3));
        ASSERT_TRUE(q.Push(cBytes.data(), static_cast<uint32_t>(cBytes.size()), 1000, 0));
        EXPECT_EQ(q.LastStart(), 1000);

        const std::vector<int16_t> out = RenderFrames(q, 1100, chunk);
        // From frame 100 on.
        std::vector<int16_t> expected(a.begin(), a.end());
        expected.insert(expected.end(), b.begin(), b.end());
        expected.push_back(0x0055);
        expected.resize(1000 - 100, 0);
        const std::vector<int16_t> c = AudibleVoice(50, 3);
        expected.insert(expected.end(), c.begin(), c.end());
        expected.resize(1100, 0);
        EXPECT_EQ(out, expected);
    }
}

TEST(PlaybackQueue, ABlockIsDoneOnceRenderedAndHeardAndAHandBackIsAtOnce)
{
    PlaybackQueue q(kRate);
    q.OpenPort();
    const std::vector<uint8_t> block = SampleBytes(AudibleVoice(441));
    ASSERT_TRUE(q.Push(block.data(), 882, -1, 0));
    ASSERT_TRUE(q.Push(block.data(), 882, -1, 0));
    EXPECT_EQ(q.Held(), 2u);
    // Rendered whole, but the listener 200 frames behind: not done yet.
    RenderFrames(q, 441, 441, 200);
    RenderFrames(q, 100, 100, 200);
    EXPECT_EQ(q.DoneCount(), 0u);
    EXPECT_FALSE(Readable(q.WakeFd()));
    RenderFrames(q, 441, 441, 100);
    EXPECT_EQ(q.DoneCount(), 1u);
    EXPECT_EQ(q.Held(), 1u) << "the callback no longer reads it";
    EXPECT_TRUE(Readable(q.WakeFd()));
    q.TakeWakeUps();
    EXPECT_FALSE(Readable(q.WakeFd()));

    // Reset: whatever is queued comes back at once.
    q.HandBackAll();
    EXPECT_EQ(q.DoneCount(), 2u);
    EXPECT_EQ(q.Held(), 0u);
    EXPECT_TRUE(Readable(q.WakeFd()));
    // A lost output takes nothing until the port opens again.
    ASSERT_TRUE(q.Push(block.data(), 882, -1, 0));
    q.Lose();
    EXPECT_EQ(q.DoneCount(), 3u);
    EXPECT_FALSE(q.Push(block.data(), 882, -1, 0));
    EXPECT_EQ(RenderFrames(q, 441, 441), std::vector<int16_t>(441, 0));
    q.ClosePort();
    q.OpenPort();
    EXPECT_TRUE(q.Push(block.data(), 882, -1, 0));
}

TEST(PlaybackQueue, TheClockRunsFromTheLastAnchorAndNeverPastWhatWasRendered)
{
    PlaybackQueue q(kRate);
    EXPECT_EQ(q.HeardUs(0), PlaybackQueue::kNotStarted);
    q.OpenPort();
    EXPECT_EQ(q.HeardUs(0), PlaybackQueue::kNotStarted) << "a device that has not played yet";
    // A device that cannot tell where the listener is moves no clock.
    std::vector<uint8_t> out(882);
    q.Render(out.data(), 441, PlaybackQueue::kNotStarted, 0);
    EXPECT_EQ(q.HeardUs(1000), PlaybackQueue::kNotStarted);
    // 441 frames rendered, the listener at frame 100 at t = 1 s.
    q.Anchor(100, 1000000);
    EXPECT_EQ(q.HeardUs(1000000), q.FramesToUs(100));
    EXPECT_EQ(q.HeardUs(1010000), q.FramesToUs(100) + 10000);
    EXPECT_EQ(q.HeardUs(2000000), q.FramesToUs(441) - 1) << "capped at what was rendered";

    // A port opened on a device that plays already takes its clock.
    q.ClosePort();
    q.Render(out.data(), 441, 600, 1100000);
    q.OpenPort();
    EXPECT_EQ(q.HeardUs(1100000), q.FramesToUs(600 - 882));
    const std::vector<uint8_t> block = SampleBytes(AudibleVoice(100));
    ASSERT_TRUE(q.Push(block.data(), 200, -1, 0));
    EXPECT_EQ(q.LastStart(), 0) << "positions count from the port's opening";

    // The device closed after the title sound and another opens: the port
    // has no clock until that one's first callback, however the old one ran.
    q.HandBackAll();
    q.ClosePort();
    q.DeviceGone();
    q.OpenPort();
    EXPECT_EQ(q.HeardUs(1200000), PlaybackQueue::kNotStarted) << "the closed device's clock";
    q.Render(out.data(), 441, q.DeviceFrames(), 5000000);
    EXPECT_EQ(q.HeardUs(5010000), 10000);
}

TEST(PlaybackQueue, TheTitleSoundIsMixedOverTheBlocksAndItsEndIsTold)
{
    PlaybackQueue q(kRate);
    q.OpenPort();
    const std::vector<uint8_t> loud = SampleBytes(std::vector<int16_t>(300, 30000));
    ASSERT_TRUE(q.Push(loud.data(), static_cast<uint32_t>(loud.size()), -1, 0));
    EXPECT_TRUE(q.SetEffect(std::vector<int16_t>(200, 10000)).empty());
    EXPECT_TRUE(q.EffectPlaying());
    const std::vector<int16_t> out = RenderFrames(q, 400, 64);
    EXPECT_EQ(out[0], 32767) << "clamped";
    EXPECT_EQ(out[250], 30000);
    EXPECT_EQ(out[350], 0);
    EXPECT_FALSE(q.EffectPlaying());
    EXPECT_TRUE(q.TakeEffectEnded());
    EXPECT_FALSE(q.TakeEffectEnded());
    EXPECT_TRUE(Readable(q.WakeFd()));
}
