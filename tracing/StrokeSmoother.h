#pragma once
// Takes the jitter out of the pen's path without making the ink trail
// behind it: an adaptive low-pass filter whose cut-off rises with speed
// (slow, careful movement is smoothed hard; a quick stroke barely at all),
// over position and pressure. Times in milliseconds, positions in sheet units.
#include <cstdint>

#include "tracing/InkStroke.h"

class StrokeSmoother {
public:
    struct Tuning {
        double minCutoffHz = 2.5;        // at rest
        double speedCoefficient = 0.1;   // extra Hz per unit/s
        double derivativeCutoffHz = 4.0;  // how soon a change of speed counts
        double pressureCutoffHz = 8.0;
    };

    StrokeSmoother() = default;
    explicit StrokeSmoother(const Tuning& tuning) : m_tuning(tuning) {}

    // Starts a new stroke at this point, which is taken as it is.
    void Reset(const InkPoint& first);
    // The smoothed point for the next raw one.
    InkPoint Filter(const InkPoint& raw);

private:
    static double Alpha(double cutoffHz, double dtSeconds);

    Tuning m_tuning;
    InkPoint m_last{};
    double m_dx = 0, m_dy = 0;  // smoothed velocity, units/s
    bool m_started = false;
};
