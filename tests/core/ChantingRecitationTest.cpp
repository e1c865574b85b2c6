// The practice in which the learner chants, on the simulated clock: call and
// response (each phrase once more in silence), the voice off, and the
// wooden-fish beat with its bells, alone and together with the other
// options.
#include <gtest/gtest.h>

#include "core/PhraseTables.h"
#include "core/SimulatedHost.h"

using State = RecitationController::State;

namespace {

// The moments phrase n's character k was lit, in order.
std::vector<int64_t> LitAt(const SimulatedHost& host, int32_t n, int32_t k)
{
    std::vector<int64_t> times;
    for (const auto& c : host.CallsOf("highlight"))
        if (c.a == n && c.b == k) times.push_back(c.time);
    return times;
}

// The millisecond a character whose moment on the output's clock is `us`
// lights: the first at which less than a millisecond of its wait is left.
int64_t MsAt(const SimulatedHost& host, int64_t us) { return host.openedAt + us / 1000; }

int64_t ScaledOffsetMs(const RecitationController& c, int32_t n, int32_t k)
{
    int64_t ms = 0;
    for (int32_t j = 0; j < k; ++j) ms += c.ScaledTime(n, j);
    return ms;
}

void LastAsLongAsTheScaledCharactersAndThePause(SimulatedHost& host)
{
    host.clipDuration = [&host](int32_t n) {
        return ScaledOffsetMs(host.controller, n, PhraseTables::CharacterCount(n)) + 100 * host.controller.Options().pauseValue;
    };
}

}  // namespace

// Which block each phrase gets: with every chanting option off the clips are
// loaded as they are, through the plain path; each option shows in the plan,
// the beat takes the voice without its knock and rings the bells at the
// start of each pass and after the last phrase of a recitation that ends.
TEST(ChantingRecitation, EachOptionShowsInThePlanOfEveryPhrase)
{
    struct Case {
        const char* name;
        int32_t callAndResponse, voiceOff, beat, repeat;
    };
    for (const Case c : {Case{"off", 0, 0, 0, 0}, Case{"call and response", 1, 0, 0, 0}, Case{"voice off", 0, 1, 0, 0},
                         Case{"beat", 0, 0, 1, 0}, Case{"beat, repeat", 0, 0, 1, 1}, Case{"all", 1, 1, 1, 0}}) {
        SCOPED_TRACE(c.name);
        SimulatedHost host;
        RecitationOptions& o = host.controller.Options();
        o.callAndResponseOption = c.callAndResponse;
        o.voiceOffOption = c.voiceOff;
        o.beatOption = c.beat;
        o.beatLevel = 35;
        o.repeatOption = c.repeat;
        host.controller.SetPassage({3, 5});
        host.controller.OnStart();
        // Two passes when repeating.
        host.RunUntil(c.repeat ? 300 + 2 * 3 * 2 * 6000 : INT64_MAX / 2);
        if (c.repeat) host.controller.OnStop();
        host.RunAll();

        const bool chanting = c.callAndResponse || c.voiceOff || c.beat;
        EXPECT_EQ(host.controller.Chanting(), chanting);
        if (!chanting) {
            EXPECT_TRUE(host.planned.empty());
            EXPECT_EQ(host.blocks.size(), 3u);
            continue;
        }
        ASSERT_GE(host.planned.size(), c.repeat ? 6u : 3u);
        for (size_t i = 0; i < host.planned.size(); ++i) {
            const SimulatedHost::Planned& p = host.planned[i];
            SCOPED_TRACE(testing::Message() << "block " << i << ", phrase " << p.phrase);
            EXPECT_EQ(p.phrase, 3 + static_cast<int32_t>(i % 3));
            EXPECT_EQ(p.plan.voice, c.voiceOff == 0);
            EXPECT_EQ(p.plan.silentRepeat, c.callAndResponse == 1);
            EXPECT_EQ(p.plan.beat, c.beat == 1);
            EXPECT_EQ(p.path, c.beat ? RecitationController::VoiceOnlyClipPath("/opt/velmora/", p.phrase)
                                     : RecitationController::ClipPath("/opt/velmora/", p.phrase));
            EXPECT_EQ(p.plan.bellBefore, c.beat && p.phrase == 3);
            EXPECT_EQ(p.plan.bellAfter, c.beat && !c.repeat && p.phrase == 5);
            if (!c.beat) {
                EXPECT_TRUE(p.plan.strokes.empty());
                continue;
            }
            EXPECT_EQ(p.plan.beatLevel, 35);
            // One stroke per character, on the sample of its time.
            ASSERT_EQ(p.plan.strokes.size(), static_cast<size_t>(PhraseTables::CharacterCount(p.phrase)));
            for (int32_t k = 0; k < PhraseTables::CharacterCount(p.phrase); ++k)
                EXPECT_EQ(p.plan.strokes[k], (ScaledOffsetMs(host.controller, p.phrase, k) * 11025 + 500) / 1000);
        }
    }
}

// Call and response: every phrase's characters light with the voice, then
// once more at the same scaled times in the silent repeat, which lasts the
// phrase's own block (speed and pause included); the next phrase follows the
// repeat without a gap. From memory nothing is drawn ahead: the repeat
// starts from an empty column and each character appears as its time comes.
TEST(ChantingRecitation, CallAndResponseLightsEachPhraseAgainInARepeatAsLongAsItsBlock)
{
    struct Case {
        int32_t speedSwitch, speedValue, pauseValue, memory;
        int64_t latency;
    };
    for (const Case c : {Case{0, 10, 0, 0, 0}, Case{1, 15, 5, 0, 25}, Case{1, 20, 20, 1, 40}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speedValue << " pause " << c.pauseValue << " memory " << c.memory);
        SimulatedHost host;
        host.latencyMs = c.latency;
        RecitationOptions& o = host.controller.Options();
        o.callAndResponseOption = 1;
        o.speedSwitch = c.speedSwitch;
        o.speedValue = c.speedValue;
        o.pauseValue = c.pauseValue;
        o.memoryOption = c.memory;
        LastAsLongAsTheScaledCharactersAndThePause(host);
        host.controller.SetPassage({47, 50});
        host.controller.OnStart();
        host.RunAll();

        ASSERT_EQ(host.blocks.size(), 4u);
        ASSERT_EQ(host.passes.size(), 1u);
        EXPECT_TRUE(host.passes[0].completed);
        EXPECT_EQ(host.passes[0].heard, 4);
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t n = 47 + i;
            SCOPED_TRACE(testing::Message() << "phrase " << n);
            const SimulatedHost::Block& b = host.blocks[i];
            const ClipLayout& layout = host.planned[i].layout;
            EXPECT_EQ(layout.parts, 2);
            // The repeat is as long as the voice's block: the scaled voice and the pause.
            EXPECT_EQ(layout.partLength, (host.clipDuration(n) * 11025 + 500) / 1000);
            EXPECT_EQ(b.endUs - b.startUs, ClipPlan::UsAtSample(2 * layout.partLength));
            if (i > 0) {
                EXPECT_EQ(b.startUs, host.blocks[i - 1].endUs) << "silence between the repeat and the next phrase";
            }
            const int64_t repeatUs = b.startUs + ClipPlan::UsAtSample(layout.partLength);
            for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k) {
                const int64_t offsetUs = 1000 * ScaledOffsetMs(host.controller, n, k);
                EXPECT_EQ(LitAt(host, n, k), (std::vector<int64_t>{MsAt(host, b.startUs + offsetUs),
                                                                   MsAt(host, repeatUs + offsetUs)}))
                    << "character " << k;
            }
        }
        // At each repeat the phrase's column is cleared and, unless from
        // memory, drawn again in the normal colour before its first character
        // lights.
        for (int32_t n = 47; n <= 50; ++n) {
            std::vector<std::string> around;
            for (const HostCall& call : host.calls) {
                if (call.a != n || (call.what != "erase" && call.what != "draw" && call.what != "highlight")) continue;
                // Phrases brought onto the page before they sound are drawn there first.
                if (around.empty() && call.what == "draw") continue;
                around.push_back(call.what + std::to_string(call.b));
            }
            std::vector<std::string> expected;
            const int32_t count = PhraseTables::CharacterCount(n);
            for (int32_t pass = 0; pass < 2; ++pass) {
                if (pass == 1) {
                    expected.push_back("erase-1");
                    if (!c.memory) expected.push_back("draw-1");
                }
                for (int32_t k = 0; k < count; ++k) expected.push_back("highlight" + std::to_string(k));
            }
            expected.push_back("erase-1");  // the block heard to its end
            EXPECT_EQ(around, expected) << "phrase " << n;
        }
        EXPECT_EQ(host.controller.RecitationState(), State::Idle);
    }
}

// Stopped in the silent repeat, the recitation ends there: the phrase whose
// voice was heard is not counted as heard, the pass not completed.
TEST(ChantingRecitation, StopInTheSilentRepeatEndsTheRunWithThePhrasesHeardBefore)
{
    SimulatedHost host;
    host.controller.Options().callAndResponseOption = 1;
    host.controller.SetPassage({3, 5});
    host.controller.OnStart();
    const int64_t phrase3 = host.clipDuration(3), phrase4 = host.clipDuration(4);
    // In phrase 4's repeat.
    host.RunUntil(300 + 2 * phrase3 + phrase4 + 200);
    EXPECT_EQ(host.controller.CurrentPhrase(), 4);
    EXPECT_EQ(host.controller.Part(), 1);
    host.controller.OnStop();
    host.RunAll();
    EXPECT_EQ(host.controller.RecitationState(), State::Idle);
    ASSERT_EQ(host.passes.size(), 1u);
    EXPECT_FALSE(host.passes[0].completed);
    EXPECT_EQ(host.passes[0].heard, 1);
    EXPECT_FALSE(host.TimerRunning(RecitationController::CharTimer));
}

// The voice off: the characters light on the same clock as with the voice;
// from memory each shows once its time is over, the last when its block is
// (with or without a pause after it), and the phrase's column stays until
// the next phrase's first character shows, so the learner checks what they
// have just chanted.
TEST(ChantingRecitation, VoiceOffLightsOnTheVoicesTimesAndFromMemoryOneCharacterBehind)
{
    struct Case {
        int32_t speed, pause;
    };
    for (const Case c : {Case{10, 0}, Case{17, 3}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " pause " << c.pause);
        SimulatedHost voice, silent, memory;
        for (SimulatedHost* host : {&voice, &silent, &memory}) {
            RecitationOptions& o = host->controller.Options();
            o.speedSwitch = 1;
            o.speedValue = c.speed;
            o.pauseValue = c.pause;
            LastAsLongAsTheScaledCharactersAndThePause(*host);
            host->controller.SetPassage({0, 2});
        }
        silent.controller.Options().voiceOffOption = 1;
        memory.controller.Options().voiceOffOption = 1;
        memory.controller.Options().memoryOption = 1;
        EXPECT_TRUE(silent.controller.VoiceOff());
        EXPECT_TRUE(memory.controller.RevealsAfterItsTime());
        for (SimulatedHost* host : {&voice, &silent, &memory}) {
            host->controller.OnStart();
            host->RunAll();
        }
        ASSERT_EQ(silent.planned.size(), 3u);
        for (const auto& p : silent.planned) {
            EXPECT_FALSE(p.plan.voice);
            EXPECT_EQ(p.layout.parts, 1);
        }
        // The blocks lie where the voice's would (to the rounding of a sample).
        ASSERT_EQ(silent.blocks.size(), voice.blocks.size());
        for (size_t i = 0; i < voice.blocks.size(); ++i)
            EXPECT_NEAR(silent.blocks[i].endUs, voice.blocks[i].endUs, 3 * 91) << "block " << i;
        // The same characters at the same moments, but for the rounding of
        // the blocks to whole samples (which the voice's clip has too, in
        // the real device).
        const auto silentLit = silent.CallsOf("highlight"), voiceLit = voice.CallsOf("highlight");
        ASSERT_EQ(silentLit.size(), voiceLit.size());
        for (size_t i = 0; i < voiceLit.size(); ++i) {
            EXPECT_EQ(std::make_pair(silentLit[i].a, silentLit[i].b), std::make_pair(voiceLit[i].a, voiceLit[i].b));
            EXPECT_NEAR(silentLit[i].time, voiceLit[i].time, 1) << "highlight " << i;
        }

        const auto erases = memory.CallsOf("erase");
        for (int32_t i = 0; i < 3; ++i) {
            const SimulatedHost::Block& b = memory.blocks[i];
            const int32_t count = PhraseTables::CharacterCount(i);
            for (int32_t k = 0; k < count; ++k) {
                const int64_t over = std::min(b.startUs + 1000 * ScaledOffsetMs(memory.controller, i, k + 1), b.endUs);
                EXPECT_EQ(LitAt(memory, i, k), std::vector<int64_t>{MsAt(memory, over)}) << "phrase " << i << " character " << k;
            }
            // Its column goes when the next phrase's first character shows.
            std::vector<int64_t> erased;
            for (const HostCall& e : erases)
                if (e.a == i) erased.push_back(e.time);
            if (i < 2) {
                EXPECT_EQ(erased, LitAt(memory, i + 1, 0)) << "phrase " << i;
            }
        }
        EXPECT_TRUE(memory.CallsOf("draw").empty());
        EXPECT_EQ(memory.passes.size(), 1u);
        EXPECT_TRUE(memory.passes[0].completed);
    }
}

// Under the beat the first phrase of each pass waits for the bell's lead-in
// and its characters light after it; the closing bell rings on after the
// last phrase, which ends the recitation only once it has rung out.
TEST(ChantingRecitation, TheBeatsBellsDelayTheFirstCharactersAndEndTheRecitation)
{
    SimulatedHost host;
    host.controller.Options().beatOption = 1;
    host.controller.Options().callAndResponseOption = 1;
    host.controller.SetPassage({48, 49});
    host.controller.OnStart();
    host.RunAll();
    ASSERT_EQ(host.blocks.size(), 2u);
    const SimulatedHost::Block& first = host.blocks[0];
    const SimulatedHost::Block& last = host.blocks[1];
    const int64_t leadUs = ClipPlan::UsAtSample(host.bellLeadSamples);
    EXPECT_EQ(LitAt(host, 48, 0).front(), MsAt(host, first.startUs + leadUs));
    EXPECT_EQ(LitAt(host, 48, 1).front(), MsAt(host, first.startUs + leadUs + 300000));
    const ClipLayout& l = host.planned[1].layout;
    EXPECT_EQ(l.voiceStart, 0);
    EXPECT_EQ(last.endUs - last.startUs,
              ClipPlan::UsAtSample(2 * l.partLength + host.bellTailSamples));
    // The view goes back to the idle page when the bell has rung out.
    EXPECT_EQ(host.CallsOf("erase").back().time, MsAt(host, last.endUs));
    ASSERT_EQ(host.passes.size(), 1u);
    EXPECT_TRUE(host.passes[0].completed);
}
