#include <gtest/gtest.h>

#include <numeric>

#include "core/PhraseTables.h"
#include "core/SimulatedHost.h"

using State = RecitationController::State;

namespace {

// The moment each character of the sutra was highlighted, by phrase and
// character.
std::map<std::pair<int32_t, int32_t>, int64_t> HighlightTimes(const SimulatedHost& host)
{
    std::map<std::pair<int32_t, int32_t>, int64_t> times;
    for (const auto& c : host.CallsOf("highlight")) times.emplace(std::make_pair(c.a, c.b), c.time);
    return times;
}

int64_t PhraseTotal(int32_t n)
{
    int64_t t = 0;
    for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k) t += PhraseTables::CharacterTime(n, k);
    return t;
}

}  // namespace

TEST(RecitationController, ClipPathNamesEveryPhraseWithTwoDigits)
{
    EXPECT_EQ(RecitationController::ClipPath("/d/", 0), "/d/V00.KVV");
    EXPECT_EQ(RecitationController::ClipPath("/d/", 7), "/d/V07.KVV");
    EXPECT_EQ(RecitationController::ClipPath("/d/", 53), "/d/V53.KVV");
}

// The first clip is heard 300 ms after Start, whatever the output's latency:
// it is queued as soon as the output plays, aimed at that moment. An output
// that has not started by then (a sound server slow to start a stream) gets
// it when the start timer ends and plays it when it starts; that is no
// failure.
TEST(RecitationController, StartShowsThePageAndTheFirstClipIsHeard300msLater)
{
    struct Case {
        int64_t latency, startsAfter;
        int64_t heardAt;
    };
    for (const Case c : {Case{0, 0, 300}, Case{40, 0, 300}, Case{250, 0, 300}, Case{400, 0, 410}, Case{30, 900, 930}}) {
        SCOPED_TRACE(testing::Message() << "latency " << c.latency << " starts after " << c.startsAfter);
        SimulatedHost host;
        host.latencyMs = c.latency;
        host.startsAfterMs = c.startsAfter;
        host.controller.OnStart();
        EXPECT_EQ(host.controller.RecitationState(), State::Starting);
        EXPECT_EQ(host.controller.CurrentPhrase(), 0);
        ASSERT_EQ(host.CallsOf("invalidate").size(), 1u);
        // The output opens at once, so that the first clip does not wait for
        // it, and the clip is made ready meanwhile.
        EXPECT_EQ(host.CallsOf("open"), (std::vector<HostCall>{{0, "open", 11025, 1601}}));
        EXPECT_EQ(host.prepared, (std::vector<int32_t>{0}));

        host.RunUntil(299);
        EXPECT_EQ(host.controller.RecitationState(), State::Starting) << "Stop stays disabled";
        EXPECT_EQ(host.CallsOf("load").size(), c.startsAfter ? 0u : 1u);
        host.RunUntil(300);
        EXPECT_EQ(host.controller.RecitationState(), State::Reciting);
        ASSERT_GE(host.CallsOf("load").size(), 1u);
        EXPECT_EQ(host.CallsOf("load").at(0).a, 0);
        EXPECT_EQ(host.CallsOf("open").size(), 1u);
        ASSERT_FALSE(host.blocks.empty());
        EXPECT_EQ(host.blocks[0].HeardAt(host.openedAt + c.startsAfter), c.heardAt);
        host.RunUntil(c.heardAt + 1);
        ASSERT_FALSE(host.CallsOf("highlight").empty());
        EXPECT_EQ(host.CallsOf("highlight").at(0), (HostCall{c.heardAt, "highlight", 0, 0}));
    }
}

// A run with the defaults: every clip once, back to back with no gap, every
// character highlighted when the time of the one before it has run out, the
// output closed at the end.
TEST(RecitationController, DefaultRunPlaysAll54ClipsAndHighlightsEveryCharacterOnTime)
{
    SimulatedHost host;
    host.controller.OnStart();
    host.RunAll();

    const auto plays = host.CallsOf("play");
    ASSERT_EQ(plays.size(), 54u);
    ASSERT_EQ(host.blocks.size(), 54u);
    int64_t clipStart = 300;
    const auto highlights = HighlightTimes(host);
    ASSERT_EQ(highlights.size(), 266u);
    for (int32_t n = 0; n < 54; ++n) {
        EXPECT_EQ(plays[n].a, n);
        const SimulatedHost::Block& b = host.blocks[n];
        EXPECT_EQ(b.HeardAt(host.openedAt), clipStart) << "phrase " << n;
        if (n > 0) {
            // Queued while the one before it plays, and sounding right after it.
            EXPECT_EQ(b.startUs, host.blocks[n - 1].endUs) << "phrase " << n;
            EXPECT_LT(b.queuedAt, clipStart) << "phrase " << n;
            EXPECT_GE(b.queuedAt, host.blocks[n - 1].HeardAt(host.openedAt)) << "phrase " << n;
        }
        int64_t t = clipStart;
        for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k) {
            EXPECT_EQ(highlights.at({n, k}), t) << "phrase " << n << " character " << k;
            t += PhraseTables::CharacterTime(n, k);
        }
        clipStart += PhraseTotal(n);
    }
    EXPECT_EQ(clipStart, 300 + 85650);
    EXPECT_EQ(host.controller.RecitationState(), State::Idle);
    // One output for the whole run, closed when the last block has been heard.
    EXPECT_EQ(host.CallsOf("open").size(), 1u);
    EXPECT_EQ(host.CallsOf("close"), (std::vector<HostCall>{{clipStart, "close"}}));
    EXPECT_EQ(host.CallsOf("erase").size(), 54u);
    // Start and the end of the run each repaint the whole view.
    EXPECT_EQ(host.CallsOf("invalidate").size(), 2u);
    EXPECT_FALSE(host.TimerRunning(RecitationController::CharTimer));
}

// The characters light when their sound is heard, not when the clip was
// queued: with an output latency and done notifications that come a period
// late, every character lights at its block's first heard sample plus its
// scaled time, and a phrase's column goes the moment its block has been
// heard.
TEST(RecitationController, CharactersLightWhenTheirSoundIsHeard)
{
    struct Case {
        int64_t latency, doneLag;
        int32_t speedSwitch, speedValue, pauseValue;
    };
    for (const Case c : {Case{0, 0, 0, 10, 0}, Case{25, 40, 0, 10, 0}, Case{120, 40, 1, 20, 0},
                         Case{25, 40, 1, 15, 5}}) {
        SCOPED_TRACE(testing::Message() << "latency " << c.latency << " speed " << c.speedValue);
        SimulatedHost host;
        host.latencyMs = c.latency;
        host.doneLagMs = c.doneLag;
        RecitationOptions& o = host.controller.Options();
        o.speedSwitch = c.speedSwitch;
        o.speedValue = c.speedValue;
        o.pauseValue = c.pauseValue;
        // Each clip as long as its scaled characters, then the pause.
        host.clipDuration = [&host, c](int32_t n) {
            int64_t t = 0;
            for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k) t += host.controller.ScaledTime(n, k);
            return t + 100 * c.pauseValue;
        };
        host.controller.OnStart();
        host.RunAll();

        ASSERT_EQ(host.blocks.size(), 54u);
        EXPECT_EQ(host.blocks[0].HeardAt(host.openedAt), 300) << "aimed at the end of the start timer";
        const auto times = HighlightTimes(host);
        ASSERT_EQ(times.size(), 266u);
        const auto erases = host.CallsOf("erase");
        ASSERT_EQ(erases.size(), 54u);
        for (int32_t n = 0; n < 54; ++n) {
            const SimulatedHost::Block& b = host.blocks[n];
            if (n > 0) {
                EXPECT_EQ(b.startUs, host.blocks[n - 1].endUs) << "no silence before phrase " << n;
            }
            int64_t t = b.HeardAt(host.openedAt);
            for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k) {
                EXPECT_EQ(times.at({n, k}), t) << "phrase " << n << " character " << k;
                t += host.controller.ScaledTime(n, k);
            }
            // The last phrase has nothing queued behind it: its done ends the run.
            const int64_t heardEnd = host.openedAt + b.endUs / 1000;
            EXPECT_EQ(erases[n].time, n < 53 ? heardEnd : heardEnd + c.doneLag) << "phrase " << n;
        }
        EXPECT_EQ(host.controller.RecitationState(), State::Idle);
    }
}

TEST(RecitationController, SpeedScalesCharacterTimesOnlyWhenSwitchedOn)
{
    struct Case {
        int32_t speedSwitch;
        int32_t speedValue;
        int32_t num;  // the expected time is t * num / 10
    };
    for (const Case c : {Case{1, 20, 20}, Case{0, 20, 10}, Case{1, 15, 15}, Case{1, 10, 10}}) {
        SimulatedHost host;
        host.controller.Options().speedSwitch = c.speedSwitch;
        host.controller.Options().speedValue = c.speedValue;
        for (int32_t n = 0; n < 54; ++n)
            for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k)
                ASSERT_EQ(host.controller.ScaledTime(n, k), PhraseTables::CharacterTime(n, k) * c.num / 10);
        // A 600 ms character of phrase 53 stays 1200 ms at speed 20.
        if (c.num == 20) {
            EXPECT_EQ(host.controller.ScaledTime(53, 1), 1200);
        }

        // And the highlights of a real run follow the scaled times.
        host.clipDuration = [](int32_t) { return 100000; };
        host.controller.OnStart();
        host.RunUntil(300 + 5000);
        const auto times = HighlightTimes(host);
        ASSERT_EQ(times.size(), 5u);  // phrase 0 has five characters
        int64_t t = 300;
        for (int32_t k = 0; k < 5; ++k) {
            EXPECT_EQ(times.at({0, k}), t);
            t += PhraseTables::CharacterTime(0, k) * c.num / 10;
        }
    }
}

TEST(RecitationController, TheLastCharacterStaysThroughThePauseUntilTheClipEnds)
{
    SimulatedHost host;
    // A clip with a second of pause after the voice.
    host.clipDuration = [](int32_t n) { return PhraseTotal(n) + 1000; };
    host.controller.OnStart();
    host.RunUntil(300 + PhraseTotal(0) + 999);
    EXPECT_EQ(host.controller.CurrentPhrase(), 0);
    EXPECT_EQ(host.controller.CharIndex(), 5);  // past the last character, nothing more drawn
    EXPECT_EQ(HighlightTimes(host).size(), 5u);
    host.RunUntil(300 + PhraseTotal(0) + 1000);
    EXPECT_EQ(host.controller.CurrentPhrase(), 1);
    EXPECT_EQ(host.CallsOf("highlight").back(), (HostCall{300 + PhraseTotal(0) + 1000, "highlight", 1, 0}));
}

TEST(RecitationController, AClipEndingEarlyLeavesTheRestOfItsPhraseUnhighlighted)
{
    SimulatedHost host;
    host.clipDuration = [](int32_t n) { return n == 0 ? 1000 : PhraseTotal(n); };
    host.controller.OnStart();
    host.RunUntil(300 + 1000 + 1);
    const auto times = HighlightTimes(host);
    // 0 ms, 400, 800 for phrase 0; its characters 3 and 4 never come.
    EXPECT_TRUE(times.count({0, 2}));
    EXPECT_FALSE(times.count({0, 3}));
    EXPECT_EQ(times.at({1, 0}), 1300);
    host.RunUntil(300 + 1000 + 350);
    EXPECT_EQ(HighlightTimes(host).at({1, 1}), 1650);
    EXPECT_FALSE(HighlightTimes(host).count({0, 3}));
}

TEST(RecitationController, StopCutsTheClipAndTheDoneMessageEndsTheRun)
{
    SimulatedHost host;
    host.controller.Options().repeatOption = 1;
    host.controller.OnStart();
    // Into phrase 53.
    host.RunUntil(300 + 85650 - PhraseTotal(53) + 100);
    ASSERT_EQ(host.controller.CurrentPhrase(), 53);
    host.controller.OnStop();
    // The done message is posted, never delivered inside the call.
    EXPECT_EQ(host.controller.RecitationState(), State::Reciting);
    EXPECT_EQ(host.controller.StopRequest(), 1);
    const size_t closes = host.CallsOf("close").size();
    host.RunUntil(host.now);
    EXPECT_EQ(host.CallsOf("close").size(), closes + 1);
    EXPECT_EQ(host.CallsOf("erase").back().a, 53);
    EXPECT_EQ(host.controller.RecitationState(), State::Idle);
    // Stop overrides the repetition.
    host.RunAll();
    EXPECT_EQ(host.CallsOf("play").size(), 54u);
    EXPECT_EQ(host.CallsOf("invalidate").size(), 2u);
}

// Stop while the next phrase's clip waits behind the playing one: both come
// back, the run ends once, nothing of the next phrase lights.
TEST(RecitationController, StopHandsBackTheQueuedClipTooAndEndsOnce)
{
    SimulatedHost host;
    host.controller.OnStart();
    host.RunUntil(300 + PhraseTotal(0) + 500);
    ASSERT_EQ(host.controller.CurrentPhrase(), 1);
    ASSERT_EQ(host.controller.PhraseQueuedAhead(), 2);
    const size_t highlights = host.CallsOf("highlight").size();
    host.controller.OnStop();
    host.RunAll();
    EXPECT_EQ(host.controller.RecitationState(), State::Idle);
    EXPECT_EQ(host.CallsOf("erase").size(), 2u);
    EXPECT_EQ(host.CallsOf("erase").back().a, 1);
    EXPECT_EQ(host.CallsOf("highlight").size(), highlights);
    EXPECT_EQ(host.CallsOf("close").size(), 1u);
    EXPECT_EQ(host.CallsOf("invalidate").size(), 2u);
    EXPECT_FALSE(host.Playing());
    EXPECT_FALSE(host.TimerRunning(RecitationController::CharTimer));
}

// A new run lights its characters from character 0, in order, on time,
// whatever the run before it left: a Stop within a character's time, or a
// last clip that ended before its last character's time before a repeat.
TEST(RecitationController, ANewRunLightsFromCharacterZeroInOrder)
{
    struct Case {
        const char* what;
        std::function<int64_t(SimulatedHost&)> toSecondRun;  // returns when the new run began
    };
    const Case cases[] = {
        {"Start again right after a Stop within character 2",
         [](SimulatedHost& h) {
             h.controller.OnStart();
             h.RunUntil(300 + 1000);  // character 2 lit at 1100, character 3 due at 1500
             h.controller.OnStop();
             h.RunUntil(h.now);
             EXPECT_EQ(h.controller.RecitationState(), State::Idle);
             h.controller.OnStart();
             return h.now;
         }},
        {"repeat after a last clip shorter than its characters",
         [](SimulatedHost& h) {
             h.controller.Options().repeatOption = 1;
             h.clipDuration = [](int32_t n) { return n == 53 ? PhraseTotal(53) - 400 : PhraseTotal(n); };
             h.controller.OnStart();
             const int64_t end = 300 + 85650 - 400;
             h.RunUntil(end);
             EXPECT_EQ(h.controller.RecitationState(), State::Starting);
             return end;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedHost host;
        const int64_t begun = c.toSecondRun(host);
        host.RunUntil(begun + 300 + PhraseTotal(0) - 1);
        std::vector<HostCall> after;
        for (const auto& call : host.CallsOf("highlight"))
            if (call.time >= begun) after.push_back(call);
        std::vector<HostCall> expected;
        int64_t t = begun + 300;
        for (int32_t k = 0; k < 5; ++k) {
            expected.push_back({t, "highlight", 0, k});
            t += PhraseTables::CharacterTime(0, k);
        }
        EXPECT_EQ(after, expected);
    }
}

// A device that goes away mid-phrase hands its blocks back and its clock
// stops: the run ends there, quietly, and the next Start works.
TEST(RecitationController, ALostDeviceEndsTheRunQuietly)
{
    SimulatedHost host;
    host.controller.Options().maximizeOption = 1;
    host.controller.OnStart();
    host.RunUntil(300 + PhraseTotal(0) + PhraseTotal(1) + 500);
    ASSERT_EQ(host.controller.CurrentPhrase(), 2);
    const size_t highlights = host.CallsOf("highlight").size();
    host.LoseDevice();
    host.RunUntil(host.now + 5000);
    EXPECT_EQ(host.controller.RecitationState(), State::Idle);
    // It ends with the phrase that was sounding; the one queued behind it
    // never takes over.
    EXPECT_EQ(host.controller.CurrentPhrase(), 2);
    EXPECT_EQ(host.CallsOf("erase").back().a, 2);
    EXPECT_EQ(host.CallsOf("erase").size(), 3u);
    EXPECT_EQ(host.CallsOf("highlight").size(), highlights) << "nothing lit on a silent clock";
    EXPECT_EQ(host.CallsOf("close").size(), 1u);
    EXPECT_EQ(host.CallsOf("restore").size(), 1u);
    EXPECT_FALSE(host.TimerRunning(RecitationController::CharTimer));

    host.controller.OnStart();
    host.RunUntil(host.now + 300);
    EXPECT_EQ(host.controller.RecitationState(), State::Reciting);
    EXPECT_EQ(host.CallsOf("highlight").back(), (HostCall{host.now, "highlight", 0, 0}));
}

TEST(RecitationController, RepeatReturnsToPhraseZeroAfter300ms)
{
    SimulatedHost host;
    host.controller.Options().repeatOption = 1;
    host.controller.Options().maximizeOption = 1;
    host.controller.OnStart();
    EXPECT_EQ(host.CallsOf("maximize").size(), 1u);
    const int64_t end = 300 + 85650;
    host.RunUntil(end);
    EXPECT_EQ(host.controller.RecitationState(), State::Starting);
    EXPECT_EQ(host.controller.CurrentPhrase(), 0);
    EXPECT_EQ(host.CallsOf("invalidate").back().time, end);
    host.RunUntil(end + 299);
    // Phrase 0 again, queued ahead of its moment.
    ASSERT_EQ(host.CallsOf("play").size(), 55u);
    EXPECT_EQ(host.CallsOf("play")[54], (HostCall{end + RecitationController::kCuePoll, "play", 0}));
    EXPECT_EQ(host.controller.RecitationState(), State::Starting);
    host.RunUntil(end + 300);
    // And phrase 1 queued behind it.
    ASSERT_EQ(host.CallsOf("play").size(), 56u);
    EXPECT_EQ(host.blocks[54].HeardAt(host.openedAt), end + 300) << "the deliberate pause, and no more";
    EXPECT_EQ(host.CallsOf("play")[55].a, 1);
    EXPECT_EQ(host.controller.RecitationState(), State::Reciting);
    // The output stays open from one run to the next.
    EXPECT_EQ(host.CallsOf("open").size(), 1u);
    EXPECT_TRUE(host.CallsOf("close").empty());
    // The window keeps its size between the runs.
    EXPECT_TRUE(host.CallsOf("restore").empty());
    EXPECT_EQ(host.CallsOf("maximize").size(), 1u);
}

TEST(RecitationController, AMissingClipEndsTheRunQuietlyAfterThePhrasesBeforeIt)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedHost&)> breakIt;
        size_t loads, plays, opens;
    };
    const Case cases[] = {
        {"missing V17", [](SimulatedHost& h) { h.missingClips = {17}; }, 18, 17, 1},
        {"missing V00", [](SimulatedHost& h) { h.missingClips = {0}; }, 1, 0, 1},
        // Opened at Start and tried once more for the first clip.
        {"device fails to open", [](SimulatedHost& h) { h.openResult = 2; }, 1, 0, 2},
        {"queueing fails", [](SimulatedHost& h) { h.playSucceeds = false; }, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedHost host;
        host.controller.Options().maximizeOption = 1;
        c.breakIt(host);
        host.controller.OnStart();
        host.RunAll();
        EXPECT_EQ(host.CallsOf("load").size(), c.loads);
        EXPECT_EQ(host.CallsOf("play").size(), c.plays);
        EXPECT_EQ(host.CallsOf("open").size(), c.opens);
        EXPECT_EQ(host.controller.RecitationState(), State::Idle);
        EXPECT_EQ(host.CallsOf("restore").size(), 1u);
        EXPECT_FALSE(host.maximized);
    }
    // A failed queueing closes the device it opened; a failed open does not.
    SimulatedHost host;
    host.playSucceeds = false;
    host.controller.OnStart();
    host.RunAll();
    EXPECT_EQ(host.CallsOf("close").size(), 1u);
}

TEST(RecitationController, FreedColumnsReceivePhraseNPlus2WhenPhraseNStarts)
{
    SimulatedHost host;
    host.controller.OnStart();
    host.RunAll();
    std::vector<std::pair<int32_t, int32_t>> drawn;  // (phrase starting, phrase drawn)
    int32_t starting = -1;
    for (const auto& c : host.calls) {
        if (c.what == "draw") drawn.push_back({starting + 1, c.a});
        if (c.what == "erase") starting = c.a;
    }
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int32_t n = 3; n + 2 <= 53; ++n) expected.push_back({n, n + 2});
    EXPECT_EQ(drawn, expected);
    // With other column counts the later phrase moves with them.
    SimulatedHost narrow;
    narrow.columns = 4;
    narrow.controller.OnStart();
    narrow.RunAll();
    EXPECT_EQ(narrow.CallsOf("draw").front().a, 3);
    EXPECT_EQ(narrow.CallsOf("draw").back().a, 53);
}

TEST(RecitationController, MaximiseOptionMaximisesAtStartAndRestoresAtTheEnd)
{
    struct Case {
        int32_t option;
        bool maximizedBefore;
        size_t maximizes, restores, invalidates;
    };
    for (const Case c : {Case{1, false, 1, 1, 0}, Case{1, true, 0, 1, 1}, Case{0, false, 0, 0, 2},
                         Case{0, true, 0, 0, 2}}) {
        SimulatedHost host;
        host.controller.Options().maximizeOption = c.option;
        host.maximized = c.maximizedBefore;
        host.missingClips = {2};
        host.controller.OnStart();
        host.RunAll();
        EXPECT_EQ(host.CallsOf("maximize").size(), c.maximizes);
        EXPECT_EQ(host.CallsOf("restore").size(), c.restores);
        EXPECT_EQ(host.CallsOf("invalidate").size(), c.invalidates);
    }
}

TEST(RecitationController, CharTimerInIdleDoesNothing)
{
    SimulatedHost host;
    host.controller.OnTimer(RecitationController::CharTimer);
    EXPECT_TRUE(host.CallsOf("highlight").empty());
    EXPECT_EQ(host.controller.CharIndex(), 0);
    EXPECT_FALSE(host.TimerRunning(RecitationController::CharTimer));
}

TEST(RecitationController, TitleTimersShowAndHideTheTitleAndLeaveARecitationAlone)
{
    SimulatedHost host;
    host.SetTimer(RecitationController::TitleTimer, RecitationController::kTitleDelay);
    host.RunUntil(200);
    ASSERT_EQ(host.CallsOf("title").size(), 1u);
    EXPECT_EQ(host.CallsOf("title")[0].time, 200);
    // A recitation started while the title shows goes on when it is hidden.
    host.RunUntil(1000);
    host.controller.OnStart();
    host.RunUntil(6200);
    ASSERT_EQ(host.CallsOf("hidetitle").size(), 1u);
    EXPECT_EQ(host.CallsOf("hidetitle")[0].time, 6200);
    EXPECT_EQ(host.controller.RecitationState(), State::Reciting);
    EXPECT_EQ(host.CallsOf("title").size(), 1u);
}

TEST(RecitationController, OverlayTimerShowsTheOverlayOnce)
{
    SimulatedHost host;
    host.SetTimer(RecitationController::ShowOverlayTimer, RecitationController::kOverlayDelay);
    host.RunUntil(10000);
    ASSERT_EQ(host.CallsOf("overlay").size(), 1u);
    EXPECT_EQ(host.CallsOf("overlay")[0].time, 300);
}
