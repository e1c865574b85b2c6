#pragma once
// Where in a recording each character of its passage was begun: the onset
// detector over the whole recording and the follower over its onsets, as
// they run while the learner chants. What the playback lights by and the
// pace chart measures.
#include <cstdint>
#include <vector>

#include "listening/Follower.h"
#include "listening/RecordingReader.h"

struct FollowAnalysis {
    Follower::Passage passage;
    struct Place {
        int phrase;
        int character;
        int64_t begun;         // the sample the learner began it at; -1 when they did not
        int64_t modelInterval; // samples to the next character at the voice's pace
    };
    std::vector<Place> places;  // every character of the passage, in order
    double tempo = 1.0;         // the learner's duration against the voice's

    static FollowAnalysis Of(const Recording& recording);
    static FollowAnalysis Of(const std::vector<int16_t>& samples, const Follower::Passage& passage);
};
