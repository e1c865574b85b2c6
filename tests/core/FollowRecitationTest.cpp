// Following the learner (追唱) on the simulated clock: no clip plays, each
// step of the learner lights the next character, a pause holds, the phrase
// moves on with the learner and the pass ends once its last character has
// had its time.
#include <gtest/gtest.h>

#include "core/PhraseTables.h"
#include "core/SimulatedHost.h"

using State = RecitationController::State;
using Pass = SimulatedHost::Pass;

namespace {

// Phrases 12 and 13 (5 and 4 characters), followed.
void Begin(SimulatedHost& host, int32_t first = 12, int32_t last = 13)
{
    // Both choices come before OnStart, because the controller refuses them once a recitation is
    // under way. An ASSERT that fails here leaves only this helper, and the calling test carries
    // on.
    ASSERT_TRUE(host.controller.SetPassage({first, last}));
    ASSERT_TRUE(host.controller.SetFollowing(true));
    host.controller.OnStart();
    host.RunUntil(RecitationController::kStartDelay);
    ASSERT_EQ(host.controller.RecitationState(), State::Reciting);
}

// The learner begins characters at the given moments.
void Chant(SimulatedHost& host, const std::vector<int64_t>& at)
{
    // The moments are absolute times on the host's clock, in ascending order. The clock is run to
    // each one first, so whatever falls due before it happens before the step.
    for (int64_t t : at) {
        host.RunUntil(t);
        host.controller.OnLearnerSteps(1);
    }
}

// Each pair is a phrase and the index of a character in it, counted from 0, in the order they were
// lit.
std::vector<std::pair<int32_t, int32_t>> Highlights(const SimulatedHost& host)
{
    std::vector<std::pair<int32_t, int32_t>> lit;
    for (const HostCall& c : host.CallsOf("highlight")) lit.push_back({c.a, c.b});
    return lit;
}

TEST(FollowRecitation, TheLearnersStepsLightTheCharactersAndNoClipSounds)
{
    SimulatedHost host;
    Begin(host);
    EXPECT_TRUE(host.CallsOf("highlight").empty()) << "nothing lit before the learner begins";
    EXPECT_EQ(host.CallsOf("passstart").size(), 1u);
    // However long they wait before they begin.
    host.RunUntil(5000);
    EXPECT_TRUE(host.CallsOf("highlight").empty());
    // The clock already stands at 5000, so the first step lights {12, 0} at once, and five steps
    // use up phrase 12.
    Chant(host, {5000, 5400, 5800, 6200, 6600});
    EXPECT_EQ(Highlights(host), (std::vector<std::pair<int32_t, int32_t>>{{12, 0}, {12, 1}, {12, 2}, {12, 3}, {12, 4}}));
    EXPECT_TRUE(host.CallsOf("erase").empty()) << "phrase 12 stays until the learner goes on";
    // A long breath, then phrase 13: 12 goes as 13 begins.
    Chant(host, {9000});
    ASSERT_EQ(host.CallsOf("erase").size(), 1u);
    EXPECT_EQ(host.CallsOf("erase")[0].a, 12);
    EXPECT_EQ(Highlights(host).back(), (std::pair<int32_t, int32_t>{13, 0}));
    Chant(host, {9300, 9600, 9900});
    // The clock has not moved since the step at 9900, so the end of the pass is still to come.
    EXPECT_EQ(host.controller.RecitationState(), State::Reciting) << "the last character still has its time";
    host.RunAll();
    EXPECT_EQ(host.controller.RecitationState(), State::Idle);
    // The pass ended with its last character's time (300 ms at speed 10).
    ASSERT_EQ(host.passes.size(), 1u);
    // The pass counts from the end of the start delay at 300, not from the first step at 5000, so
    // the learner's wait is part of it. It ends at 9900 + 300 = 10200 with both phrases heard.
    EXPECT_EQ(host.passes[0], (Pass{300, 9900 + 300, 12, 13, 2, true}));
    for (const char* never : {"load", "open", "play"}) EXPECT_TRUE(host.CallsOf(never).empty()) << never;
}

TEST(FollowRecitation, TwoStepsAtOnceLightTwoAndStepsBeyondThePassageLightNothing)
{
    SimulatedHost host;
    Begin(host, 48, 48);  // 2 characters
    // Both characters light within the one call, without the clock moving between them.
    host.controller.OnLearnerSteps(2);
    EXPECT_EQ(Highlights(host), (std::vector<std::pair<int32_t, int32_t>>{{48, 0}, {48, 1}}));
    // The passage is used up, so these three are dropped and the count stays at 2. The pass still
    // ends by itself afterwards.
    host.controller.OnLearnerSteps(3);
    EXPECT_EQ(Highlights(host).size(), 2u);
    host.RunAll();
    EXPECT_EQ(host.controller.RecitationState(), State::Idle);
}

TEST(FollowRecitation, StopEndsAtOnceAsNotCompletedAndRepeatStartsThePassageAgain)
{
    {
        SimulatedHost host;
        Begin(host);
        Chant(host, {400, 800});
        host.controller.OnStop();
        EXPECT_EQ(host.controller.RecitationState(), State::Idle) << "no clip to wait for";
        ASSERT_EQ(host.passes.size(), 1u);
        EXPECT_FALSE(host.passes[0].completed);
        // Two of phrase 12's five characters were lit, and a phrase counts as heard only when it
        // is whole.
        EXPECT_EQ(host.passes[0].heard, 0);
        host.controller.OnLearnerSteps(1);
        EXPECT_EQ(Highlights(host).size(), 2u) << "nothing lights once it has ended";
    }
    {
        SimulatedHost host;
        host.controller.Options().repeatOption = 1;
        Begin(host, 48, 48);
        Chant(host, {400, 700});
        // The pass has ended by now and the 300 ms delay before the next one is running. That
        // delay is over by 1400 at the latest, hence the check at 1500.
        host.RunUntil(1100);
        EXPECT_EQ(host.controller.RecitationState(), State::Starting);
        host.controller.OnLearnerSteps(1);
        EXPECT_EQ(Highlights(host).size(), 2u) << "between passes a step lights nothing";
        host.RunUntil(1500);
        EXPECT_EQ(host.controller.RecitationState(), State::Reciting);
        // The step made between the passes was not saved up: had it counted, this one would light
        // {48, 1} instead of {48, 0}.
        Chant(host, {1600});
        EXPECT_EQ(Highlights(host).back(), (std::pair<int32_t, int32_t>{48, 0}));
        EXPECT_EQ(host.passes.size(), 1u);
        EXPECT_TRUE(host.passes[0].completed);
    }
}

TEST(FollowRecitation, FollowingIsChosenOnlyWhileIdleAndWithoutItTheClipsPlayAsBefore)
{
    SimulatedHost host;
    host.controller.SetPassage({12, 12});
    host.controller.OnStart();
    // OnStart has already left the idle state, although the start delay is not over, so the choice
    // is refused and the clip plays.
    EXPECT_FALSE(host.controller.SetFollowing(true));
    host.RunAll();
    EXPECT_FALSE(host.controller.Following());
    EXPECT_EQ(host.CallsOf("play").size(), 1u);
    host.controller.OnLearnerSteps(1);
    // The five are phrase 12's characters, lit in time with its clip; the learner's step adds no
    // sixth.
    EXPECT_EQ(Highlights(host).size(), 5u) << "steps mean nothing unless following";
}

}  // namespace
