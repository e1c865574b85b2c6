#include "tracing/LongStroke.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tracing/StrokeShape.h"

namespace LongStroke {
namespace {

// A point as the ink sees it: its position and, for the pen, the half
// width the pressure gives it.
struct Inked {
    double x, y, r;
};

// Distance of p from the segment a-b, in position and half width together.
double Distance(const Inked& p, const Inked& a, const Inked& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dr = b.r - a.r;
    const double len2 = dx * dx + dy * dy + dr * dr;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.r - a.r) * dr) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y, er = a.r + t * dr - p.r;
    return std::sqrt(ex * ex + ey * ey + er * er);
}

// Points further ahead than this are never joined in one step, so that a
// pass costs at most this many distance tests a point.
constexpr size_t kLookAhead = 64;

// Keeps, from each kept point, the furthest point ahead (within the look
// ahead) whose segment passes within tolerance of every point between.
// Greedy rather than splitting at the furthest point: this is linear in the
// points, where splitting can take time of their square on a spiral.
std::vector<size_t> Pass(const std::vector<Inked>& p, const std::vector<size_t>& from, double tolerance)
{
    std::vector<size_t> kept;
    const size_t n = from.size();
    kept.reserve(n / 2 + 2);
    size_t a = 0;
    kept.push_back(from[0]);
    while (a + 1 < n) {
        size_t best = a + 1;
        for (size_t j = a + 2; j < n && j <= a + kLookAhead; ++j) {
            bool near = true;
            for (size_t m = a + 1; m < j && near; ++m)
                near = Distance(p[from[m]], p[from[a]], p[from[j]]) <= tolerance;
            if (!near) break;
            best = j;
        }
        kept.push_back(from[best]);
        a = best;
    }
    return kept;
}

// About the points of the outline built through these points, as the
// outline's builder samples and cuts the path.
size_t OutlineCost(const std::vector<Inked>& p, const std::vector<size_t>& kept)
{
    size_t cost = 0;
    double px = 0, py = 0;  // the previous segment's direction
    for (size_t j = 0; j + 1 < kept.size(); ++j) {
        const Inked& a = p[kept[j]];
        const Inked& b = p[kept[j + 1]];
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        cost += 2 * static_cast<size_t>(std::clamp(std::ceil(len), 1.0, 24.0));
        if (len > 0) {
            const double ux = dx / len, uy = dy / len;
            if (j > 0 && std::abs(std::atan2(px * uy - py * ux, px * ux + py * uy)) > 0.5) cost += 32;
            px = ux, py = uy;
        }
    }
    return cost;
}

}  // namespace

Drawn ForDrawing(const InkStroke& stroke)
{
    Drawn drawn;
    if (stroke.points.size() <= kDrawnInFull) {
        drawn.stroke = stroke;
        return drawn;
    }
    const bool pen = stroke.tool == InkTool::Pen;
    std::vector<Inked> inked(stroke.points.size());
    for (size_t i = 0; i < inked.size(); ++i) {
        const InkPoint& q = stroke.points[i];
        inked[i] = {q.x, q.y, pen ? stroke.width / 2 * StrokeShapes::PressureFactor(q.pressure) : 0.0};
    }
    std::vector<size_t> kept(inked.size());
    for (size_t i = 0; i < kept.size(); ++i) kept[i] = i;
    double tolerance = kTolerance;
    kept = Pass(inked, kept, tolerance);
    drawn.tolerance = tolerance;
    // Each later pass thins what the one before kept; every segment kept
    // before lies within the new tolerance of one segment kept now (its
    // ends do, and the points kept now are among them), so the tolerances
    // add up. Once the tolerance spans the stroke, a pass keeps one point
    // in every look ahead, so the loop ends.
    while (OutlineCost(inked, kept) > kMaxOutlinePoints) {
        tolerance *= 2;
        kept = Pass(inked, kept, tolerance);
        drawn.tolerance += tolerance;
    }
    drawn.stroke.tool = stroke.tool;
    drawn.stroke.width = stroke.width;
    drawn.stroke.started = stroke.started;
    drawn.stroke.points.reserve(kept.size());
    for (const size_t i : kept) drawn.stroke.points.push_back(stroke.points[i]);
    return drawn;
}

}  // namespace LongStroke
