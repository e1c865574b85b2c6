#pragma once
// The learner's pace phrase by phrase against the voice's at the chosen
// speed, and how steady their beat was: from the moments they began each
// character. Only the intervals between two characters of one phrase count,
// both begun, since between phrases the learner may breathe as they like.
#include <vector>

#include "listening/FollowAnalysis.h"

struct PhrasePace {
    int phrase = 0;
    int intervals = 0;         // the learner's, measured
    double learnerCpm = 0;     // characters per minute; 0 without an interval
    double modelCpm = 0;       // the voice's, over the same intervals (all when none was measured)
    // The spread of the learner's intervals, each against the voice's for
    // that character: the deviation over the mean, in per cent; 0 with
    // fewer than two intervals.
    double spreadPercent = 0;
};

struct PaceFigures {
    std::vector<PhrasePace> phrases;  // every phrase of the passage, in order
    PhrasePace whole;                 // all the intervals together; its phrase is -1

    static PaceFigures Of(const FollowAnalysis& analysis);
};
