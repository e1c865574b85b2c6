#pragma once
// The stroke under the pen while it is drawn: raw points go in, smoothed
// ones are kept (the pen's tremor filtered, the mouse's whole-pixel steps
// straightened), and the ink always reaches the pen's own position (the
// last raw point), so the smoothing never shows as lag. Tells what part of
// the sheet each new point changed, so that only that part is painted again.
#include <cstdint>

#include "tracing/InkStroke.h"
#include "tracing/MouseSmoother.h"
#include "tracing/SheetGeometry.h"
#include "tracing/StrokeShape.h"
#include "tracing/StrokeSmoother.h"

class StrokeBuilder {
public:
    // first.t is taken as the stroke's time origin. pixel: the size in sheet
    // units of one step of the mouse's positions (a pixel of the view).
    void Begin(InkTool tool, float width, int64_t startedMs, const InkPoint& first, double pixel = 1);
    // Adds the pen's next position (t in the same clock as the first) and
    // returns the part of the sheet whose ink changed.
    SheetBox Add(const InkPoint& raw);
    // The stroke ends at the pen's last position; returns it whole.
    InkStroke Finish();
    // Drops the stroke; returns where it was.
    SheetBox Cancel();

    bool Active() const { return m_active; }
    // The stroke as it stands, ending at the pen.
    const InkStroke& Current() const { return m_current; }
    const StrokeShape& Shape() const { return m_shape; }

private:
    SheetBox TailBox() const;
    // The ink round the points from index first on.
    SheetBox PointsBox(size_t first) const;
    void Rebuild();

    bool m_active = false;
    uint32_t m_origin = 0;
    StrokeSmoother m_smoother;
    MouseSmoother m_mouse;
    // m_current.points: the smoothed points, then the raw pen position.
    InkStroke m_current;
    StrokeShape m_shape;
};
