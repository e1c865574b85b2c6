// The follower on the onsets of chants that stand in for a learner, and on
// onsets made by hand.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/PhraseTables.h"
#include "listening/Follower.h"
#include "listening/ListeningTestSupport.h"

using namespace listeningtest;

namespace {

// How the highlight stood against the learner over a whole chant.
struct FollowedRun {
    int rightlyBegun = 0;  // characters whose onset was taken within 60 ms of the truth
    double withinOne = 0;  // share of the true onsets at which the highlight was within one
    int mostAhead = -1000;
    double tempo = 0;
};

FollowedRun Follow(const learner::Voice& voice, const Follower::Passage& passage)
{
    Follower f(passage);
    std::vector<std::pair<int64_t, int>> lit;  // when the highlight moved, and where to
    for (const Onset& o : Detect(voice.samples))
        if (f.Offer(o)) lit.push_back({o.decidedAt, f.Position()});
    auto litAt = [&](int64_t t) {
        int at = -1;
        for (const auto& [when, place] : lit)
            if (when <= t) at = place;
        return at;
    };
    FollowedRun r;
    for (size_t j = 0; j < voice.onsets.size(); ++j)
        if (f.Begun()[j] >= 0 && std::llabs(f.Begun()[j] - voice.onsets[j]) <= learner::MsToSamples(60)) ++r.rightlyBegun;
    int within = 0;
    const int64_t latency = learner::MsToSamples(60);
    for (size_t i = 0; i < voice.onsets.size(); ++i)
        if (std::abs(litAt(voice.onsets[i] + latency) - static_cast<int>(i)) <= 1) ++within;
    r.withinOne = static_cast<double>(within) / static_cast<double>(voice.onsets.size());
    for (int64_t t = 0; t < static_cast<int64_t>(voice.samples.size()); t += 55) {
        const int truth = static_cast<int>(std::upper_bound(voice.onsets.begin(), voice.onsets.end(), t) - voice.onsets.begin()) - 1;
        r.mostAhead = std::max(r.mostAhead, litAt(t) - truth);
    }
    r.tempo = f.Tempo();
    return r;
}

TEST(FollowerTest, TheHighlightKeepsUpWithALearnerAtAnotherPaceThanTheVoice)
{
    struct Case {
        const char* what;
        learner::Plan plan;
        int modelSpeed;
    };
    auto noisy = [](learner::Plan p) {
        p.noiseDbfs = -42;
        p.reverb = 0.5;
        return p;
    };
    auto voiceAlone = [](learner::Plan p) {
        p.clipLetter = 'W';
        return p;
    };
    const Case cases[] = {
        {"clips 13, voice 10", LearnerOfClips(13, 2), 10},
        {"clips 17, voice 10", LearnerOfClips(17, 3), 10},
        {"clips 17, voice 17", LearnerOfClips(17, 4), 17},
        {"clips 10, voice 17 (the learner faster)", LearnerOfClips(10, 5), 17},
        {"clips 13, noisy room, voice 13", noisy(LearnerOfClips(13, 6)), 13},
        {"synthetic 17, voice 13", SyntheticLearner(17, 7), 13},
        {"the voice alone 13, voice 10", voiceAlone(LearnerOfClips(13, 8)), 10},
        {"the voice alone 17, noisy room, voice 13", noisy(voiceAlone(LearnerOfClips(17, 9))), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const learner::Voice voice = learner::Make(c.plan);
        const FollowedRun r = Follow(voice, {0, 53, c.modelSpeed, 0});
        EXPECT_GE(r.withinOne, 0.95);
        EXPECT_LE(r.mostAhead, 2);
        EXPECT_GE(r.rightlyBegun, PhraseTables::kTotalCharacters - 3) << "each character taken at its own onset";
        EXPECT_NEAR(r.tempo, static_cast<double>(c.plan.speed) / c.modelSpeed, 0.12);
    }
}

// Onsets made by hand: clear ones follow a breath and stand as loud as the
// others.
Onset At(double seconds, bool breath = true, float attack = 70)
{
    Onset o;
    o.sample = learner::MsToSamples(seconds * 1000);
    o.decidedAt = o.sample + 165;
    o.dipShare = breath ? 1.0f : 0.3f;
    o.attackDb = attack;
    return o;
}

TEST(FollowerTest, APauseHoldsTheHighlightAndTheNextSyllableMovesItOnByOne)
{
    // Phrase 4 (舎利子) at speed 10: 350 ms a character.
    Follower f({4, 5, 10, 0});
    EXPECT_FALSE(f.Offer(At(0.0, false))) << "the first syllable rises out of quiet";
    EXPECT_TRUE(f.Offer(At(0.1)));
    EXPECT_TRUE(f.Offer(At(0.45)));
    EXPECT_EQ(f.Position(), 1);
    EXPECT_TRUE(f.Offer(At(9.0))) << "however long the learner held";
    EXPECT_EQ(f.Position(), 2);
    EXPECT_EQ(f.PhraseOf(3), 5);
    EXPECT_EQ(f.CharacterOf(3), 0);
}

TEST(FollowerTest, WhatComesTooSoonOrSoftIsLetGo)
{
    Follower f({4, 5, 10, 0});
    ASSERT_TRUE(f.Offer(At(0.0)));
    EXPECT_FALSE(f.Offer(At(0.1))) << "a knock or a consonant before the vowel";
    EXPECT_FALSE(f.Offer(At(0.25, false))) << "no breath, and the character has had little of its time";
    EXPECT_TRUE(f.Offer(At(0.35)));
    EXPECT_TRUE(f.Offer(At(0.7)));
    EXPECT_TRUE(f.Offer(At(1.05)));
    // The soft end of a syllable (the devoiced く of やく), however clear
    // the dip before it.
    EXPECT_FALSE(f.Offer(At(1.3, true, 58)));
    EXPECT_TRUE(f.Offer(At(1.4)));
    EXPECT_EQ(f.Position(), 4);
}

TEST(FollowerTest, TwoSyllablesRunTogetherAreBothTakenOnceTheNextComesLate)
{
    Follower f({4, 5, 10, 0});
    for (double t : {0.0, 0.35, 0.7}) ASSERT_TRUE(f.Offer(At(t)));
    // Legato: the next one without a breath, a little early; then the one
    // after it at its time from there.
    EXPECT_FALSE(f.Offer(At(0.96, false)));
    EXPECT_EQ(f.Position(), 2);
    EXPECT_TRUE(f.Offer(At(1.3)));
    EXPECT_EQ(f.Position(), 4);
    EXPECT_EQ(f.Begun()[3], At(0.96).sample);
}

TEST(FollowerTest, ThePassageEndsAtItsLastCharacter)
{
    Follower f({48, 48, 10, 0});  // 2 characters
    EXPECT_EQ(f.CharacterCount(), 2);
    EXPECT_TRUE(f.Offer(At(0.0)));
    EXPECT_TRUE(f.Offer(At(0.3)));
    EXPECT_TRUE(f.Finished());
    EXPECT_FALSE(f.Offer(At(2.0)));
    EXPECT_EQ(f.Position(), 1);
}

TEST(FollowerTest, ThePauseAfterAPhraseIsPartOfItsLastCharactersTime)
{
    // Phrase 48's two characters of 300 ms, then 2 s of pause.
    Follower paused({48, 49, 10, 20});
    EXPECT_EQ(paused.ModelInterval(0), 300 * 11025 / 1000);
    EXPECT_EQ(paused.ModelInterval(1), 2300 * 11025 / 1000);
    Follower slow({48, 49, 20, 0});
    EXPECT_EQ(slow.ModelInterval(1), 600 * 11025 / 1000);
}

}  // namespace
