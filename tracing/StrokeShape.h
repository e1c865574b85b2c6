#pragma once
// The outline of a stroke of ink, ready to be filled: the path through the
// points made smooth by a spline, its width from the pressure (the pen's,
// tapered like a brush at both ends) or fixed (the mouse's), closed with
// round ends. In sheet units, no window framework.
#include <vector>

#include "tracing/InkStroke.h"
#include "tracing/SheetGeometry.h"

struct StrokeShape {
    // Closed contours (most strokes have one; a stroke that turns sharply
    // has a band for each run between its turns), all turning the same
    // way, so that filled together with the non-zero rule they give their
    // union. Each stays a subpath of its own: joined into one polygon, the
    // edges between them would have no area, and renderers that fill every
    // pixel a path touches, as printer drivers do, draw them as hairlines.
    std::vector<std::vector<SheetPoint>> contours;
    SheetBox bounds;

    bool IsEmpty() const { return contours.empty(); }
};

namespace StrokeShapes {

// A pen's width at this pressure, as a share of the stroke's full width.
double PressureFactor(double pressure);

// open: the stroke is still being drawn, so its far end is not tapered yet
// (it would thin under the pen at every move).
StrokeShape Build(const InkStroke& stroke, bool open = false);

// True when the ink of the stroke passes within radius of the point: what
// the eraser takes.
bool Touches(const InkStroke& stroke, double x, double y, double radius);

}  // namespace StrokeShapes
