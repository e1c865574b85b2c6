// The tempo stretch, the echo with its peak limit and the buffer size, over
// plain buffers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "audio/VoiceProcessing.h"

namespace {

// A strictly rising source, two steps per sample: any mix of its two
// streams rises too, so a run of equal samples can only be the hold.
std::vector<int16_t> Ramp(int32_t n)
{
    // Sample i is -30000 + 2 * i, so a length of up to 31384 fits in 16 bits. The longest ramp
    // used here, 30000 samples, ends at 29998.
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(-30000 + 2 * i);
    return s;
}

// Filled into targets before a call, so a sample that still holds it shows that nothing was
// written there.
constexpr int16_t kUntouched = 0x5A5A;

struct StretchHold {
    int32_t n, m;
    // At least 1, because the test reads the sample at holdFrom - 1. For 30000 to 45000 it is
    // 43959, so the last 1041 samples repeat one value.
    int32_t holdFrom;  // the first output sample that only repeats the one before
};

class StretchHoldTest : public ::testing::TestWithParam<StretchHold> {};

TEST_P(StretchHoldTest, MixesUpToTheHoldAndRepeatsTheLastValueAfterIt)
{
    const StretchHold c = GetParam();
    const std::vector<int16_t> source = Ramp(c.n);
    // The eight extra samples lie past m and catch a write beyond the requested length.
    std::vector<int16_t> target(static_cast<size_t>(c.m) + 8, kUntouched);
    StretchSamples(source.data(), target.data(), c.n, c.m);

    const int16_t last = target[static_cast<size_t>(c.holdFrom - 1)];
    // With holdFrom 1 there is no earlier sample to compare. Otherwise the one before must be
    // strictly lower, which proves the hold doesn't begin sooner than stated.
    if (c.holdFrom >= 2) {
        EXPECT_LT(target[static_cast<size_t>(c.holdFrom - 2)], last) << "still mixed there";
    }
    for (int32_t j = c.holdFrom; j < c.m; ++j)
        ASSERT_EQ(target[static_cast<size_t>(j)], last) << "output sample " << j;
    for (size_t j = static_cast<size_t>(c.m); j < target.size(); ++j)
        EXPECT_EQ(target[j], kUntouched) << "written past M at " << j;
}

// The first three cases hold from n itself, where the short source has run out. The two long ones
// go on mixing well past n before they hold.
INSTANTIATE_TEST_SUITE_P(, StretchHoldTest,
                         ::testing::Values(StretchHold{1, 10, 1}, StretchHold{500, 750, 500},
                                           StretchHold{1102, 2204, 1102},
                                           StretchHold{30000, 45000, 43959},
                                           StretchHold{30000, 60000, 58101}));

TEST(Stretch, ShortSourceComesOutAsItselfUpToOneStepTowardZero)
{
    for (int32_t n : {1, 2, 700, 1102}) {
        const std::vector<int16_t> source = Ramp(n);
        std::vector<int16_t> target(static_cast<size_t>(2 * n));
        StretchSamples(source.data(), target.data(), n, 2 * n);
        // Just the first n outputs are compared with the source; the second half of the target is
        // the hold.
        for (int32_t j = 0; j < n; ++j) {
            const int s = source[static_cast<size_t>(j)], t = target[static_cast<size_t>(j)];
            ASSERT_LE(std::abs(s - t), 1) << "n " << n << " sample " << j;
            // Together with the bound above this fixes the direction of the error: -30000 may come
            // out as -29999 but not as -30001.
            ASSERT_LE(std::abs(t), std::abs(s)) << "n " << n << " sample " << j;
        }
    }
}

TEST(Stretch, SameLengthFollowsTheSourceWithinOneStep)
{
    const std::vector<int16_t> source = Ramp(30000);
    std::vector<int16_t> target(30000);
    StretchSamples(source.data(), target.data(), 30000, 30000);
    int differing = 0;
    for (size_t j = 0; j < target.size(); ++j) {
        ASSERT_LE(std::abs(source[j] - target[j]), 1) << j;
        // A plain copy would also pass the bound above, so the differing samples are counted to
        // show that the mix really ran.
        differing += source[j] != target[j];
    }
    // The mix of two equal samples may come out a hair short.
    EXPECT_GT(differing, 0);
}

TEST(Stretch, WritesNothingWhenTheTargetLengthIsNotPositive)
{
    const std::vector<int16_t> source = Ramp(100);
    for (auto [n, m] : {std::pair{0, 0}, std::pair{100, 0}, std::pair{100, -5}, std::pair{0, -1}}) {
        std::vector<int16_t> target(16, kUntouched);
        StretchSamples(source.data(), target.data(), n, m);
        for (int16_t t : target) ASSERT_EQ(t, kUntouched) << "n " << n << " m " << m;
    }
}

// Echo

struct EchoRun {
    // Holds ten guard samples behind the first count samples, so a test can look just past the
    // tail.
    std::vector<int16_t> out;
    int32_t count;
};

EchoRun Echo(std::vector<int16_t> voice, int32_t times, int32_t level)
{
    // Taken before the resize, since afterwards the vector's size includes the tail and the guard
    // samples.
    const int32_t n = static_cast<int32_t>(voice.size());
    voice.resize(voice.size() + static_cast<size_t>(EchoTailSamples(std::clamp(times, 1, 6))) + 10, kUntouched);
    const int64_t capacity = n + EchoTailSamples(std::clamp(times, 1, 6));
    // The buffer is sized for times held to 1 to 6, but the raw value is passed on, so
    // AddEchoSamples has to limit it by itself. The capacity leaves out the guard samples.
    EXPECT_TRUE(AddEchoSamples(voice.data(), capacity, n, times, level));
    return {voice, static_cast<int32_t>(capacity)};
}

TEST(Echo, ReflectionsStartAtTheirOffsetsAndTheTailEndsWithTheLast)
{
    EXPECT_EQ(EchoTailSamples(1), 1321);
    // One more than 3 * 1321 = 3963: the tail is not a multiple of an already truncated step.
    EXPECT_EQ(EchoTailSamples(3), 3964);
    EXPECT_EQ(EchoTailSamples(6), 7929);

    // One reflection at half strength of a constant voice.
    const EchoRun one = Echo(std::vector<int16_t>(3000, 1000), 1, 5);
    ASSERT_EQ(one.count, 3000 + 1321);
    for (int32_t s = 0; s < one.count; ++s) {
        // Voice alone up to 1321, voice plus reflection (1000 + 500) up to the voice's end at
        // 3000, then the reflection alone.
        const int expected = s < 1321 ? 1000 : s < 3000 ? 1500 : 500;
        ASSERT_EQ(one.out[static_cast<size_t>(s)], expected) << "sample " << s;
    }
    EXPECT_EQ(one.out[static_cast<size_t>(one.count)], kUntouched) << "nothing behind the tail";

    // Three reflections of a single sample, each half the one before; the
    // loudest reflection (10000) is below the limit, so nothing is scaled.
    std::vector<int16_t> impulse(100, 0);
    impulse[0] = 20000;
    const EchoRun three = Echo(impulse, 3, 5);
    ASSERT_EQ(three.count, 100 + 3964);
    for (int32_t s = 0; s < three.count; ++s) {
        const int expected = s == 0 ? 20000 : s == 1321 ? 10000 : s == 2643 ? 5000 : s == 3964 ? 2500 : 0;
        ASSERT_EQ(three.out[static_cast<size_t>(s)], expected) << "sample " << s;
    }
}

TEST(Echo, LoudMixIsScaledSoItsPeakIsExactlyTheLimit)
{
    // Six reflections at 6/10 of a full-scale voice: where all overlap the
    // mix is 32767 + 19660 + 11796 + 7077 + 4246 + 2547 + 1528 = 79621.
    const EchoRun r = Echo(std::vector<int16_t>(20000, 32767), 6, 6);
    ASSERT_EQ(r.count, 20000 + 7929);
    int peak = 0;
    // Starts at the first reflection because the samples before it don't count towards the peak
    // that sets the scale.
    for (int32_t s = 1321; s < r.count; ++s) peak = std::max(peak, std::abs(int{r.out[static_cast<size_t>(s)]}));
    EXPECT_EQ(peak, 23000);
    // From 7929 the sixth reflection has joined and until 20000 the voice still sounds, so this
    // whole stretch is at the peak.
    for (int32_t s = 7929; s < 20000; ++s) ASSERT_EQ(r.out[static_cast<size_t>(s)], 23000) << s;
    // The voice before the first reflection is scaled by the same factor.
    EXPECT_EQ(r.out[0], 32767 * 23000 / 79621);
    EXPECT_EQ(r.out[1320], 32767 * 23000 / 79621);
}

TEST(Echo, LoudSampleBeforeTheFirstReflectionDoesNotCauseScaling)
{
    std::vector<int16_t> voice(2500, 0);
    // Above the limit of 23000 but before sample 1321. From there on the loudest value is the
    // 20000 at sample 2000, so no scaling takes place.
    voice[100] = 32000;
    voice[2000] = 20000;
    const EchoRun r = Echo(voice, 2, 6);
    EXPECT_EQ(r.out[100], 32000);
    EXPECT_EQ(r.out[2000], 20000);
    // 32000 * 6 / 10 = 19200, and the second reflection takes 6/10 of that again, 11520. None of
    // the reflections falls on another or on the voice.
    EXPECT_EQ(r.out[100 + 1321], 19200);
    EXPECT_EQ(r.out[100 + 2643], 11520);
    EXPECT_EQ(r.out[2000 + 1321], 12000);
    EXPECT_EQ(r.out[2000 + 2643], 7200);
}

TEST(Echo, EmptyVoiceGetsASilentTail)
{
    // Exactly the tail of three reflections, filled with 77 so that the zeros checked below must
    // have been written.
    std::vector<int16_t> x(3964, 77);
    ASSERT_TRUE(AddEchoSamples(x.data(), 3964, 0, 3, 5));
    for (int16_t v : x) ASSERT_EQ(v, 0);
}

TEST(Echo, RefusesABufferWithoutRoomForTheTail)
{
    std::vector<int16_t> x(1000, 1234);
    // One reflection needs 1321 samples behind the voice and the capacity offers 1320. The refusal
    // must leave the voice as it was.
    EXPECT_FALSE(AddEchoSamples(x.data(), 1000 + 1320, 1000, 1, 5));
    for (int16_t v : x) ASSERT_EQ(v, 1234);
}

TEST(Echo, SettingsOutsideTheirRangesActAsTheNearestEnd)
{
    // Longer than the 7929 samples of the longest tail, so all six reflections overlap, at the
    // most negative sample value.
    const std::vector<int16_t> voice(9000, -32768);
    const EchoRun loudest = Echo(voice, 6, 6);
    const EchoRun softest = Echo(voice, 1, 1);
    for (auto [times, level] : {std::pair{7, 6}, std::pair{1000, 100}, std::pair{INT_MAX, INT_MAX}}) {
        const EchoRun r = Echo(voice, times, level);
        ASSERT_EQ(r.count, loudest.count);
        // Compares the guard samples too, so a write past the tail would show here.
        EXPECT_EQ(r.out, loudest.out) << times << "/" << level;
    }
    for (auto [times, level] : {std::pair{0, 0}, std::pair{-3, -50}, std::pair{INT_MIN, INT_MIN}}) {
        const EchoRun r = Echo(voice, times, level);
        ASSERT_EQ(r.count, softest.count);
        EXPECT_EQ(r.out, softest.out) << times << "/" << level;
    }
}

// Buffer size

struct SizeCase {
    const char* what;
    ClipRequest request;
    // In bytes, two per sample: the tail of 7929 samples counts as 15858.
    int64_t bytes;
};

ClipRequest Request(uint32_t length, int32_t echo, int32_t times, int32_t speed, int32_t speedValue,
                    int32_t pause)
{
    ClipRequest r;
    r.dataLength = length;
    r.echoSwitch = echo;
    r.echoTimes = times;
    r.speedSwitch = speed;
    r.speedValue = speedValue;
    r.pauseValue = pause;
    return r;
}

TEST(BufferSize, FollowsTheVoiceThePauseAndTheEchoTail)
{
    // Speed scales the data alone, in tenths: 1001 * 15 / 10 gives 1501. Each pause step adds 2205
    // bytes, and neither pause nor echo tail is stretched, as the case with everything on shows.
    const SizeCase cases[] = {
        {"defaults: the file's data alone", Request(1000, 0, 3, 0, 10, 0), 1000},
        {"empty clip", Request(0, 0, 3, 0, 10, 0), 0},
        {"empty clip with a pause", Request(0, 0, 3, 0, 10, 1), 2205},
        {"pause 1 makes the size odd", Request(1000, 0, 3, 0, 10, 1), 3205},
        {"pause 20: two seconds", Request(1000, 0, 3, 0, 10, 20), 1000 + 44100},
        {"echo times 6", Request(1000, 1, 6, 0, 10, 0), 1000 + 15858},
        {"echo of an empty clip", Request(0, 1, 3, 0, 10, 0), 7928},
        {"echo times ignored with the switch off", Request(1000, 0, 6, 0, 10, 0), 1000},
        {"speed 20 doubles", Request(1000, 0, 3, 1, 20, 0), 2000},
        {"speed 10 keeps the size", Request(1001, 0, 3, 1, 10, 0), 1001},
        {"speed 15 truncates", Request(1001, 0, 3, 1, 15, 0), 1501},
        {"speed value ignored with the switch off", Request(1000, 0, 3, 0, 20, 0), 1000},
        {"everything", Request(20000, 1, 6, 1, 20, 20), 40000 + 44100 + 15858},
        // 32 bits would wrap here.
        {"largest header", Request(0xFFFFFFFFu, 1, 6, 1, 20, 20), 8589934590LL + 44100 + 15858},
    };
    for (const SizeCase& c : cases) EXPECT_EQ(VoiceBufferSize(c.request), c.bytes) << c.what;
}

}  // namespace
