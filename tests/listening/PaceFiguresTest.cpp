// The pace figures, from chants that stand in for a learner and from
// analyses made by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/PhraseTables.h"
#include "listening/ListeningTestSupport.h"
#include "listening/PaceFigures.h"

using namespace listeningtest;

namespace {

TEST(PaceFiguresTest, EachPhrasesPaceIsWithinFivePerCentOfTheLearnersTruePace)
{
    struct Case {
        const char* what;
        learner::Plan plan;
        int voiceSpeed;
    };
    const Case cases[] = {
        {"clips at 13 against the voice at 10", LearnerOfClips(13, 11), 10},
        {"clips at 17 against the voice at 13", LearnerOfClips(17, 12), 13},
        {"synthetic at 17 against the voice at 17", SyntheticLearner(17, 13), 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const learner::Voice voice = learner::Make(c.plan);
        const PaceFigures f = PaceFigures::Of(FollowAnalysis::Of(voice.samples, {0, 53, c.voiceSpeed, 0}));
        ASSERT_EQ(f.phrases.size(), 54u);
        int worst = -1;
        double worstError = 0;
        for (size_t i = 0; i < f.phrases.size(); ++i) {
            const double truth = learner::TruePace(voice, i);
            ASSERT_GT(truth, 0);
            const double error = std::abs(f.phrases[i].learnerCpm - truth) / truth;
            if (error > worstError) {
                worstError = error;
                worst = static_cast<int>(i);
            }
        }
        std::printf("%s: worst phrase %d, %.2f %% from the true pace\n", c.what, worst, 100 * worstError);
        EXPECT_LE(worstError, 0.05) << "phrase " << worst;
        // The learner is slower than the voice by the ratio of the speeds,
        // give or take their unsteadiness.
        EXPECT_NEAR(f.whole.modelCpm / f.whole.learnerCpm, static_cast<double>(c.plan.speed) / c.voiceSpeed, 0.05);
    }
}

TEST(PaceFiguresTest, TheVoicesPaceIsItsCharacterTimesAtTheChosenSpeed)
{
    // Phrase 4 (舎利子): 350 ms a character, 170 a minute at speed 10; 
    // at speed 20 half that.
    for (int speed : {10, 20}) {
        const learner::Voice voice = learner::Make([&] {
            learner::Plan p = SyntheticLearner(speed);
            p.first = p.last = 4;
            return p;
        }());
        const PaceFigures f = PaceFigures::Of(FollowAnalysis::Of(voice.samples, {4, 4, speed, 0}));
        ASSERT_EQ(f.phrases.size(), 1u);
        EXPECT_EQ(f.phrases[0].phrase, 4);
        EXPECT_EQ(f.phrases[0].intervals, 2);
        EXPECT_NEAR(f.phrases[0].modelCpm, 60000.0 / (350.0 * speed / 10), 0.5);
    }
}

TEST(PaceFiguresTest, AnUnsteadyBeatSpreadsWideAndASteadyOneHardlyAtAll)
{
    auto spreadWith = [](int jitterMs) {
        learner::Plan p = SyntheticLearner(13, 21);
        p.last = 20;
        p.holdPhrase = -1;
        p.jitterMs = jitterMs;
        const learner::Voice voice = learner::Make(p);
        return PaceFigures::Of(FollowAnalysis::Of(voice.samples, {0, 20, 13, 0})).whole.spreadPercent;
    };
    const double steady = spreadWith(0), unsteady = spreadWith(80);
    EXPECT_LT(steady, 3.0);
    // Intervals moved evenly by up to 80 ms of about 400: a deviation near 12 %.
    EXPECT_GT(unsteady, 7.0);
    EXPECT_LT(unsteady, 18.0);
}

FollowAnalysis::Place At(int phrase, int character, double seconds)
{
    return {phrase, character, seconds < 0 ? -1 : static_cast<int64_t>(std::llround(seconds * 11025)),
            static_cast<int64_t>(PhraseTables::CharacterTime(phrase, character)) * 11025 / 1000};
}

TEST(PaceFiguresTest, OnlyIntervalsBetweenTwoBegunCharactersOfOnePhraseCount)
{
    FollowAnalysis a;
    // Phrase 13 (300 ms characters): the third never begun; then phrase 14
    // after a long breath, of which only its first was begun.
    a.places = {At(13, 0, 0.0), At(13, 1, 0.4), At(13, 2, -1), At(13, 3, 1.2),
                At(14, 0, 5.0), At(14, 1, -1), At(14, 2, -1), At(14, 3, -1)};
    const PaceFigures f = PaceFigures::Of(a);
    ASSERT_EQ(f.phrases.size(), 2u);
    EXPECT_EQ(f.phrases[0].intervals, 1);
    EXPECT_NEAR(f.phrases[0].learnerCpm, 150.0, 0.1);
    EXPECT_NEAR(f.phrases[0].modelCpm, 200.0, 0.5);
    EXPECT_EQ(f.phrases[0].spreadPercent, 0) << "one interval has no spread";
    EXPECT_EQ(f.phrases[1].intervals, 0);
    EXPECT_EQ(f.phrases[1].learnerCpm, 0);
    EXPECT_NEAR(f.phrases[1].modelCpm, 200.0, 0.5) << "the voice's pace stands";
    EXPECT_EQ(f.whole.intervals, 1);
}

}  // namespace
