/*
 * Turns a stroke into a compact byte string and back. Encoding rounds positions to whole steps and
 * writes each point as its difference from the one before, so both directions must keep the same
 * running x, y and t, starting from zero. Decoding reads through a bounds-checked cursor and gives
 * up at the first value out of range, returning no partial stroke. Quantized runs one after the
 * other to get the rounded stroke.
 */
#include "tracing/StrokeBlob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace StrokeBlob {
namespace {

// Folds the sign into the lowest bit so that small steps either way stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// Seven bits a byte, lowest first, the top bit meaning that more follow: 300 becomes AC 02.
void PutVarint(std::vector<uint8_t>& out, uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

int64_t ToFixed(float v)
{
    // Non-finite or absurd coordinates are damage to be refused by the
    // caller; clamped here so that encoding itself stays defined.
    if (!std::isfinite(v)) return 0;
    const double scaled = std::round(static_cast<double>(v) * kPositionScale);
    // Far beyond what Decode accepts, yet small enough that the cast and the differences taken in
    // Encode cannot overflow.
    constexpr double kLimit = 1e12;
    return static_cast<int64_t>(std::clamp(scaled, -kLimit, kLimit));
}

uint8_t ToPressureByte(float p)
{
    if (!std::isfinite(p)) return 0;
    return static_cast<uint8_t>(std::lround(std::clamp(p, 0.0f, 1.0f) * 255.0f));
}

// A cursor over bytes it does not own, which must outlive it. A failed read may already have
// consumed part of a varint, so the caller has to stop there.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
    bool Byte(uint8_t& v)
    {
        if (m_p == m_end) return false;
        v = *m_p++;
        return true;
    }
    bool Bytes(void* dst, size_t n)
    {
        if (static_cast<size_t>(m_end - m_p) < n) return false;
        std::memcpy(dst, m_p, n);
        m_p += n;
        return true;
    }
    bool Varint(uint64_t& v)
    {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b = 0;
            if (!Byte(b)) return false;
            // The tenth byte may carry one bit only.
            if (shift == 63 && b > 1) return false;
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    size_t Left() const { return static_cast<size_t>(m_end - m_p); }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

}  // namespace

std::vector<uint8_t> Encode(const InkStroke& stroke)
{
    std::vector<uint8_t> out;
    out.reserve(16 + stroke.points.size() * 6);
    out.push_back(kFormat);
    out.push_back(static_cast<uint8_t>(stroke.tool));
    uint32_t widthBits = 0;
    static_assert(sizeof(float) == sizeof(uint32_t));
    std::memcpy(&widthBits, &stroke.width, sizeof widthBits);
    // Shifted out byte by byte, so the stored order does not depend on the machine's.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(widthBits >> (8 * i)));
    PutVarint(out, ZigZag(stroke.started));
    PutVarint(out, stroke.points.size());
    int64_t x = 0, y = 0;
    uint32_t t = 0;
    for (const InkPoint& p : stroke.points) {
        // Differences are taken between rounded positions, so rounding errors do not add up along
        // the stroke. From x = 1.5 to 1.25 is 96 to 80, a step of -16, stored as the single byte
        // 31.
        const int64_t px = ToFixed(p.x), py = ToFixed(p.y);
        PutVarint(out, ZigZag(px - x));
        PutVarint(out, ZigZag(py - y));
        out.push_back(ToPressureByte(p.pressure));
        // Time never runs backwards within a stroke.
        const uint32_t pt = std::max(p.t, t);
        PutVarint(out, pt - t);
        x = px, y = py, t = pt;
    }
    return out;
}

std::optional<InkStroke> Decode(const uint8_t* data, size_t size)
{
    if (!data) return std::nullopt;
    Reader r(data, size);
    uint8_t format = 0, tool = 0;
    if (!r.Byte(format) || format != kFormat) return std::nullopt;
    if (!r.Byte(tool) || tool > static_cast<uint8_t>(InkTool::Pen)) return std::nullopt;
    uint8_t w[4];
    if (!r.Bytes(w, 4)) return std::nullopt;
    const uint32_t widthBits = w[0] | (w[1] << 8) | (w[2] << 16) | (static_cast<uint32_t>(w[3]) << 24);
    InkStroke s;
    std::memcpy(&s.width, &widthBits, sizeof s.width);
    if (!std::isfinite(s.width) || s.width <= 0 || s.width > 1000) return std::nullopt;
    s.tool = static_cast<InkTool>(tool);
    uint64_t started = 0, count = 0;
    if (!r.Varint(started) || !r.Varint(count)) return std::nullopt;
    s.started = UnZigZag(started);
    // Every point takes at least four bytes.
    if (count == 0 || count > kMaxPoints || count > r.Left() / 4) return std::nullopt;
    s.points.resize(count);
    int64_t x = 0, y = 0;
    uint64_t t = 0;
    constexpr int64_t kMaxFixed = static_cast<int64_t>(1e7 * kPositionScale);
    for (InkPoint& p : s.points) {
        uint64_t dx = 0, dy = 0, dt = 0;
        uint8_t pressure = 0;
        if (!r.Varint(dx) || !r.Varint(dy) || !r.Byte(pressure) || !r.Varint(dt)) return std::nullopt;
        const int64_t ddx = UnZigZag(dx), ddy = UnZigZag(dy);
        // Two positions within the limit differ by at most twice that limit. Testing the step
        // first keeps the signed sums below from overflowing.
        if (ddx > 2 * kMaxFixed || ddx < -2 * kMaxFixed || ddy > 2 * kMaxFixed || ddy < -2 * kMaxFixed)
            return std::nullopt;
        // A step beyond what a point's time can hold is damage; checked
        // before adding, since a step near 2^64 would wrap the sum and make
        // time run backwards. Saturating instead would give a stroke that
        // stores again as other bytes than were read.
        constexpr uint64_t kMaxTime = std::numeric_limits<uint32_t>::max();
        if (dt > kMaxTime - t) return std::nullopt;
        x += ddx, y += ddy, t += dt;
        if (x > kMaxFixed || x < -kMaxFixed || y > kMaxFixed || y < -kMaxFixed) return std::nullopt;
        p.x = static_cast<float>(static_cast<double>(x) / kPositionScale);
        p.y = static_cast<float>(static_cast<double>(y) / kPositionScale);
        p.pressure = static_cast<float>(pressure) / 255.0f;
        p.t = static_cast<uint32_t>(t);
    }
    // Leftover bytes mean the count and the data disagree.
    if (r.Left() != 0) return std::nullopt;
    return s;
}

InkStroke Quantized(const InkStroke& stroke)
{
    const std::optional<InkStroke> back = Decode(Encode(stroke));
    // A stroke that Decode refuses, such as one with no points, comes back unrounded.
    return back ? *back : stroke;
}

}  // namespace StrokeBlob
