#pragma once
// A sheet traced all over, as a benchmark needs it: every character of the
// sutra written with about nine and a half strokes (2500 in all), each a
// slightly curved line across its cell with the pressure rising and
// falling and a point every unit or so, as a tablet reports them.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/PhraseTables.h"
#include "tracing/InkStroke.h"
#include "tracing/SheetLayout.h"
#include "tracing/SheetStorage.h"

inline InkStroke SyntheticStroke(std::mt19937& rng, const SheetBox& box, bool vertical)
{
    std::uniform_real_distribution<double> u(0, 1);
    InkStroke s;
    s.tool = InkTool::Pen;
    s.width = 4.2f;
    s.started = 1700000000000;
    const double along = (vertical ? box.Height() : box.Width()) * (0.35 + 0.5 * u(rng));
    const double across = (vertical ? box.Width() : box.Height()) * (0.15 + 0.7 * u(rng));
    const double start = (vertical ? box.top : box.left) + ((vertical ? box.Height() : box.Width()) - along) * u(rng);
    const double bow = (u(rng) - 0.5) * 4;
    const int n = static_cast<int>(along) + 8;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1);
        const double a = start + along * t;
        const double c = (vertical ? box.left : box.top) + across + bow * std::sin(t * 3.14159);
        InkPoint p;
        p.x = static_cast<float>(vertical ? c : a);
        p.y = static_cast<float>(vertical ? a : c);
        p.pressure = static_cast<float>(0.35 + 0.6 * std::sin(t * 3.14159));
        p.t = static_cast<uint32_t>(i * 5);
        s.points.push_back(p);
    }
    return s;
}

// strokes in all, spread over the 266 characters.
inline std::vector<NumberedStroke> SyntheticSheet(int strokes = 2500, uint32_t seed = 15)
{
    std::mt19937 rng(seed);
    std::vector<NumberedStroke> out;
    out.reserve(strokes);
    for (int i = 0; i < strokes; ++i) {
        const int32_t k = static_cast<int32_t>(static_cast<int64_t>(i) * PhraseTables::kTotalCharacters / strokes);
        out.push_back({i + 1, SyntheticStroke(rng, SheetLayout::ModelBox(k), i % 2 == 1)});
    }
    return out;
}
