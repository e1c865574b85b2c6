#include "tracing/StrokeShape.h"

#include <algorithm>
#include <cmath>

namespace StrokeShapes {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Spline samples at most this far apart, in sheet units.
constexpr double kSampleStep = 1.0;
// The thinnest a pen's stroke gets, at the lightest touch or the very tip.
constexpr double kMinShare = 0.15;

struct Sample {
    double x, y, pressure, s;  // s: arc length from the start
};

// Plain and quick; the library's hypot takes care over extremes that
// sheet coordinates never reach.
double Length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

double CatmullRom(double p0, double p1, double p2, double p3, double t)
{
    const double t2 = t * t, t3 = t2 * t;
    return 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
}

std::vector<InkPoint> Distinct(const std::vector<InkPoint>& points)
{
    std::vector<InkPoint> out;
    out.reserve(points.size());
    for (const InkPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (!out.empty() && Length(p.x - out.back().x, p.y - out.back().y) < 0.05) {
            out.back().pressure = std::max(out.back().pressure, p.pressure);
            continue;
        }
        out.push_back(p);
    }
    return out;
}

std::vector<Sample> Samples(const std::vector<InkPoint>& p)
{
    std::vector<Sample> out;
    out.reserve(p.size() * 3);
    const size_t n = p.size();
    double s = 0;
    out.push_back({p[0].x, p[0].y, p[0].pressure, 0});
    for (size_t i = 0; i + 1 < n; ++i) {
        const InkPoint& a = p[i > 0 ? i - 1 : i];
        const InkPoint& b = p[i];
        const InkPoint& c = p[i + 1];
        const InkPoint& d = p[i + 2 < n ? i + 2 : i + 1];
        const double len = Length(c.x - b.x, c.y - b.y);
        const int pieces = std::clamp(static_cast<int>(std::ceil(len / kSampleStep)), 1, 24);
        for (int k = 1; k <= pieces; ++k) {
            const double t = static_cast<double>(k) / pieces;
            Sample q;
            q.x = CatmullRom(a.x, b.x, c.x, d.x, t);
            q.y = CatmullRom(a.y, b.y, c.y, d.y, t);
            q.pressure = b.pressure + (c.pressure - b.pressure) * t;
            s += Length(q.x - out.back().x, q.y - out.back().y);
            q.s = s;
            out.push_back(q);
        }
    }
    return out;
}

double Ease(double u) { return std::sin(std::clamp(u, 0.0, 1.0) * kPi / 2); }

double SignedArea(const std::vector<SheetPoint>& pts)
{
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const SheetPoint& p = pts[i];
        const SheetPoint& q = pts[i + 1 < pts.size() ? i + 1 : 0];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Adds one closed part to the shape, turned the way every part turns.
void AddPart(std::vector<std::vector<SheetPoint>>& contours, std::vector<SheetPoint>& part)
{
    if (part.size() < 3) return;
    if (SignedArea(part) > 0) std::reverse(part.begin(), part.end());
    contours.push_back(std::move(part));
    part = {};
}

// Points of an arc round (cx, cy), its ends left out.
void Arc(std::vector<SheetPoint>& out, double cx, double cy, double r, double from, double sweep)
{
    const int steps = std::clamp(static_cast<int>(std::ceil(r * 2.5)), 4, 16);
    for (int k = 1; k < steps; ++k) {
        const double a = from + sweep * k / steps;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
}

void Disc(std::vector<std::vector<SheetPoint>>& out, double cx, double cy, double r)
{
    std::vector<SheetPoint> part;
    const int steps = std::clamp(static_cast<int>(std::ceil(r * 4)), 10, 32);
    part.reserve(steps);
    for (int k = 0; k < steps; ++k) {
        const double a = 2 * kPi * k / steps;
        part.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    AddPart(out, part);
}

SheetBox BoundsOf(const std::vector<std::vector<SheetPoint>>& contours)
{
    if (contours.empty()) return {};
    const SheetPoint& first = contours.front().front();
    SheetBox b{first.x, first.y, first.x, first.y};
    for (const std::vector<SheetPoint>& contour : contours)
        for (const SheetPoint& p : contour) {
            b.left = std::min(b.left, p.x);
            b.top = std::min(b.top, p.y);
            b.right = std::max(b.right, p.x);
            b.bottom = std::max(b.bottom, p.y);
        }
    // Antialiasing reaches a little past the outline.
    return b.Grown(0.5);
}

}  // namespace

double PressureFactor(double pressure)
{
    const double p = std::clamp(std::isfinite(pressure) ? pressure : 0.0, 0.0, 1.0);
    return kMinShare + (1 - kMinShare) * std::pow(p, 0.8);
}

StrokeShape Build(const InkStroke& stroke, bool open)
{
    StrokeShape shape;
    const std::vector<InkPoint> pts = Distinct(stroke.points);
    if (pts.empty() || !(stroke.width > 0)) return shape;
    const bool pen = stroke.tool == InkTool::Pen;
    auto radiusAt = [&](double pressure) {
        return stroke.width / 2 * (pen ? PressureFactor(pressure) : 1.0);
    };

    if (pts.size() == 1) {
        Disc(shape.contours, pts[0].x, pts[0].y, radiusAt(pts[0].pressure));
        shape.bounds = BoundsOf(shape.contours);
        return shape;
    }

    const std::vector<Sample> s = Samples(pts);
    const size_t n = s.size();
    const double length = s.back().s;
    // The brush's taper: the width swells from the tip over about one and
    // a half widths, less on a short stroke.
    const double taper = std::min(1.5 * stroke.width, length / 2.5);
    std::vector<double> r(n);
    for (size_t j = 0; j < n; ++j) {
        double share = 1;
        if (pen && taper > 0) {
            share = std::min(share, kMinShare + (1 - kMinShare) * Ease(s[j].s / taper));
            if (!open) share = std::min(share, kMinShare + (1 - kMinShare) * Ease((length - s[j].s) / taper));
        }
        r[j] = radiusAt(s[j].pressure) * share;
    }

    // Direction of each segment (j to j + 1) and its length.
    std::vector<double> ux(n, 1), uy(n, 0), len(n, 0);
    for (size_t j = 0; j + 1 < n; ++j) {
        const double dx = s[j + 1].x - s[j].x, dy = s[j + 1].y - s[j].y;
        len[j] = Length(dx, dy);
        if (len[j] > 1e-9) ux[j] = dx / len[j], uy[j] = dy / len[j];
        else if (j > 0) ux[j] = ux[j - 1], uy[j] = uy[j - 1];
    }
    // Where the path turns too sharply for the width (the inner edge would
    // fold back on itself), the outline is cut: each smooth run becomes a
    // band with round ends, the ends at a cut overlapping as a round brush
    // leaves a corner (the end ahead of the first run covers the outside of
    // the turn). Most strokes are one band.
    std::vector<size_t> cuts = {0};
    for (size_t j = 1; j + 1 < n; ++j) {
        const double cross = ux[j - 1] * uy[j] - uy[j - 1] * ux[j];
        const double dot = ux[j - 1] * ux[j] + uy[j - 1] * uy[j];
        const double turn = std::abs(std::atan2(cross, dot));
        if (turn > 0.5 || r[j] * turn > 0.9 * std::min(len[j - 1], len[j])) cuts.push_back(j);
    }
    cuts.push_back(n - 1);

    std::vector<std::vector<SheetPoint>>& out = shape.contours;
    std::vector<SheetPoint> part;
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        const size_t a = cuts[c], b = cuts[c + 1];
        part.clear();
        part.reserve(2 * (b - a + 1) + 24);
        // The ends of a band turn with its own first and last segments.
        auto normal = [&](size_t j, double& nx, double& ny) {
            double tx = j == b ? ux[j - 1] : j == a ? ux[j] : ux[j - 1] + ux[j];
            double ty = j == b ? uy[j - 1] : j == a ? uy[j] : uy[j - 1] + uy[j];
            const double l = Length(tx, ty);
            if (l < 1e-9) tx = ux[j], ty = uy[j];
            else tx /= l, ty /= l;
            nx = -ty, ny = tx;
        };
        double nx, ny;
        for (size_t j = a; j <= b; ++j) {
            normal(j, nx, ny);
            part.push_back({s[j].x + nx * r[j], s[j].y + ny * r[j]});
        }
        // Round end ahead, from the left side over the tip to the right.
        normal(b, nx, ny);
        Arc(part, s[b].x, s[b].y, r[b], std::atan2(ny, nx), -kPi);
        for (size_t j = b + 1; j-- > a;) {
            normal(j, nx, ny);
            part.push_back({s[j].x - nx * r[j], s[j].y - ny * r[j]});
        }
        // Round end behind, from the right side back to the left.
        normal(a, nx, ny);
        Arc(part, s[a].x, s[a].y, r[a], std::atan2(-ny, -nx), -kPi);
        AddPart(out, part);
    }
    shape.bounds = BoundsOf(out);
    return shape;
}

bool Touches(const InkStroke& stroke, double x, double y, double radius)
{
    const std::vector<InkPoint>& p = stroke.points;
    if (p.empty()) return false;
    const bool pen = stroke.tool == InkTool::Pen;
    auto reach = [&](double pressure) {
        return radius + stroke.width / 2 * (pen ? PressureFactor(pressure) : 1.0);
    };
    if (p.size() == 1) return Length(p[0].x - x, p[0].y - y) <= reach(p[0].pressure);
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        const double ax = p[i].x, ay = p[i].y, bx = p[i + 1].x, by = p[i + 1].y;
        const double dx = bx - ax, dy = by - ay;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double d = Length(ax + t * dx - x, ay + t * dy - y);
        const double pressure = p[i].pressure + (p[i + 1].pressure - p[i].pressure) * t;
        if (d <= reach(pressure)) return true;
    }
    return false;
}

}  // namespace StrokeShapes
