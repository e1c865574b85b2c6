// The block of a phrase while the learner chants, on plain buffers: where its
// parts lie, the voice kept sample for sample or silenced, the silent repeat,
// every stroke on its sample at its level, the bells, and the loader's own
// limits.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "audio/AudioTestSupport.h"
#include "audio/ChantingBlock.h"
#include "audio/VoiceBuffer.h"

using namespace audiotest;

namespace {

// A stroke and a bell that are easy to find: a ramp and a constant.
BeatSounds TestSounds()
{
    BeatSounds s;
    for (int i = 0; i < 40; ++i) s.stroke.push_back(static_cast<int16_t>(1000 + 100 * i));
    s.bell.assign(300, 2000);
    return s;
}

ClipPlan Plan(bool voice, bool repeat, bool beat, int32_t level, bool before, bool after, std::vector<int64_t> strokes)
{
    ClipPlan p;
    p.voice = voice;
    p.silentRepeat = repeat;
    p.beat = beat;
    p.beatLevel = level;
    p.bellBefore = before;
    p.bellAfter = after;
    p.strokes = std::move(strokes);
    return p;
}

struct Composed {
    ClipLayout layout;
    std::vector<int16_t> out;
};

Composed Compose(const std::vector<int16_t>& voice, const ClipPlan& plan, const BeatSounds& sounds,
                 std::vector<int32_t>* carry = nullptr)
{
    int64_t total = 0;
    Composed c;
    c.layout = LayOutChantingBlock(static_cast<int64_t>(voice.size()), plan, sounds, total);
    c.out.assign(static_cast<size_t>(total), 12345);  // whatever was there before
    std::vector<int32_t> none;
    ComposeChantingBlock(voice.data(), static_cast<int64_t>(voice.size()), plan, sounds, c.layout, c.out.data(), total,
                         carry ? *carry : none);
    return c;
}

}  // namespace

// Every sample of the block is the voice (or silence) plus each sound that
// reaches it at the plan's level, in every combination of the options.
TEST(ChantingBlock, EverySampleIsTheVoiceOrSilencePlusTheStrokesAndBellsThatReachIt)
{
    const std::vector<int16_t> voice = AudibleVoice(1000);
    const BeatSounds sounds = TestSounds();
    const std::vector<int64_t> strokes = {0, 370, 960};  // the last runs past the part
    struct Case {
        const char* name;
        ClipPlan plan;
        int64_t voiceStart, total;
    };
    const int64_t lead = Chanting::kBellLeadSamples;
    for (const Case& c : {
             Case{"voice only", Plan(true, false, false, 0, true, true, strokes), 0, 1000},
             Case{"repeat", Plan(true, true, false, 0, false, false, {}), 0, 2000},
             Case{"voice off", Plan(false, false, false, 0, false, false, {}), 0, 1000},
             Case{"beat", Plan(true, false, true, 100, false, false, strokes), 0, 1000},
             Case{"beat, bells", Plan(true, false, true, 50, true, true, strokes), lead, lead + 1000 + 300},
             Case{"all", Plan(false, true, true, 37, true, true, strokes), lead, lead + 2000 + 300},
             Case{"beat at level 0", Plan(true, true, true, 0, false, true, strokes), 0, 2300},
         }) {
        SCOPED_TRACE(c.name);
        const Composed r = Compose(voice, c.plan, sounds);
        EXPECT_EQ(r.layout.voiceStart, c.voiceStart);
        EXPECT_EQ(r.layout.partLength, 1000);
        EXPECT_EQ(r.layout.parts, c.plan.silentRepeat ? 2 : 1);
        ASSERT_EQ(static_cast<int64_t>(r.out.size()), c.total);

        std::vector<int32_t> want(static_cast<size_t>(c.total), 0);
        if (c.plan.voice)
            for (int64_t i = 0; i < 1000; ++i) want[c.voiceStart + i] = voice[i];
        auto add = [&](int64_t at, const std::vector<int16_t>& sound) {
            for (size_t i = 0; i < sound.size() && at + static_cast<int64_t>(i) < c.total; ++i)
                want[at + i] += sound[i] * c.plan.beatLevel / 100;
        };
        if (c.plan.beat) {
            if (c.plan.bellBefore) add(0, sounds.bell);
            for (int32_t p = 0; p < r.layout.parts; ++p)
                for (int64_t s : strokes) add(c.voiceStart + 1000 * p + s, sounds.stroke);
            if (c.plan.bellAfter) add(c.voiceStart + 1000 * r.layout.parts, sounds.bell);
        }
        int wrong = 0;
        for (int64_t i = 0; i < c.total; ++i)
            if (r.out[i] != std::clamp(want[i], -32768, 32767) && wrong++ < 5) ADD_FAILURE() << "sample " << i;
        EXPECT_EQ(wrong, 0);
    }
}

// A stroke over a voice near full scale clips at the limits, never wraps
// round to the other sign.
TEST(ChantingBlock, AStrokeOverALoudVoiceSaturates)
{
    BeatSounds sounds;
    sounds.stroke = {20000, -20000, 20000};
    const Composed r = Compose({30000, -30000, 100}, Plan(true, false, true, 100, false, false, {0}), sounds);
    EXPECT_EQ(r.out, (std::vector<int16_t>{32767, -32768, 20100}));
}

// A sound that rings on past its block's end goes on in the next block
// from its first sample, and on through as many blocks as it lasts; the
// first block of a pass starts clean.
TEST(ChantingBlock, ASoundRingingPastItsBlockGoesOnInTheNextBlocks)
{
    BeatSounds sounds;
    sounds.bell.assign(static_cast<size_t>(Chanting::kBellLeadSamples + 250), 1000);
    sounds.stroke = {5000, 4000};
    std::vector<int32_t> carry;
    ClipPlan first = Plan(false, false, true, 50, true, false, {99});
    first.firstOfPass = true;
    const Composed a = Compose(std::vector<int16_t>(100, 0), first, sounds, &carry);
    ASSERT_EQ(static_cast<int64_t>(a.out.size()), Chanting::kBellLeadSamples + 100);
    EXPECT_EQ(a.out.back(), 500 + 2500) << "the bell and the stroke's first sample";
    const ClipPlan next = Plan(false, false, true, 50, false, false, {});
    const Composed b = Compose(std::vector<int16_t>(100, 0), next, sounds, &carry);
    EXPECT_EQ(b.out[0], 500 + 2000) << "the stroke's second sample goes on here";
    EXPECT_EQ(b.out[1], 500);
    EXPECT_EQ(b.out[99], 500);
    const Composed c = Compose(std::vector<int16_t>(100, 0), next, sounds, &carry);
    EXPECT_EQ(c.out[49], 500);
    EXPECT_EQ(c.out[50], 0) << "the bell has rung out";
    EXPECT_TRUE(carry.empty());

    Compose(std::vector<int16_t>(100, 0), first, sounds, &carry);
    ASSERT_FALSE(carry.empty());
    const Composed fresh = Compose(std::vector<int16_t>(100, 0), [&] {
        ClipPlan p = next;
        p.firstOfPass = true;
        return p;
    }(), sounds, &carry);
    EXPECT_EQ(std::count(fresh.out.begin(), fresh.out.end(), 0), 100) << "nothing of the earlier pass";
}

// Without a bell file there is neither a lead-in nor a ring-out, and the
// strokes still fall on their samples.
TEST(ChantingBlock, WithoutABellTheBlockIsTheVoicesParts)
{
    BeatSounds sounds = TestSounds();
    sounds.bell.clear();
    const Composed r = Compose(std::vector<int16_t>(500, 0), Plan(true, true, true, 100, true, true, {100}), sounds);
    EXPECT_EQ(r.layout.voiceStart, 0);
    ASSERT_EQ(r.out.size(), 1000u);
    EXPECT_EQ(r.out[99], 0);
    EXPECT_EQ(r.out[100], 1000);
    EXPECT_EQ(r.out[600], 1000);
}

// Through the voice buffer: the voice's part is the block a recitation would
// play for the clip with the same options (stretch, echo and pause), the
// repeat as long; a clip that would not load does not load here either; an
// odd length fills its last sample.
TEST(ChantingBlock, TheVoicesPartIsTheProcessedClipAndTheRepeatAsLong)
{
    const std::vector<uint8_t> data = SampleBytes(AudibleVoice(3000, 7));
    MapProfile profile;
    struct Case {
        int32_t echo, speed, speedValue, pause;
    };
    for (const Case c : {Case{0, 0, 10, 0}, Case{1, 1, 15, 4}, Case{0, 1, 20, 20}}) {
        SCOPED_TRACE(testing::Message() << "echo " << c.echo << " speed " << c.speedValue << " pause " << c.pause);
        ClipRequest request;
        request.dataLength = static_cast<uint32_t>(data.size());
        request.echoSwitch = c.echo;
        request.speedSwitch = c.speed;
        request.speedValue = c.speedValue;
        request.pauseValue = c.pause;

        VoiceBuffer plain(profile), chanting(profile);
        MemoryClip plainFile(data), chantingFile(data);
        ASSERT_EQ(plain.LoadVoice(request, plainFile), 1);
        ClipLayout layout;
        ASSERT_EQ(chanting.LoadChantingVoice(request, chantingFile, Plan(true, true, false, 0, false, false, {}),
                                             TestSounds(), layout),
                  1);
        const uint32_t processed = plain.GetByteLength();
        EXPECT_EQ(layout.partLength, processed / 2);
        ASSERT_EQ(chanting.GetByteLength(), 2 * processed);
        EXPECT_EQ(std::vector<uint8_t>(chanting.GetBuffer(), chanting.GetBuffer() + processed),
                  std::vector<uint8_t>(plain.GetBuffer(), plain.GetBuffer() + processed));
        EXPECT_EQ(std::count(chanting.GetBuffer() + processed, chanting.GetBuffer() + 2 * processed, 0),
                  static_cast<ptrdiff_t>(processed));
    }

    VoiceBuffer wave(profile);
    ClipRequest request;
    request.dataLength = 7;
    ClipLayout layout;
    MemoryClip shortFile(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(wave.LoadChantingVoice(request, shortFile, Plan(false, true, false, 0, false, false, {}), TestSounds(), layout), 0);
    MemoryClip oddFile(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7});
    ASSERT_EQ(wave.LoadChantingVoice(request, oddFile, Plan(true, true, false, 0, false, false, {}), TestSounds(), layout), 1);
    EXPECT_EQ(layout.partLength, 4);
    EXPECT_EQ(std::vector<uint8_t>(wave.GetBuffer(), wave.GetBuffer() + wave.GetByteLength()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The sounds come from their files beside the clips, cut to the longest a
// stroke and a bell may be; a missing or unreadable file leaves its sound out.
TEST(ChantingBlock, BeatSoundsAreReadFromTheirFilesAndCutToTheirLongest)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString() + "/";
    auto wav = [](size_t samples) {
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
        auto u16 = [&](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); };
        out.insert(out.end(), {'R', 'I', 'F', 'F'});
        u32(static_cast<uint32_t>(36 + 2 * samples));
        out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        u32(16); u16(1); u16(1); u32(11025); u32(22050); u16(2); u16(16);
        out.insert(out.end(), {'d', 'a', 't', 'a'});
        u32(static_cast<uint32_t>(2 * samples));
        for (size_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>(i + 1));
        return out;
    };
    EXPECT_TRUE(LoadBeatSounds(d).stroke.empty());
    WriteFile(d + Chanting::kStrokeFile, wav(5000));
    WriteFile(d + Chanting::kBellFile, wav(10));
    const BeatSounds s = LoadBeatSounds(d);
    ASSERT_EQ(static_cast<int64_t>(s.stroke.size()), Chanting::kMaxStrokeSamples);
    EXPECT_EQ(s.stroke[0], 1);
    EXPECT_EQ(s.stroke.back(), Chanting::kMaxStrokeSamples);
    EXPECT_EQ(s.bell.size(), 10u);
    WriteFile(d + Chanting::kBellFile, {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
    EXPECT_TRUE(LoadBeatSounds(d).bell.empty());
}
