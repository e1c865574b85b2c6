/*
 * Walks the places once, taking neighbours with the same phrase number as one group, and turns the
 * gaps between their beginnings into pace and spread. Each measured gap is added to two sums, the
 * phrase's and the whole recitation's, so the whole weighs every gap alike and is no average of
 * the phrases' figures.
 */
#include "listening/PaceFigures.h"

#include <cmath>

namespace {

constexpr double kRate = 11025;

struct Sums {
    int count = 0;
    double learner = 0;  // samples
    double model = 0;    // samples
    double ratio = 0, ratioSquared = 0;

    void Add(double learnerInterval, double modelInterval)
    {
        ++count;
        learner += learnerInterval;
        model += modelInterval;
        const double r = learnerInterval / modelInterval;
        ratio += r;
        ratioSquared += r * r;
    }

    void Into(PhrasePace& p) const
    {
        p.intervals = count;
        if (count == 0) return;
        // Four intervals lasting 44100 samples together give 60 * 11025 * 4 / 44100 = 60
        // characters per minute.
        p.learnerCpm = 60.0 * kRate * count / learner;
        p.modelCpm = 60.0 * kRate * count / model;
        if (count < 2) return;
        const double mean = ratio / count;
        // Rounding could bring the difference just below zero, and the root would then be NaN.
        // Ratios 0.8 and 1.2 give (2.08 - 2) / 1 = 0.08, a spread of about 28 per cent.
        const double variance = std::max(0.0, (ratioSquared - count * mean * mean) / (count - 1));
        p.spreadPercent = 100.0 * std::sqrt(variance) / mean;
    }
};

}  // namespace

PaceFigures PaceFigures::Of(const FollowAnalysis& analysis)
{
    PaceFigures figures;
    Sums whole;
    const auto& places = analysis.places;
    for (size_t j = 0; j < places.size();) {
        const int phrase = places[j].phrase;
        Sums sums;
        double allModel = 0;
        int all = 0;
        size_t k = j;
        for (; k + 1 < places.size() && places[k + 1].phrase == phrase; ++k) {
            allModel += static_cast<double>(places[k].modelInterval);
            ++all;
            // One character never begun takes out the interval on either side of it.
            if (places[k].begun < 0 || places[k + 1].begun < 0) continue;
            const double learner = static_cast<double>(places[k + 1].begun - places[k].begun);
            sums.Add(learner, static_cast<double>(places[k].modelInterval));
            whole.Add(learner, static_cast<double>(places[k].modelInterval));
        }
        PhrasePace pace;
        pace.phrase = phrase;
        sums.Into(pace);
        // The voice's pace stands for the phrase even where the learner's
        // could not be measured.
        if (pace.intervals == 0 && all > 0) pace.modelCpm = 60.0 * kRate * all / allModel;
        figures.phrases.push_back(pace);
        j = k + 1;
    }
    figures.whole.phrase = -1;
    whole.Into(figures.whole);
    return figures;
}
