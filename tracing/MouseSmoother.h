#pragma once
// Takes the stair-steps out of the mouse's path. Its positions come in whole
// pixels of the view, so a slow line that is nearly level climbs in steps
// that show once the sheet is zoomed in or printed. The path is kept
// straight as long as it stays within a pixel of the positions, bends at
// the positions where it bends away from them (anchors), and is drawn as a smooth
// curve through the anchors (with a corner where it turns too sharply to
// bend within a pixel), in points about a unit apart, always reaching the
// last position. Positions in sheet units; no window framework.
#include <cstddef>
#include <vector>

#include "tracing/InkStroke.h"
#include "tracing/SheetGeometry.h"

class MouseSmoother {
public:
    // pixel: one step of the positions, in sheet units.
    void Reset(const InkPoint& first, double pixel);
    // Takes the next position. Returns how many points at the front of
    // Points() are as they were before.
    size_t Add(const InkPoint& raw);
    // The smoothed path, ending at the last position.
    const std::vector<InkPoint>& Points() const { return m_points; }

private:
    // The directions the curve reaches and leaves point j of the anchors
    // and the tip in: one at a smooth bend, two at a corner.
    struct Tangents {
        SheetPoint in, out;
    };

    double Reach() const;
    // Anchors where the run's positions first..end leave the straight from
    // `from` to `to` by more than a pixel.
    void Split(const InkPoint& from, size_t first, size_t end, const InkPoint& to);
    const InkPoint& Control(size_t j) const;
    Tangents TangentsAt(size_t j) const;
    void AppendSegment(size_t i);

    double m_tolerance = 1;
    std::vector<InkPoint> m_anchors;
    std::vector<InkPoint> m_run;  // positions since the last anchor; the last is the tip
    std::vector<InkPoint> m_points;
    size_t m_settledSegments = 0;  // curve segments that no later position changes
    size_t m_settledPoints = 1;
    size_t m_bent = 0;  // positions of the run that the last split put behind an anchor
};
