/*
 * Detects all onsets first, then offers them in order to a follower and copies its final state
 * into one place per character.
 */
#include "listening/FollowAnalysis.h"

#include "listening/OnsetDetector.h"

FollowAnalysis FollowAnalysis::Of(const Recording& recording)
{
    const RecordingTags& t = recording.tags;
    return Of(recording.samples, {t.first, t.last, t.speed, t.pause});
}

FollowAnalysis FollowAnalysis::Of(const std::vector<int16_t>& samples, const Follower::Passage& passage)
{
    OnsetDetector detector;
    std::vector<Onset> onsets;
    detector.Feed(samples.data(), samples.size(), onsets);
    Follower follower(passage);
    // Taking one onset can also assign an earlier one that was let go, so the beginnings are read
    // only after this loop.
    for (const Onset& o : onsets) follower.Offer(o);
    FollowAnalysis a;
    a.passage = passage;
    a.tempo = follower.Tempo();
    for (int j = 0; j < follower.CharacterCount(); ++j)
        a.places.push_back({follower.PhraseOf(j), follower.CharacterOf(j), follower.Begun()[static_cast<size_t>(j)],
                            follower.ModelInterval(j)});
    return a;
}
