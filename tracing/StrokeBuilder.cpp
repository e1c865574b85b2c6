#include "tracing/StrokeBuilder.h"

#include <algorithm>
#include <cmath>

namespace {
// Closer than this to the last kept point, a move only shifts the tip.
constexpr double kMinSpacing = 0.25;
}

void StrokeBuilder::Begin(InkTool tool, float width, int64_t startedMs, const InkPoint& first, double pixel)
{
    m_active = true;
    m_origin = first.t;
    m_current = InkStroke{};
    m_current.tool = tool;
    m_current.width = width;
    m_current.started = startedMs;
    InkPoint p = first;
    p.t = 0;
    m_smoother.Reset(p);
    m_mouse.Reset(p, pixel);
    m_current.points = {p};
    Rebuild();
}

SheetBox StrokeBuilder::TailBox() const
{
    // The last spline segments follow the last few points; a short stroke's
    // taper depends on its whole length, so it is all taken.
    const std::vector<InkPoint>& p = m_current.points;
    if (p.empty()) return {};
    const double reach = m_current.width / 2 + 1;
    if (m_shape.bounds.Width() < 6 * m_current.width && m_shape.bounds.Height() < 6 * m_current.width)
        return m_shape.bounds.Grown(1);
    SheetBox box;
    for (size_t i = p.size() > 4 ? p.size() - 4 : 0; i < p.size(); ++i)
        box = box.United(SheetBox::Around(p[i].x, p[i].y, reach));
    return box;
}

SheetBox StrokeBuilder::PointsBox(size_t first) const
{
    const std::vector<InkPoint>& p = m_current.points;
    const double reach = m_current.width / 2 + 1;
    SheetBox box;
    for (size_t i = first; i < p.size(); ++i) box = box.United(SheetBox::Around(p[i].x, p[i].y, reach));
    return box;
}

void StrokeBuilder::Rebuild() { m_shape = StrokeShapes::Build(m_current, /*open=*/true); }

SheetBox StrokeBuilder::Add(const InkPoint& rawIn)
{
    if (!m_active) return {};
    InkPoint raw = rawIn;
    raw.t = rawIn.t >= m_origin ? rawIn.t - m_origin : 0;
    raw.t = std::max(raw.t, m_current.points.back().t);
    if (m_current.tool == InkTool::Mouse) {
        // The outline follows its points' neighbours two either side.
        const size_t kept = m_mouse.Add(raw);
        const size_t from = kept > 3 ? kept - 3 : 0;
        const SheetBox before = PointsBox(from);
        m_current.points = m_mouse.Points();
        Rebuild();
        return before.United(PointsBox(from));
    }
    const SheetBox before = TailBox();

    std::vector<InkPoint>& p = m_current.points;
    // Drop the previous tip; keep a smoothed point when the pen has moved on.
    if (p.size() > 1) p.pop_back();
    const InkPoint& kept = p.back();
    if (std::hypot(raw.x - kept.x, raw.y - kept.y) >= kMinSpacing) p.push_back(m_smoother.Filter(raw));
    p.push_back(raw);
    Rebuild();
    return before.United(TailBox());
}

InkStroke StrokeBuilder::Finish()
{
    m_active = false;
    InkStroke done = std::move(m_current);
    m_current = InkStroke{};
    m_shape = StrokeShape{};
    return done;
}

SheetBox StrokeBuilder::Cancel()
{
    const SheetBox where = m_shape.bounds;
    Finish();
    return where;
}
