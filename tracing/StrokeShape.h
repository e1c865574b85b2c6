#pragma once
// The outline of a stroke of ink, ready to be filled: the path through the
// points made smooth by a spline, its width from the pressure (the pen's,
// tapered like a brush at both ends) or fixed (the mouse's), closed with
// round ends. Filled with the non-zero rule. In sheet units, no window
// framework.
#include <vector>

#include "tracing/InkStroke.h"
#include "tracing/SheetGeometry.h"

struct StrokeShape {
    std::vector<SheetPoint> outline;
    SheetBox bounds;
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
