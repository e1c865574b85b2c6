#include "tracing/MouseSmoother.h"

#include <algorithm>
#include <cmath>

namespace {

// Points of the curve at most this far apart, in sheet units.
constexpr double kStep = 1.0;

using Vec = SheetPoint;
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double Length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y); }
Vec At(const InkPoint& p) { return {p.x, p.y}; }

double DistanceToSegment(Vec p, Vec a, Vec b)
{
    const Vec ab = b - a, ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    const double t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0, 1.0) : 0.0;
    return Length(p - (a + t * ab));
}

Vec Unit(Vec a)
{
    const double l = Length(a);
    return l > 1e-12 ? (1 / l) * a : Vec{1, 0};
}

Vec Rotated(Vec a, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {a.x * c - a.y * s, a.x * s + a.y * c};
}

// The widest a curve may leave the direction of a chord d long at its end
// and still keep within a pixel or so of it (an arch over the chord rises a
// quarter of d times the sine at its ends), so that a long straight run
// stays straight up to a bend while a short one may bend freely.
double Leeway(double d, double pixel) { return std::asin(std::min(1.0, 5 * pixel / std::max(d, 1e-9))); }

}  // namespace

MouseSmoother::Tangents MouseSmoother::TangentsAt(size_t j) const
{
    const Vec in = At(Control(j)) - At(Control(j - 1)), out = At(Control(j + 1)) - At(Control(j));
    const Vec u1 = Unit(in), u2 = Unit(out);
    // The turn, and the directions each side allows: a smooth bend takes
    // the middle of them; where they do not meet, the path has a corner.
    const double turn = std::atan2(u1.x * u2.y - u1.y * u2.x, u1.x * u2.x + u1.y * u2.y);
    const double a1 = Leeway(Length(in), m_tolerance), a2 = Leeway(Length(out), m_tolerance);
    const double lo = std::max(-a1, turn - a2), hi = std::min(a1, turn + a2);
    if (lo > hi) return {u1, u2};
    const Vec u = Rotated(u1, std::clamp(turn / 2, lo, hi));
    return {u, u};
}

void MouseSmoother::Reset(const InkPoint& first, double pixel)
{
    m_tolerance = std::isfinite(pixel) && pixel > 1e-3 ? pixel : 1.0;
    m_anchors = {first};
    m_run.clear();
    m_points = {first};
    m_settledSegments = 0;
    m_settledPoints = 1;
}

double MouseSmoother::Reach() const
{
    // A little over a pixel: a line at any slope stays within half a pixel
    // of its positions, and so within a pixel of the chord between two of them.
    return m_tolerance * 1.05;
}

void MouseSmoother::Split(const InkPoint& from, size_t first, size_t end, const InkPoint& to)
{
    // The position farthest off the chord, if one is too far, is where the
    // path bends: an anchor there, and each side looked at again.
    double worst = Reach();
    size_t bend = end;
    for (size_t i = first; i < end; ++i) {
        const double d = DistanceToSegment(At(m_run[i]), At(from), At(to));
        if (d > worst) worst = d, bend = i;
    }
    if (bend == end) return;
    Split(from, first, bend, m_run[bend]);
    const InkPoint& last = m_anchors.back();
    if (m_run[bend].x != last.x || m_run[bend].y != last.y) m_anchors.push_back(m_run[bend]);
    m_bent = bend + 1;
    Split(m_run[bend], bend + 1, end, to);
}

const InkPoint& MouseSmoother::Control(size_t j) const { return j < m_anchors.size() ? m_anchors[j] : m_run.back(); }

void MouseSmoother::AppendSegment(size_t i)
{
    // A cubic from anchor to anchor (the last to the tip), leaving and
    // reaching each in its tangent, as long as the chord; at the ends of
    // the path it runs out straight (no bend at its very end).
    const InkPoint& from = Control(i);
    const InkPoint& to = Control(i + 1);
    const Vec p1 = At(from), p2 = At(to);
    const double d = Length(p2 - p1);
    const bool first = i == 0, last = i + 1 == m_anchors.size();
    Vec m1 = p2 - p1, m2 = p2 - p1;
    if (!first) m1 = d * TangentsAt(i).out;
    if (!last) m2 = d * TangentsAt(i + 1).in;
    if (first && !last) m1 = 0.5 * (3.0 * (p2 - p1) - m2);
    if (last && !first) m2 = 0.5 * (3.0 * (p2 - p1) - m1);
    const int pieces = std::clamp(static_cast<int>(std::ceil(d / kStep)), 1, 4096);
    for (int k = 1; k <= pieces; ++k) {
        const double u = static_cast<double>(k) / pieces;
        InkPoint q = to;
        if (k < pieces) {
            const double u2 = u * u, u3 = u2 * u;
            const Vec v = (2 * u3 - 3 * u2 + 1) * p1 + (u3 - 2 * u2 + u) * m1 + (-2 * u3 + 3 * u2) * p2 + (u3 - u2) * m2;
            q.x = static_cast<float>(v.x);
            q.y = static_cast<float>(v.y);
            q.pressure = static_cast<float>(from.pressure + (to.pressure - from.pressure) * u);
            q.t = from.t + static_cast<uint32_t>(std::lround((to.t - from.t) * u));
        }
        m_points.push_back(q);
    }
}

size_t MouseSmoother::Add(const InkPoint& raw)
{
    const InkPoint& last = m_run.empty() ? m_anchors.back() : m_run.back();
    if (raw.x == last.x && raw.y == last.y) return m_points.size();  // nothing moved
    m_bent = 0;
    const InkPoint from = m_anchors.back();
    Split(from, 0, m_run.size(), raw);
    m_run.erase(m_run.begin(), m_run.begin() + static_cast<std::ptrdiff_t>(m_bent));
    m_run.push_back(raw);

    const size_t kept = m_settledPoints;
    m_points.resize(m_settledPoints);
    // A segment is settled once the anchor after its end is there: the tip
    // no longer shapes it.
    while (m_settledSegments + 3 <= m_anchors.size()) {
        AppendSegment(m_settledSegments++);
        m_settledPoints = m_points.size();
    }
    for (size_t i = m_settledSegments; i < m_anchors.size(); ++i) AppendSegment(i);
    return kept;
}
