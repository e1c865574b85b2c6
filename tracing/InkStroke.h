#pragma once
// One stroke of ink as the pen or the mouse laid it down: its points in sheet
// units with the pressure and the time of each, as kept in the database.
#include <cstdint>
#include <vector>

struct InkPoint {
    float x = 0;
    float y = 0;
    // 0..1; the mouse writes 1.
    float pressure = 1;
    // Milliseconds since the stroke began.
    uint32_t t = 0;

    bool operator==(const InkPoint&) const = default;
};

enum class InkTool : uint8_t {
    Mouse = 0,  // a fixed width
    Pen = 1,    // width from pressure, tapered at both ends
};

struct InkStroke {
    InkTool tool = InkTool::Mouse;
    // The full width in sheet units: a pen's at full pressure, the mouse's always.
    float width = 0;
    // When the stroke began, in milliseconds since 1970 (UTC).
    int64_t started = 0;
    std::vector<InkPoint> points;

    bool operator==(const InkStroke&) const = default;
};
