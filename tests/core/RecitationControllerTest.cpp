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

TEST(RecitationController, StartShowsThePageAndWaits300msForTheFirstClip)
{
    SimulatedHost host;
    host.controller.OnStart();
    EXPECT_EQ(host.controller.RecitationState(), State::Starting);
    EXPECT_EQ(host.controller.CurrentPhrase(), 0);
    ASSERT_EQ(host.CallsOf("invalidate").size(), 1u);

    host.RunUntil(299);
    EXPECT_TRUE(host.CallsOf("load").empty());
    host.RunUntil(300);
    ASSERT_EQ(host.CallsOf("load").size(), 1u);
    EXPECT_EQ(host.CallsOf("open").at(0), (HostCall{300, "open", 11025, 1601}));
    EXPECT_EQ(host.controller.RecitationState(), State::Reciting);
    EXPECT_EQ(host.CallsOf("highlight").at(0), (HostCall{300, "highlight", 0, 0}));
}

// A run with the defaults: every clip once, back to back, every character
// highlighted when the time of the one before it has run out, idle at the end.
TEST(RecitationController, DefaultRunPlaysAll54ClipsAndHighlightsEveryCharacterOnTime)
{
    SimulatedHost host;
    host.controller.OnStart();
    host.RunAll();

    const auto plays = host.CallsOf("play");
    ASSERT_EQ(plays.size(), 54u);
    int64_t clipStart = 300;
    const auto highlights = HighlightTimes(host);
    ASSERT_EQ(highlights.size(), 266u);
    for (int32_t n = 0; n < 54; ++n) {
        EXPECT_EQ(plays[n].a, n);
        // Each clip starts as soon as the previous one's done message is handled.
        EXPECT_EQ(plays[n].time, clipStart) << "phrase " << n;
        int64_t t = clipStart;
        for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k) {
            EXPECT_EQ(highlights.at({n, k}), t) << "phrase " << n << " character " << k;
            t += PhraseTables::CharacterTime(n, k);
        }
        clipStart += PhraseTotal(n);
    }
    EXPECT_EQ(clipStart, 300 + 85650);
    EXPECT_EQ(host.controller.RecitationState(), State::Idle);
    EXPECT_EQ(host.CallsOf("close").size(), 54u);
    EXPECT_EQ(host.CallsOf("erase").size(), 54u);
    // Start and the end of the run each repaint the whole view.
    EXPECT_EQ(host.CallsOf("invalidate").size(), 2u);
    EXPECT_FALSE(host.TimerRunning(RecitationController::CharTimer));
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
    EXPECT_EQ(host.CallsOf("play").size(), 54u);
    EXPECT_EQ(host.controller.RecitationState(), State::Starting);
    host.RunUntil(end + 300);
    EXPECT_EQ(host.CallsOf("play").size(), 55u);
    EXPECT_EQ(host.CallsOf("play").back().a, 0);
    EXPECT_EQ(host.controller.RecitationState(), State::Reciting);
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
        {"missing V17", [](SimulatedHost& h) { h.missingClips = {17}; }, 18, 17, 17},
        {"missing V00", [](SimulatedHost& h) { h.missingClips = {0}; }, 1, 0, 0},
        {"device fails to open", [](SimulatedHost& h) { h.openResult = 2; }, 1, 0, 1},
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
        if (c.what == "play") starting = c.a;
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
