/*
 * Filters each raw point against the last smoothed one: the smoothed velocity gives a speed, and
 * the speed decides how much of the new step is accepted.
 */
#include "tracing/StrokeSmoother.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// The share of a step let through: 2.5 Hz at 8 ms gives a tau of about 0.064 s and a share of
// about 0.11.
double StrokeSmoother::Alpha(double cutoffHz, double dtSeconds)
{
    const double tau = 1.0 / (2 * kPi * cutoffHz);
    return 1.0 / (1.0 + tau / dtSeconds);
}

void StrokeSmoother::Reset(const InkPoint& first)
{
    m_last = first;
    m_dx = m_dy = 0;
    m_started = true;
}

InkPoint StrokeSmoother::Filter(const InkPoint& raw)
{
    if (!m_started) {
        Reset(raw);
        return raw;
    }
    // Events can share a time stamp; a millisecond keeps the filter defined.
    const double dt = std::max<double>(1.0, static_cast<double>(raw.t) - m_last.t) / 1000.0;
    const double aD = Alpha(m_tuning.derivativeCutoffHz, dt);
    m_dx += aD * ((raw.x - m_last.x) / dt - m_dx);
    m_dy += aD * ((raw.y - m_last.y) / dt - m_dy);
    const double speed = std::hypot(m_dx, m_dy);
    const double a = Alpha(m_tuning.minCutoffHz + m_tuning.speedCoefficient * speed, dt);
    const double aP = Alpha(m_tuning.pressureCutoffHz, dt);
    InkPoint out = raw;
    out.x = static_cast<float>(m_last.x + a * (raw.x - m_last.x));
    out.y = static_cast<float>(m_last.y + a * (raw.y - m_last.y));
    out.pressure = static_cast<float>(m_last.pressure + aP * (raw.pressure - m_last.pressure));
    // The smoothed point is kept, so the next step and velocity are measured from it.
    m_last = out;
    return out;
}
