#pragma once
// A stroke too long to draw through every point. The stored form allows up
// to 2^20 points, and a damaged or hostile file can hold a stroke of that
// many, whose outline takes minutes to fill; no hand draws one. Such a
// stroke is drawn through fewer of its own points: every stored point lies
// within the tolerance of the path drawn (its position and, for the pen,
// the half width of its ink). The stroke itself stays as stored, so that it
// is written back byte for byte on an undo or a redo. No window framework.
#include <cstddef>

#include "tracing/InkStroke.h"

namespace LongStroke {

// Strokes of up to this many points are drawn through every one: a pen
// reporting 200 times a second takes twenty seconds to reach it.
inline constexpr size_t kDrawnInFull = 4096;
// In sheet units: an eighth of a device pixel at the largest zoom (400 %)
// on a screen of twice the density. Well below what the eye can tell, and
// below the stored positions' own step of 1/64 twice over.
inline constexpr double kTolerance = 1.0 / 32;
// What filling an outline costs grows with its points: two for every unit
// of the path (the spline is sampled that finely, at most 24 times between
// two points) and an end of about 30 at every sharp turn. Past this many
// after thinning (a stroke that sweeps back and forth without end), the
// tolerance grows until the stroke fits: what one stroke costs to draw has
// a bound (some tenths of a second), and only such strokes lose detail.
inline constexpr size_t kMaxOutlinePoints = 1u << 17;

struct Drawn {
    InkStroke stroke;
    // The largest distance of a stored point from the path drawn, in sheet
    // units; 0 when every point is drawn.
    double tolerance = 0;
};

// The points the stroke is drawn through: the stroke itself when it is not
// long, else a subset of its points (the first and the last among them).
Drawn ForDrawing(const InkStroke& stroke);

}  // namespace LongStroke
