#pragma once
// The compact form a stroke is stored in: a small header, then each point
// as the difference from the one before, in variable-length integers.
//
//   byte 0      format (1)
//   byte 1      tool (0 mouse, 1 pen)
//   bytes 2-5   width, IEEE float, little-endian
//   varint      start time, ms since 1970, zigzag
//   varint      point count
//   per point   dx, dy (zigzag varints, 1/64 unit), pressure (1 byte, 0..255),
//               dt (varint, ms)
//
// About five bytes a point. Decoding refuses anything malformed rather than
// guess: a stroke is either read back exactly as stored or not at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tracing/InkStroke.h"

namespace StrokeBlob {

inline constexpr uint8_t kFormat = 1;
// Positions are kept to 1/64 of a unit, pressure to 1/255.
inline constexpr double kPositionScale = 64.0;
// More points than any real stroke has; a larger count is damage.
inline constexpr uint32_t kMaxPoints = 1u << 20;

std::vector<uint8_t> Encode(const InkStroke& stroke);
std::optional<InkStroke> Decode(const uint8_t* data, size_t size);
inline std::optional<InkStroke> Decode(const std::vector<uint8_t>& blob)
{
    return Decode(blob.data(), blob.size());
}

// The stroke as it comes back from storage: positions and pressure rounded
// to what the format keeps. Encoding a quantized stroke loses nothing.
InkStroke Quantized(const InkStroke& stroke);

}  // namespace StrokeBlob
