// The stretch gives, bit for bit, the samples of the stretch as first
// written (tests/support/StretchReference.h): for every clip the program
// ships at every speed the dialogs offer, and for lengths that end the
// stretch inside and at the end of a segment, by the hold of the last mix
// and by a full target. (The re-aligned stream starts at the output time
// scaled into the source, so it never runs out before the target fills.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "audio/VoiceProcessing.h"
#include "support/StretchReference.h"

namespace {

constexpr int16_t kUntouched = 0x5A5A;

// The clip's samples as the loader takes them: the data length from the
// 4-byte header, odd last byte left out. Empty when the file is missing.
std::vector<int16_t> ClipSamples(const std::string& path, bool& found)
{
    std::ifstream f(path, std::ios::binary);
    found = f.good();
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() < 4) return {};
    const uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    const size_t n = std::min<size_t>(length, bytes.size() - 4) / 2;
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(bytes[4 + 2 * i] | bytes[5 + 2 * i] << 8);
    return s;
}

// Both stretches of source to m samples; a mismatch names the first sample
// that differs, and a write past m counts as one.
::testing::AssertionResult SameAsReference(const std::vector<int16_t>& source, int32_t m)
{
    const auto n = static_cast<int32_t>(source.size());
    const size_t room = static_cast<size_t>(std::max(m, 0)) + 16;
    std::vector<int16_t> fast(room, kUntouched), reference(room, kUntouched);
    StretchSamples(source.data(), fast.data(), n, m);
    stretch_reference::StretchSamples(source.data(), reference.data(), n, m);
    for (size_t j = 0; j < room; ++j)
        if (fast[j] != reference[j])
            return ::testing::AssertionFailure() << "n " << n << " m " << m << ": sample " << j << " is "
                                                 << fast[j] << ", reference " << reference[j];
    return ::testing::AssertionSuccess();
}

// Also built with the stretch compiled for a processor with AVX2 and
// fused multiply-add, whose vector code is another path to the same samples.
class StretchAgainstReference : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef VELMORA_STRETCH_FOR_FMA
        if (!__builtin_cpu_supports("fma") || !__builtin_cpu_supports("avx2"))
            GTEST_SKIP() << "this processor cannot run the build for fused multiply-add";
#endif
    }
};

TEST_F(StretchAgainstReference, EveryShippedClipAtEverySpeed)
{
    int32_t clips = 0;
    for (const char letter : {'V', 'W'}) {
        for (int32_t c = 0; c < 54; ++c) {
            char name[16];
            std::snprintf(name, sizeof name, "%c%02d.KVV", letter, static_cast<int>(c));
            bool found = false;
            const std::vector<int16_t> source = ClipSamples(std::string(VELMORA_CLIPS_DIR) + "/" + name, found);
            ASSERT_TRUE(found) << name;
            ASSERT_GT(source.size(), 1102u) << name << " is longer than a segment";
            ++clips;
            for (int32_t speed = Option::kSpeedValue.minimum; speed <= Option::kSpeedValue.maximum; ++speed) {
                // As the loader sizes the target.
                const auto m = static_cast<int32_t>(static_cast<int64_t>(source.size()) * speed / 10);
                ASSERT_TRUE(SameAsReference(source, m)) << name << " speed " << speed;
            }
        }
    }
    EXPECT_EQ(clips, 108);
}

// Full-scale noise with both extremes in it, so the mix reaches the ends of
// the sample range.
std::vector<int16_t> LoudNoise(int32_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> sample(-32768, 32767);
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t pick = static_cast<int32_t>(random() % 8);
        s[static_cast<size_t>(i)] =
            static_cast<int16_t>(pick == 0 ? -32768 : pick == 1 ? 32767 : sample(random));
    }
    return s;
}

TEST_F(StretchAgainstReference, EachWayTheStretchEnds)
{
    struct Case {
        const char* what;
        int32_t n, m;
    };
    const Case cases[] = {
        {"nothing to read: the hold of no sample, silence", 0, 500},
        {"one sample held", 1, 10},
        {"the continuing stream runs out: its last mix held", 30000, 45000},
        {"held at speed 20", 30000, 60000},
        {"held from inside the first segment", 500, 750},
        {"exactly one segment of source", 1102, 2204},
        {"same length: all three run out together", 30000, 30000},
        {"the target fills inside a segment", 30000, 14000},
        {"the target fills at a segment's end", 5000, 2204},
        {"shorter: the re-aligned stream runs ahead, the target still fills first", 30000, 20000},
        {"much shorter target", 40000, 3},
        {"much longer target", 1500, 40000},
        {"one sample longer", 1103, 1104},
    };
    for (const Case& c : cases) EXPECT_TRUE(SameAsReference(LoudNoise(c.n, 7), c.m)) << c.what;
}

TEST_F(StretchAgainstReference, LengthsAroundTheSegments)
{
    // Every source length near a multiple of the segment, against targets
    // shorter, equal and longer by the ratios the speeds give and by a
    // sample either way.
    for (int32_t n : {1101, 1102, 1103, 2203, 2204, 2205, 4407, 6613, 34729}) {
        const std::vector<int16_t> source = LoudNoise(n, static_cast<uint32_t>(n));
        for (int32_t tenths : {5, 9, 10, 11, 13, 15, 17, 20, 31}) {
            const auto m = static_cast<int32_t>(static_cast<int64_t>(n) * tenths / 10);
            for (int32_t d : {-1, 0, 1}) ASSERT_TRUE(SameAsReference(source, m + d)) << "tenths " << tenths;
        }
    }
    std::mt19937 random(20);
    for (int32_t run = 0; run < 400; ++run) {
        const auto n = static_cast<int32_t>(random() % 6000);
        const auto m = static_cast<int32_t>(random() % (3 * n + 20));
        ASSERT_TRUE(SameAsReference(LoudNoise(n, static_cast<uint32_t>(run)), m));
    }
}

}  // namespace
