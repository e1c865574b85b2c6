#include "tracing/InkFill.h"

#include <algorithm>
#include <climits>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace InkFill {
namespace {

// Positions are rounded to 1/256 of a pixel and taken from a corner of the
// stroke's own, so that the same stroke filled into a tile and into the
// whole view meets the same arithmetic to the last bit; the clip only
// chooses which of its pixels are written.
constexpr int kSubpixel = 256;
// Area is added up in whole numbers (one pixel is kOne), so that how the
// work is cut at the clip's edges cannot change a sum.
constexpr int32_t kOne = 1 << 12;

// floor and ceil by truncation: the library's, for want of SSE4.1 in the
// base instruction set, are calls, and they ran in every pixel an edge
// crosses.
inline int Floor(float v)
{
    const int i = static_cast<int>(v);
    return i - (v < static_cast<float>(i));
}
inline int Ceil(float v)
{
    const int i = static_cast<int>(v);
    return i + (v > static_cast<float>(i));
}
inline int64_t Round(double v)
{
    const auto i = static_cast<int64_t>(v + 0.5);
    return i - (v + 0.5 < static_cast<double>(i));
}

// An area as a whole number of kOne, rounded to nearest.
inline int32_t ToFixed(float amount)
{
#if defined(__SSE__)
    return _mm_cvtss_si32(_mm_set_ss(amount * kOne));
#else
    const float f = amount * kOne;
    return static_cast<int32_t>(f + (f < 0 ? -0.5f : 0.5f));
#endif
}

struct Accumulator {
    // Rows of the clip within the stroke, every column of the stroke's own
    // (from its left edge), so that an edge adds without asking where;
    // the rows are read from column x0 to x1, the cover left of x0 added
    // up first. Each row has a column of its own before the stroke's first
    // (an edge's running position may end a rounding short of the corner)
    // and spare ones past its last, where an edge's four cells may reach.
    // A view of the thread's sums, held in locals while the edges add up.
    static constexpr int kBefore = 1, kAfter = 4;
    int rows = 0, top = 0;  // first row, stroke's own
    int x0 = 0, x1 = 0;
    size_t width = 0;  // with the spare columns
    int32_t* cells = nullptr;  // rows x width

    int32_t* At(int row, int x) const { return cells + static_cast<size_t>(row) * width + (x + kBefore); }
    const int32_t* Row(int row) const { return cells + static_cast<size_t>(row) * width; }
    void Add(int row, int x, float amount) const { *At(row, x) += ToFixed(amount); }
};

// Four areas from cell on, each rounded as ToFixed rounds it (the same
// conversion, four at a time).
inline void Add4(int32_t* cell, float a, float b, float c, float d)
{
#if defined(__SSE2__)
    alignas(16) int32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v),
                    _mm_cvtps_epi32(_mm_mul_ps(_mm_setr_ps(a, b, c, d), _mm_set1_ps(static_cast<float>(kOne)))));
    cell[0] += v[0], cell[1] += v[1], cell[2] += v[2], cell[3] += v[3];
#else
    cell[0] += ToFixed(a), cell[1] += ToFixed(b), cell[2] += ToFixed(c), cell[3] += ToFixed(d);
#endif
}

// The signed area one edge (from a to b, stroke's own pixels) leaves in
// each pixel it crosses and the cover it carries to the right.
void Edge(const Accumulator acc, float ax, float ay, float bx, float by)
{
    // Wholly right of the clip: every pixel it would add to is dropped.
    if (ay == by || Floor(std::min(ax, bx)) >= acc.x1) return;
    float dir = 1;
    if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
        dir = -1;
    }
    const int first = Floor(ay), last = Ceil(by);
    if (last <= acc.top || first >= acc.top + acc.rows) return;
    const float dxdy = (bx - ax) / (by - ay);
    float x = ax;
    for (int y = first; y < last; ++y) {
        const float dy = std::min(static_cast<float>(y + 1), by) - std::max(static_cast<float>(y), ay);
        const float xnext = x + dxdy * dy;
        const int row = y - acc.top;
        if (row >= acc.rows) break;
        if (row >= 0) {
            const float d = dy * dir;
            const float l = std::min(x, xnext), r = std::max(x, xnext);
            const int li = Floor(l), ri = Ceil(r);
            const auto lf = static_cast<float>(li);
            int32_t* const cell = acc.At(row, li);
            // Nearly every edge of a stroke at a sheet's zoom crosses at
            // most three pixels of a row: four cells from li, the spare
            // ones adding nothing.
            if (ri <= li + 1) {
                const float m = 0.5f * (x + xnext) - lf;
                Add4(cell, d - d * m, d * m, 0, 0);
            } else {
                const float s = 1 / (r - l);
                const float l0 = l - lf;
                const float a0 = 0.5f * s * (1 - l0) * (1 - l0);
                const float r1 = r - static_cast<float>(ri) + 1;
                const float am = 0.5f * s * r1 * r1;
                if (ri == li + 2) {
                    Add4(cell, d * a0, d * (1 - a0 - am), d * am, 0);
                } else {
                    const float a1 = s * (1.5f - l0);
                    const float a2 = a1 + static_cast<float>(ri - li - 3) * s;
                    if (ri == li + 3) {
                        Add4(cell, d * a0, d * (a1 - a0), d * (1 - a2 - am), d * am);
                    } else {
                        acc.Add(row, li, d * a0);
                        acc.Add(row, li + 1, d * (a1 - a0));
                        for (int xi = li + 2; xi < ri - 1; ++xi) acc.Add(row, xi, d * s);
                        acc.Add(row, ri - 1, d * (1 - a2 - am));
                        acc.Add(row, ri, d * am);
                    }
                }
            }
        }
        x = xnext;
    }
}

// Black over an opaque or premultiplied pixel at coverage c (0..255), each
// channel rounded as the painter rounds it.
constexpr int kBandRows = 64;
constexpr int64_t kLargest = 1 << 15;

inline uint32_t Darken(uint32_t p, uint32_t c)
{
    const uint32_t a = 255 - c;
    uint32_t t = (p & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    uint32_t u = ((p >> 8) & 0xff00ff) * a;
    u = u + ((u >> 8) & 0xff00ff) + 0x800080;
    u &= 0xff00ff00;
    return (u | t) + (c << 24);
}

// The coverage 0..255 of a winding's area, as Darken takes it: full at
// kOne and beyond, rounded to nearest below.
inline uint32_t Coverage(int32_t sum)
{
    const int32_t cover = std::min(std::abs(sum), kOne);
    return static_cast<uint32_t>((cover * 255 + kOne / 2) >> 12);
}

#if defined(__SSE2__)
// Darken for four pixels at once, each channel of each pixel by its own
// pixel's coverage, to the same bits: in 16-bit lanes a channel times 255
// and its rounding never overflow.
inline __m128i Darken4(__m128i p, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(0x80);
    // 255 - c in every byte of its pixel's four, as 16-bit lanes.
    __m128i a = _mm_sub_epi32(_mm_set1_epi32(255), c);
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));  // two lanes a pixel
    const __m128i alo = _mm_unpacklo_epi32(a, a), ahi = _mm_unpackhi_epi32(a, a);
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), alo);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), ahi);
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), round), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), round), 8);
    return _mm_add_epi32(_mm_packus_epi16(lo, hi), _mm_slli_epi32(c, 24));
}
#endif

// Each row of the band added up from the left: the winding's area,
// clamped, darkens the pixel. Darken at no coverage gives the pixel back
// and at full coverage black whatever was there, so every pixel takes the
// same arithmetic, four at a time; groups the ink does not reach are left
// alone and those it covers whole written black.
void Blend(const Pixels& to, const Accumulator& acc, int64_t ox, int64_t oy)
{
    for (int r = 0; r < acc.rows; ++r) {
        // cell[x] is the cell of pixel x, cell[-1] the one before the stroke.
        const int32_t* cell = acc.Row(r) + Accumulator::kBefore;
        uint32_t* line = to.pixels + (oy + acc.top + r) * to.stride + ox;
        int32_t sum = 0;
        for (int x = -Accumulator::kBefore; x < acc.x0; ++x) sum += cell[x];
        int x = acc.x0;
#if defined(__SSE2__)
        const __m128i one = _mm_set1_epi32(kOne), half = _mm_set1_epi32(kOne / 2);
        __m128i carry = _mm_set1_epi32(sum);
        for (; x + 4 <= acc.x1; x += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + x));
            v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
            v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
            v = _mm_add_epi32(v, carry);
            carry = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i sign = _mm_srai_epi32(v, 31);
            __m128i cover = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
            const __m128i full = _mm_cmpgt_epi32(cover, _mm_sub_epi32(one, _mm_set1_epi32(1)));
            const int fullMask = _mm_movemask_ps(_mm_castsi128_ps(full));
            auto* const at = reinterpret_cast<__m128i*>(line + x);
            if (fullMask == 0xF) {
                _mm_storeu_si128(at, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
                continue;
            }
            cover = _mm_or_si128(_mm_andnot_si128(full, cover), _mm_and_si128(full, one));
            const __m128i c = _mm_srli_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(cover, 8), cover), half), 12);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(c, _mm_setzero_si128())) == 0xFFFF) continue;
            _mm_storeu_si128(at, Darken4(_mm_loadu_si128(at), c));
        }
        sum = _mm_cvtsi128_si32(carry);
#endif
        for (; x < acc.x1; ++x) {
            sum += cell[x];
            const uint32_t c = Coverage(sum);
            if (c != 0) line[x] = Darken(line[x], c);
        }
    }
}

}  // namespace

bool Fill(const Pixels& to, const Clip& clip, const std::vector<std::vector<SheetPoint>>& contours, double scale,
          double dx, double dy)
{
    if (clip.right <= clip.left || clip.bottom <= clip.top) return true;
    // Positions in 1/256 pixel; the stroke's corner in whole pixels.
    thread_local std::vector<int64_t> fixed;
    fixed.clear();
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    constexpr double kLimit = 1e12;  // far beyond any sheet, short of overflow
    for (const std::vector<SheetPoint>& contour : contours)
        for (const SheetPoint& p : contour) {
            const double fx = std::clamp((p.x * scale + dx) * kSubpixel, -kLimit, kLimit);
            const double fy = std::clamp((p.y * scale + dy) * kSubpixel, -kLimit, kLimit);
            const int64_t qx = Round(std::isfinite(fx) ? fx : 0);
            const int64_t qy = Round(std::isfinite(fy) ? fy : 0);
            fixed.push_back(qx);
            fixed.push_back(qy);
            minX = std::min(minX, qx), maxX = std::max(maxX, qx);
            minY = std::min(minY, qy), maxY = std::max(maxY, qy);
        }
    if (fixed.empty()) return true;
    const auto floorDiv = [](int64_t v) { return v >= 0 ? v / kSubpixel : -((-v + kSubpixel - 1) / kSubpixel); };
    const int64_t ox = floorDiv(minX), oy = floorDiv(minY);
    const int64_t right = floorDiv(maxX) + 2, bottom = floorDiv(maxY) + 1;
    // The clip in the stroke's own pixels.
    const int64_t cx0 = std::max<int64_t>(clip.left - ox, 0), cx1 = std::min<int64_t>(clip.right - ox, right - ox);
    const int64_t cy0 = std::max<int64_t>(clip.top - oy, 0), cy1 = std::min<int64_t>(clip.bottom - oy, bottom - oy);
    if (cx1 <= cx0 || cy1 <= cy0) return true;
    // Beyond this a float no longer holds a position to its 1/256: far
    // larger than the sheet at its largest zoom.
    if (right - ox > kLargest || bottom - oy > kLargest) return false;

    // The stroke's own positions, in pixels from its corner.
    thread_local std::vector<float> local;
    local.resize(fixed.size());
    for (size_t i = 0; i < fixed.size(); i += 2) {
        local[i] = static_cast<float>(fixed[i] - ox * kSubpixel) / kSubpixel;
        local[i + 1] = static_cast<float>(fixed[i + 1] - oy * kSubpixel) / kSubpixel;
    }
    // A band of rows at a time, so that a stroke as large as the view
    // needs no more than a band's worth of sums.
    thread_local std::vector<int32_t> cells;
    Accumulator acc;
    acc.x0 = static_cast<int>(cx0);
    acc.x1 = static_cast<int>(cx1);
    acc.width = static_cast<size_t>(right - ox) + Accumulator::kBefore + Accumulator::kAfter;
    for (int64_t band = cy0; band < cy1; band += kBandRows) {
        acc.top = static_cast<int>(band);
        acc.rows = static_cast<int>(std::min<int64_t>(kBandRows, cy1 - band));
        cells.assign(static_cast<size_t>(acc.rows) * acc.width, 0);
        acc.cells = cells.data();
        size_t at = 0;
        for (const std::vector<SheetPoint>& contour : contours) {
            const size_t n = contour.size();
            const float* q = local.data() + at;
            at += 2 * n;
            for (size_t i = 0; i < n; ++i) {
                const size_t j = i + 1 < n ? i + 1 : 0;
                Edge(acc, q[2 * i], q[2 * i + 1], q[2 * j], q[2 * j + 1]);
            }
        }
        Blend(to, acc, ox, oy);
    }
    // What an outsized stroke needed is not kept by the thread for good.
    constexpr size_t kKeep = 1 << 18;
    if (cells.capacity() > kKeep) cells = {};
    if (fixed.capacity() > kKeep) fixed = {};
    if (local.capacity() > kKeep) local = {};
    return true;
}

}  // namespace InkFill
