#pragma once
// Plain geometry of the tracing sheet, in sheet units (one unit is one
// logical pixel at 100 %): points and axis-aligned boxes, free of any window
// framework so that the sheet's rules can be tested on their own.
#include <algorithm>
#include <cmath>

struct SheetPoint {
    double x = 0;
    double y = 0;
};

// left/top inclusive, right/bottom exclusive; an empty box has right <= left.
struct SheetBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(double x, double y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool Intersects(const SheetBox& o) const
    {
        return !IsEmpty() && !o.IsEmpty() && left < o.right && o.left < right && top < o.bottom &&
               o.top < bottom;
    }
    // The smallest box holding both; an empty box adds nothing.
    SheetBox United(const SheetBox& o) const
    {
        if (IsEmpty()) return o;
        if (o.IsEmpty()) return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
    }
    SheetBox Grown(double d) const { return {left - d, top - d, right + d, bottom + d}; }
    // The box around a point, r on every side.
    static SheetBox Around(double x, double y, double r) { return {x - r, y - r, x + r, y + r}; }
};
