// What the main frame sounds while the learner chants, read back from SDL's
// disk driver: with the chanting options off a whole recitation is the
// clips' processed blocks byte for byte, as before they existed; with the
// beat every stroke starts on its character's scaled sample, the bells open
// and close the recitation, the silent repeat lasts the phrase's own block,
// and with the voice off not one voice sample sounds.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/MainWindow.h"
#include "audio/AudioTestSupport.h"
#include "core/CommandIds.h"
#include "core/PhraseTables.h"
#include "platform/ModuleDirectory.h"
#include "support/ChantedSound.h"
#include "support/ProcessedClip.h"

using namespace audiotest;

namespace {

std::vector<uint8_t> WaveFile(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    u32(static_cast<uint32_t>(36 + 2 * samples.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(11025);
    u32(22050);
    u16(2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(static_cast<uint32_t>(2 * samples.size()));
    const std::vector<uint8_t> bytes = SampleBytes(samples);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// A stroke that is easy to find: loud at once, then dying away; a bell of
// a steady tone.
std::vector<int16_t> TestStroke()
{
    std::vector<int16_t> s;
    for (int i = 0; i < 400; ++i) s.push_back(static_cast<int16_t>(std::lround(15000 * std::exp(-i / 60.0))));
    return s;
}
// Longer than the lead-in and the first phrase: it rings on into the next.
std::vector<int16_t> TestBell() { return std::vector<int16_t>(30000, 3000); }

class ChantingSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetModuleDirectoryForTesting(dir.path().toStdString() + "/");
        WriteFile(Path("Beat.WAV"), WaveFile(TestStroke()));
        WriteFile(Path("Bell.WAV"), WaveFile(TestBell()));
    }
    void TearDown() override { SetModuleDirectoryForTesting(""); }

    std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    // The clip of phrase n with the knock (V) and without (W): different
    // voices, so the output shows which of the two sounded.
    void WriteClips(int first, int last, const std::function<size_t(int)>& samples)
    {
        for (int n = first; n <= last; ++n) {
            char name[16];
            for (const char letter : {'V', 'W'}) {
                std::snprintf(name, sizeof name, "%c%02d.KVV", letter, n);
                const std::vector<uint8_t> data =
                    SampleBytes(AudibleVoice(samples(n), static_cast<uint32_t>(n + (letter == 'W' ? 500 : 100))));
                WriteFile(Path(name), ClipBytes(static_cast<uint32_t>(data.size()), data));
                (letter == 'V' ? clips : bare)[n] = data;
            }
        }
    }

    // Recites with the options given and returns everything the device
    // wrote; the file is complete once the frame and its audio are gone.
    std::vector<uint8_t> Recite(const RecitationOptions& options, const Passage& passage)
    {
        auto frame = std::make_unique<MainWindow>();
        frame->Controller().Options() = options;
        frame->Controller().SetPassage(passage);
        frame->OnCommand(Command::kStart);
        EXPECT_TRUE(RunUntil([&] { return frame->Controller().RecitationState() == RecitationController::Reciting; }, 2000));
        EXPECT_TRUE(RunUntil([&] { return frame->Controller().RecitationState() == RecitationController::Idle; }, 30000));
        frame.reset();
        return ReadFile(std::getenv("SDL_DISKAUDIOFILE"));
    }

    QTemporaryDir dir;
    std::map<int, std::vector<uint8_t>> clips, bare;
};

// Where needle lies in hay, or -1.
ptrdiff_t Find(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
{
    auto at = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return at == hay.end() ? -1 : at - hay.begin();
}

}  // namespace

// With call and response, the voice off and the beat all off, a whole
// recitation writes exactly the blocks the clips make under the options,
// one behind the other and nothing else: reciting from memory and a beat
// level change nothing, and the voice-only clips and the beat's files
// beside them are not touched. The digests are those of the sound before
// the chanting options existed.
TEST_F(ChantingSoundTest, WithTheChantingOptionsOffAWholeRecitationSoundsByteForByteAsBefore)
{
    // Each clip longer than two of the device's periods, so that the next is
    // always queued in time.
    WriteClips(0, 53, [](int n) { return static_cast<size_t>(1200 + 3 * n); });
    struct Case {
        const char* name;
        Passage passage;
        std::function<void(RecitationOptions&)> set;
        const char* sha256;
    };
    const Case cases[] = {
        {"defaults, the whole sutra", {0, 53}, [](RecitationOptions&) {},
         "783fcd2142801d463b23bcc267af54a1df9d77de0100aa831a2019fa01934284"},
        {"memory and a beat level, a passage", {3, 9},
         [](RecitationOptions& o) {
             o.memoryOption = 1;
             o.beatLevel = 100;
         },
         "be9c0db16bd488ce4ce1b7c828b655080fbb6882f1d9276d5f50eb9749b052e5"},
        {"echo, speed and pause, a passage", {50, 53},
         [](RecitationOptions& o) {
             o.echoSwitch = 1;
             o.echoTimes = 1;
             o.echoLevel = 4;
             o.speedSwitch = 1;
             o.speedValue = 13;
             o.pauseValue = 1;
         },
         "b61d0c6e83161a55954dfff4d4dda979fb5e766c7ad6a04b08f01468d7fbf16a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecitationOptions o;
        c.set(o);
        std::vector<uint8_t> expected;
        for (int n = c.passage.first; n <= c.passage.last; ++n) {
            const std::vector<uint8_t> block = ProcessedClip(clips[n], o);
            ASSERT_FALSE(block.empty());
            expected.insert(expected.end(), block.begin(), block.end());
            // The device plays whole samples: an odd last byte is the low
            // byte of one whose high byte is silence.
            if (block.size() % 2) expected.push_back(0);
        }
        const std::vector<uint8_t> out = Recite(o, c.passage);
        const ptrdiff_t at = Find(out, expected);
        ASSERT_GE(at, 0) << "the recitation's blocks, one behind the other";
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + at, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(out.begin() + at + static_cast<ptrdiff_t>(expected.size()), out.end(),
                                [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(QCryptographicHash::hash(QByteArrayView(expected.data(), static_cast<qsizetype>(expected.size())),
                                           QCryptographicHash::Sha256)
                      .toHex()
                      .toStdString(),
                  c.sha256);
    }
}

// Under the beat the recitation opens with the bell, the first character
// following its lead-in; a stroke starts on every character's scaled
// sample, in the voice's part and in the silent repeat; the repeat is as
// long as the phrase's own block at the speed of the run; the closing bell
// rings out after the last phrase. Every sample the device wrote is the
// voice without its knock (or, with the voice off, nothing) plus the
// strokes and bells at the beat's level.
TEST_F(ChantingSoundTest, TheBeatStrikesOnEveryCharactersSampleAndTheRepeatLastsThePhrasesBlock)
{
    WriteClips(48, 49, [](int) { return static_cast<size_t>(6615); });  // 600 ms, as their characters
    const std::vector<int16_t> stroke = TestStroke(), bell = TestBell();
    struct Case {
        const char* name;
        int32_t callAndResponse, voiceOff, speedValue, level;
    };
    double worstMs = 0;
    for (const Case& c : {Case{"beat", 0, 0, 10, 100}, Case{"beat, call and response, speed 15", 1, 0, 15, 70},
                          Case{"beat, the voice off, speed 20", 0, 1, 20, 40}}) {
        SCOPED_TRACE(c.name);
        RecitationOptions o;
        o.beatOption = 1;
        o.callAndResponseOption = c.callAndResponse;
        o.voiceOffOption = c.voiceOff;
        o.speedSwitch = c.speedValue != 10;
        o.speedValue = c.speedValue;
        o.beatLevel = c.level;
        const std::vector<uint8_t> out = Recite(o, {48, 49});
        const std::vector<int16_t> x = Samples(out.data(), out.size() / 2);
        const ChantedSound want = ExpectedChant(
            o, {48, 49},
            [&](int n) {
                const std::vector<uint8_t> block = ProcessedClip(bare[n], o);
                std::vector<int16_t> v = Samples(block.data(), block.size() / 2);
                if (block.size() % 2) v.push_back(block.back());
                return v;
            },
            stroke, bell, Chanting::kBellLeadSamples);

        // The recitation's first sound is the bell.
        const auto first = std::find_if(x.begin(), x.end(), [](int16_t v) { return v != 0; });
        ASSERT_NE(first, x.end());
        const int64_t start = first - x.begin();
        ASSERT_LE(start + want.Length(), static_cast<int64_t>(x.size()));
        const std::vector<int16_t> heard(first, first + want.Length());
        // The voice sounds without its knock (the comparison below), the
        // clip with the knock nowhere.
        for (int n = 48; n <= 49; ++n) {
            const std::vector<uint8_t> knocked = ProcessedClip(clips[n], o);
            EXPECT_EQ(Find(out, std::vector<uint8_t>(knocked.begin(), knocked.begin() + 64)), -1) << "phrase " << n;
        }
        int wrong = 0;
        for (int64_t i = 0; i < want.Length(); ++i)
            if (heard[i] != want.At(i) && wrong++ < 5) ADD_FAILURE() << "sample " << i << ": " << heard[i] << ", not " << want.At(i);
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(std::all_of(first + want.Length(), x.end(), [](int16_t v) { return v == 0; })) << "after the bell";

        const std::vector<double> errors = StrokeErrorsMs(HeardStrokes(heard, want, stroke[0] * c.level / 1000), want);
        ASSERT_EQ(errors.size(), want.due.size());
        for (size_t i = 0; i < errors.size(); ++i) {
            worstMs = std::max(worstMs, errors[i]);
            EXPECT_LE(errors[i], 1.0) << "beat " << i;
        }
    }
    std::printf("beat onsets on the disk driver: worst %.3f ms from their characters' scaled times\n", worstMs);
}
